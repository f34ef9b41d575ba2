/*
 * Binds the single-precision triangle to the shared templates, which work on its vertices and its
 * stored plane and box. The constructor runs the same refresh as Update, so a triangle built from
 * three corners starts consistent.
 */
#include "Triangle.h"

#include <utility>

#include "TriangleAlgorithms.h"

namespace Orvex
{
	Triangle::Triangle(const Vec3& a, const Vec3& b, const Vec3& c) : vertices{a, b, c}
	{
		Core::Triangles::Update(*this);
	}

	void Triangle::Update()
	{
		Core::Triangles::Update(*this);
	}

	int Triangle::Split(const Plane& plane, Triangle& t1, Triangle& t2, Triangle& t3, float threshold) const
	{
		return Core::Triangles::Split(*this, plane, t1, t2, t3, threshold);
	}

	bool Triangle::IntersectsLine(const Vec3& p0, const Vec3& p1, Vec3& out, float radius) const
	{
		// Both tests read the stored plane, so call Update after moving a vertex.
		if (radius == 0.0f) return Core::Triangles::Segment<Triangle, Vec3, float>(*this, p0, p1, out);
		return Core::Triangles::Sphere<Triangle, Vec3, Mat4, float>(*this, p0, p1, out, radius);
	}

	Vec3& Triangle::GetVertex(int index)
	{
		return vertices[index == 1 ? 1 : index == 2 ? 2 : 0];
	}

	Vec3 Triangle::GetNormal() const
	{
		// Worked out from the vertices, so it holds even while the plane is stale.
		return Core::Triangles::Normal<Triangle, Vec3>(*this);
	}

	float Triangle::GetArea() const
	{
		return static_cast<float>(Core::Triangles::Area<Triangle, float>(*this));
	}

	void Triangle::Flip()
	{
		std::swap(vertices[0], vertices[1]);
	}
}
