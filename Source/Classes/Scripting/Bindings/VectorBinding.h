#pragma once

#include <lua.hpp>

#include "../../Core/String.h"
#include "../../Files/Print.h"
#include "../../Math/MathMessages.h"
#include "../ScriptBinding.h"

// Pieces the vector bindings share: swizzles, index access, operators and the debug table.
namespace Orvex::Script::Vectors
{
	// Reading a swizzle: a new vector of the named components, in the order of the letters.
	template <typename V, typename R, int... I>
	R Gather(const V& v)
	{
		return R(v[I]...);
	}

	// Writing one: letter k of the name receives component k of the value.
	template <typename V, typename R, int... I>
	void Scatter(V& v, const R& value)
	{
		int k = 0;
		((v[I] = value[k++]), ...);
	}

	template <typename V, typename R, int... I>
	void Swizzle(Usertype<V>& type, const char* name)
	{
		type.template Property<&Gather<V, R, I...>, &Scatter<V, R, I...>>(name);
	}

	template <typename V, typename C, int Count>
	C GetAt(const V& v, int32_t index)
	{
		if (index < 0 || index >= Count) Core::RaiseIndexOutOfRange();
		return v[index];
	}

	template <typename V, typename C, int Count>
	void SetAt(V& v, int32_t index, C value)
	{
		if (index < 0 || index >= Count) Core::RaiseIndexOutOfRange();
		v[index] = value;
	}

	// v[i] for numbers; other keys that name no member read nil.
	template <typename V, typename C, int Count>
	int Index(lua_State* L)
	{
		if (lua_type(L, 2) != LUA_TNUMBER)
		{
			lua_pushnil(L);
			return 1;
		}
		return Entry<&GetAt<V, C, Count>>(L);
	}

	template <typename V, typename C, int Count>
	void IndexAccess(Usertype<V>& type)
	{
		type.SetIndexFallback(&Index<V, C, Count>);
		type.SetNewIndexFallback(&Entry<&SetAt<V, C, Count>>);
	}

	// "Vec3: 0x..." with the address of the vector inside the script object, never its components.
	template <typename V>
	String AddressText(const char* prefix, const V& v)
	{
		return String(prefix) + Hex(reinterpret_cast<uintptr_t>(&v));
	}

	template <typename V>
	V Add(const V& a, const V& b) { return a + b; }
	template <typename V>
	V Sub(const V& a, const V& b) { return a - b; }
	template <typename V>
	V Mul(const V& a, const V& b) { return a * b; }
	template <typename V>
	V Div(const V& a, const V& b) { return a / b; }
	template <typename V, typename S>
	V AddScalar(const V& a, S s) { return a + s; }
	template <typename V, typename S>
	V SubScalar(const V& a, S s) { return a - s; }
	template <typename V, typename S>
	V MulScalar(const V& a, S s) { return a * s; }
	template <typename V, typename S>
	V DivScalar(const V& a, S s) { return a / s; }
	template <typename V>
	V Negate(const V& a) { return -a; }
	template <typename V>
	bool Equal(const V& a, const V& b) { return a == b; }
	template <typename V>
	bool Less(const V& a, const V& b) { return a < b; }

	// The four arithmetic operators with a vector or, on the right, a number.
	template <typename V, typename S>
	void Arithmetic(Usertype<V>& type)
	{
		type.template Meta<&Add<V>, &AddScalar<V, S>>("__add");
		type.template Meta<&Sub<V>, &SubScalar<V, S>>("__sub");
		type.template Meta<&Mul<V>, &MulScalar<V, S>>("__mul");
		type.template Meta<&Div<V>, &DivScalar<V, S>>("__div");
		type.template Meta<&Negate<V>>("__unm");
	}

	// A new table {x = ..., y = ...} with as many keys as the vector has components.
	template <typename V, int Count>
	void PushTable(lua_State* L, const V& v)
	{
		static const char* const keys[] = {"x", "y", "z", "w"};
		lua_createtable(L, 0, Count);
		for (int n = 0; n < Count; ++n)
		{
			lua_pushnumber(L, static_cast<lua_Number>(v[n]));
			lua_setfield(L, -2, keys[n]);
		}
	}

	template <typename V>
	Results Debug(lua_State* L, const V& v)
	{
		v.debug(L);
		return {1};
	}
}
