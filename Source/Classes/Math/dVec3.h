/*
 * Provides the double precision vector that the box, plane, triangle and matrix types here use for
 * positions and directions. Float vectors convert in implicitly because widening loses nothing,
 * while going back takes a named call such as ToVec3. Arithmetic is component by component; Dot,
 * Cross and Normalize supply the geometry used for plane normals.
 */
#pragma once

#include "Vec3.h"
#include "dVec2.h"

namespace Orvex
{
	// Three doubles: large-world positions and directions.
	struct dVec3
	{
		double x = 0.0;
		double y = 0.0;
		double z = 0.0;

		constexpr dVec3() = default;
		constexpr explicit dVec3(double v) : x(v), y(v), z(v) {}
		// The second value fills both y and z.
		constexpr dVec3(double a, double b) : x(a), y(b), z(b) {}
		constexpr dVec3(double x, double y, double z) : x(x), y(y), z(z) {}
		constexpr dVec3(const Vec3& v) : x(v.x), y(v.y), z(v.z) {}
		constexpr dVec3& operator=(const Vec3& v) { return *this = dVec3(v); }
		constexpr dVec3(const dVec3&) = default;
		constexpr dVec3& operator=(const dVec3&) = default;

		constexpr dVec3 operator+(const dVec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
		constexpr dVec3 operator-(const dVec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
		// Component-wise, which is how scales are combined; use Dot or Cross for the vector
		// products.
		constexpr dVec3 operator*(const dVec3& o) const { return {x * o.x, y * o.y, z * o.z}; }
		constexpr dVec3 operator/(const dVec3& o) const { return {x / o.x, y / o.y, z / o.z}; }
		constexpr dVec3 operator+(double s) const { return {x + s, y + s, z + s}; }
		constexpr dVec3 operator-(double s) const { return {x - s, y - s, z - s}; }
		constexpr dVec3 operator*(double s) const { return {x * s, y * s, z * s}; }
		constexpr dVec3 operator/(double s) const { return {x / s, y / s, z / s}; }
		constexpr dVec3 operator-() const { return {-x, -y, -z}; }
		constexpr dVec3& operator+=(const dVec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
		constexpr dVec3& operator-=(const dVec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
		constexpr dVec3& operator*=(const dVec3& o) { x *= o.x; y *= o.y; z *= o.z; return *this; }
		constexpr dVec3& operator/=(const dVec3& o) { x /= o.x; y /= o.y; z /= o.z; return *this; }
		// Exact, so -0.0 equals 0.0 and a vector holding NaN is unequal even to itself.
		constexpr bool operator==(const dVec3& o) const { return x == o.x && y == o.y && z == o.z; }
		constexpr bool operator!=(const dVec3& o) const { return !(*this == o); }
		// Lexicographic; a NaN before the last component counts as the smaller one.
		constexpr bool operator<(const dVec3& o) const
		{
			if (x != o.x) return !(x > o.x);
			if (y != o.y) return !(y > o.y);
			return z < o.z;
		}
		constexpr bool operator>(const dVec3& o) const { return o < *this; }

		double& operator[](int index)
		{
			switch (index)
			{
			case 0: return x;
			case 1: return y;
			case 2: return z;
			// Must not return, since the function has no value to give after it.
			default: Core::RaiseIndexOutOfRange();
			}
		}
		double operator[](int index) const { return const_cast<dVec3&>(*this)[index]; }

		constexpr double Dot(const dVec3& o) const { return x * o.x + y * o.y + z * o.z; }
		// Squares overflow to infinity for components beyond roughly 1e154.
		double Length() const { return __builtin_sqrt(x * x + y * y + z * z); }
		double Distance(const dVec3& o) const { return (*this - o).Length(); }
		dVec3 Normalize() const
		{
			const double length = Length();
			// A zero vector comes back as zero, not NaN. dPlane's three-point constructor meets
			// this when its points are collinear.
			if (length == 0.0) return {};
			const double r = 1.0 / length;
			return {x * r, y * r, z * r};
		}
		// Right-handed by formula: (1, 0, 0) cross (0, 1, 0) is (0, 0, 1), and swapping the
		// operands negates it.
		constexpr dVec3 Cross(const dVec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
		// The product is complete before it is stored, so output may be either operand.
		constexpr void Cross(const dVec3& o, dVec3& output) const { output = Cross(o); }
		// Negation, not a reciprocal.
		constexpr dVec3 Inverse() const { return -*this; }
		// n must have unit length. (1, -1, 0) against (0, 1, 0) has dot -1 and becomes (1, 1, 0).
		constexpr dVec3 Reflect(const dVec3& n) const { return *this - n * (2.0 * Dot(n)); }
		// Narrowed to single precision.
		constexpr Vec2 xy() const { return {float(x), float(y)}; }
		constexpr Vec2 xz() const { return {float(x), float(z)}; }
		// z comes first, then y.
		constexpr Vec2 zy() const { return {float(z), float(y)}; }
		// Floats hold whole numbers exactly only up to 16777216, so 16777217 loses its last unit.
		constexpr Vec3 ToVec3() const { return {float(x), float(y), float(z)}; }

		WString ToString() const;
		void debug(lua_State* L) const;
		static void BindClass(lua_State* L);
	};
}
