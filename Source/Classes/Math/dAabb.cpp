/*
 * Builds boxes from corner pairs and answers overlap, distance and side queries, with the shared
 * geometry left to the Core::Box templates. Both constructors set min and max and then run Update,
 * because IntersectsPlane reads the center and radius fields as well as the corners. Code that
 * writes a corner directly must call Update before such a query.
 */
#include "dAabb.h"

#include <cstdio>

#include "../Core/WString.h"
#include "BoxAlgorithms.h"

namespace Orvex
{
	// The corners are taken as given, so min must not exceed max on any axis; the six-number form
	// sorts them itself.
	dAabb::dAabb(const dVec3& min, const dVec3& max) : min(min), max(max)
	{
		Update();
	}

	// Sorts each axis on its own: (5, 0, 0, 1, 2, 3) gives min (1, 0, 0) and max (5, 2, 3).
	dAabb::dAabb(double x0, double y0, double z0, double x1, double y1, double z1)
		: min(std::min(x0, x1), std::min(y0, y1), std::min(z0, z1)), max(std::max(x0, x1), std::max(y0, y1), std::max(z0, z1))
	{
		Update();
	}

	void dAabb::Update()
	{
		Core::Box::Update<dAabb, double>(*this);
	}

	void dAabb::Merge(const dAabb& other)
	{
		Core::Box::Merge<dAabb, double>(*this, other);
	}

	dAabb& dAabb::operator+=(const dAabb& other)
	{
		Merge(other);
		return *this;
	}

	dAabb dAabb::operator+(const dAabb& other) const
	{
		dAabb result = *this;
		result.Merge(other);
		return result;
	}

	bool dAabb::operator<(const dAabb& other) const
	{
		return Core::Box::Less(*this, other);
	}

	dVec3 dAabb::GetClosestPoint(const dVec3& point, double radius) const
	{
		return Core::Box::ClosestPoint(*this, point, radius);
	}

	bool dAabb::Contains(const dAabb& other) const
	{
		return Core::Box::Contains(*this, other);
	}

	double dAabb::DistanceToPoint(const dVec3& point, double radius) const
	{
		return Core::Box::DistanceToPoint(*this, point, radius);
	}

	double dAabb::DistanceToSphere(const dVec3& point, double radius) const
	{
		// Tested first because a point beside a corner can lie in the grown box yet be farther
		// than radius from the box itself.
		if (IntersectsPoint(point, radius)) return 0.0;
		return DistanceToPoint(point, radius);
	}

	bool dAabb::IntersectsAabb(const dAabb& other, double margin) const
	{
		return Core::Box::IntersectsAabb(*this, other, margin);
	}

	bool dAabb::IntersectsAabb(const Aabb& other, double margin) const
	{
		return IntersectsAabb(dAabb(dVec3(other.min), dVec3(other.max)), margin);
	}

	bool dAabb::IntersectsLine(const dVec3& p0, const dVec3& p1, double margin) const
	{
		return Core::Box::IntersectsLine(*this, p0, p1, margin);
	}

	int dAabb::IntersectsPlane(const dPlane& plane) const
	{
		// Skips the corner walk; valid while the plane's normal has unit length, since radius is a
		// true distance.
		if (plane.DistanceToPoint(center) > radius) return 1;
		bool front = false, back = false;
		Core::Box::Corners<dAabb, dVec3>(*this, plane, [&](double d)
			{
				// A corner exactly on the plane sets neither flag, so a box resting on the plane's
				// front side gives 1, not 0.
				if (d > 0.0) front = true;
				if (d < 0.0) back = true;
				return !(front && back);
			});
		if (front && back) return 0;
		if (front) return 1;
		return back ? -1 : 0;
	}

	bool dAabb::IntersectsPoint(const dVec3& point, double margin) const
	{
		return Core::Box::IntersectsPoint(*this, point, margin);
	}

	WString dAabb::ToString() const
	{
		return min.ToString() + u"; " + max.ToString();
	}

	std::string dAabb::Format() const
	{
		// Sized by a first pass, so no magnitude is cut short.
		const char* format = "%lf, %lf, %lf, %lf, %lf, %lf";
		const int length = std::snprintf(nullptr, 0, format, min.x, min.y, min.z, max.x, max.y, max.z);
		// A negative length reports an encoding error and yields an empty string.
		std::string text(length > 0 ? std::size_t(length) : 0, '\0');
		std::snprintf(text.data(), text.size() + 1, format, min.x, min.y, min.z, max.x, max.y, max.z);
		return text;
	}
}
