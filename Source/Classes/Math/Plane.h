#pragma once

#include "Vec3.h"

namespace Orvex
{
	struct Triangle;

	// The plane x*p.x + y*p.y + z*p.z + d = 0. That expression is the signed distance of p
	// (positive in front, where the normal points) when the normal has unit length.
	struct Plane
	{
		float x = 0.0f;
		float y = 0.0f;
		float z = 0.0f;
		float d = 0.0f;

		constexpr Plane() = default;
		constexpr Plane(float x, float y, float z, float d) : x(x), y(y), z(z), d(d) {}
		// The normal is kept as given.
		constexpr Plane(const Vec3& point, const Vec3& normal) : x(normal.x), y(normal.y), z(normal.z), d(-point.Dot(normal)) {}
		// Unit normal of (p1 - p0) x (p2 - p0): counter-clockwise points face the viewer. Collinear
		// points give a zero plane.
		Plane(const Vec3& p0, const Vec3& p1, const Vec3& p2);
		explicit Plane(const Triangle& triangle);

		constexpr float DistanceToPoint(const Vec3& p) const { return x * p.x + y * p.y + z * p.z + d; }
		constexpr float DistanceToPoint(float px, float py, float pz) const { return x * px + y * py + z * pz + d; }
		constexpr Vec3 GetNormal() const { return {x, y, z}; }
		// Scales the normal to unit length; d stays as it is.
		void Normalize();
		constexpr Plane Inverse() const { return {-x, -y, -z, -d}; }
		constexpr void Flip() { *this = Inverse(); }
		constexpr bool operator==(const Plane& o) const { return x == o.x && y == o.y && z == o.z && d == o.d; }
		constexpr bool operator!=(const Plane& o) const { return !(*this == o); }

		// Where the segment p0-p1 crosses the plane. One-sided, the segment must run from front to
		// back; unbounded, the whole line counts.
		bool IntersectsLine(const Vec3& p0, const Vec3& p1, Vec3& out, bool twosided = false, bool unbounded = false) const;
		// The point the three planes share; false when two of them are (nearly) parallel.
		bool IntersectsPlanes(const Plane& b, const Plane& c, Vec3& out) const;

		WString ToString() const;
		void debug(lua_State* L) const;
		static void BindClass(lua_State* L);
	};
}
