#pragma once

#include <cstdint>

#include "dAabb.h"

namespace Orvex
{
	// Triangle in double precision.
	struct dTriangle
	{
		dVec3 vertices[3]; // A, B, C in winding order
		dPlane plane;
		dAabb bounds;
		int32_t tag = 0; // copied with the triangle, read by nothing here

		dTriangle() = default;
		dTriangle(const dVec3& a, const dVec3& b, const dVec3& c);
		dTriangle(const dTriangle&) = default;
		dTriangle& operator=(const dTriangle&) = default;
		virtual ~dTriangle() = default;

		virtual void Update();
		// Cuts by the plane into the caller's triangles (their vertices only). 2 or -2: wholly in
		// front or behind (or on it, with vertices nearer than threshold counting as on it), nothing
		// written; 1: t1 behind, t2 and t3 in front; -1: t1 and t2 behind, t3 in front; 0: one
		// vertex on the plane, t1 and t2 the two halves. Every piece faces as this triangle does.
		virtual int Split(const dPlane& plane, dTriangle& t1, dTriangle& t2, dTriangle& t3, double threshold = 0.0) const;
		// A segment (radius 0) or a sphere swept along it against the front face; out is where the
		// segment, or the sphere's centre, is on first contact.
		virtual bool IntersectsLine(const dVec3& p0, const dVec3& p1, dVec3& out, double radius = 0.0) const;
		// 1 is B, 2 is C, any other index A.
		virtual dVec3& GetVertex(int index);
		virtual dVec3 GetNormal() const;
		virtual double GetArea() const;
		// Swaps A and B.
		virtual void Flip();
	};
}
