/*
 * Registers the integer vectors iVec2, iVec3 and iVec4 with Lua. Additive gives all three
 * negation, addition and subtraction, and each BindClass adds fields and a global constructor
 * function. Number conversion differs by type: iVec3 takes doubles and converts them itself
 * through Truncate, while the others declare integer parameters.
 */
#include <cmath>

#include "../../Math/iVec3.h"
#include "../../Math/iVec4.h"
#include "VectorBinding.h"

namespace Orvex
{
	namespace
	{
		using namespace Script::Vectors;

		// Numbers reach the int parameters of these rounded half away from zero.
		iVec2 iVecMake2(int32_t x, int32_t y) { return {x, y}; }
		iVec2 iVecMake1(int32_t v) { return iVec2(v); }
		iVec4 iVecMake4(int32_t x, int32_t y, int32_t z, int32_t w) { return {x, y, z, w}; }

		// The iVec3 constructor narrows to single precision and truncates towards zero instead.
		int32_t Truncate(double value)
		{
			// Single precision holds 24 significant bits, so large whole numbers can shift:
			// 16777217 becomes 16777216.
			const float narrow = static_cast<float>(value);
			// Must come before the range tests, because a NaN fails both comparisons and would
			// reach the cast, where the result is undefined.
			if (std::isnan(narrow)) return 0;
			// The float literal rounds up to 2147483648, one past the int32 maximum, so >= is
			// needed. The largest float below it, 2147483520, still fits.
			if (narrow >= 2147483647.0f) return INT32_MAX;
			if (narrow <= -2147483648.0f) return INT32_MIN;
			return static_cast<int32_t>(narrow);
		}

		iVec3 iVecMake3(double x, double y, double z) { return {Truncate(x), Truncate(y), Truncate(z)}; }
		// A two-component vector is extended with z = 0.
		iVec3 iVecFromiVec2(const iVec2& v) { return {v.x, v.y, 0}; }

		String iVecText4(const iVec4& v) { return AddressText("iVec4: ", v); }

		template <typename V>
		void Additive(Script::Usertype<V>& type)
		{
			type.template Meta<&Negate<V>>("__unm");
			type.template Meta<&Add<V>>("__add");
			type.template Meta<&Sub<V>>("__sub");
		}
	}

	void iVec2::debug(lua_State* L) const
	{
		PushTable<iVec2, 2>(L, *this);
	}

	void iVec3::debug(lua_State* L) const
	{
		PushTable<iVec3, 3>(L, *this);
	}

	void iVec4::debug(lua_State* L) const
	{
		PushTable<iVec4, 4>(L, *this);
	}

	void iVec2::BindClass(lua_State* L)
	{
		Script::Usertype<iVec2> type(L, "iVec2");
		type.Field<&iVec2::x>("x").Field<&iVec2::y>("y").Field<&iVec2::x>("r").Field<&iVec2::y>("g");
		type.Method<&Debug<iVec2>>("debug");
		Additive(type);
		Script::SetFunction<&iVecMake2, &iVecMake1>(L, "iVec2");
	}

	void iVec3::BindClass(lua_State* L)
	{
		// Named iVec3Class because the global iVec3 is the constructor function.
		Script::Usertype<iVec3> type(L, "iVec3Class");
		type.Field<&iVec3::x>("x").Field<&iVec3::y>("y").Field<&iVec3::z>("z");
		Swizzle<iVec3, iVec2, 0, 1>(type, "xy");
		Swizzle<iVec3, iVec2, 0, 2>(type, "xz");
		Swizzle<iVec3, iVec2, 1, 0>(type, "yx");
		Swizzle<iVec3, iVec2, 1, 2>(type, "yz");
		Swizzle<iVec3, iVec2, 2, 0>(type, "zx");
		Swizzle<iVec3, iVec2, 2, 1>(type, "zy");
		Swizzle<iVec3, iVec3, 0, 1, 2>(type, "xyz");
		Swizzle<iVec3, iVec3, 0, 2, 1>(type, "xzy");
		Swizzle<iVec3, iVec3, 1, 0, 2>(type, "yxz");
		Swizzle<iVec3, iVec3, 1, 2, 0>(type, "yzx");
		Swizzle<iVec3, iVec3, 2, 0, 1>(type, "zxy");
		Swizzle<iVec3, iVec3, 2, 1, 0>(type, "zyx");
		type.Method<&Debug<iVec3>>("debug");
		Additive(type);
		IndexAccess<iVec3, int32_t, 3>(type);
		// iVec3(2.5, -2.5, 0) gives (2, -2, 0), whereas iVec2(2.5, -2.5) rounds to (3, -3).
		Script::SetFunction<&iVecMake3, &iVecFromiVec2>(L, "iVec3");
	}

	void iVec4::BindClass(lua_State* L)
	{
		Script::Usertype<iVec4> type(L, "iVec4");
		type.Field<&iVec4::x>("x").Field<&iVec4::y>("y").Field<&iVec4::z>("z").Field<&iVec4::w>("w");
		Additive(type);
		type.Meta<&iVecText4>("__tostring");
		Script::SetFunction<&iVecMake4>(L, "iVec4");
	}
}
