/*
 * Carries one value between Lua and C++. The stack constructor sorts the value by its Lua type,
 * and Push turns it back by kind. Values without a C++ form stay in Lua and are held through a
 * registry reference, which each DynamicValue owns alone; copying, assignment and destruction are
 * written to keep that so.
 */
#include "DynamicValue.h"

#include <lua.hpp>

#include "../Core/Unicode.h"
#include "../Entities/Entity.h"
#include "ScriptConvert.h"
#include "ScriptStack.h"
#include "ScriptState.h"

namespace Orvex
{
	DynamicValue::DynamicValue() = default;

	DynamicValue::DynamicValue(bool value) : kind(DYNAMIC_BOOLEAN), boolean(value) {}

	DynamicValue::DynamicValue(double value) : kind(DYNAMIC_NUMBER), number(value) {}

	DynamicValue::DynamicValue(const WString& value) : kind(DYNAMIC_STRING), text(value) {}

	// An empty pointer becomes nil. kind is declared before object, so it is set while value still
	// holds its pointer, before the move.
	DynamicValue::DynamicValue(std::shared_ptr<Object> value) : kind(value ? DYNAMIC_OBJECT : DYNAMIC_NIL), object(std::move(value)) {}

	DynamicValue::DynamicValue(lua_State* L, int index)
	{
		switch (lua_type(L, index))
		{
		case LUA_TNIL:
		case LUA_TNONE:
			break;
		case LUA_TBOOLEAN:
			kind = DYNAMIC_BOOLEAN;
			boolean = lua_toboolean(L, index) != 0;
			break;
		case LUA_TNUMBER:
			kind = DYNAMIC_NUMBER;
			number = lua_tonumber(L, index);
			break;
		case LUA_TSTRING:
		{
			kind = DYNAMIC_STRING;
			std::size_t size = 0;
			// The length is taken from Lua, so text with embedded zero bytes isn't cut short.
			const char* data = lua_tolstring(L, index, &size);
			text = Utf8ToUtf16(std::string(data, size));
			break;
		}
		default:
			if (auto held = Script::ObjectShared<Object>(L, index))
			{
				kind = DYNAMIC_OBJECT;
				object = std::move(held);
			}
			else
			{
				kind = DYNAMIC_SCRIPT;
				reference = ReferenceScriptValue(L, index);
			}
		}
	}

	DynamicValue::DynamicValue(const DynamicValue& other)
		: Object(other), kind(other.kind), boolean(other.boolean), number(other.number), text(other.text), object(other.object)
	{
		// When the other's state has closed, the copy keeps the script kind but gets an empty
		// reference.
		if (kind != DYNAMIC_SCRIPT || !IsLiveScriptReference(other.reference)) return;
		lua_State* L = other.reference.state;
		PushScriptReference(L, other.reference);
		reference = ReferenceScriptValue(L, -1);
		lua_pop(L, 1);
	}

	DynamicValue& DynamicValue::operator=(const DynamicValue& other)
	{
		if (this == &other) return *this;
		// Copying first takes a new reference before the old one is released.
		DynamicValue copy(other);
		ReleaseScriptReference(reference);
		Object::operator=(copy);
		kind = copy.kind;
		boolean = copy.boolean;
		number = copy.number;
		text = copy.text;
		object = copy.object;
		reference = copy.reference;
		// The reference now belongs to this object. Without the reset, copy's destructor would
		// release it on return.
		copy.reference = ScriptReference();
		return *this;
	}

	DynamicValue::~DynamicValue()
	{
		ReleaseScriptReference(reference);
	}

	void DynamicValue::Push() const
	{
		switch (kind)
		{
		case DYNAMIC_BOOLEAN:
			PushLuaBool(boolean);
			break;
		case DYNAMIC_NUMBER:
			PushLuaDouble(number);
			break;
		case DYNAMIC_STRING:
			PushLuaStringView(Utf16ToUtf8(text));
			break;
		case DYNAMIC_OBJECT:
			if (const auto entity = std::dynamic_pointer_cast<Entity>(object))
				PushLuaEntity(entity);
			else
				PushLuaObject(object);
			break;
		case DYNAMIC_SCRIPT:
		{
			lua_State* L = GetScriptState();
			// Pushing without free stack space is undefined in Lua, so room for one slot is
			// requested first.
			if (!lua_checkstack(L, 1)) luaL_error(L, "stack overflow");
			PushScriptReference(L, reference);
			break;
		}
		default:
			PushLuaNil();
		}
	}
}
