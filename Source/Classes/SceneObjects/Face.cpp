#include "Face.h"

#include <algorithm>
#include <cmath>

#include "../Files/Print.h"
#include "../Math/ConvexHull.h"
#include "../Math/Mat4.h"
#include "../Models/Mesh.h"

namespace Orvex
{
	int32_t Face::AddCorner(int32_t vertex)
	{
		const auto owner = hull.lock();
		Assert(owner != nullptr && vertex >= 0 && vertex < int32_t(owner->vertices.size()));
		if (vertexmap.size() < owner->vertices.size()) vertexmap.resize(owner->vertices.size(), -1);
		vertexmap[std::size_t(vertex)] = int32_t(corners.size());
		corners.push_back(vertex);
		return int32_t(corners.size());
	}

	int32_t Face::CountCorners() const
	{
		return int32_t(corners.size());
	}

	int32_t Face::GetCorner(int32_t position) const
	{
		return corners[std::size_t(position)];
	}

	int32_t Face::CornerOf(int32_t vertex) const
	{
		if (vertex < 0 || vertex >= int32_t(vertexmap.size())) return -1;
		return vertexmap[std::size_t(vertex)];
	}

	void Face::UpdatePlane()
	{
		const auto owner = hull.lock();
		if (!owner || corners.size() < 3)
		{
			plane = Plane();
			return;
		}
		plane = Plane(owner->vertices[std::size_t(corners[0])], owner->vertices[std::size_t(corners[1])], owner->vertices[std::size_t(corners[2])]);
	}

	void Face::Orient()
	{
		const auto owner = hull.lock();
		if (!owner) return;
		for (std::size_t n = 0; n < owner->vertices.size(); ++n)
		{
			if (CornerOf(int32_t(n)) >= 0) continue;
			if (plane.DistanceToPoint(owner->vertices[n]) > 0.001f)
			{
				Flip();
				return;
			}
		}
	}

	void Face::Flip()
	{
		std::reverse(corners.begin(), corners.end());
		for (std::size_t n = 0; n < corners.size(); ++n) vertexmap[std::size_t(corners[n])] = int32_t(n);
		plane.Flip();
	}

	int32_t Face::IndexInHull() const
	{
		const auto owner = hull.lock();
		if (!owner) return -1;
		for (std::size_t n = 0; n < owner->faces.size(); ++n)
		{
			if (owner->faces[n].get() == this) return int32_t(n);
		}
		return -1;
	}

	std::shared_ptr<Face> Face::Copy() const
	{
		auto copy = std::make_shared<Face>();
		copy->corners = corners;
		copy->plane = plane;
		copy->vertexmap = vertexmap;
		copy->meshoffset = meshoffset;
		copy->groupindex = groupindex;
		copy->groupoffset = groupoffset;
		copy->group = group;
		copy->visible = visible;
		copy->counted = counted;
		copy->hull = hull;
		copy->mesh = mesh ? mesh->Copy() : nullptr;
		copy->material = material;
		return copy;
	}

	void Face::SetGroup(int32_t value)
	{
		group = value;
	}

	void Face::SetCounted(bool value)
	{
		if (value == counted) return;
		counted = value;
		if (const auto owner = hull.lock()) owner->countedfaces += value ? 1 : -1;
	}

	void Face::BuildMesh(const Mat4& matrix)
	{
		const auto owner = hull.lock();
		mesh = CreateMesh(3, {}, {});
		if (owner)
		{
			for (int32_t corner : corners)
			{
				const Vec3& p = owner->vertices[std::size_t(corner)];
				mesh->AddVertex(p.x, p.y, p.z, plane.x, plane.y, plane.z);
			}
		}
		for (uint32_t n = 1; n + 1 < corners.size(); ++n)
		{
			mesh->AddIndice(0);
			mesh->AddIndice(n);
			mesh->AddIndice(n + 1);
		}
		mesh->SetMaterial(material);
		UpdateTexCoords(matrix);
	}

	void Face::UpdateTexCoords(const Mat4& matrix)
	{
		if (!mesh) return;
		const Vec3 n(std::fabs(plane.x), std::fabs(plane.y), std::fabs(plane.z));
		for (Vertex& vertex : mesh->vertices)
		{
			const Vec3 p = matrix * vertex.position;
			Vec2 uv;
			if (n.x >= n.y && n.x >= n.z)
				uv = {p.z, -p.y};
			else if (n.y >= n.z)
				uv = {p.x, -p.z};
			else
				uv = {p.x, -p.y};
			vertex.texcoords.x = uv.x;
			vertex.texcoords.y = uv.y;
		}
	}
}
