#pragma once

#include "Vec2.h"

namespace Orvex
{
	// Three floats: positions, directions, Euler angles in degrees, colours.
	struct Vec3
	{
		float x = 0.0f;
		float y = 0.0f;
		float z = 0.0f;

		constexpr Vec3() = default;
		constexpr explicit Vec3(float v) : x(v), y(v), z(v) {}
		// Components not given repeat the last one given: (a, b) is (a, b, b).
		constexpr Vec3(float a, float b) : x(a), y(b), z(b) {}
		constexpr Vec3(float x, float y, float z) : x(x), y(y), z(z) {}

		constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
		constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
		constexpr Vec3 operator*(const Vec3& o) const { return {x * o.x, y * o.y, z * o.z}; }
		constexpr Vec3 operator/(const Vec3& o) const { return {x / o.x, y / o.y, z / o.z}; }
		constexpr Vec3 operator+(float s) const { return {x + s, y + s, z + s}; }
		constexpr Vec3 operator-(float s) const { return {x - s, y - s, z - s}; }
		constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
		constexpr Vec3 operator/(float s) const { return {x / s, y / s, z / s}; }
		constexpr Vec3 operator-() const { return {-x, -y, -z}; }
		constexpr Vec3& operator+=(const Vec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
		constexpr Vec3& operator-=(const Vec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
		constexpr Vec3& operator*=(const Vec3& o) { x *= o.x; y *= o.y; z *= o.z; return *this; }
		constexpr Vec3& operator/=(const Vec3& o) { x /= o.x; y /= o.y; z /= o.z; return *this; }
		constexpr bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
		constexpr bool operator!=(const Vec3& o) const { return !(*this == o); }
		constexpr bool operator<(const Vec3& o) const
		{
			if (x != o.x) return x < o.x;
			if (y != o.y) return y < o.y;
			return z < o.z;
		}
		constexpr bool operator>(const Vec3& o) const { return o < *this; }

		float& operator[](int index)
		{
			switch (index)
			{
			case 0: return x;
			case 1: return y;
			case 2: return z;
			default: Core::RaiseIndexOutOfRange();
			}
		}
		float operator[](int index) const { return const_cast<Vec3&>(*this)[index]; }

		float Length() const { return __builtin_sqrtf(x * x + y * y + z * z); }
		constexpr float Dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
		Vec3 Normalize() const
		{
			if (x == 0.0f && y == 0.0f && z == 0.0f) return {};
			const float d = x * x + y * y + z * z;
			if (d == 1.0f) return *this;
			const float length = __builtin_sqrtf(d);
			// Components so small that their squares vanish.
			if (length == 0.0f) return {};
			const float r = 1.0f / length;
			return {x * r, y * r, z * r};
		}
		float DistanceToPoint(const Vec3& o) const { return (*this - o).Length(); }
		// Distance from this point to the segment a-b; a segment of zero length is its end b.
		float DistanceToSegment(const Vec3& a, const Vec3& b) const;
		constexpr Vec3 Cross(const Vec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
		constexpr void Cross(const Vec3& o, Vec3& output) const { output = Cross(o); }
		// n is taken as given, not normalised.
		constexpr Vec3 Reflect(const Vec3& n) const { return *this - n * (2.0f * Dot(n)); }
		constexpr Vec3 Inverse() const { return -*this; }
		constexpr Vec2 xy() const { return {x, y}; }
		constexpr Vec2 xz() const { return {x, z}; }
		constexpr Vec2 zy() const { return {z, y}; }

		// (red, green, blue) to (hue, saturation, lightness), each 0..1, and back.
		Vec3 RgbToHsl() const;
		Vec3 HslToRgb() const;

		// "x, y, z" in the number form of WString.
		WString ToString() const;
		void debug(lua_State* L) const;
		static void BindClass(lua_State* L);
	};

	constexpr Vec3 operator+(float s, const Vec3& v) { return {s + v.x, s + v.y, s + v.z}; }
	constexpr Vec3 operator-(float s, const Vec3& v) { return {s - v.x, s - v.y, s - v.z}; }
	constexpr Vec3 operator*(float s, const Vec3& v) { return {s * v.x, s * v.y, s * v.z}; }
	constexpr Vec3 operator/(float s, const Vec3& v) { return {s / v.x, s / v.y, s / v.z}; }
}
