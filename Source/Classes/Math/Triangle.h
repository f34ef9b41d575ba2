#pragma once

#include <cstdint>

#include "Aabb.h"

namespace Orvex
{
	// A triangle that keeps its plane and box. Writing a vertex, or Flip, leaves them stale until Update.
	struct Triangle
	{
		Vec3 vertices[3]; // A, B, C in winding order
		Plane plane;
		Aabb bounds;
		int32_t tag = 0; // copied with the triangle, read by nothing here

		Triangle() = default;
		Triangle(const Vec3& a, const Vec3& b, const Vec3& c);
		Triangle(const Triangle&) = default;
		Triangle& operator=(const Triangle&) = default;
		virtual ~Triangle() = default;

		virtual void Update();
		// Cuts by the plane into the caller's triangles (their vertices only). 2 or -2: wholly in
		// front or behind (or on it, with vertices nearer than threshold counting as on it), nothing
		// written; 1: t1 behind, t2 and t3 in front; -1: t1 and t2 behind, t3 in front; 0: one
		// vertex on the plane, t1 and t2 the two halves. Every piece faces as this triangle does.
		virtual int Split(const Plane& plane, Triangle& t1, Triangle& t2, Triangle& t3, float threshold = 0.0f) const;
		// A segment (radius 0) or a sphere swept along it against the front face; out is where the
		// segment, or the sphere's centre, is on first contact.
		virtual bool IntersectsLine(const Vec3& p0, const Vec3& p1, Vec3& out, float radius = 0.0f) const;
		// 1 is B, 2 is C, any other index A.
		virtual Vec3& GetVertex(int index);
		virtual Vec3 GetNormal() const;
		virtual float GetArea() const;
		// Swaps A and B.
		virtual void Flip();
	};
}
