/*
 * Runs a flowgraph link on the script state. Invoke resolves the called object, pushes it, then
 * either calls a named function on it or runs the method text as code.
 */
#include "Connection.h"

#include "../Entities/Entity.h"
#include "RunScript.h"
#include "ScriptBinding.h"
#include "ScriptErrors.h"
#include "ScriptStack.h"

namespace Orvex
{
	namespace
	{
		void ConnectionPushTarget(const std::shared_ptr<Object>& target)
		{
			if (const auto entity = std::dynamic_pointer_cast<Entity>(target))
				PushLuaEntity(entity);
			else
				PushLuaObject(target);
		}
	}

	Connection::Connection()
	{
		classname = "Connection";
	}

	Connection::Connection(std::shared_ptr<Object> target) : target(std::move(target))
	{
		classname = "Connection";
	}

	bool Connection::Invoke()
	{
		// Holding the locked pointer keeps the source entity alive until Invoke returns, even if
		// the script drops it.
		const std::shared_ptr<Entity> owner = source.lock();
		const std::shared_ptr<Object> called = targetsSource ? std::shared_ptr<Object>(owner) : target;
		if (!owner || !called) return false;
		const int top = GetLuaStackSize();
		ConnectionPushTarget(called);
		bool result = false;
		if (method.find_first_of("\n\t :=.()") == std::string::npos)
		{
			GetLuaField(method, -1);
			if (IsLuaFunction(-1))
			{
				// The target is pushed again as self, the first argument, hence the 1 added to the
				// argument count.
				ConnectionPushTarget(called);
				for (const DynamicValue& argument : arguments) argument.Push();
				result = CallLuaFunction(1 + int(arguments.size()), 0, 0);
			}
		}
		else
		{
			SetLuaGlobal("self");
			RunScriptText(method);
			PushLuaNil();
			SetLuaGlobal("self");
		}
		// Drops the target and anything else still above the starting height.
		SetLuaStackSize(top);
		return result;
	}

	void Connection::BindClass(lua_State* L)
	{
		Script::Usertype<Connection> type(L, "Connection");
		type.Base<Object>();
		type.Constructors<Connection()>();
	}
}
