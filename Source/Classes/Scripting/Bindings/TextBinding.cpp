#include "Bindings.h"

#include "../../Core/String.h"
#include "../ScriptBinding.h"

namespace Orvex::Script
{
	namespace
	{
		// Counted from 1 as script strings are; 0 when absent.
		int32_t Find(const String& text, const String& search)
		{
			return text.Find(search) + 1;
		}
	}

	void BindTextFunctions(lua_State* L)
	{
		SetFunction<&Find>(L, "Find");
	}
}
