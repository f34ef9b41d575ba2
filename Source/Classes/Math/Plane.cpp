/*
 * Builds planes from points and intersects them with lines and other planes. The triangle
 * constructor hands its vertices to the three-point one, which also derives d. Both intersection
 * tests write out only when they return true.
 */
#include "Plane.h"

#include <cmath>

#include "../Core/WString.h"
#include "Triangle.h"

namespace Orvex
{
	Plane::Plane(const Vec3& p0, const Vec3& p1, const Vec3& p2)
	{
		const Vec3 normal = (p2 - p1).Cross(p0 - p1).Normalize();
		x = normal.x;
		y = normal.y;
		z = normal.z;
		d = -normal.Dot(p1);
	}

	Plane::Plane(const Triangle& triangle) : Plane(triangle.vertices[0], triangle.vertices[1], triangle.vertices[2]) {}

	void Plane::Normalize()
	{
		const float r = 1.0f / std::sqrt(x * x + y * y + z * z);
		x *= r;
		y *= r;
		z *= r;
	}

	bool Plane::IntersectsLine(const Vec3& p0, const Vec3& p1, Vec3& out, bool twosided, bool unbounded) const
	{
		const Vec3 direction = p1 - p0;
		if (!twosided)
		{
			if (unbounded)
			{
				if (direction.Normalize().Dot(GetNormal()) == 0.0f) return false;
			}
			else if (!(DistanceToPoint(p0) >= 0.0f && DistanceToPoint(p1) <= 0.0f))
			{
				return false;
			}
		}
		const float denominator = GetNormal().Dot(direction);
		// The negated comparison also rejects NaN. direction is not normalised, so the limit
		// scales with the segment's length.
		if (!(std::fabs(denominator) >= 0.0001f)) return false;
		// With signed distances 3 at p0 and -1 at p1, t is -3 / -4 = 0.75.
		const float t = -DistanceToPoint(p0) / denominator;
		if (!unbounded && (t < 0.0f || t > 1.0f)) return false;
		out = p0 + direction * t;
		return true;
	}

	bool Plane::IntersectsPlanes(const Plane& b, const Plane& c, Vec3& out) const
	{
		const Vec3 na = GetNormal(), nb = b.GetNormal(), nc = c.GetNormal();
		const float det = na.Dot(nb.Cross(nc));
		// Also fails when all three normals lie in one plane, as with the sides of a prism.
		if (!(std::fabs(det) >= 0.001f)) return false;
		out = (nb.Cross(nc) * d + nc.Cross(na) * b.d + na.Cross(nb) * c.d) / -det;
		return true;
	}

	WString Plane::ToString() const
	{
		return WString(x) + u", " + WString(y) + u", " + WString(z) + u", " + WString(d);
	}
}
