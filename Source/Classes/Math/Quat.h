#pragma once

#include "Vec4.h"

namespace Orvex
{
	struct Mat4;

	// A rotation as x, y, z (the vector part) and w. Not kept normalised: constructors and
	// products store what they compute.
	struct Quat
	{
		float x = 0.0f;
		float y = 0.0f;
		float z = 0.0f;
		float w = 1.0f;

		constexpr Quat() = default;
		constexpr Quat(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
		// Euler angles in degrees (pitch, yaw, roll): roll about z, then pitch about x, then yaw about y.
		explicit Quat(const Vec3& euler);
		// A turn of angle degrees about the axis, which is taken as given (not normalised).
		Quat(float angle, const Vec3& axis);

		constexpr bool operator==(const Quat& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
		constexpr bool operator!=(const Quat& o) const { return !(*this == o); }
		// Turns by this first, then by o: MakeRotation(a * b) is MakeRotation(b) * MakeRotation(a).
		constexpr Quat operator*(const Quat& o) const
		{
			return {x * o.w + o.x * w + y * o.z - z * o.y, y * o.w + o.y * w + z * o.x - x * o.z, z * o.w + o.z * w + x * o.y - y * o.x,
				w * o.w - x * o.x - y * o.y - z * o.z};
		}
		constexpr Quat& operator*=(const Quat& o) { return *this = *this * o; }

		constexpr float Dot(const Quat& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
		// The conjugate, which undoes a unit rotation.
		constexpr Quat Inverse() const { return {-x, -y, -z, w}; }
		// No guard: a zero quaternion gives undefined components.
		Quat Normalize() const;
		// Along the shorter arc, normalised; t is not clamped.
		Quat Slerp(const Quat& other, float t) const;
		// The same weights without the equality short-cut and without normalising.
		void Slerp(const Quat& other, float t, Quat& result) const;
		// (pitch, yaw, roll) in degrees.
		Vec3 ToEuler() const;
		void GetAxis(Vec3& axis) const;

		WString ToString() const;
		void debug(lua_State* L) const;
		static void BindClass(lua_State* L);
	};
}
