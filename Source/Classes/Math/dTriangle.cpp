/*
 * Keeps a triangle's vertices together with the plane and bounds worked out from them, and
 * forwards its geometry to the Core::Triangles templates. Construction runs the same update as
 * Update, which must be called again after vertices are edited.
 */
#include "dTriangle.h"

#include <utility>

#include "TriangleAlgorithms.h"

namespace Orvex
{
	dTriangle::dTriangle(const dVec3& a, const dVec3& b, const dVec3& c) : vertices{a, b, c}
	{
		Core::Triangles::Update(*this);
	}

	void dTriangle::Update()
	{
		Core::Triangles::Update(*this);
	}

	// The pieces need their own Update before their plane or bounds are used.
	int dTriangle::Split(const dPlane& plane, dTriangle& t1, dTriangle& t2, dTriangle& t3, double threshold) const
	{
		return Core::Triangles::Split(*this, plane, t1, t2, t3, threshold);
	}

	bool dTriangle::IntersectsLine(const dVec3& p0, const dVec3& p1, dVec3& out, double radius) const
	{
		// Only an exact zero takes the segment test.
		if (radius == 0.0) return Core::Triangles::Segment<dTriangle, dVec3, double>(*this, p0, p1, out);
		return Core::Triangles::Sphere<dTriangle, dVec3, dMat4, double>(*this, p0, p1, out, radius);
	}

	dVec3& dTriangle::GetVertex(int index)
	{
		// Returns a writable reference; writing through it updates nothing else.
		return vertices[index == 1 ? 1 : index == 2 ? 2 : 0];
	}

	dVec3 dTriangle::GetNormal() const
	{
		return Core::Triangles::Normal<dTriangle, dVec3>(*this);
	}

	double dTriangle::GetArea() const
	{
		return Core::Triangles::Area<dTriangle, double>(*this);
	}

	void dTriangle::Flip()
	{
		std::swap(vertices[0], vertices[1]);
	}
}
