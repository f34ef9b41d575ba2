#pragma once

#include <cstdint>

#include "MathMessages.h"

struct lua_State;

namespace Orvex
{
	class WString;

	// Two 32-bit integers: a position or a size in pixels. Given one value, both components take it.
	// Arithmetic wraps at 32 bits; division truncates towards zero.
	struct iVec2
	{
		int32_t x = 0;
		int32_t y = 0;

		constexpr iVec2() = default;
		constexpr explicit iVec2(int32_t value) : x(value), y(value) {}
		constexpr iVec2(int32_t x, int32_t y) : x(x), y(y) {}

		constexpr iVec2 operator+(const iVec2& o) const { return {Wrap(int64_t(x) + o.x), Wrap(int64_t(y) + o.y)}; }
		constexpr iVec2 operator-(const iVec2& o) const { return {Wrap(int64_t(x) - o.x), Wrap(int64_t(y) - o.y)}; }
		constexpr iVec2 operator*(const iVec2& o) const { return {Wrap(int64_t(x) * o.x), Wrap(int64_t(y) * o.y)}; }
		constexpr iVec2 operator/(const iVec2& o) const { return {x / o.x, y / o.y}; }
		constexpr iVec2 operator-() const { return {Wrap(-int64_t(x)), Wrap(-int64_t(y))}; }
		constexpr iVec2& operator+=(const iVec2& o) { return *this = *this + o; }
		constexpr iVec2& operator-=(const iVec2& o) { return *this = *this - o; }
		constexpr iVec2& operator*=(const iVec2& o) { return *this = *this * o; }
		constexpr iVec2& operator/=(const iVec2& o) { return *this = *this / o; }
		constexpr bool operator==(const iVec2& other) const = default;
		constexpr bool operator<(const iVec2& o) const { return x != o.x ? x < o.x : y < o.y; }
		constexpr bool operator>(const iVec2& o) const { return o < *this; }

		int32_t& operator[](int index)
		{
			if (index == 0) return x;
			if (index == 1) return y;
			Core::RaiseIndexOutOfRange();
		}
		int32_t operator[](int index) const { return const_cast<iVec2&>(*this)[index]; }

		// "x, y" as decimal integers.
		WString ToString() const;
		void debug(lua_State* L) const;
		static void BindClass(lua_State* L);

		// Two's complement wrap of an exact result, without the undefined behaviour of signed overflow.
		static constexpr int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value))); }
	};
}
