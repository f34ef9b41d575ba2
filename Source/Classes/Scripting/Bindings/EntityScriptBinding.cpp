#include <lua.hpp>

#include "../../Scripting/Connection.h"
#include "../ScriptBinding.h"
#include "../ScriptingMessages.h"
#include "Bindings.h"

namespace Orvex::Script
{
	namespace
	{
		// (entity): every member of the global table "entity" that the attached file filled is
		// assigned to the entity, so functions become its callable script functions.
		int EntityScriptBindingAttach(lua_State* L)
		{
			lua_settop(L, 1);
			lua_getglobal(L, "entity");
			if (!lua_istable(L, 2)) return 0;
			lua_pushnil(L);
			while (lua_next(L, 2) != 0)
			{
				lua_pushvalue(L, -2);
				lua_insert(L, -2);
				lua_settable(L, 1);
			}
			return 0;
		}
	}

	void BindEntityScripts(lua_State* L)
	{
		Connection::BindClass(L);
		SetGlobalFunction(L, ScriptingMessages::AttachFunction, &EntityScriptBindingAttach);
	}
}
