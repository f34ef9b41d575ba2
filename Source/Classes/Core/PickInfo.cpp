/*
 * Works out texture coordinates for a pick from the corners of the hit triangle. The edges and
 * their texture differences give a tangent and a bitangent, and the hit's offset from the first
 * corner is measured along each. A released mesh, a negative face or a degenerate triangle yields
 * (0, 0).
 */
#include "PickInfo.h"

#include "../Entities/Entity.h"
#include "../Entities/EntityTransformFunctions.h"
#include "../Math/MathFunctions.h"
#include "../Math/Plane.h"
#include "../Models/Mesh.h"

namespace Orvex
{
	Vec2 PickInfo::GetTexCoords() const
	{
		const std::shared_ptr<Mesh> m = mesh.lock();
		if (!m) return {};
		if (face < 0 || uint32_t(face) >= m->CountVertices()) return {};
		const Vertex& a = m->vertices[std::size_t(m->GetPrimitiveVertex(face, 0))];
		const Vertex& b = m->vertices[std::size_t(m->GetPrimitiveVertex(face, 1))];
		const Vertex& c = m->vertices[std::size_t(m->GetPrimitiveVertex(face, 2))];
		const Vec3 e1 = b.position - a.position, e2 = c.position - a.position;
		const Vec2 ta = a.texcoords.xy(), tb = b.texcoords.xy(), tc = c.texcoords.xy();
		const float s1 = tb.x - ta.x, t1 = tb.y - ta.y, s2 = tc.x - ta.x, t2 = tc.y - ta.y;
		const float det = s1 * t2 - s2 * t1;
		// Negated so that a NaN determinant is rejected along with zero.
		if (!(det != 0.0f)) return {};
		// Scaled by the sign of the mapping, not by 1/det: the lengths below undo the scale.
		const float k = Sign(1.0f / det);
		const Vec3 tangent = (e1 * t2 - e2 * t1) * k;
		const Vec3 bitangent = (e2 * s1 - e1 * s2) * k;
		const float g = tangent.Length(), h = bitangent.Length();
		if (g == 0.0f || h == 0.0f) return {};
		// The hit is in global space but the vertices are in the entity's, so it is converted
		// before they are compared.
		const Vec3 local = TransformPoint(position, nullptr, entity);
		const Vec3 d = local - a.position;
		const float du = Plane(tangent.x / g, tangent.y / g, tangent.z / g, 0.0f).DistanceToPoint(d);
		const float dv = Plane(bitangent.x / h, bitangent.y / h, bitangent.z / h, 0.0f).DistanceToPoint(d);
		return {ta.x + du / g, ta.y + dv / h};
	}
}
