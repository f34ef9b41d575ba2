/*
 * Holds the longer Vec3 routines: distance to a segment, colour conversion and text output.
 */
#include "Vec3.h"

#include <algorithm>
#include <cmath>

#include "../Core/WString.h"

namespace Orvex
{
	float Vec3::DistanceToSegment(const Vec3& a, const Vec3& b) const
	{
		const Vec3 v = b - a;
		const Vec3 u = a - *this;
		// Minus the fraction along a-b: 0 or more lies before a, -1 or less beyond b. For a (0, 0,
		// 0), b (10, 0, 0) and point (4, 3, 0), t is -0.4 and the distance 30 / 10 = 3.
		const float t = u.Dot(v) / v.Dot(v);
		if (t >= 0.0f) return u.Length();
		// A segment of zero length gives NaN, which lands here.
		if (!(t > -1.0f)) return (b - *this).Length();
		return u.Cross(v).Length() / std::sqrt(v.Dot(v));
	}

	Vec3 Vec3::RgbToHsl() const
	{
		const float r = x, g = y, b = z;
		const float high = std::max({r, g, b});
		const float low = std::min({r, g, b});
		const float l = (high + low) * 0.5f;
		// Greys leave here, before d = 0 could divide.
		if (high == low) return {0.0f, 0.0f, l};
		const float d = high - low;
		const float s = l >= 0.5f ? d / (2.0f - high - low) : d / (high + low);
		float h;
		if (r == high)
			h = (g - b) / d;
		else if (g == high)
			h = (b - r) / d + 2.0f;
		else
			h = (r - g) / d + 4.0f;
		// Red highest with blue above green gives a negative sixth, wrapped round the circle.
		if (h < 0.0f) h += 6.0f;
		return {h * 0.16666667f, s, l};
	}

	Vec3 Vec3::HslToRgb() const
	{
		const float h = x, s = y, l = z;
		auto channel = [&](float offset)
		{
			// Mod of the math functions: the remainder with the sign of the divisor.
			const float a = h * 6.0f + offset;
			float t = (a / 6.0f - std::trunc(a / 6.0f)) * 6.0f;
			if (t < 0.0f) t += 6.0f;
			const float c = std::clamp(std::fabs(t - 3.0f) - 1.0f, 0.0f, 1.0f);
			return l + s * (c - 0.5f) * (1.0f - std::fabs(2.0f * l - 1.0f));
		};
		return {channel(0.0f), channel(4.0f), channel(2.0f)};
	}

	WString Vec3::ToString() const
	{
		return WString(x) + u", " + WString(y) + u", " + WString(z);
	}
}
