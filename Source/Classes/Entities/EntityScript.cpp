/*
 * Connects entities to Lua: runs script files for them, reads and writes their fields from C++,
 * calls the functions scripts define and fires connections to other entities. SetScriptValue keeps
 * scriptHooks in step with the functions stored on the entity, and CallFunction and
 * ReportCollision look there first so that an entity without the hook costs no Lua call. Calls
 * made through EntityScriptCall cut the stack back to a height noted beforehand and turn a failure
 * into a runtime error, whereas AttachScript reports failure by its result.
 */
#include <lua.hpp>

#include "../Core/Unicode.h"
#include "../Files/FileSystem.h"
#include "../Files/Print.h"
#include "../Scripting/Connection.h"
#include "../Scripting/RunScript.h"
#include "../Scripting/ScriptBinding.h"
#include "../Scripting/ScriptErrors.h"
#include "../Scripting/ScriptStack.h"
#include "../Scripting/ScriptState.h"
#include "../Scripting/ScriptingMessages.h"
#include "ActorBase.h"
#include "EntitiesMessages.h"
#include "Entity.h"
#include "World.h"

namespace Orvex
{
	namespace
	{
		// (entity, name, value): the assignment a script writes, run in protected mode so that a
		// refused one (a read-only property) comes back as an error instead of ending the process.
		int EntityScriptAssign(lua_State* L)
		{
			// The entity is at index 1, the name at 2 and the value at 3. lua_settable takes the
			// upper two and honours a __newindex metamethod, which a raw set would pass by.
			lua_settable(L, 1);
			return 0;
		}

		// A script function the engine called failed: its message, if it has one, as a runtime error.
		[[noreturn]] void EntityScriptRaise(lua_State* L, int top)
		{
			// Converted before the stack is cut, since Lua may collect the string once it is
			// popped. An error value that is not a string, such as a table or nil, gets the
			// general message.
			const WString message = lua_type(L, -1) == LUA_TSTRING ? Utf8ToUtf16(lua_tostring(L, -1)) : WString(EntitiesMessages::UnknownLuaError);
			lua_settop(L, top);
			RuntimeError(message);
		}

		// Runs the function below nargs arguments with no results; a failure raises its message.
		void EntityScriptCall(lua_State* L, int nargs, int top)
		{
			int status = 0;
			// A C++ exception can leave lua_pcall without a status. A runtime error travels on
			// unchanged, another standard exception becomes one with the same text, and both cut
			// the stack back first.
			try
			{
				status = lua_pcall(L, nargs, 0, 0);
			}
			catch (const RuntimeErrorException&)
			{
				lua_settop(L, top);
				throw;
			}
			catch (const std::exception& error)
			{
				lua_settop(L, top);
				RuntimeError(Utf8ToUtf16(error.what()));
			}
			if (status != 0) EntityScriptRaise(L, top);
		}
	}

	// Pushes exactly one value, nil when the name is unknown, so the caller can count on the stack
	// growing by one.
	void Entity::GetScriptValue(lua_State* L, const String& name)
	{
		if (!lua_checkstack(L, 1)) luaL_error(L, "stack overflow");
		if (scriptproperties)
		{
			const auto found = scriptproperties->find(name);
			if (found != scriptproperties->end())
			{
				PushScriptReference(L, found->second);
				return;
			}
		}
		lua_pushnil(L);
	}

	// Storing a function adds its name to the hooks; storing anything else removes it. After a
	// script sets Update to a function and later to nil, CallFunction("Update") returns false
	// without touching Lua.
	void Entity::SetScriptValue(lua_State* L, const String& name, int index)
	{
		if (lua_type(L, index) == LUA_TFUNCTION)
		{
			scriptHooks.insert(name);
			if (name == "Update")
				RegisterForUpdate();
			else if (name == "Collision")
				SetCollisionReporting(true);
		}
		else
		{
			scriptHooks.erase(name);
		}
		Script::StoreObjectScriptValue(L, *this, name, index);
	}

	bool Entity::AttachScript(const WString& path, bool runStart)
	{
		if (FileType(path) != FILETYPE_FILE)
		{
			Print(WString(EntitiesMessages::FailedToRunScript) + u"\"" + path + u"\".");
			return false;
		}
		const int top = GetLuaStackSize();
		// Held for the whole call, so the entity outlives a script that lets go of other
		// references to it.
		const std::shared_ptr<Entity> self = CastTo<Entity>();
		scripts.push_back(path);
		// The file runs with a new table in the global "entity". Afterwards the attach function,
		// itself a Lua global, is called with the real entity as its only argument.
		CreateLuaTable();
		SetLuaGlobal("entity");
		SetLuaStackSize(top);
		if (!RunScript(path)) return false;
		GetLuaGlobal(ScriptingMessages::AttachFunction);
		if (!IsLuaFunction(-1))
		{
			Print(EntitiesMessages::AttachFunctionMissing);
			SetLuaStackSize(top);
			return false;
		}
		PushLuaEntity(self);
		if (!CallLuaFunction(1, 0, 0))
		{
			SetLuaStackSize(top);
			return false;
		}
		SetLuaStackSize(top);
		// Cleared so that the next script does not find this one's table under the global name.
		PushLuaNil();
		SetLuaGlobal("entity");
		SetLuaStackSize(top);
		if (GetFieldType("Update") == "function" && GetWorld()) RegisterForUpdate();
		if (GetFieldType("Collision") == "function") SetCollisionReporting(true);
		// Comes last, so Start runs with the global cleared and the update and collision
		// registrations already made.
		if (runStart) CallFunction("Start");
		return true;
	}

	// True means that the function ran. False means there was none to run; an error inside the
	// script does not return false but leaves as a runtime error.
	bool Entity::CallFunction(const String& name)
	{
		if (!scriptHooks.contains(name)) return false;
		lua_State* L = GetScriptState();
		const int top = lua_gettop(L);
		PushLuaEntity(CastTo<Entity>());
		GetLuaField(name, -1);
		if (!IsLuaFunction(-1))
		{
			lua_settop(L, top);
			return false;
		}
		// The stack holds the entity and then the function. The swap puts the function below, and
		// the entity that served for the lookup becomes its first argument.
		lua_insert(L, -2);
		EntityScriptCall(L, 1, top);
		lua_settop(L, top);
		return true;
	}

	// The native actor hears of the contact first, then the script's Collision function. The
	// result speaks only of the script: true when its function ran.
	bool Entity::ReportCollision(const std::shared_ptr<Entity>& other, const Vec3& position, const Vec3& normal, float speed,
		const std::shared_ptr<Object>& material)
	{
		// The locked pointer keeps the actor alive until its own callback returns.
		if (const auto native = actor.lock()) native->Collision(other, position, normal, speed, material);
		bool handled = false;
		if (scriptHooks.contains("Collision"))
		{
			lua_State* L = GetScriptState();
			const int top = lua_gettop(L);
			PushLuaEntity(CastTo<Entity>());
			GetLuaField("Collision", -1);
			if (IsLuaFunction(-1))
			{
				lua_insert(L, -2);
				PushLuaEntity(other);
				PushLuaVec3(position);
				PushLuaVec3(normal);
				PushLuaNumber(speed);
				PushLuaObject(material);
				// Six arguments: the entity itself, left from the lookup, and the five values
				// pushed above.
				EntityScriptCall(L, 6, top);
				handled = true;
			}
			lua_settop(L, top);
		}
		// Reporting is switched off when no script function took the contact. Storing a Collision
		// function through SetScriptValue switches it on again.
		if (!handled) SetCollisionReporting(false);
		return handled;
	}

	namespace
	{
		// Assigns the value on top of the stack to the entity's field, as a script would.
		void EntityScriptSetField(Entity& entity, const String& name, int top)
		{
			lua_State* L = GetScriptState();
			// The caller must have pushed exactly one value above top. With top at 5 the value is
			// in slot 6, the function goes to 7 and its arguments to 8, 9 and 10, the last a copy
			// of slot 6; the final settop removes the original.
			lua_pushcfunction(L, &EntityScriptAssign);
			PushLuaEntity(entity.CastTo<Entity>());
			PushLuaStringView(name);
			lua_pushvalue(L, top + 1);
			EntityScriptCall(L, 3, top);
			lua_settop(L, top);
		}
	}

	void Entity::SetField(const String& name, float value)
	{
		const int top = GetLuaStackSize();
		PushLuaNumber(value);
		EntityScriptSetField(*this, name, top);
	}

	void Entity::SetField(const String& name, bool value)
	{
		const int top = GetLuaStackSize();
		PushLuaBool(value);
		EntityScriptSetField(*this, name, top);
	}

	void Entity::SetField(const String& name, const String& value)
	{
		const int top = GetLuaStackSize();
		PushLuaStringView(value);
		EntityScriptSetField(*this, name, top);
	}

	// Without this overload a string literal would pick the bool one, since C++ prefers the
	// built-in pointer to bool conversion over building a String.
	void Entity::SetField(const String& name, const char* value)
	{
		SetField(name, String(value));
	}

	void Entity::SetField(const String& name, const std::shared_ptr<Object>& value)
	{
		const int top = GetLuaStackSize();
		// The cast finds entities behind a plain Object pointer. A null pointer fails the cast too
		// and goes to PushLuaObject.
		if (const auto entity = std::dynamic_pointer_cast<Entity>(value))
			PushLuaEntity(entity);
		else
			PushLuaObject(value);
		EntityScriptSetField(*this, name, top);
	}

	void Entity::SetField(const String& name, const Vec4& value)
	{
		const int top = GetLuaStackSize();
		PushLuaVec4(value);
		EntityScriptSetField(*this, name, top);
	}

	void Entity::SetField(const String& name, const Vec3& value)
	{
		const int top = GetLuaStackSize();
		PushLuaVec3(value);
		EntityScriptSetField(*this, name, top);
	}

	void Entity::SetField(const String& name, const Vec2& value)
	{
		const int top = GetLuaStackSize();
		PushLuaVec2(value);
		EntityScriptSetField(*this, name, top);
	}

	String Entity::GetFieldType(const String& name)
	{
		const int top = GetLuaStackSize();
		PushLuaEntity(CastTo<Entity>());
		GetLuaField(name, -1);
		const String type = GetLuaTypeName(-1);
		SetLuaStackSize(top);
		return type;
	}

	void Entity::debug(lua_State* L) const
	{
		Object::debug(L);
		// Object::debug must leave its table on top. Its absolute index is kept because each push
		// below would shift a relative one.
		const int table = lua_gettop(L);
		if (!lua_checkstack(L, 4)) luaL_error(L, "stack overflow");
		const auto set = [&](const char* key, auto&& value)
		{
			Script::Push(L, value);
			lua_setfield(L, table, key);
		};
		set("position", m_position);
		set("rotation", m_rotation);
		set("name", std::string(Utf16ToUtf8(name)));
		set("bounds", bounds);
		set("quaternion", m_quaternion);
		set("color", color);
		set("scale", m_scale);
		set("matrix", m_matrix);
		set("world", world.lock());
		// A root gets no "parent" key at all.
		if (const auto up = m_parent.lock()) set("parent", up);
		set("kids", m_kids);
	}

	void Entity::Connect(const String& output, const String& method, const std::shared_ptr<Entity>& target)
	{
		auto link = std::make_shared<Connection>();
		link->source = std::dynamic_pointer_cast<Entity>(SharedFromThis());
		link->output = output;
		// A link back to the same entity is marked by a flag, and its target stays unset.
		if (target.get() == this)
			link->targetsSource = true;
		else
			link->target = target;
		link->method = method;
		connections.push_back(std::move(link));
	}

	void Entity::FireOutputs(const String& output)
	{
		// Links made by the methods this runs wait for the next call.
		const std::vector<std::shared_ptr<Connection>> present = connections;
		for (const std::shared_ptr<Connection>& link : present)
		{
			// The list copied above keeps each link alive even if a method removes it from the
			// entity, and this copy shields the running call from edits to the link. The output is
			// compared when the link's turn comes, so a change made by an earlier method counts.
			Connection copy(*link);
			if (copy.output == output) copy.Invoke();
		}
	}
}
