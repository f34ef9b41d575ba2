/*
 * Exposes the three-component vector to scripts: component fields, swizzles, operators, methods
 * and a global Vec3 function with four forms. The shared vector templates supply the behaviour,
 * and the index lists given to them decide which component each letter of a name stands for.
 */
#include "../../Math/Vec3.h"
#include "VectorBinding.h"

namespace Orvex
{
	namespace
	{
		using namespace Script::Vectors;

		Vec3 Vec3Make3(float x, float y, float z) { return {x, y, z}; }
		Vec3 Vec3Make2(float a, float b) { return {a, b}; }
		Vec3 Vec3Make1(float v) { return Vec3(v); }
		Vec3 Vec3FromVec2(const Vec2& v) { return {v.x, v.y, 0.0f}; }
		float DotProduct(const Vec3& a, const Vec3& b) { return a.Dot(b); }
		String Vec3Text(const Vec3& v) { return AddressText("Vec3: ", v); }
	}

	void Vec3::debug(lua_State* L) const
	{
		PushTable<Vec3, 3>(L, *this);
	}

	void Vec3::BindClass(lua_State* L)
	{
		Script::Usertype<Vec3> type(L, "Vec3");
		type.Field<&Vec3::x>("x").Field<&Vec3::y>("y").Field<&Vec3::z>("z");
		// The colour letters are second names for the same members, so writing r changes x.
		type.Field<&Vec3::x>("r").Field<&Vec3::y>("g").Field<&Vec3::z>("b");
		Swizzle<Vec3, Vec2, 0, 1>(type, "xy");
		Swizzle<Vec3, Vec2, 0, 2>(type, "xz");
		Swizzle<Vec3, Vec2, 1, 0>(type, "yx");
		Swizzle<Vec3, Vec2, 1, 2>(type, "yz");
		Swizzle<Vec3, Vec2, 2, 0>(type, "zx");
		Swizzle<Vec3, Vec2, 2, 1>(type, "zy");
		Swizzle<Vec3, Vec3, 0, 1, 2>(type, "xyz");
		// Assigning (5, 6, 7) to xzy sets x to 5, z to 6 and y to 7; reading it from (1, 2, 3)
		// gives (1, 3, 2).
		Swizzle<Vec3, Vec3, 0, 2, 1>(type, "xzy");
		Swizzle<Vec3, Vec3, 1, 0, 2>(type, "yxz");
		Swizzle<Vec3, Vec3, 1, 2, 0>(type, "yzx");
		Swizzle<Vec3, Vec3, 2, 0, 1>(type, "zxy");
		Swizzle<Vec3, Vec3, 2, 1, 0>(type, "zyx");
		Swizzle<Vec3, Vec2, 0, 1>(type, "rg");
		Swizzle<Vec3, Vec2, 0, 2>(type, "rb");
		Swizzle<Vec3, Vec2, 1, 0>(type, "gr");
		Swizzle<Vec3, Vec2, 1, 2>(type, "gb");
		// Named zr, not br: scripts written for it read z, then x.
		Swizzle<Vec3, Vec2, 2, 0>(type, "zr");
		Swizzle<Vec3, Vec2, 2, 1>(type, "bg");
		Swizzle<Vec3, Vec3, 0, 1, 2>(type, "rgb");
		Swizzle<Vec3, Vec3, 0, 2, 1>(type, "rbg");
		Swizzle<Vec3, Vec3, 1, 0, 2>(type, "grb");
		Swizzle<Vec3, Vec3, 1, 2, 0>(type, "gbr");
		Swizzle<Vec3, Vec3, 2, 0, 1>(type, "brg");
		Swizzle<Vec3, Vec3, 2, 1, 0>(type, "bgr");
		Arithmetic<Vec3, float>(type);
		type.Meta<&Equal<Vec3>>("__eq");
		type.Meta<&Less<Vec3>>("__lt");
		// The % operator is the dot product: (1, 2, 3) % (4, 5, 6) gives 4 + 10 + 18 = 32.
		type.Meta<&DotProduct>("__mod");
		type.Meta<&Vec3Text>("__tostring");
		IndexAccess<Vec3, float, 3>(type);
		type.Method<&Vec3::Length>("Length");
		type.Method<&DotProduct>("Dot");
		type.Method<&Vec3::Normalize>("Normalize");
		type.Method<&Vec3::Inverse>("Inverse");
		type.Method<&Vec3::DistanceToPoint>("DistanceToPoint");
		Script::SetFunction<&Vec3Make3, &Vec3Make2, &Vec3Make1, &Vec3FromVec2>(L, "Vec3");
	}
}
