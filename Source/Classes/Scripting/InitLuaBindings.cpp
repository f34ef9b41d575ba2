#include "InitLuaBindings.h"

#include "../Core/String.h"
#include "ObjectBinding.h"
#include "ScriptBinding.h"

namespace Orvex::Core
{
	namespace
	{
		String ScriptHex(double value)
		{
			return Hex(Script::Detail::RoundUnsigned(value, UINT64_MAX));
		}
	}

	void InitLuaBindings(lua_State* L)
	{
		// Object first: every engine type names it as a base.
		BindObjectClass(L);
		Script::SetFunction<&ScriptHex>(L, "Hex");
	}
}
