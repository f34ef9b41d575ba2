/*
 * Build refreshes the hull's planes and orientation, sorts the visible faces into one mesh per
 * material and then derives bounds, octree place and collider from the result. Each new mesh is
 * also handed to the render twin through a posted command. UpdateNormals is a separate pass that
 * Build does not call: it works on the faces' own meshes and averages the planes that meet at each
 * corner, in this hull and in neighbouring brushes found through the world.
 */
#include <cmath>

#include "../Assets/Material.h"
#include "../Entities/World.h"
#include "../Math/ConvexHull.h"
#include "../Math/MathFunctions.h"
#include "../Math/TransformFunctions.h"
#include "../Models/Mesh.h"
#include "../Physics/Collider.h"
#include "../Rendering/Render/RenderModel.h"
#include "Brush.h"
#include "Face.h"

// What a brush's faces turn into: one triangle mesh per material with texture coordinates from the
// faces' mapping, bounds and a convex-hull collider; and the smoothing of the face meshes' normals.

namespace Orvex
{
	namespace
	{
		// What UpdateNormals gathers around one brush: the box it asks the world about and the
		// brushes found there. Made per call, so two brushes can be smoothed at once.
		class BrushNeighbours : public Object
		{
		public:
			Aabb area;
			std::vector<std::shared_ptr<Brush>> brushes;
		};

		void BrushGatherNeighbour(const std::shared_ptr<Entity>& entity, BrushNeighbours& found)
		{
			// An entity outside the area is dropped with its whole subtree, so a kid is reached
			// only through parents whose boxes touch the area.
			if (!entity->bounds.IntersectsAabb(found.area)) return;
			if (auto brush = entity->CastTo<Brush>()) found.brushes.push_back(std::move(brush));
			for (const auto& kid : entity->kids) BrushGatherNeighbour(kid, found);
		}

		void BrushNeighbourCallback(std::shared_ptr<Entity> entity, std::shared_ptr<Object> extra)
		{
			// The cast is unchecked: extra has to be the BrushNeighbours that UpdateNormals passes
			// in.
			BrushGatherNeighbour(entity, *std::static_pointer_cast<BrushNeighbours>(extra));
		}

		// A face's texture size relative to 1024 texels: its material's first texture, (1, 1) without.
		Vec2 BrushTextureFactor(const Face& face)
		{
			if (!face.material) return Vec2(1.0f, 1.0f);
			const iVec3 size = face.material->GetTextureSize();
			// A 512 by 2048 texture gives (0.5, 2).
			return Vec2(float(size.x) / 1024.0f, float(size.y) / 1024.0f);
		}
	}

	void Brush::ClearMeshes()
	{
		meshes.clear();
		extraMeshes.clear();
		if (!renderNode) return;
		// The command holds a share of the twin, which keeps it alive until the command has run
		// even if the brush is gone by then.
		PostToRenderModel([twin = GetRenderModel()] { twin->ClearMeshes(); });
	}

	std::shared_ptr<Mesh> Brush::GetMaterialMesh(const std::shared_ptr<Material>& material)
	{
		for (const auto& mesh : extraMeshes)
		{
			// Materials compare by pointer, so two alike but separate materials get separate
			// meshes.
			if (mesh->material == material) return mesh;
		}
		auto mesh = CreateMesh(3, {}, {});
		mesh->SetMaterial(material);
		extraMeshes.push_back(mesh);
		return mesh;
	}

	void Brush::Build()
	{
		RequireHull();
		ClearMeshes();
		// Both steps must precede the loop below, which takes the normals from the planes and the
		// triangles' winding from the corner order.
		hull->Update();
		hull->OrientFaces();
		const auto twin = GetRenderModel();
		for (const auto& face : hull->faces)
		{
			if (face->corners.empty() || !face->visible) continue;
			const Vec2 factor = BrushTextureFactor(*face);
			std::shared_ptr<Mesh> mesh;
			for (const auto& candidate : meshes)
			{
				if (candidate->material == face->material)
				{
					mesh = candidate;
					break;
				}
			}
			if (!mesh)
			{
				mesh = CreateMesh(3, {}, {});
				mesh->SetMaterial(face->material);
				meshes.push_back(mesh);
				PostToRenderModel([twin, render = mesh->rendermesh] { twin->AddMesh(render, 0); });
			}
			const Vec3 normal = face->plane.GetNormal();
			// Faces of one material share the mesh, so this face's corners start after those
			// already there.
			const uint32_t base = mesh->CountVertices();
			Vec3 u = face->mappingU.GetNormal();
			Vec3 v = face->mappingV.GetNormal();
			// A quarter turn makes u the old v and v the reverse of the old u; the copies keep the
			// second line from reading the changed u.
			if (face->texturerotation != 0.0f)
			{
				const float c = Cos(face->texturerotation);
				const float s = Sin(face->texturerotation);
				const Vec3 a = u, b = v;
				u = a * c + b * s;
				v = a * -s + b * c;
			}
			for (int32_t corner : face->corners)
			{
				const Vec3& p = hull->vertices[std::size_t(corner)];
				// The mapping is measured in world space while the stored vertex stays local, so
				// the texture coordinates belong to the matrix the brush had at Build.
				const Vec3 w = matrix * p;
				// With a 512 texel width (factor 0.5), scale 1, offset 0 and a projected distance
				// of 2, s is 2 / 0.5 = 4.
				const float s = (u.Dot(w) + face->mappingU.d) / (factor.x * face->texturescale.x) + face->textureoffset.x;
				const float t = (v.Dot(w) + face->mappingV.d) / (factor.y * face->texturescale.y) + face->textureoffset.y;
				mesh->AddVertex(p, normal, Vec2(s, t), 1.0f);
			}
			// A fan around the first corner, which suits convex faces: a quad with base 4 gives
			// (4, 5, 6) and (4, 6, 7).
			for (uint32_t k = 2; k < face->corners.size(); ++k) mesh->AddPrimitive(base, base + k - 1, base + k, 0);
		}
		for (const auto& mesh : meshes)
		{
			mesh->UpdateTangents();
			mesh->UpdateBounds();
			mesh->Finalize();
		}
		UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
		UpdateOctree(false);
		SetCollider(CreateConvexHullCollider(hull->vertices));
	}

	bool Brush::UpdateCollider()
	{
		RequireHull();
		// The hull's point mesh is preferred when there is one. A null result still goes to
		// SetCollider, and the return value reports it.
		std::shared_ptr<Collider> made = hull->pointmesh ? CreateConvexHullCollider(hull->pointmesh) : CreateConvexHullCollider(hull->vertices);
		SetCollider(made);
		return made != nullptr;
	}

	void Brush::UpdateNormals()
	{
		RequireHull();
		const double threshold = double(smoothAngle) * (1.0 / 180.0) * 2.0 - 1.0;
		const auto passes = [threshold](const Vec3& a, const Vec3& b) { return double(a.Dot(b)) >= threshold; };
		std::shared_ptr<BrushNeighbours> around;
		for (const auto& face : hull->faces)
		{
			const Vec3 n = face->plane.GetNormal();
			if (!face->mesh) continue;
			const uint32_t count = face->mesh->CountVertices();
			// Group 0 has no bit in common with another group, so such a face stays flat.
			if (face->group == 0)
			{
				for (uint32_t k = 0; k < count; ++k) face->SetVertexNormal(k, n.x, n.y, n.z);
				continue;
			}
			// The world is asked once per call, and only when some face has a group and a mesh.
			if (!around)
			{
				around = std::make_shared<BrushNeighbours>();
				if (const auto place = world.lock())
				{
					// The margin of 0.1 lets in brushes that merely touch this one. Without a
					// world the list stays empty and only this hull's faces blend.
					around->area = Aabb(bounds.min - Vec3(0.1f), bounds.max + Vec3(0.1f));
					around->area.Update();
					place->ForEachEntityInArea(around->area, &BrushNeighbourCallback, around);
				}
			}
			// Mesh vertex k is taken to be corner k of the face, so the loop stops at the shorter
			// of the two.
			for (uint32_t k = 0; k < count && k < face->corners.size(); ++k)
			{
				Vec3 sum = n;
				const Vec3 position = face->mesh->GetVertexPosition(k);
				const int32_t h = face->corners[k];
				for (const auto& other : hull->faces)
				{
					// Groups are bit masks: 6 and 2 share a bit and may blend, 4 and 1 do not. The
					// other face must also use this very vertex.
					if (other == face || (other->group & face->group) == 0 || other->CornerOf(h) < 0) continue;
					if (passes(other->plane.GetNormal(), n)) sum += other->plane.GetNormal();
				}
				for (const auto& neighbour : around->brushes)
				{
					if (neighbour.get() == this || !neighbour->hull) continue;
					const auto& theirs = *neighbour->hull;
					for (std::size_t l = 0; l < theirs.vertices.size(); ++l)
					{
						// Separate brushes share no vertex indices, so corners are matched by
						// position in this brush's space, within 0.01.
						if (TransformPoint(theirs.vertices[l], neighbour->matrix, matrix).DistanceToPoint(position) > 0.01f) continue;
						for (const auto& other : theirs.faces)
						{
							if ((other->group & face->group) == 0 || other->CornerOf(int32_t(l)) < 0) continue;
							const Vec3 turned = TransformNormal(other->plane.GetNormal(), neighbour->matrix, matrix);
							if (passes(turned, n)) sum += turned;
						}
					}
				}
				const float length = sum.Length();
				// Normals that cancel out leave a zero sum, which is passed on as it is instead of
				// being divided by zero.
				const Vec3 normal = length > 0.0f ? sum * (1.0f / length) : sum;
				face->SetVertexNormal(k, normal.x, normal.y, normal.z);
			}
		}
	}
}
