/*
 * Builds, merges and queries an axis-aligned box, mostly by handing the work to the templates in
 * Core::Box. min and max are the source; center, size and radius are derived from them by Update,
 * which both constructors and Merge run. The plane tests walk the box's corners, while
 * IntersectionPoint tries the six faces and lets IntersectsPoint decide whether a crossing belongs
 * to the box.
 */
#include "Aabb.h"

#include "../Core/WString.h"
#include "BoxAlgorithms.h"

namespace Orvex
{
	Aabb::Aabb(const Vec3& min, const Vec3& max) : min(min), max(max)
	{
		Update();
	}

	Aabb::Aabb(float x0, float y0, float z0, float x1, float y1, float z1)
		: min(std::min(x0, x1), std::min(y0, y1), std::min(z0, z1)), max(std::max(x0, x1), std::max(y0, y1), std::max(z0, z1))
	{
		Update();
	}

	void Aabb::Update()
	{
		// A box from (0, 0, 0) to (2, 4, 4) gets size (2, 4, 4), center (1, 2, 2) and radius 3,
		// half its diagonal of 6.
		Core::Box::Update<Aabb, float>(*this);
	}

	void Aabb::Merge(const Aabb& other)
	{
		Core::Box::Merge<Aabb, float>(*this, other);
	}

	Aabb& Aabb::operator+=(const Aabb& other)
	{
		Merge(other);
		return *this;
	}

	Aabb Aabb::operator+(const Aabb& other) const
	{
		Aabb result = *this;
		result.Merge(other);
		return result;
	}

	bool Aabb::operator<(const Aabb& other) const
	{
		return Core::Box::Less(*this, other);
	}

	Vec3 Aabb::GetClosestPoint(const Vec3& point, float radius) const
	{
		return Core::Box::ClosestPoint(*this, point, radius);
	}

	bool Aabb::Contains(const Aabb& other) const
	{
		return Core::Box::Contains(*this, other);
	}

	float Aabb::DistanceToPlane(const Plane& plane) const
	{
		bool front = false, back = false;
		float largest = 0.0f, smallest = 0.0f;
		Core::Box::Corners<Aabb, Vec3>(*this, plane, [&](float d)
			{
				if (d > 0.0f) front = true;
				// A NaN distance counts as behind; with the running value passed first, std::max
				// and std::min keep it out of the result.
				if (d < 0.0f || std::isnan(d)) back = true;
				largest = std::max(largest, d);
				smallest = std::min(smallest, d);
				return !(front && back);
			});
		if (front && back) return 0.0f;
		return front ? largest : smallest;
	}

	float Aabb::DistanceToPoint(const Vec3& point, float radius) const
	{
		return Core::Box::DistanceToPoint(*this, point, radius);
	}

	bool Aabb::IntersectsAabb(const Aabb& other, float margin) const
	{
		return Core::Box::IntersectsAabb(*this, other, margin);
	}

	bool Aabb::IntersectionPoint(const Vec3& p0, const Vec3& p1, Vec3& out) const
	{
		const bool inside = IntersectsPoint(p0);
		// Outward planes ordered -x, +x, -y, +y, -z, +z, so n / 2 is the axis and an even n the
		// min side: n = 3 is the max.y face.
		const Plane faces[] = {{-1, 0, 0, min.x}, {1, 0, 0, -max.x}, {0, -1, 0, min.y}, {0, 1, 0, -max.y}, {0, 0, -1, min.z}, {0, 0, 1, -max.z}};
		for (int n = 0; n < 6; ++n)
		{
			Vec3 point;
			if (!faces[n].IntersectsLine(p0, p1, point, false, inside)) continue;
			// The crossing lies on the face: rounding must not put it an ulp outside its own face.
			point[n / 2] = n % 2 == 0 ? min[n / 2] : max[n / 2];
			if (IntersectsPoint(point))
			{
				out = point;
				return true;
			}
		}
		return false;
	}

	bool Aabb::IntersectsLine(const Vec3& p0, const Vec3& p1, float margin) const
	{
		return Core::Box::IntersectsLine(*this, p0, p1, margin);
	}

	bool Aabb::IntersectsPlane(const Plane& plane) const
	{
		// Quick exit for a box wholly in front; one far behind goes on to the corners, where front
		// stays false. Corners on the plane set neither flag, so touching is not intersecting.
		if (plane.DistanceToPoint(center) > radius) return false;
		bool front = false, back = false;
		Core::Box::Corners<Aabb, Vec3>(*this, plane, [&](float d)
			{
				if (d > 0.0f) front = true;
				if (d < 0.0f) back = true;
				return !(front && back);
			});
		return front && back;
	}

	bool Aabb::IntersectsPoint(const Vec3& point, float margin) const
	{
		return Core::Box::IntersectsPoint(*this, point, margin);
	}

	WString Aabb::ToString() const
	{
		return min.ToString() + u"; " + max.ToString();
	}
}
