/*
 * Does arithmetic on three 32-bit components, each handled on its own. Sums, differences and
 * products are worked out in 64 bits and cut back through iVec2::Wrap, while division stays in 32
 * bits. The comparisons give a strict order, so values can serve as sorted keys.
 */
#pragma once

#include "iVec2.h"

namespace Orvex
{
	// Three 32-bit integers: grid and cell coordinates. Unlike the other vectors it carries a
	// virtual debug, so an array of them is not a packed array of ints.
	struct iVec3
	{
		int32_t x = 0;
		int32_t y = 0;
		int32_t z = 0;

		constexpr iVec3() = default;
		constexpr explicit iVec3(int32_t v) : x(v), y(v), z(v) {}
		constexpr iVec3(int32_t x, int32_t y, int32_t z) : x(x), y(y), z(z) {}
		constexpr iVec3(const iVec3&) = default;
		constexpr iVec3& operator=(const iVec3&) = default;
		virtual ~iVec3() = default;

		constexpr iVec3 operator+(const iVec3& o) const { return {iVec2::Wrap(int64_t(x) + o.x), iVec2::Wrap(int64_t(y) + o.y), iVec2::Wrap(int64_t(z) + o.z)}; }
		constexpr iVec3 operator-(const iVec3& o) const { return {iVec2::Wrap(int64_t(x) - o.x), iVec2::Wrap(int64_t(y) - o.y), iVec2::Wrap(int64_t(z) - o.z)}; }
		constexpr iVec3 operator-() const { return {iVec2::Wrap(-int64_t(x)), iVec2::Wrap(-int64_t(y)), iVec2::Wrap(-int64_t(z))}; }
		constexpr iVec3& operator+=(const iVec3& o) { return *this = *this + o; }
		constexpr iVec3& operator-=(const iVec3& o) { return *this = *this - o; }
		constexpr iVec3& operator*=(const iVec3& o)
		{
			// The 64-bit product cannot overflow; 65536 * 65536 is 2^32 and wraps to 0.
			x = iVec2::Wrap(int64_t(x) * o.x);
			y = iVec2::Wrap(int64_t(y) * o.y);
			z = iVec2::Wrap(int64_t(z) * o.z);
			return *this;
		}
		constexpr iVec3& operator/=(const iVec3& o)
		{
			// No divisor may be zero: integer division by zero is undefined.
			x /= o.x;
			y /= o.y;
			z /= o.z;
			return *this;
		}
		constexpr bool operator==(const iVec3& o) const { return x == o.x && y == o.y && z == o.z; }
		constexpr bool operator!=(const iVec3& o) const { return !(*this == o); }
		constexpr bool operator<(const iVec3& o) const
		{
			// The first differing component decides, so (1, 9, 9) sorts before (2, 0, 0).
			if (x != o.x) return x < o.x;
			if (y != o.y) return y < o.y;
			return z < o.z;
		}
		constexpr bool operator>(const iVec3& o) const { return o < *this; }

		int32_t& operator[](int index)
		{
			switch (index)
			{
			case 0: return x;
			case 1: return y;
			case 2: return z;
			// The call must not return, as there is no reference to hand back here.
			default: Core::RaiseIndexOutOfRange();
			}
		}
		// The cast only shares the checked lookup; the component is read and returned by value.
		int32_t operator[](int index) const { return const_cast<iVec3&>(*this)[index]; }

		// "x, y, z" as decimal integers.
		WString ToString() const;
		virtual void debug(lua_State* L) const;
		static void BindClass(lua_State* L);
	};
}
