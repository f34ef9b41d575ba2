#include "Mesh.h"

#include "../Files/Print.h"
#include "../Math/Mat4.h"
#include "../Math/MathFunctions.h"
#include "ModelsMessages.h"

namespace Orvex
{
	int32_t Mesh::AddVertex(float x, float y, float z, float nx, float ny, float nz, float u, float v, float displacement)
	{
		Vertex vertex;
		vertex.position = {x, y, z};
		vertex.normal = {nx, ny, nz};
		vertex.texcoords[0] = {u, v};
		vertex.displacement = displacement;
		vertices.push_back(vertex);
		if (vertices.size() == 1)
			bounds = Aabb(vertex.position, vertex.position);
		else
			bounds.Merge(Aabb(vertex.position, vertex.position));
		return static_cast<int32_t>(vertices.size()) - 1;
	}

	int32_t Mesh::AddIndex(uint32_t vertex)
	{
		Assert(vertex < vertices.size());
		indices.push_back(vertex);
		return static_cast<int32_t>(indices.size()) - 1;
	}

	int32_t Mesh::CountVertices() const
	{
		return static_cast<int32_t>(vertices.size());
	}

	int32_t Mesh::CountPrimitives() const
	{
		return polygonsize > 0 ? static_cast<int32_t>(indices.size() / polygonsize) : 0;
	}

	int32_t Mesh::GetPrimitiveVertex(int32_t primitive, int32_t corner) const
	{
		Assert(corner >= 0 && corner < polygonsize && primitive >= 0 && primitive < CountPrimitives());
		return static_cast<int32_t>(indices[std::size_t(primitive) * polygonsize + corner]);
	}

	void Mesh::SetMaterial(std::shared_ptr<Material> m)
	{
		material = std::move(m);
	}

	std::shared_ptr<Mesh> Mesh::Copy() const
	{
		auto copy = std::make_shared<Mesh>();
		copy->polygonsize = polygonsize;
		copy->vertices = vertices;
		copy->indices = indices;
		copy->material = material;
		copy->bounds = bounds;
		return copy;
	}

	void Mesh::Append(Mesh& target, const Mat4& matrix) const
	{
		const uint32_t offset = static_cast<uint32_t>(target.vertices.size());
		for (Vertex vertex : vertices)
		{
			vertex.position = matrix * vertex.position;
			const Vec3 n = vertex.normal;
			vertex.normal = (matrix.i.xyz() * n.x + matrix.j.xyz() * n.y + matrix.k.xyz() * n.z).Normalize();
			target.vertices.push_back(vertex);
		}
		for (uint32_t index : indices) target.indices.push_back(index + offset);
		target.UpdateBounds();
	}

	void Mesh::Append(Mesh& target) const
	{
		if (target.polygonsize != polygonsize) RuntimeError(ModelsMessages::PolygonMismatch);
		const uint32_t offset = static_cast<uint32_t>(target.vertices.size());
		target.vertices.insert(target.vertices.end(), vertices.begin(), vertices.end());
		for (uint32_t index : indices) target.indices.push_back(index + offset);
		target.UpdateBounds();
	}

	void Mesh::UpdateBounds()
	{
		if (vertices.empty())
		{
			bounds = Aabb();
			return;
		}
		Vec3 low = vertices[0].position, high = low;
		for (const Vertex& v : vertices)
		{
			low = Min(low, v.position);
			high = Max(high, v.position);
		}
		bounds = Aabb(low, high);
	}

	std::shared_ptr<Mesh> CreateMesh(int32_t polygonsize, const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices)
	{
		if (polygonsize <= 0 || indices.size() % std::size_t(polygonsize) != 0) return nullptr;
		for (uint32_t index : indices)
		{
			if (index >= vertices.size()) return nullptr;
		}
		auto mesh = std::make_shared<Mesh>();
		mesh->polygonsize = polygonsize;
		mesh->vertices = vertices;
		mesh->indices = indices;
		mesh->UpdateBounds();
		return mesh;
	}
}
