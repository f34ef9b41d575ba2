/*
 * Wraps the Lua stack API for engine code, with each call fetching the script state afresh instead
 * of taking it as a parameter. Values go in through the push and lookup functions, which reserve
 * stack room first, and come out through the type tests and getters, which leave the stack as it
 * was. Engine types cross through the Script conversion layer, as shared pointers for objects and
 * as copies for math values. Results stay on the stack until the caller drops them, so calls have
 * to be balanced.
 */
#include "ScriptStack.h"

#include <lua.hpp>

#include <cmath>
#include <sstream>

#include "../Core/Unicode.h"
#include "../Core/WString.h"
#include "../Files/Buffer.h"
#include "../Entities/Entity.h"
#include "../Files/Print.h"
#include "../Math/Aabb.h"
#include "../Math/Mat3.h"
#include "../Math/Mat4.h"
#include "../Math/Vec2.h"
#include "../Math/Vec3.h"
#include "../Math/Vec4.h"
#include "ScriptConvert.h"
#include "ScriptState.h"
#include "ScriptingMessages.h"

namespace Orvex
{
	namespace
	{
		// Every function creates the state when there is none, so no call ever meets a missing interpreter.
		lua_State* State()
		{
			return GetScriptState();
		}

		void ScriptStackReserve(lua_State* L, int count)
		{
			// lua_checkstack grows the stack when needed. luaL_error does not return, so the push
			// after a reserve runs only when there is room.
			if (!lua_checkstack(L, count)) luaL_error(L, "stack overflow");
		}

		// A copy of the value in a new script object of the value's type.
		template <typename T>
		void PushLuaMathValue(const T& value)
		{
			lua_State* L = State();
			ScriptStackReserve(L, 1);
			Script::PushValue(L, value);
		}
	}

	int GetLuaStackSize()
	{
		return lua_gettop(State());
	}

	void SetLuaStackSize(int n)
	{
		lua_State* L = State();
		const int size = lua_gettop(L);
		if (size < n) RuntimeError(WString(ScriptingMessages::StackSizeError));
		if (n < size) lua_settop(L, n);
		// Catches a negative n, which lua_settop reads as relative to the top: with 3 values, -2
		// drops one and leaves 2, which is not -2.
		if (lua_gettop(L) != n) RuntimeError(WString(ScriptingMessages::StackSizeError));
	}

	void PushLuaNil()
	{
		lua_State* L = State();
		ScriptStackReserve(L, 1);
		lua_pushnil(L);
	}

	void PushLuaBool(bool value)
	{
		lua_State* L = State();
		ScriptStackReserve(L, 1);
		lua_pushboolean(L, value ? 1 : 0);
	}

	void PushLuaBool(double value)
	{
		// Converting a huge number or NaN to an integer type is undefined; the integer part is tested in
		// floating point instead (NaN counts as not 0, as the conversion gave on this platform).
		PushLuaBool(std::trunc(value) != 0.0);
	}

	void PushLuaNumber(float value)
	{
		PushLuaDouble(value);
	}

	void PushLuaNumber(int value)
	{
		PushLuaDouble(value);
	}

	void PushLuaNumber(double value)
	{
		PushLuaDouble(value);
	}

	void PushLuaInteger(int value)
	{
		PushLuaDouble(value);
	}

	void PushLuaDouble(double value)
	{
		lua_State* L = State();
		ScriptStackReserve(L, 1);
		lua_pushnumber(L, value);
	}

	void PushLuaString(const std::string& text)
	{
		lua_State* L = State();
		ScriptStackReserve(L, 1);
		lua_pushstring(L, text.c_str());
	}

	const char* PushLuaStringView(const std::string& text)
	{
		lua_State* L = State();
		ScriptStackReserve(L, 1);
		lua_pushlstring(L, text.data(), text.size());
		// The pointer belongs to the interpreter and holds only while the string is still
		// referenced there, for instance by staying on the stack.
		return lua_tostring(L, -1);
	}

	void PushLuaObject(std::shared_ptr<Object> object)
	{
		lua_State* L = State();
		ScriptStackReserve(L, 1);
		Script::PushShared(L, object);
	}

	void PushLuaEntity(std::shared_ptr<Entity> entity)
	{
		lua_State* L = State();
		ScriptStackReserve(L, 1);
		// Unlike PushLuaObject, which tags the value as Object, PushKind uses the usertype of the
		// entity's own class if there is one.
		Script::PushKind(L, entity);
	}

	void PushLuaVec2(const Vec2& value)
	{
		PushLuaMathValue(value);
	}

	void PushLuaVec3(const Vec3& value)
	{
		PushLuaMathValue(value);
	}

	void PushLuaVec4(const Vec4& value)
	{
		PushLuaMathValue(value);
	}

	void PushLuaAabb(const Aabb& value)
	{
		PushLuaMathValue(value);
	}

	void PushLuaMat3(const Mat3& value)
	{
		PushLuaMathValue(value);
	}

	void PushLuaMat4(const Mat4& value)
	{
		PushLuaMathValue(value);
	}

	void PushLuaValue(int index)
	{
		lua_State* L = State();
		ScriptStackReserve(L, 1);
		lua_pushvalue(L, index);
	}

	void CreateLuaTable()
	{
		lua_State* L = State();
		ScriptStackReserve(L, 1);
		lua_newtable(L);
	}

	void GetLuaGlobal(const std::string& name)
	{
		lua_State* L = State();
		ScriptStackReserve(L, 1);
		lua_getglobal(L, name.c_str());
	}

	int GetLuaGlobalType(const std::string& name)
	{
		// The looked-up value stays on the stack, nil for an unknown name, so the caller has to
		// drop it whatever the type.
		GetLuaGlobal(name);
		return lua_type(State(), -1);
	}

	void GetLuaField(const std::string& name, int index)
	{
		lua_State* L = State();
		ScriptStackReserve(L, 1);
		// A relative index counts from before the push: -1 is the table on top.
		lua_getfield(L, index, name.c_str());
	}

	int GetLuaFieldType(const std::string& name, int index)
	{
		// Leaves the field's value on the stack, as GetLuaGlobalType does with a global.
		GetLuaField(name, index);
		return lua_type(State(), -1);
	}

	int GetLuaTableValueType(int index)
	{
		lua_State* L = State();
		// The key is on top when the index is read, so a table right below it is -2. The value
		// replaces the key and the stack size stays the same.
		lua_gettable(L, index);
		return lua_type(L, -1);
	}

	void SetLuaGlobal(const std::string& name)
	{
		lua_setglobal(State(), name.c_str());
	}

	void SetLuaField(const std::string& name, int index)
	{
		// Pops the value. As it still counts for a relative index, a table right below it is -2.
		lua_setfield(State(), index, name.c_str());
	}

	void SetLuaTable(int index)
	{
		// Key and value both count for a relative index, so a table right below them is -3.
		lua_settable(State(), index);
	}

	void PopLuaValues(int n)
	{
		// A negative count would grow the stack with nils instead.
		if (n > 0) lua_pop(State(), n);
	}

	void RemoveLuaValue(int index)
	{
		lua_remove(State(), index);
	}

	int GetLuaType(int index)
	{
		return lua_type(State(), index);
	}

	bool IsLuaNil(int index)
	{
		// An index without a value has type LUA_TNONE, not LUA_TNIL, and therefore gives false.
		return GetLuaType(index) == LUA_TNIL;
	}

	bool IsLuaBoolean(int index)
	{
		return GetLuaType(index) == LUA_TBOOLEAN;
	}

	bool IsLuaTable(int index)
	{
		return GetLuaType(index) == LUA_TTABLE;
	}

	bool IsLuaFunction(int index)
	{
		return GetLuaType(index) == LUA_TFUNCTION;
	}

	bool IsLuaNumber(int index)
	{
		return lua_isnumber(State(), index) != 0;
	}

	bool IsLuaString(int index)
	{
		return lua_isstring(State(), index) != 0;
	}

	bool IsLuaUserdata(int index)
	{
		return lua_isuserdata(State(), index) != 0;
	}

	bool GetLuaBool(int index)
	{
		return lua_toboolean(State(), index) != 0;
	}

	double GetLuaNumber(int index)
	{
		return lua_tonumber(State(), index);
	}

	float GetLuaFloat(int index)
	{
		return static_cast<float>(GetLuaNumber(index));
	}

	std::string GetLuaString(int index)
	{
		lua_State* L = State();
		// For other types lua_tolstring returns null, from which no std::string may be built.
		if (!lua_isstring(L, index)) return {};
		// A number converts in place; work on a copy so the caller's value stays a number.
		lua_pushvalue(L, index);
		std::size_t size = 0;
		const char* data = lua_tolstring(L, -1, &size);
		std::string text(data, size);
		lua_pop(L, 1);
		return text;
	}

	Vec3 GetLuaVec3()
	{
		lua_State* L = State();
		// An empty stack has no index -1 to look at.
		if (lua_gettop(L) == 0) return Vec3();
		const auto* value = static_cast<const Vec3*>(Script::Detail::ToValue(L, -1, Script::TagOf<Vec3>()));
		return value != nullptr ? *value : Vec3();
	}

	std::string GetLuaTypeName(int index)
	{
		lua_State* L = State();
		// lua_isstring accepts numbers too, so the number 12 answers "string".
		if (lua_isstring(L, index)) return "string";
		switch (lua_type(L, index))
		{
		case LUA_TNIL:
			return "nil";
		case LUA_TBOOLEAN:
			return "boolean";
		case LUA_TLIGHTUSERDATA:
			return "lightuserdata";
		case LUA_TTABLE:
			return "table";
		case LUA_TFUNCTION:
			return "function";
		case LUA_TUSERDATA:
			return "userdata";
		default:
			// Threads and indexes without a value end here with an empty name.
			return {};
		}
	}

	std::string ScriptValueToText(int index, int depth, bool quoted)
	{
		lua_State* L = State();
		// The pushes below would shift what a relative index means, so it is fixed first.
		index = Script::Detail::AbsoluteIndex(L, index);
		// Strings that read as numbers take this branch too: "10.50" comes out as 10.5, without
		// quotes even when quoted is set.
		if (lua_isnumber(L, index))
		{
			std::ostringstream text;
			text << lua_tonumber(L, index);
			return text.str();
		}
		switch (lua_type(L, index))
		{
		case LUA_TSTRING:
		{
			std::size_t size = 0;
			// Numbers were handled above, so nothing is converted in place here. That matters for
			// table keys, since changing a key during the walk would confuse lua_next.
			const char* data = lua_tolstring(L, index, &size);
			std::string text(data, size);
			if (!quoted) return text;
			for (char& c : text)
			{
				if (c == '\n') c = ' ';
			}
			return "\"" + text + "\"";
		}
		case LUA_TTABLE:
		{
			// For {a={b=1}}, depth 2 gives {a={b=1}}, depth 1 gives {a={}} and depth 0 gives {}.
			if (depth <= 0) return "{}";
			const int top = lua_gettop(L);
			std::string text = "{";
			// Room for the table copy, the key and the value. Nested calls reserve their own.
			ScriptStackReserve(L, 3);
			lua_pushvalue(L, index);
			const int table = lua_gettop(L);
			lua_pushnil(L);
			bool first = true;
			while (lua_next(L, table) != 0)
			{
				if (!first) text += ',';
				first = false;
				// Keys get depth 0, so a table used as a key shows as {}. The order of the entries
				// is that of lua_next, which is unspecified.
				text += ScriptValueToText(-2, 0, false) + "=" + ScriptValueToText(-1, depth - 1, true);
				// Drops the value only; lua_next needs the key to find the next entry.
				lua_pop(L, 1);
			}
			// Removes the table copy; the last lua_next already popped the key.
			SetLuaStackSize(top);
			return text + "}";
		}
		case LUA_TNIL:
			return "nil";
		case LUA_TFUNCTION:
			return lua_iscfunction(L, index) ? "[CFunction]" : "[Function]";
		case LUA_TTHREAD:
			return "[Thread]";
		case LUA_TBOOLEAN:
			return lua_toboolean(L, index) ? "true" : "false";
		default:
			// Userdata, full or light, and indexes without a value.
			return "(?)";
		}
	}

	void CollectScriptGarbage()
	{
		lua_gc(State(), LUA_GCCOLLECT, 0);
	}

	int ControlScriptGarbage(int what, int data)
	{
		// The meaning of data and of the result depends on what, one of the LUA_GC options;
		// LUA_GCCOUNT, for example, returns the memory in use in kilobytes.
		return lua_gc(State(), what, data);
	}

	bool CheckScriptText(const std::string& code)
	{
		lua_State* L = State();
		const int top = lua_gettop(L);
		const int status = luaL_loadbuffer(L, code.data(), code.size(), "");
		if (status != 0)
		{
			const char* message = lua_tostring(L, -1);
			Print(std::string(ScriptingMessages::CompileErrorPrefix) + (message != nullptr ? message : ""));
		}
		// Loading leaves either the compiled chunk or the message on the stack; both are dropped,
		// and the chunk is never called.
		lua_settop(L, top);
		return status == 0;
	}

	bool CheckScriptFile(const std::string& path)
	{
		// Through ReadFile, so scripts in packages, behind URLs and built in are checked too.
		const std::shared_ptr<Buffer> code = LoadBuffer(Utf8ToUtf16(path));
		// A file that cannot be loaded fails without a message from here.
		if (!code) return false;
		std::string text;
		// An empty file leaves the text empty, which compiles as a chunk that does nothing and so
		// passes.
		if (code->GetSize() > 0) text.assign(static_cast<const char*>(code->GetData()), code->GetSize());
		return CheckScriptText(text);
	}
}
