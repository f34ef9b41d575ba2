#pragma once

#include "Plane.h"

namespace Orvex
{
	// Axis-aligned box. center, size and radius follow min and max through Update, which every
	// operation that changes the corners calls; writing min or max directly leaves them stale.
	// Only the six-number constructor sorts the corners.
	struct Aabb
	{
		Vec3 min;
		Vec3 max;
		Vec3 center;
		Vec3 size;
		float radius = 0.0f; // centre to corner

		constexpr Aabb() = default;
		Aabb(const Vec3& min, const Vec3& max);
		Aabb(float x0, float y0, float z0, float x1, float y1, float z1);

		void Update();
		void Merge(const Aabb& other);
		Aabb& operator+=(const Aabb& other);
		Aabb operator+(const Aabb& other) const;
		// True when any of the six corner coordinates is smaller: not an order, both may hold.
		bool operator<(const Aabb& other) const;

		// The point clamped into the box, or the point itself when that is nearer than radius.
		Vec3 GetClosestPoint(const Vec3& point, float radius = 0.0f) const;
		bool Contains(const Aabb& other) const;
		// Signed: the farthest corner's distance when the box lies on one side, 0 when it straddles.
		float DistanceToPlane(const Plane& plane) const;
		float DistanceToPoint(const Vec3& point, float radius = 0.0f) const;
		// Margins grow this box on every side for the one test.
		bool IntersectsAabb(const Aabb& other, float margin = 0.0f) const;
		// Where the segment enters the box (from inside: where its line leaves it).
		bool IntersectionPoint(const Vec3& p0, const Vec3& p1, Vec3& out) const;
		bool IntersectsLine(const Vec3& p0, const Vec3& p1, float margin = 0.0f) const;
		bool IntersectsPlane(const Plane& plane) const;
		bool IntersectsPoint(const Vec3& point, float margin = 0.0f) const;

		// "min; max".
		WString ToString() const;
		void debug(lua_State* L) const;
		static void BindClass(lua_State* L);
	};
}
