#include "InitLuaBindings.h"

#include "../Core/String.h"
#include "../Files/Buffer.h"
#include "../Files/Stream.h"
#include "Bindings/Bindings.h"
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
		// Object first: every engine type names it as a base, and a base's metamethods are copied when it is named.
		BindObjectClass(L);
		Buffer::BindClass(L);
		Stream::BindClass(L);
		Script::BindFileFunctions(L);
		Script::BindBufferStream(L);
		Script::BindTextFunctions(L);
		Script::BindSystemFunctions(L);
		Script::SetFunction<&ScriptHex>(L, "Hex");
		Script::BindPrintFunctions(L);
		Script::BindEvents(L);
	}
}
