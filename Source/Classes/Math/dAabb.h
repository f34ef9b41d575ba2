#pragma once

#include <string>

#include "Aabb.h"
#include "dPlane.h"

namespace Orvex
{
	// Aabb in double precision.
	struct dAabb
	{
		dVec3 min;
		dVec3 max;
		dVec3 center;
		dVec3 size;
		double radius = 0.0;

		constexpr dAabb() = default;
		dAabb(const dVec3& min, const dVec3& max);
		dAabb(double x0, double y0, double z0, double x1, double y1, double z1);

		void Update();
		void Merge(const dAabb& other);
		dAabb& operator+=(const dAabb& other);
		dAabb operator+(const dAabb& other) const;
		bool operator<(const dAabb& other) const;

		dVec3 GetClosestPoint(const dVec3& point, double radius = 0.0) const;
		bool Contains(const dAabb& other) const;
		double DistanceToPoint(const dVec3& point, double radius = 0.0) const;
		// 0 anywhere inside the box grown by radius (a box test), else the distance less radius.
		double DistanceToSphere(const dVec3& point, double radius) const;
		bool IntersectsAabb(const dAabb& other, double margin = 0.0) const;
		bool IntersectsAabb(const Aabb& other, double margin = 0.0) const;
		bool IntersectsLine(const dVec3& p0, const dVec3& p1, double margin = 0.0) const;
		// 1 in front, -1 behind, 0 cut by the plane (or lying in it).
		int IntersectsPlane(const dPlane& plane) const;
		bool IntersectsPoint(const dVec3& point, double margin = 0.0) const;

		WString ToString() const;
		// "min x, y, z, max x, y, z" with six decimals each.
		std::string Format() const;
		void debug(lua_State* L) const;
		static void BindClass(lua_State* L);
	};
}
