/*
 * Defines a two-float value type whose arithmetic works component by component and returns new
 * values, while the compound forms change the object and return it for chaining. Length, Distance
 * and Normalize build on one another.
 */
#pragma once

#include "MathMessages.h"

// Declared at global scope, since inside the namespace it would name a different type.
struct lua_State;

namespace Orvex
{
	class WString;

	// Two floats: a position, a size or texture coordinates. Kept to the components alone, so an
	// array of them is a packed array of floats.
	struct Vec2
	{
		float x = 0.0f;
		float y = 0.0f;

		constexpr Vec2() = default;
		// Explicit, so a lone float never turns into a vector unnoticed.
		constexpr explicit Vec2(float v) : x(v), y(v) {}
		constexpr Vec2(float x, float y) : x(x), y(y) {}

		constexpr Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
		constexpr Vec2 operator-(const Vec2& o) const { return {x - o.x, y - o.y}; }
		constexpr Vec2 operator*(const Vec2& o) const { return {x * o.x, y * o.y}; }
		constexpr Vec2 operator/(const Vec2& o) const { return {x / o.x, y / o.y}; }
		constexpr Vec2 operator+(float s) const { return {x + s, y + s}; }
		constexpr Vec2 operator-(float s) const { return {x - s, y - s}; }
		constexpr Vec2 operator*(float s) const { return {x * s, y * s}; }
		constexpr Vec2 operator/(float s) const { return {x / s, y / s}; }
		constexpr Vec2 operator-() const { return {-x, -y}; }
		constexpr Vec2& operator+=(const Vec2& o) { x += o.x; y += o.y; return *this; }
		constexpr Vec2& operator-=(const Vec2& o) { x -= o.x; y -= o.y; return *this; }
		constexpr Vec2& operator*=(const Vec2& o) { x *= o.x; y *= o.y; return *this; }
		constexpr Vec2& operator/=(const Vec2& o) { x /= o.x; y /= o.y; return *this; }
		// Exact comparison with no tolerance; a NaN component makes a vector unequal even to
		// itself.
		constexpr bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
		constexpr bool operator!=(const Vec2& o) const { return !(*this == o); }
		constexpr bool operator<(const Vec2& o) const
		{
			// Orders by x first, y breaking ties: (1, 9) comes before (2, 0).
			if (x != o.x) return x < o.x;
			return y < o.y;
		}
		constexpr bool operator>(const Vec2& o) const { return o < *this; }

		float& operator[](int index)
		{
			if (index == 0) return x;
			if (index == 1) return y;
			// Must not return, as no reference is left to give back.
			Core::RaiseIndexOutOfRange();
		}
		// The cast only reuses the lookup above; the component is read and returned by value.
		float operator[](int index) const { return const_cast<Vec2&>(*this)[index]; }

		float Length() const { return __builtin_sqrtf(x * x + y * y); }
		constexpr float Dot(const Vec2& o) const { return x * o.x + y * o.y; }
		Vec2 Normalize() const
		{
			const float length = Length();
			// Zero length gives the zero vector instead of a division by zero. Otherwise (3, 4)
			// has length 5 and becomes (0.6, 0.8).
			if (length == 0.0f) return {};
			const float r = 1.0f / length;
			return {x * r, y * r};
		}
		float Distance(const Vec2& o) const { return (*this - o).Length(); }

		// "x, y" in the number form of WString.
		WString ToString() const;
		// A new script table {x = ..., y = ...} on the stack.
		void debug(lua_State* L) const;
		static void BindClass(lua_State* L);
	};
}
