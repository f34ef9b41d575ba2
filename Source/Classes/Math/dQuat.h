#pragma once

#include "Quat.h"
#include "dVec4.h"

namespace Orvex
{
	// A rotation in double precision; behaves as Quat.
	struct dQuat
	{
		double x = 0.0;
		double y = 0.0;
		double z = 0.0;
		double w = 1.0;

		constexpr dQuat() = default;
		constexpr dQuat(double x, double y, double z, double w) : x(x), y(y), z(z), w(w) {}
		constexpr dQuat(const Quat& q) : x(q.x), y(q.y), z(q.z), w(q.w) {}
		explicit dQuat(const dVec3& euler);
		dQuat(double angle, const dVec3& axis);

		constexpr bool operator==(const dQuat& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
		constexpr bool operator!=(const dQuat& o) const { return !(*this == o); }
		constexpr dQuat operator*(const dQuat& o) const
		{
			return {x * o.w + o.x * w + y * o.z - z * o.y, y * o.w + o.y * w + z * o.x - x * o.z, z * o.w + o.z * w + x * o.y - y * o.x,
				w * o.w - x * o.x - y * o.y - z * o.z};
		}

		constexpr double Dot(const dQuat& o) const { return x * o.x + y * o.y + z * o.z + w * o.w; }
		constexpr dQuat Inverse() const { return {-x, -y, -z, w}; }
		dQuat Normalize() const;
		dQuat Slerp(const dQuat& other, double t) const;
		// Angle and weights in single precision, as the float form.
		void Slerp(const dQuat& other, double t, dQuat& result) const;
		dVec3 ToEuler() const;
		void GetAxis(dVec3& axis) const;
		// The turn from this to other in degrees per unit of time, along the rotation axis.
		dVec3 AngularVelocity(const dQuat& other, double time) const;

		WString ToString() const;
		void debug(lua_State* L) const;
		static void BindClass(lua_State* L);
	};
}
