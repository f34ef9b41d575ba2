/*
 * Converts between Euler angles, axis turns and quaternions, and interpolates between rotations.
 * Both Slerp forms take their weights from Weights and combine them in Blend, differing in their
 * short-cuts and the final normalising. The Euler constructor negates its half angles and ToEuler
 * negates its results, so the two must change together.
 */
#include "Quat.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "../Core/WString.h"
#include "Mat4.h"
#include "MathFunctions.h"

namespace Orvex
{
	namespace
	{
		constexpr float QuatHalfDegreeNegated = -0.008726646f;
		constexpr float QuatRadToDeg = 57.29578f;
		constexpr float QuatDegToRad = 0.017453292f;

		// The hardware's reciprocal estimate, refined once by Newton's step.
		float Reciprocal(float value)
		{
#if defined(__SSE__)
			const float r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(value)));
#else
			const float r = 1.0f / value;
#endif
			// One step roughly squares the relative error of the estimate. The result can still be
			// slightly off, so exact comparisons after Normalize are unreliable.
			return 2.0f * r - r * r * value;
		}

		// Shared weights of both Slerp forms: w0 for this, w1 for other.
		void Weights(const Quat& a, const Quat& b, float t, float& w0, float& w1)
		{
			const float d = a.Dot(b);
			const float magnitude = std::fabs(d);
			w0 = 1.0f - t;
			w1 = t;
			// At 1 the sine would be 0, and rounding above 1 would make acos return NaN, so the
			// linear weights stay. For a dot product of 0.5 and t = 0.5, theta is 60 degrees and
			// both weights are about 0.577.
			if (magnitude < 1.0f)
			{
				const float theta = std::acos(magnitude);
				const float sine = std::sin(theta);
				const float degrees = theta * QuatRadToDeg;
				w1 = std::sin(degrees * t * QuatDegToRad) / sine;
				w0 = std::sin(degrees * (1.0f - t) * QuatDegToRad) / sine;
			}
			// A quaternion and its negative are the same rotation; flipping other's weight takes
			// the shorter arc.
			if (d < 0.0f) w1 = -w1;
		}

		Quat Blend(const Quat& a, const Quat& b, float w0, float w1)
		{
			return {a.x * w0 + b.x * w1, a.y * w0 + b.y * w1, a.z * w0 + b.z * w1, a.w * w0 + b.w * w1};
		}
	}

	Quat::Quat(const Vec3& euler)
	{
		// Wrapping first makes -90 and 270 give identical components. The negated factor makes a
		// pitch of 90 store x = -0.7071, where the axis constructor stores +0.7071 for 90 about x.
		const float p = Mod(euler.x, 360.0f) * QuatHalfDegreeNegated;
		const float yaw = Mod(euler.y, 360.0f) * QuatHalfDegreeNegated;
		const float r = Mod(euler.z, 360.0f) * QuatHalfDegreeNegated;
		const float sp = std::sin(p), cp = std::cos(p);
		const float sy = std::sin(yaw), cy = std::cos(yaw);
		const float sr = std::sin(r), cr = std::cos(r);
		x = sp * cr * cy - cp * sr * sy;
		y = cp * cr * sy + sp * sr * cy;
		z = cp * sr * cy + sp * cr * sy;
		w = cp * cr * cy - sp * sr * sy;
	}

	Quat::Quat(float angle, const Vec3& axis)
	{
		const double half = double(angle) * 0.5 * 0.0174532925;
		const double s = std::sin(half);
		x = float(s * axis.x);
		y = float(s * axis.y);
		z = float(s * axis.z);
		w = float(std::cos(half));
	}

	Quat Quat::Normalize() const
	{
		const float r = Reciprocal(std::sqrt(x * x + y * y + z * z + w * w));
		return {x * r, y * r, z * r, w * r};
	}

	Quat Quat::Slerp(const Quat& other, float t) const
	{
		if (*this == other) return other;
		// These exits return the input as it is, without normalising.
		if (t == 0.0f) return *this;
		if (t == 1.0f) return other;
		float w0, w1;
		Weights(*this, other, t, w0, w1);
		const Quat r = Blend(*this, other, w0, w1);
		const float scale = 1.0f / std::sqrt(r.Dot(r));
		return {r.x * scale, r.y * scale, r.z * scale, r.w * scale};
	}

	void Quat::Slerp(const Quat& other, float t, Quat& result) const
	{
		if (t == 0.0f)
		{
			result = *this;
			return;
		}
		if (t == 1.0f)
		{
			result = other;
			return;
		}
		float w0, w1;
		Weights(*this, other, t, w0, w1);
		// Blend finishes before the assignment, so result may be this or other.
		result = Blend(*this, other, w0, w1);
	}

	Vec3 Quat::ToEuler() const
	{
		// Rounding can push the value just past 1, where asin would return NaN.
		const float s = std::clamp(2.0f * (x * w + z * y), -1.0f, 1.0f);
		const float pitch = -std::asin(s) * QuatRadToDeg;
		// At the poles yaw and roll turn about the same axis: all of it goes to yaw.
		if (std::fabs(s) > 0.9999f)
		{
			Mat4 m;
			m.MakeRotation(*this);
			// Taken when pitch is beyond about 89.2 degrees, where asin(0.9999) lies.
			return {pitch, -std::atan2(m.i.z, m.i.x) * QuatRadToDeg, 0.0f};
		}
		const float yaw = -std::atan2(2.0f * (y * w - z * x), 1.0f - 2.0f * y * y - 2.0f * x * x) * QuatRadToDeg;
		const float roll = -std::atan2(2.0f * (z * w - y * x), 1.0f - 2.0f * z * z - 2.0f * x * x) * QuatRadToDeg;
		return {pitch, yaw, roll};
	}

	void Quat::GetAxis(Vec3& axis) const
	{
		// Here a is half the turn in degrees. With w = 0.5 it is 60, and x = 0.866 scales to 1. No
		// turn, or a w above 1, gives the zero vector.
		const float a = std::acos(w) * QuatRadToDeg;
		if (2.0f * a > 0.0f)
			axis = Vec3(x, y, z) * (1.0f / std::sin(a * QuatDegToRad));
		else
			axis = Vec3();
	}

	WString Quat::ToString() const
	{
		return WString(x) + u", " + WString(y) + u", " + WString(z) + u", " + WString(w);
	}
}
