#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Core/Object.h"
#include "../Math/Plane.h"

namespace Orvex
{
	class Material;
	class Mesh;
	struct Mat4;

	namespace Core
	{
		class ConvexHull;
	}

	// A face of a convex hull or brush: corners that index the hull's vertices, in order.
	class Face : public Object
	{
	public:
		std::vector<int32_t> corners;
		Plane plane;
		// One entry per hull vertex: its corner position in this face, -1 when it is none.
		std::vector<int32_t> vertexmap;
		int32_t meshoffset = -1; // first vertex in the hull's face mesh
		int32_t groupindex = -1; // material group of the hull
		int32_t groupoffset = -1; // first vertex in that group's mesh
		int32_t group = 0;
		bool visible = true;
		bool counted = false;
		std::weak_ptr<Core::ConvexHull> hull;
		std::shared_ptr<Mesh> mesh; // its own triangles, one vertex per corner
		std::shared_ptr<Material> material;

		// The new corner count; "Assert failed." when the index names no vertex of the hull.
		int32_t AddCorner(int32_t vertex);
		int32_t CountCorners() const;
		int32_t GetCorner(int32_t position) const;
		// The corner position of a hull vertex, -1 when it is no corner.
		int32_t CornerOf(int32_t vertex) const;
		// Through the first three corners; a zero plane with fewer.
		void UpdatePlane();
		// Turns outwards: flips when a hull vertex that is no corner lies more than 0.001 in front.
		void Orient();
		void Flip();
		// Position in the hull's face list, -1 when not there.
		int32_t IndexInHull() const;
		std::shared_ptr<Face> Copy() const;
		void SetGroup(int32_t value);
		// The hull counts the faces with the flag set.
		void SetCounted(bool counted);
		// A fan of triangles from the first corner, with the plane's normal.
		void BuildMesh(const Mat4& matrix);
		// Planar mapping along the axis the normal leans on most, one unit per texture repeat, of
		// the corners carried through the matrix.
		void UpdateTexCoords(const Mat4& matrix);
	};
}
