#pragma once

#include "iVec2.h"

namespace Orvex
{
	// Four 32-bit integers: a rectangle as x, y, width, height, or an integer colour.
	struct iVec4
	{
		int32_t x = 0;
		int32_t y = 0;
		int32_t z = 0;
		int32_t w = 0;

		constexpr iVec4() = default;
		constexpr explicit iVec4(int32_t v) : x(v), y(v), z(v), w(v) {}
		constexpr iVec4(int32_t a, int32_t b) : x(a), y(b), z(b), w(b) {}
		constexpr iVec4(int32_t a, int32_t b, int32_t c) : x(a), y(b), z(c), w(c) {}
		constexpr iVec4(int32_t x, int32_t y, int32_t z, int32_t w) : x(x), y(y), z(z), w(w) {}
		// A rectangle from its position and size.
		constexpr iVec4(const iVec2& position, const iVec2& size) : x(position.x), y(position.y), z(size.x), w(size.y) {}

		constexpr iVec4 operator+(const iVec4& o) const
		{
			return {iVec2::Wrap(int64_t(x) + o.x), iVec2::Wrap(int64_t(y) + o.y), iVec2::Wrap(int64_t(z) + o.z), iVec2::Wrap(int64_t(w) + o.w)};
		}
		constexpr iVec4 operator-(const iVec4& o) const
		{
			return {iVec2::Wrap(int64_t(x) - o.x), iVec2::Wrap(int64_t(y) - o.y), iVec2::Wrap(int64_t(z) - o.z), iVec2::Wrap(int64_t(w) - o.w)};
		}
		constexpr iVec4 operator-() const { return {iVec2::Wrap(-int64_t(x)), iVec2::Wrap(-int64_t(y)), iVec2::Wrap(-int64_t(z)), iVec2::Wrap(-int64_t(w))}; }
		constexpr iVec4& operator+=(const iVec4& o) { return *this = *this + o; }
		constexpr iVec4& operator-=(const iVec4& o) { return *this = *this - o; }
		constexpr bool operator==(const iVec4& other) const = default;
		constexpr bool operator<(const iVec4& o) const
		{
			if (x != o.x) return x < o.x;
			if (y != o.y) return y < o.y;
			if (z != o.z) return z < o.z;
			return w < o.w;
		}
		// Not the mirror of <: true when any component is greater, so a > b and b > a may both hold.
		constexpr bool operator>(const iVec4& o) const { return x > o.x || y > o.y || z > o.z || w > o.w; }

		// Every index outside 0..2 is w.
		constexpr int32_t& operator[](int index) { return index == 0 ? x : index == 1 ? y : index == 2 ? z : w; }
		constexpr int32_t operator[](int index) const { return index == 0 ? x : index == 1 ? y : index == 2 ? z : w; }

		// "x, y, z, w" as decimal integers.
		WString ToString() const;
		void debug(lua_State* L) const;
		static void BindClass(lua_State* L);
	};
}
