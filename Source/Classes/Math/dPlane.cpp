/*
 * Builds planes from points and intersects them with segments or with two other planes. Results go
 * to out, which is written only when the method returns true.
 */
#include "dPlane.h"

#include <cmath>

#include "../Core/WString.h"
#include "dTriangle.h"

namespace Orvex
{
	dPlane::dPlane(const dVec3& p0, const dVec3& p1, const dVec3& p2)
	{
		// Points (0, 0, 0), (1, 0, 0), (0, 1, 0) give normal (0, 0, 1). Collinear points give a
		// zero normal.
		const dVec3 normal = (p2 - p1).Cross(p0 - p1).Normalize();
		x = normal.x;
		y = normal.y;
		z = normal.z;
		d = -normal.Dot(p1);
	}

	dPlane::dPlane(const dTriangle& triangle) : dPlane(triangle.vertices[0], triangle.vertices[1], triangle.vertices[2]) {}

	void dPlane::Normalize()
	{
		const double r = 1.0 / std::sqrt(x * x + y * y + z * z);
		x *= r;
		y *= r;
		z *= r;
	}

	bool dPlane::IntersectsLine(const dVec3& p0, const dVec3& p1, dVec3& out, bool twosided) const
	{
		if (!twosided && !(DistanceToPoint(p0) >= 0.0 && DistanceToPoint(p1) <= 0.0)) return false;
		const dVec3 direction = p1 - p0;
		const double denominator = GetNormal().Dot(direction);
		// Rejects near-parallel segments, and NaN through the negated test.
		if (!(std::fabs(denominator) >= 0.0001)) return false;
		// From distance 3 to -1 the denominator is -4, so t is 0.75.
		const double t = -DistanceToPoint(p0) / denominator;
		if (t < 0.0 || t > 1.0) return false;
		out = p0 + direction * t;
		return true;
	}

	bool dPlane::IntersectsPlanes(const dPlane& b, const dPlane& c, dVec3& out) const
	{
		const dVec3 na = GetNormal(), nb = b.GetNormal(), nc = c.GetNormal();
		const double det = na.Dot(nb.Cross(nc));
		if (!(std::fabs(static_cast<float>(det)) >= 0.001f)) return false;
		// Planes x = 1, y = 2, z = 3 have det 1 and meet at (1, 2, 3).
		out = (nb.Cross(nc) * d + nc.Cross(na) * b.d + na.Cross(nb) * c.d) / -det;
		return true;
	}

	WString dPlane::ToString() const
	{
		return WString(x) + u", " + WString(y) + u", " + WString(z) + u", " + WString(d);
	}
}
