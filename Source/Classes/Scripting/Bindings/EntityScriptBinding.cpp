#include <lua.hpp>

#include "../../Core/Unicode.h"
#include "../../Entities/Entity.h"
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

		bool EntityScriptBindingAddComponent(Entity& entity, const std::string& path)
		{
			return entity.AttachScript(Utf8ToUtf16(path), true);
		}

		void EntityScriptBindingConnect(Entity& entity, const std::string& output, const std::string& method, std::shared_ptr<Entity> target)
		{
			entity.Connect(output, method, target);
		}

		void EntityScriptBindingFireOutputs(Entity& entity, const std::string& output)
		{
			entity.FireOutputs(output);
		}
	}

	void BindEntityScripts(lua_State* L)
	{
		// The script face every entity kind shares; the kinds name it as their base.
		Usertype<Entity> type(L, "EntityClass");
		type.Base<Object>();
		type.Method<&EntityScriptBindingAddComponent>("AddComponent");
		type.Method<&EntityScriptBindingConnect>("Connect");
		type.Method<&EntityScriptBindingFireOutputs>("FireOutputs");
		type.Method<&Entity::SetInput>("SetInput");
		type.Method<&Entity::GetAirborne>("GetAirborne");
		Connection::BindClass(L);
		SetGlobalFunction(L, ScriptingMessages::AttachFunction, &EntityScriptBindingAttach);
	}
}
