/*
 * Converts rotations between Euler degrees, axis and angle, and quaternions, and interpolates or
 * differentiates between two of them. The Euler constructor and ToEuler share one sign convention
 * and must change together. Both Slerp forms pass their weights to Blend, but only the returning
 * form normalises the result.
 */
#include "dQuat.h"

#include <algorithm>
#include <cmath>

#include "../Core/WString.h"
#include "MathFunctions.h"
#include "dMat4.h"

namespace Orvex
{
	namespace
	{
		// Folds three steps into one factor: degrees to radians, the halving a quaternion needs,
		// and the sign flip that ToEuler undoes.
		constexpr double DQuatHalfDegreeNegated = -0.00872664625;
		constexpr double DQuatRadToDeg = 57.2957795785523;
		constexpr double DQuatDegToRad = 0.0174532925;

		dQuat Blend(const dQuat& a, const dQuat& b, double w0, double w1)
		{
			return {a.x * w0 + b.x * w1, a.y * w0 + b.y * w1, a.z * w0 + b.z * w1, a.w * w0 + b.w * w1};
		}
	}

	dQuat::dQuat(const dVec3& euler)
	{
		// Pitch 30 alone gives x = -0.2588 and w = 0.9659, from which ToEuler gets s = -0.5 and
		// returns 30.
		const double p = Mod(euler.x, 360.0) * DQuatHalfDegreeNegated;
		const double yaw = Mod(euler.y, 360.0) * DQuatHalfDegreeNegated;
		const double r = Mod(euler.z, 360.0) * DQuatHalfDegreeNegated;
		const double sp = std::sin(p), cp = std::cos(p);
		const double sy = std::sin(yaw), cy = std::cos(yaw);
		const double sr = std::sin(r), cr = std::cos(r);
		x = sp * cr * cy - cp * sr * sy;
		y = cp * cr * sy + sp * sr * cy;
		z = cp * sr * cy + sp * cr * sy;
		w = cp * cr * cy - sp * sr * sy;
	}

	// The axis must have unit length for a unit result. The sign is opposite to the Euler form: 90
	// about (0, 1, 0) gives y = 0.7071, while Euler yaw 90 gives -0.7071.
	dQuat::dQuat(double angle, const dVec3& axis)
	{
		const double half = angle * 0.5 * DQuatDegToRad;
		const double s = std::sin(half);
		x = s * axis.x;
		y = s * axis.y;
		z = s * axis.z;
		w = std::cos(half);
	}

	dQuat dQuat::Normalize() const
	{
		const double length = std::sqrt(x * x + y * y + z * z + w * w);
		return {x / length, y / length, z / length, w / length};
	}

	dQuat dQuat::Slerp(const dQuat& other, double t) const
	{
		if (*this == other) return other;
		if (t == 0.0) return *this;
		if (t == 1.0) return other;
		const double d = Dot(other);
		const double magnitude = std::fabs(d);
		double w0 = 1.0 - t, w1 = t;
		// At 1 or above the sine would be zero or acos NaN, so the linear weights stay.
		if (magnitude < 1.0)
		{
			const double theta = std::acos(magnitude);
			const double sine = std::sin(theta);
			const double degrees = theta * DQuatRadToDeg;
			w1 = std::sin(degrees * t * DQuatDegToRad) / sine;
			w0 = std::sin(degrees * (1.0 - t) * DQuatDegToRad) / sine;
		}
		// q and -q are the same rotation; flipping one weight takes the shorter arc.
		if (d < 0.0) w1 = -w1;
		return Blend(*this, other, w0, w1).Normalize();
	}

	void dQuat::Slerp(const dQuat& other, double t, dQuat& result) const
	{
		if (t == 0.0)
		{
			result = *this;
			return;
		}
		if (t == 1.0)
		{
			result = other;
			return;
		}
		const float d = static_cast<float>(Dot(other));
		const float magnitude = std::fabs(d);
		const float ft = static_cast<float>(t);
		float w0 = 1.0f - ft, w1 = ft;
		if (magnitude < 1.0f)
		{
			const float theta = std::acos(magnitude);
			const float sine = std::sin(theta);
			w1 = std::sin(theta * ft) / sine;
			w0 = std::sin(theta * (1.0f - ft)) / sine;
		}
		if (d < 0.0f) w1 = -w1;
		// Blend finishes before the assignment, so result may be either operand.
		result = Blend(*this, other, w0, w1);
	}

	dVec3 dQuat::ToEuler() const
	{
		// Rounding can push the sine just past 1, where asin returns NaN.
		const double s = std::clamp(2.0 * (x * w + z * y), -1.0, 1.0);
		const double pitch = -std::asin(s) * DQuatRadToDeg;
		// Near pitch 90 or -90 yaw and roll turn about the same axis, so roll is set to 0 and yaw
		// carries both.
		if (std::fabs(s) > 0.999999999)
		{
			dMat4 m;
			m.MakeRotation(*this);
			return {pitch, -std::atan2(m.i.z, m.i.x) * DQuatRadToDeg, 0.0};
		}
		const double yaw = -std::atan2(2.0 * (y * w - z * x), 1.0 - 2.0 * y * y - 2.0 * x * x) * DQuatRadToDeg;
		const double roll = -std::atan2(2.0 * (z * w - y * x), 1.0 - 2.0 * z * z - 2.0 * x * x) * DQuatRadToDeg;
		return {pitch, yaw, roll};
	}

	void dQuat::GetAxis(dVec3& axis) const
	{
		const double a = std::acos(w) * DQuatRadToDeg;
		// False for w = 1, and for the NaN that acos gives above 1; both yield a zero axis.
		if (2.0 * a > 0.0)
			axis = dVec3(x, y, z) * (1.0 / std::sin(a * DQuatDegToRad));
		else
			axis = dVec3();
	}

	dVec3 dQuat::AngularVelocity(const dQuat& other, double time) const
	{
		if (Dot(other) < 0.0) return AngularVelocity(dQuat(-other.x, -other.y, -other.z, -other.w), time);
		const dQuat& o = other;
		// The vector part of Inverse() * other, whose scalar part is Dot(other).
		const dVec3 v(w * o.x - o.w * x - y * o.z + z * o.y, w * o.y - o.w * y - z * o.x + x * o.z, w * o.z - o.w * z - x * o.y + y * o.x);
		const double l = v.Dot(v);
		if (l < 1e-10) return {};
		const double length = std::sqrt(l);
		// The factor is twice DQuatRadToDeg, turning the half angle into full degrees. From
		// identity to 90 degrees about y in time 0.5 gives (0, 180, 0).
		return v * (std::atan2(length, Dot(other)) * 114.5915591571046 / time / length);
	}

	WString dQuat::ToString() const
	{
		return WString(x) + u", " + WString(y) + u", " + WString(z) + u", " + WString(w);
	}
}
