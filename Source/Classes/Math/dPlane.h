/*
 * Represents a plane as a normal (x, y, z) and an offset d, with points on it satisfying normal.p
 * + d = 0. The sign of DistanceToPoint tells the side, positive being where the normal points.
 */
#pragma once

#include "dVec3.h"

namespace Orvex
{
	struct dTriangle;

	// Plane in double precision. Not a script type.
	struct dPlane
	{
		double x = 0.0;
		double y = 0.0;
		double z = 0.0;
		double d = 0.0;

		constexpr dPlane() = default;
		constexpr dPlane(double x, double y, double z, double d) : x(x), y(y), z(z), d(d) {}
		// The normal is stored as passed, not normalised.
		constexpr dPlane(const dVec3& point, const dVec3& normal) : x(normal.x), y(normal.y), z(normal.z), d(-point.Dot(normal)) {}
		dPlane(const dVec3& p0, const dVec3& p1, const dVec3& p2);
		explicit dPlane(const dTriangle& triangle);

		// A true distance only for a unit normal; otherwise scaled by the normal's length.
		constexpr double DistanceToPoint(const dVec3& p) const { return x * p.x + y * p.y + z * p.z + d; }
		constexpr double DistanceToPoint(double px, double py, double pz) const { return x * px + y * py + z * pz + d; }
		constexpr dVec3 GetNormal() const { return {x, y, z}; }
		void Normalize();
		// Same set of points, opposite front side.
		constexpr dPlane Inverse() const { return {-x, -y, -z, -d}; }
		constexpr void Flip() { *this = Inverse(); }

		// Always bounded to the segment.
		bool IntersectsLine(const dVec3& p0, const dVec3& p1, dVec3& out, bool twosided = false) const;
		bool IntersectsPlanes(const dPlane& b, const dPlane& c, dVec3& out) const;

		WString ToString() const;
		void debug(lua_State* L) const;
	};
}
