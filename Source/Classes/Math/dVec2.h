/*
 * Provides a pair of doubles with component-wise arithmetic, exact comparison, checked indexing
 * and length operations. Operators return new values and the compound forms change the vector in
 * place.
 */
#pragma once

#include "MathMessages.h"

// Forward declarations spare users of this header the Lua and string headers.
struct lua_State;

namespace Orvex
{
	class WString;

	// Two doubles, for positions where single precision is not enough.
	struct dVec2
	{
		double x = 0.0;
		double y = 0.0;

		constexpr dVec2() = default;
		// Explicit, so a plain number is not taken for a vector by accident.
		constexpr explicit dVec2(double v) : x(v), y(v) {}
		constexpr dVec2(double x, double y) : x(x), y(y) {}

		constexpr dVec2 operator+(const dVec2& o) const { return {x + o.x, y + o.y}; }
		constexpr dVec2 operator-(const dVec2& o) const { return {x - o.x, y - o.y}; }
		constexpr dVec2 operator*(const dVec2& o) const { return {x * o.x, y * o.y}; }
		constexpr dVec2 operator/(const dVec2& o) const { return {x / o.x, y / o.y}; }
		constexpr dVec2 operator+(double s) const { return {x + s, y + s}; }
		constexpr dVec2 operator-(double s) const { return {x - s, y - s}; }
		constexpr dVec2 operator*(double s) const { return {x * s, y * s}; }
		constexpr dVec2 operator/(double s) const { return {x / s, y / s}; }
		constexpr dVec2 operator-() const { return {-x, -y}; }
		constexpr dVec2& operator+=(const dVec2& o) { x += o.x; y += o.y; return *this; }
		constexpr dVec2& operator-=(const dVec2& o) { x -= o.x; y -= o.y; return *this; }
		constexpr dVec2& operator*=(const dVec2& o) { x *= o.x; y *= o.y; return *this; }
		constexpr dVec2& operator/=(double d)
		{
			// One division and two multiplications; the last bit can differ from operator/, which
			// divides each component.
			const double r = 1.0 / d;
			x *= r;
			y *= r;
			return *this;
		}
		constexpr bool operator==(const dVec2& o) const { return x == o.x && y == o.y; }
		constexpr bool operator!=(const dVec2& o) const { return !(*this == o); }
		// Lexicographic; a NaN before the last component counts as the smaller one.
		constexpr bool operator<(const dVec2& o) const
		{
			// (1, 9) is less than (2, 0), since y counts only when x is equal.
			if (x != o.x) return !(x > o.x);
			return y < o.y;
		}
		constexpr bool operator>(const dVec2& o) const { return o < *this; }

		double& operator[](int index)
		{
			if (index == 0) return x;
			if (index == 1) return y;
			// Must not return, as there is no component left to hand back.
			Core::RaiseIndexOutOfRange();
		}
		// Reuses the checked lookup above; returning by value keeps the const object from being
		// changed.
		double operator[](int index) const { return const_cast<dVec2&>(*this)[index]; }

		constexpr double Dot(const dVec2& o) const { return x * o.x + y * o.y; }
		double Length() const { return __builtin_sqrt(x * x + y * y); }
		double Distance(const dVec2& o) const { return (*this - o).Length(); }
		dVec2 Normalize() const
		{
			const double length = Length();
			// Avoids dividing by zero: a zero vector stays zero, while (3, 4) becomes (0.6, 0.8).
			if (length == 0.0) return {};
			const double r = 1.0 / length;
			return {x * r, y * r};
		}

		WString ToString() const;
		void debug(lua_State* L) const;
		static void BindClass(lua_State* L);
	};
}
