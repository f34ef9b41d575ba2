/*
 * Exposes the two-component vector to scripts, with component access, swizzles, arithmetic,
 * methods and a global constructor function. The shared vector templates do the work; this code
 * picks the component indices and names.
 */
#include "../../Math/Vec2.h"
#include "VectorBinding.h"

namespace Orvex
{
	namespace
	{
		using namespace Script::Vectors;

		Vec2 Vec2Make2(float x, float y) { return {x, y}; }
		Vec2 Vec2Make1(float v) { return Vec2(v); }
		String Vec2Text(const Vec2& v) { return AddressText("Vec2: ", v); }
	}

	void Vec2::debug(lua_State* L) const
	{
		PushTable<Vec2, 2>(L, *this);
	}

	void Vec2::BindClass(lua_State* L)
	{
		Script::Usertype<Vec2> type(L, "Vec2");
		type.Field<&Vec2::x>("x").Field<&Vec2::y>("y").Field<&Vec2::x>("r").Field<&Vec2::y>("g");
		Swizzle<Vec2, Vec2, 0, 1>(type, "xy");
		Swizzle<Vec2, Vec2, 1, 0>(type, "yx");
		Swizzle<Vec2, Vec2, 0, 1>(type, "rg");
		Swizzle<Vec2, Vec2, 1, 0>(type, "gr");
		Arithmetic<Vec2, float>(type);
		type.Meta<&Less<Vec2>>("__lt");
		type.Meta<&Vec2Text>("__tostring");
		// Indices count from 0: v[0] is x, v[1] is y, and v[2] raises the out-of-range error.
		IndexAccess<Vec2, float, 2>(type);
		type.Method<&Vec2::Length>("Length");
		type.Method<&Vec2::Normalize>("Normalize");
		type.Method<&Vec2::Distance>("Distance");
		Script::SetFunction<&Vec2Make2, &Vec2Make1>(L, "Vec2");
	}
}
