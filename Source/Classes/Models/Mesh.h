#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Core/Object.h"
#include "../Math/Aabb.h"
#include "Vertex.h"

namespace Orvex
{
	class Material;
	struct Mat4;

	// Geometry: vertices and an index list read in primitives of polygonsize indices (3 for
	// triangles, 2 for lines, 1 for points). Rendering of meshes is not built yet; this is the
	// geometry the math and brush code build and read.
	class Mesh : public Object
	{
	public:
		int32_t polygonsize = 3;
		std::vector<Vertex> vertices;
		std::vector<uint32_t> indices;
		std::shared_ptr<Material> material;
		Aabb bounds;

		// Index of the new vertex; its bounds grow to hold it.
		int32_t AddVertex(float x, float y, float z, float nx = 0.0f, float ny = 0.0f, float nz = 0.0f, float u = 0.0f, float v = 0.0f, float displacement = 1.0f);
		// Position of the index in the list; "Assert failed." when it names no vertex.
		int32_t AddIndex(uint32_t vertex);
		int32_t CountVertices() const;
		int32_t CountPrimitives() const;
		// The vertex at a primitive's corner; "Assert failed." for a primitive or corner out of range.
		int32_t GetPrimitiveVertex(int32_t primitive, int32_t corner) const;
		void SetMaterial(std::shared_ptr<Material> material);
		std::shared_ptr<Mesh> Copy() const;
		// Adds this mesh's vertices (through the matrix) and its indices, offset past the target's
		// vertices, to the target. Without a matrix the polygon sizes must match ("Mesh polygon
		// vertices do not match.").
		void Append(Mesh& target, const Mat4& matrix) const;
		void Append(Mesh& target) const;
		void UpdateBounds();
	};

	// Null when the index count is no multiple of the polygon size or an index names no vertex.
	std::shared_ptr<Mesh> CreateMesh(int32_t polygonsize, const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices);
}
