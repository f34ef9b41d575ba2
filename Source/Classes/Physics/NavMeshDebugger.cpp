/*
 * Turns the immediate-mode calls of Recast's debug drawing into engine meshes. begin opens a run
 * as the current mesh, the vertex calls fill it, and end gives it its indices and stores it in the
 * batch list, which NavTile later merges into its debug model. Vertices arriving outside begin and
 * end are dropped, and Clear empties the list while keeping the material.
 */
#include "NavMeshDebugger.h"

#include <algorithm>

#include "../Assets/Material.h"
#include "../Models/Mesh.h"

namespace Orvex::Navigation
{
	NavMeshDebugger::~NavMeshDebugger() = default;

	void NavMeshDebugger::depthMask(bool) {}

	void NavMeshDebugger::texture(bool) {}

	void NavMeshDebugger::begin(duDebugDrawPrimitives prim, float)
	{
		primitive = int32_t(prim);
		// The enum value plus one is the corner count of a polygon: lines (1) give 2, triangles
		// (2) give 3, quads (3) give 4.
		current = CreateMesh(primitive + 1, {}, {});
		if (!material)
		{
			material = CreateMaterial();
			material->SetColor(Vec4(0.0f, 1.0f, 1.0f, 0.5f));
			material->SetMetalness(0.0f);
			material->SetRoughness(1.0f);
		}
		if (current) current->SetMaterial(material);
	}

	void NavMeshDebugger::Grow(float x, float y, float z)
	{
		if (!current) return;
		const Vec3 point(x, y, z);
		// The first point seeds the box, so this has to run before Add puts that point into the
		// mesh; otherwise the box would keep the previous run's extent.
		if (current->vertices.empty()) bounds = Aabb(point, point);
		else
		{
			bounds.min = Vec3(std::min(bounds.min.x, x), std::min(bounds.min.y, y), std::min(bounds.min.z, z));
			bounds.max = Vec3(std::max(bounds.max.x, x), std::max(bounds.max.y, y), std::max(bounds.max.z, z));
			bounds.Update();
		}
	}

	void NavMeshDebugger::Add(float x, float y, float z)
	{
		// A vertex outside a run has nowhere to go.
		if (current) current->AddVertex(x, y, z, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
	}

	void NavMeshDebugger::vertex(const float x, const float y, const float z, unsigned int, const float, const float)
	{
		Add(x, y, z);
	}

	void NavMeshDebugger::vertex(const float* pos, unsigned int, const float*)
	{
		Add(pos[0], pos[1], pos[2]);
	}

	void NavMeshDebugger::vertex(const float x, const float y, const float z, unsigned int)
	{
		Grow(x, y, z);
		// Grows by about a third; the extra one lets an empty run start: 0 gives 1, and 10 gives
		// 14.
		if (current && current->vertices.size() == current->vertices.capacity())
			current->vertices.reserve(std::size_t(double(current->vertices.size()) * 1.3) + 1);
		Add(x, y + 0.25f, z);
	}

	void NavMeshDebugger::vertex(const float* pos, unsigned int)
	{
		Grow(pos[0], pos[1], pos[2]);
		Add(pos[0], pos[1] + 0.5f, pos[2]);
	}

	void NavMeshDebugger::end()
	{
		if (!current) return;
		const std::shared_ptr<Mesh> run = std::move(current);
		current.reset();
		if (primitive == DU_DRAW_POINTS || run->vertices.empty()) return;
		batches.push_back(run);
		const uint32_t count = uint32_t(run->vertices.size());
		// Whole polygons only: a trailing vertex short of one is left without an index.
		switch (primitive)
		{
		case DU_DRAW_LINES:
			for (uint32_t i = 0; i + 1 < count; i += 2) run->AddPrimitive(i, i + 1, 0);
			break;
		case DU_DRAW_TRIS:
			// With 7 vertices this makes triangles starting at 0 and 3, and vertex 6 stays unused.
			for (uint32_t i = 0; i + 2 < count; i += 3) run->AddPrimitive(i, i + 1, i + 2, 0);
			break;
		case DU_DRAW_QUADS:
			// The batch is a mesh of four corners per polygon, so each quad stays one polygon.
			for (uint32_t i = 0; i + 3 < count; i += 4) run->AddPrimitive(i, i + 1, i + 2, i + 3, 0);
			break;
		default: break;
		}
		run->UpdateBounds();
		run->Finalize();
	}

	void NavMeshDebugger::Clear()
	{
		batches.clear();
	}
}
