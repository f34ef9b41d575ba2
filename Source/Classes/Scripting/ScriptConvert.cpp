/*
 * Moves single values between C++ and the Lua stack. For the converters here, Is tests a slot's
 * type, Get reads it and Push leaves one new value on top. The binding layer runs Is over the
 * arguments to match an overload before Get reads them, so Get does no type check of its own. Is
 * compares exact Lua types, without Lua's coercions: the text "5" does not pass as a number, which
 * keeps number and string overloads apart.
 */
#include "ScriptConvert.h"

#include <lua.hpp>

#include <cmath>

#include "../Core/String.h"
#include "../Core/Unicode.h"
#include "../Core/WString.h"

namespace Orvex::Script
{
	namespace Detail
	{
		bool IsNil(lua_State* L, int index)
		{
			// An argument that was not passed counts as nil too.
			return lua_isnoneornil(L, index);
		}

		bool IsTable(lua_State* L, int index)
		{
			return lua_type(L, index) == LUA_TTABLE;
		}

		bool IsNumber(lua_State* L, int index)
		{
			return lua_type(L, index) == LUA_TNUMBER;
		}

		double ToNumber(lua_State* L, int index)
		{
			return lua_tonumber(L, index);
		}

		void PushNil(lua_State* L)
		{
			lua_pushnil(L);
		}

		void PushNumber(lua_State* L, double value)
		{
			lua_pushnumber(L, value);
		}

		// Rounds halves away from zero, then clamps: with a range of -128 to 127, 2.5 gives 3 and
		// 300 gives 127.
		int64_t RoundSigned(double value, int64_t low, int64_t high)
		{
			// NaN fails both comparisons below and would reach the cast, which is undefined for
			// it.
			if (std::isnan(value)) return 0;
			const double rounded = std::round(value);
			if (rounded <= static_cast<double>(low)) return low;
			// INT64_MAX becomes 2^63 as a double, one too large to cast back, so equality must
			// return here as well.
			if (rounded >= static_cast<double>(high)) return high;
			return static_cast<int64_t>(rounded);
		}

		// Too large values clamp while negative ones are masked, so high has to be of the form 2^n
		// - 1. With 255, 300 gives 255 and -2 gives 254.
		uint64_t RoundUnsigned(double value, uint64_t high)
		{
			if (std::isnan(value)) return 0;
			const double rounded = std::round(value);
			// Negative numbers wrap as they do in C, so -1 gives all bits set.
			if (rounded < 0.0) return static_cast<uint64_t>(RoundSigned(rounded, INT64_MIN, INT64_MAX)) & high;
			if (rounded >= static_cast<double>(high)) return high;
			return static_cast<uint64_t>(rounded);
		}

		int TableLength(lua_State* L, int index)
		{
			// The raw length, which ignores metamethods; with nil holes in the table it may stop
			// at any border.
			return static_cast<int>(lua_objlen(L, index));
		}

		// Pushes one value, nil for an empty slot, which PopValue can remove. The push shifts what
		// a negative table index refers to.
		void PushTableItem(lua_State* L, int table, int n)
		{
			lua_rawgeti(L, table, n);
		}

		void PopValue(lua_State* L)
		{
			lua_pop(L, 1);
		}

		void NewTable(lua_State* L, int count)
		{
			lua_createtable(L, count, 0);
		}

		// Expects the value on top and its table just below; pops the value and leaves the table
		// on top.
		void StoreTableItem(lua_State* L, int n)
		{
			lua_rawseti(L, -2, n);
		}

		int AbsoluteIndex(lua_State* L, int index)
		{
			// With five values on the stack, -1 becomes 5 and stays right after further pushes.
			// Pseudo-indices are not stack positions and pass through.
			return (index > 0 || index <= LUA_REGISTRYINDEX) ? index : lua_gettop(L) + index + 1;
		}
	}

	bool Converter<bool>::Is(lua_State* L, int index)
	{
		return lua_type(L, index) == LUA_TBOOLEAN;
	}

	bool Converter<bool>::Get(lua_State* L, int index)
	{
		return lua_toboolean(L, index) != 0;
	}

	void Converter<bool>::Push(lua_State* L, bool value)
	{
		lua_pushboolean(L, value ? 1 : 0);
	}

	bool Converter<float>::Is(lua_State* L, int index)
	{
		return lua_type(L, index) == LUA_TNUMBER;
	}

	float Converter<float>::Get(lua_State* L, int index)
	{
		return static_cast<float>(lua_tonumber(L, index));
	}

	void Converter<float>::Push(lua_State* L, float value)
	{
		// Widening keeps the float's rounding, so 0.1f does not equal 0.1 in a script.
		lua_pushnumber(L, value);
	}

	bool Converter<double>::Is(lua_State* L, int index)
	{
		return lua_type(L, index) == LUA_TNUMBER;
	}

	double Converter<double>::Get(lua_State* L, int index)
	{
		return lua_tonumber(L, index);
	}

	void Converter<double>::Push(lua_State* L, double value)
	{
		lua_pushnumber(L, value);
	}

	namespace
	{
		// The view points into Lua's own string, so it must be used or copied while that value is
		// still on the stack. Carrying the size keeps embedded zeros.
		std::string_view ToView(lua_State* L, int index)
		{
			std::size_t size = 0;
			const char* data = lua_tolstring(L, index, &size);
			return data == nullptr ? std::string_view() : std::string_view(data, size);
		}
	}

	bool Converter<std::string>::Is(lua_State* L, int index)
	{
		return lua_type(L, index) == LUA_TSTRING;
	}

	std::string Converter<std::string>::Get(lua_State* L, int index)
	{
		return std::string(ToView(L, index));
	}

	void Converter<std::string>::Push(lua_State* L, const std::string& value)
	{
		lua_pushlstring(L, value.data(), value.size());
	}

	bool Converter<String>::Is(lua_State* L, int index)
	{
		return lua_type(L, index) == LUA_TSTRING;
	}

	String Converter<String>::Get(lua_State* L, int index)
	{
		return String(ToView(L, index));
	}

	void Converter<String>::Push(lua_State* L, const String& value)
	{
		lua_pushlstring(L, value.data(), value.size());
	}

	// Wide text crosses as UTF-8, the form script files and literals are written in.
	bool Converter<WString>::Is(lua_State* L, int index)
	{
		return lua_type(L, index) == LUA_TSTRING;
	}

	WString Converter<WString>::Get(lua_State* L, int index)
	{
		return Utf8ToUtf16(ToView(L, index));
	}

	void Converter<WString>::Push(lua_State* L, const WString& value)
	{
		const String text = Utf16ToUtf8(value);
		lua_pushlstring(L, text.data(), text.size());
	}

	bool Converter<std::u16string>::Is(lua_State* L, int index)
	{
		return lua_type(L, index) == LUA_TSTRING;
	}

	std::u16string Converter<std::u16string>::Get(lua_State* L, int index)
	{
		return Utf8ToUtf16(ToView(L, index));
	}

	void Converter<std::u16string>::Push(lua_State* L, const std::u16string& value)
	{
		const String text = Utf16ToUtf8(value);
		lua_pushlstring(L, text.data(), text.size());
	}

	bool Converter<const char*>::Is(lua_State* L, int index)
	{
		return lua_type(L, index) == LUA_TSTRING;
	}

	// The pointer belongs to Lua and lasts as long as the string stays on the stack; C code
	// reading it stops at an embedded zero.
	const char* Converter<const char*>::Get(lua_State* L, int index)
	{
		return lua_tostring(L, index);
	}

	void Converter<const char*>::Push(lua_State* L, const char* value)
	{
		// Null becomes nil, which Is above does not accept back.
		if (value == nullptr)
			lua_pushnil(L);
		else
			lua_pushstring(L, value);
	}
}
