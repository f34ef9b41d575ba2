/*
 * Provides four doubles that serve as the rows of dMat4. Operators, Dot and Length treat w like
 * the other components, so a caller wanting plain three-dimensional results must go through xyz
 * first. Float vectors widen implicitly, and xy and xyz stay in double precision.
 */
#pragma once

#include "Vec4.h"
#include "dVec3.h"

namespace Orvex
{
	// Four doubles.
	struct dVec4
	{
		double x = 0.0;
		double y = 0.0;
		double z = 0.0;
		// Defaults to 0, unlike dQuat's w of 1, so a default vector is all zeros.
		double w = 0.0;

		constexpr dVec4() = default;
		constexpr explicit dVec4(double v) : x(v), y(v), z(v), w(v) {}
		// The last value given fills the rest: (a, b) becomes (a, b, b, b), and the three-value
		// form repeats c in w.
		constexpr dVec4(double a, double b) : x(a), y(b), z(b), w(b) {}
		constexpr dVec4(double a, double b, double c) : x(a), y(b), z(c), w(c) {}
		constexpr dVec4(double x, double y, double z, double w) : x(x), y(y), z(z), w(w) {}
		// dMat4 passes w = 1 for its translation row and 0 for its axis rows.
		constexpr dVec4(const dVec3& v, double w) : x(v.x), y(v.y), z(v.z), w(w) {}
		constexpr dVec4(const Vec4& v) : x(v.x), y(v.y), z(v.z), w(v.w) {}
		constexpr dVec4& operator=(const Vec4& v) { return *this = dVec4(v); }
		constexpr dVec4(const dVec4&) = default;
		constexpr dVec4& operator=(const dVec4&) = default;

		constexpr dVec4 operator+(const dVec4& o) const { return {x + o.x, y + o.y, z + o.z, w + o.w}; }
		constexpr dVec4 operator-(const dVec4& o) const { return {x - o.x, y - o.y, z - o.z, w - o.w}; }
		// Component-wise; dMat4 scales whole rows with the single-number form below.
		constexpr dVec4 operator*(const dVec4& o) const { return {x * o.x, y * o.y, z * o.z, w * o.w}; }
		constexpr dVec4 operator/(const dVec4& o) const { return {x / o.x, y / o.y, z / o.z, w / o.w}; }
		constexpr dVec4 operator+(double s) const { return {x + s, y + s, z + s, w + s}; }
		constexpr dVec4 operator-(double s) const { return {x - s, y - s, z - s, w - s}; }
		constexpr dVec4 operator*(double s) const { return {x * s, y * s, z * s, w * s}; }
		constexpr dVec4 operator/(double s) const { return {x / s, y / s, z / s, w / s}; }
		constexpr dVec4 operator-() const { return {-x, -y, -z, -w}; }
		constexpr dVec4& operator+=(const dVec4& o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
		constexpr dVec4& operator-=(const dVec4& o) { x -= o.x; y -= o.y; z -= o.z; w -= o.w; return *this; }
		constexpr dVec4& operator*=(const dVec4& o) { x *= o.x; y *= o.y; z *= o.z; w *= o.w; return *this; }
		constexpr dVec4& operator/=(const dVec4& o) { x /= o.x; y /= o.y; z /= o.z; w /= o.w; return *this; }
		constexpr bool operator==(const dVec4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
		constexpr bool operator!=(const dVec4& o) const { return !(*this == o); }
		// Lexicographic; a NaN before the last component counts as the smaller one.
		constexpr bool operator<(const dVec4& o) const
		{
			// Later components matter only when the earlier ones are equal: (1, 2, 3, 9) is less
			// than (1, 2, 4, 0).
			if (x != o.x) return !(x > o.x);
			if (y != o.y) return !(y > o.y);
			if (z != o.z) return !(z > o.z);
			return w < o.w;
		}
		constexpr bool operator>(const dVec4& o) const { return o < *this; }

		// Every index outside 0..2 is w.
		constexpr double& operator[](int index) { return index == 0 ? x : index == 1 ? y : index == 2 ? z : w; }
		// Returns a copy, so a const vector cannot be changed through it.
		constexpr double operator[](int index) const { return index == 0 ? x : index == 1 ? y : index == 2 ? z : w; }

		constexpr double Dot(const dVec4& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
		// Includes w, so (0, 0, 0, 1) has length 1; dMat4::GetScale measures xyz for this reason.
		double Length() const { return __builtin_sqrt(x * x + y * y + z * z + w * w); }
		double Distance(const dVec4& o) const { return (*this - o).Length(); }
		// No guard: a zero vector gives NaN components.
		dVec4 Normalize() const { return *this / Length(); }
		// Keeps doubles, whereas dVec3's xy narrows to floats.
		constexpr dVec2 xy() const { return {x, y}; }
		// Drops w without dividing by it.
		constexpr dVec3 xyz() const { return {x, y, z}; }

		WString ToString() const;
		void debug(lua_State* L) const;
		static void BindClass(lua_State* L);
	};
}
