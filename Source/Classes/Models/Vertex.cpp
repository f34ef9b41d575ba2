/*
 * Pins the byte layout of the vertex record at compile time and supplies its value constructor and
 * sort order. The four bone index bytes end at 104, where the seam normal starts, so the record
 * has no padding.
 */
#include "Vertex.h"

#include <cstddef>

namespace Orvex
{
	static_assert(sizeof(Vertex) == 116);
	static_assert(offsetof(Vertex, position) == 0);
	static_assert(offsetof(Vertex, color) == 12);
	static_assert(offsetof(Vertex, texcoords) == 28);
	static_assert(offsetof(Vertex, normal) == 44);
	static_assert(offsetof(Vertex, displacement) == 56);
	static_assert(offsetof(Vertex, tangent) == 60);
	static_assert(offsetof(Vertex, bitangent) == 72);
	static_assert(offsetof(Vertex, boneweights) == 84);
	static_assert(offsetof(Vertex, boneindices) == 100);
	static_assert(offsetof(Vertex, seamnormal) == 104);

	namespace
	{
		// -1 when a orders first, 1 when b does, 0 when neither (equal, or not comparable).
		template <typename T>
		int VertexCompare(const T& a, const T& b)
		{
			if (a < b) return -1;
			if (b < a) return 1;
			return 0;
		}
	}

	// Fills only the first texture-coordinate pair, the second being zero. Colour, bone indices,
	// tangents and bone weights keep their defaults.
	Vertex::Vertex(const Vec3& newposition, const Vec3& newnormal, const Vec2& newtexcoords, float newdisplacement) :
		position(newposition),
		texcoords(newtexcoords.x, newtexcoords.y, 0.0f, 0.0f),
		normal(newnormal),
		displacement(newdisplacement)
	{
	}

	bool Vertex::operator<(const Vertex& other) const
	{
		int order = VertexCompare(position, other.position);
		if (order == 0) order = VertexCompare(normal, other.normal);
		if (order == 0) order = VertexCompare(displacement, other.displacement);
		if (order == 0) order = VertexCompare(texcoords, other.texcoords);
		if (order == 0) order = VertexCompare(tangent, other.tangent);
		if (order == 0) order = VertexCompare(bitangent, other.bitangent);
		// Descending from here: the heavier influence orders first.
		if (order == 0) order = -VertexCompare(boneweights, other.boneweights);
		// The loop stops at the first index that differs. With 5 against 3 the comparison gives 1,
		// negated to -1, so the vertex with 5 orders first.
		for (int n = 0; order == 0 && n < 4; ++n) order = -VertexCompare(boneindices[n], other.boneindices[n]);
		return order < 0;
	}
}
