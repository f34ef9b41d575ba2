/*
 * Defines a four-float value type in which w is an ordinary component: arithmetic, comparison,
 * length and dot product all include it. Operators return new values, and the compound forms
 * change the object in place. Code that wants only the first three components must take them out
 * with xyz first.
 */
#pragma once

#include "Vec3.h"

namespace Orvex
{
	// Four floats; as a colour red, green, blue and alpha in 0..1.
	struct Vec4
	{
		// All four start at zero, w included, so a default value used as a colour has alpha 0.
		float x = 0.0f;
		float y = 0.0f;
		float z = 0.0f;
		float w = 0.0f;

		constexpr Vec4() = default;
		// Fills w as well: 0.5 gives a half grey with alpha 0.5.
		constexpr explicit Vec4(float v) : x(v), y(v), z(v), w(v) {}
		// Components not given repeat the last one given: (r, g, b) keeps b as alpha.
		constexpr Vec4(float a, float b) : x(a), y(b), z(b), w(b) {}
		constexpr Vec4(float a, float b, float c) : x(a), y(b), z(c), w(c) {}
		constexpr Vec4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
		// Extends a Vec3 with a w of the caller's choice, so nothing is repeated here.
		constexpr Vec4(const Vec3& v, float w) : x(v.x), y(v.y), z(v.z), w(w) {}

		// Adding two values that both have w = 1 gives w = 2.
		constexpr Vec4 operator+(const Vec4& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
		constexpr Vec4 operator-(const Vec4& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
		constexpr Vec4 operator*(const Vec4& o) const { return {x * o.x, y * o.y, z * o.z, w * o.w}; }
		constexpr Vec4 operator/(const Vec4& o) const { return {x / o.x, y / o.y, z / o.z, w / o.w}; }
		// The scalar forms reach w too, so brightening a colour this way also shifts its alpha.
		constexpr Vec4 operator+(float s) const { return {x + s, y + s, z + s, w + s}; }
		constexpr Vec4 operator-(float s) const { return {x - s, y - s, z - s, w - s}; }
		constexpr Vec4 operator*(float s) const { return {x * s, y * s, z * s, w * s}; }
		constexpr Vec4 operator/(float s) const { return {x / s, y / s, z / s, w / s}; }
		constexpr Vec4 operator-() const { return {-x, -y, -z, -w}; }
		constexpr Vec4& operator+=(const Vec4& o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
		constexpr Vec4& operator-=(const Vec4& o) { x -= o.x; y -= o.y; z -= o.z; w -= o.w; return *this; }
		constexpr Vec4& operator*=(const Vec4& o) { x *= o.x; y *= o.y; z *= o.z; w *= o.w; return *this; }
		constexpr Vec4& operator/=(const Vec4& o) { x /= o.x; y /= o.y; z /= o.z; w /= o.w; return *this; }
		// Exact, without tolerance; NaN in any component makes the result false.
		constexpr bool operator==(const Vec4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
		constexpr bool operator!=(const Vec4& o) const { return !(*this == o); }
		constexpr bool operator<(const Vec4& o) const
		{
			// The first component that differs decides, so w counts only when x, y and z are all
			// equal.
			if (x != o.x) return x < o.x;
			if (y != o.y) return y < o.y;
			if (z != o.z) return z < o.z;
			return w < o.w;
		}
		constexpr bool operator>(const Vec4& o) const { return o < *this; }

		// Every index outside 0..2, negative ones too, is w.
		constexpr float& operator[](int index) { return index == 0 ? x : index == 1 ? y : index == 2 ? z : w; }
		// Returns a copy, with the same index rule as the writable form above.
		constexpr float operator[](int index) const { return index == 0 ? x : index == 1 ? y : index == 2 ? z : w; }

		// (1, 2, 2, 4) has length 5, from the root of 1 + 4 + 4 + 16.
		float Length() const { return __builtin_sqrtf(x * x + y * y + z * z + w * w); }
		constexpr float Dot(const Vec4& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
		float Distance(const Vec4& o) const { return (*this - o).Length(); }
		constexpr Vec2 xy() const { return {x, y}; }
		constexpr Vec3 xyz() const { return {x, y, z}; }

		// "x, y, z, w" in the number form of WString.
		WString ToString() const;
		void debug(lua_State* L) const;
		static void BindClass(lua_State* L);
	};
}
