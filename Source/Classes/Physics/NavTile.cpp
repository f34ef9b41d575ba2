/*
 * Builds one grid cell of the navigation mesh, from collider triangles to a Detour tile. Prepare
 * copies the settings and allocates the Recast buffers, geometry is then gathered into the tile,
 * Build turns it into a tile data block, and Commit swaps that block into the owner's Detour mesh.
 * Build works on the tile's own members without locking the owner, which lets it run on a thread,
 * while Prepare and Commit do touch the owner. The tile data pointer carries the result between
 * Build and Commit: null means there is no surface to add.
 */
#include "NavTile.h"

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/Recast.h>
#include <recastnavigation/RecastDebugDraw.h>

#include <algorithm>
#include <cmath>

#include "../Core/Thread.h"
#include "../Entities/Entity.h"
#include "../Files/Print.h"
#include "../Models/Lod.h"
#include "../Models/Mesh.h"
#include "../Models/Model.h"
#include "NavMesh.h"
#include "NavMeshDebugger.h"
#include "PhysicsMessages.h"

namespace Orvex::Navigation
{
	NavGeomData::NavGeomData(const Mesh& mesh)
	{
		positions.reserve(mesh.vertices.size() * 3);
		if (!mesh.vertices.empty()) bounds = Aabb(mesh.vertices[0].position, mesh.vertices[0].position);
		for (const Vertex& vertex : mesh.vertices)
		{
			bounds.min = Vec3(std::min(bounds.min.x, vertex.position.x), std::min(bounds.min.y, vertex.position.y), std::min(bounds.min.z, vertex.position.z));
			bounds.max = Vec3(std::max(bounds.max.x, vertex.position.x), std::max(bounds.max.y, vertex.position.y), std::max(bounds.max.z, vertex.position.z));
			positions.push_back(vertex.position.x);
			positions.push_back(vertex.position.y);
			positions.push_back(vertex.position.z);
		}
		bounds.Update();
		const uint32_t count = uint32_t(mesh.vertices.size());
		const auto add = [&](uint32_t a, uint32_t b, uint32_t c)
		{
			// An index naming no vertex drops its triangle rather than reading past the copy.
			if (a >= count || b >= count || c >= count) return;
			triangles.insert(triangles.end(), {a, b, c});
		};
		// At least 1, so the division below is defined. Points and lines give no triangles, and
		// indices left over after the last whole polygon are ignored: 8 indices of size 3 make 2
		// polygons.
		const std::size_t size = std::size_t(std::max(mesh.polygonvertices, 1));
		const std::size_t polygons = mesh.indices.size() / size;
		const auto& index = mesh.indices;
		for (std::size_t p = 0; p < polygons; ++p)
		{
			const std::size_t at = p * size;
			if (size == 3) add(index[at], index[at + 1], index[at + 2]);
			else if (size == 4)
			{
				// The mesh's own split of a quad: corners (0, 3, 1) and (1, 3, 2).
				add(index[at], index[at + 3], index[at + 1]);
				add(index[at + 1], index[at + 3], index[at + 2]);
			}
		}
	}

	NavGeom::NavGeom(std::shared_ptr<const NavGeomData> data, const Mat4& matrix) : data(std::move(data)), matrix(matrix) {}

	NavTile::NavTile(const std::shared_ptr<NavMesh>& owner, int32_t x, int32_t z, const Aabb& bounds)
		: x(x), z(z), bounds(bounds), owner(owner), debugger(std::make_shared<NavMeshDebugger>()), context(std::make_unique<rcContext>(false))
	{
		classname = "NavTile";
	}

	NavTile::~NavTile()
	{
		// Build writes through the raw pointers freed below, so the thread must have ended first.
		if (buildthread) buildthread->Wait();
		buildthread.reset();
		FreeBuildData();
	}

	void NavTile::Invalidate()
	{
		// The flag goes together with a place in the owner's dirty set, so a waiting tile is not
		// added again.
		if (dirty) return;
		const auto mesh = owner.lock();
		if (!mesh) return;
		dirty = true;
		mesh->dirty.insert(CastTo<NavTile>());
	}

	bool NavTile::Prepare()
	{
		// This also empties the geometry, so gathering has to come after Prepare.
		FreeBuildData();
		const auto mesh = owner.lock();
		if (!mesh || !mesh->config) return false;
		// A private copy, as are the agent sizes below: the owner's settings can change while the
		// build thread reads these.
		config = std::make_unique<rcConfig>(*mesh->config);
		agentradius = mesh->agentradius;
		agentheight = mesh->agentheight;
		maxclimb = mesh->maxclimb;
		maxslope = mesh->maxslope;
		// The border is in voxels: 5 of them at a cell size of 0.25 widen the box by 1.25 on each
		// side in x and z, so surfaces just outside the tile take part in its erosion and regions.
		const float border = float(config->borderSize) * config->cs;
		config->bmin[0] = bounds.min.x - border;
		config->bmin[1] = bounds.min.y;
		config->bmin[2] = bounds.min.z - border;
		config->bmax[0] = bounds.max.x + border;
		config->bmax[1] = bounds.max.y;
		config->bmax[2] = bounds.max.z + border;
		heightfield = rcAllocHeightfield();
		if (heightfield == nullptr) return false;
		if (!rcCreateHeightfield(context.get(), *heightfield, config->width, config->height, config->bmin, config->bmax, config->cs, config->ch))
		{
			Print(PhysicsMessages::HeightfieldFailed);
			return false;
		}
		compact = rcAllocCompactHeightfield();
		contours = rcAllocContourSet();
		polymesh = rcAllocPolyMesh();
		detailmesh = rcAllocPolyMeshDetail();
		return compact != nullptr && contours != nullptr && polymesh != nullptr && detailmesh != nullptr;
	}

	void NavTile::RasterizeMesh(const NavGeom& geom)
	{
		if (!geom.data || heightfield == nullptr) return;
		const auto& positions = geom.data->positions;
		const auto& triangles = geom.data->triangles;
		const float margin = agentradius * 2.0f;
		// Cosine of the steepest walkable slope: a triangle exactly that steep is not walkable.
		const double limit = double(maxslope);
		for (std::size_t t = 0; t + 2 < triangles.size(); t += 3)
		{
			Vec3 p[3];
			for (int c = 0; c < 3; ++c)
			{
				const std::size_t at = std::size_t(triangles[t + std::size_t(c)]) * 3;
				p[c] = geom.matrix * Vec3(positions[at], positions[at + 1], positions[at + 2]);
			}
			Aabb box;
			box.min = Vec3(std::min({p[0].x, p[1].x, p[2].x}) - margin, std::min({p[0].y, p[1].y, p[2].y}), std::min({p[0].z, p[1].z, p[2].z}) - margin);
			box.max = Vec3(std::max({p[0].x, p[1].x, p[2].x}) + margin, std::max({p[0].y, p[1].y, p[2].y}), std::max({p[0].z, p[1].z, p[2].z}) + margin);
			if (!box.IntersectsAabb(bounds)) continue;
			// The engine's winding: the normal of (first, second, third) is (third - second) x
			// (first - second), as Triangle has it.
			const Vec3 normal = (p[2] - p[1]).Cross(p[0] - p[1]).Normalize();
			// The angle from straight up, in degrees: a floor gives 0, a wall 90, a ceiling 180.
			// The clamp keeps a rounded 1.0000001 from making acos return NaN.
			const double slope = std::acos(std::clamp(double(normal.y), -1.0, 1.0)) * 57.29578;
			// Steep triangles are still rasterized, as null area, so they block movement and
			// headroom rather than vanish.
			const unsigned char area = slope < limit ? RC_WALKABLE_AREA : RC_NULL_AREA;
			// Recast winds the other way round.
			rcRasterizeTriangle(context.get(), &p[0].x, &p[2].x, &p[1].x, area, *heightfield, 1);
		}
	}

	bool NavTile::Build()
	{
		if (heightfield == nullptr || !config || compact == nullptr || contours == nullptr || polymesh == nullptr || detailmesh == nullptr) return false;
		rcConfig& cfg = *config;
		rcContext* ctx = context.get();
		for (const NavGeom& geom : geometry) RasterizeMesh(geom);
		// The filters change the area of spans, and the compact field takes over only spans still
		// walkable, so they have to run before it is built.
		rcFilterLowHangingWalkableObstacles(ctx, cfg.walkableClimb, *heightfield);
		rcFilterLedgeSpans(ctx, cfg.walkableHeight, cfg.walkableClimb, *heightfield);
		rcFilterWalkableLowHeightSpans(ctx, cfg.walkableHeight, *heightfield);
		if (!rcBuildCompactHeightfield(ctx, cfg.walkableHeight, cfg.walkableClimb, *heightfield, *compact)) return false;
		// Pulls the surface back from walls by the agent radius, so paths can treat the agent as a
		// point.
		if (!rcErodeWalkableArea(ctx, cfg.walkableRadius, *compact)) return false;
		if (!rcBuildDistanceField(ctx, *compact)) return false;
		if (!rcBuildRegions(ctx, *compact, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) return false;
		if (!rcBuildContours(ctx, *compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours, RC_CONTOUR_TESS_WALL_EDGES)) return false;
		// No contours means nothing walkable; the tile data stays null and Commit leaves the cell
		// empty.
		if (contours->nconts == 0) return false;
		if (!rcBuildPolyMesh(ctx, *contours, cfg.maxVertsPerPoly, *polymesh)) return false;
		for (int i = 0; i < polymesh->npolys; ++i)
		{
			// Detour's default query filter rejects polygons without a flag set, so walkable ones
			// need a non-zero value.
			if (polymesh->areas[i] == RC_WALKABLE_AREA) polymesh->flags[i] = 1;
		}
		if (!rcBuildPolyMeshDetail(ctx, *polymesh, *compact, cfg.detailSampleDist, cfg.detailSampleMaxError, *detailmesh)) return false;
		dtNavMeshCreateParams params;
		FillCreateParams(params);
		unsigned char* data = nullptr;
		int size = 0;
		// True here means the Recast stages succeeded, not that a tile exists; the null tiledata
		// tells Commit so.
		if (!dtCreateNavMeshData(&params, &data, &size)) return true;
		tiledata = data;
		tiledatasize = size;
		return true;
	}

	void NavTile::FillCreateParams(dtNavMeshCreateParams& params)
	{
		params = dtNavMeshCreateParams();
		params.verts = polymesh->verts;
		params.vertCount = polymesh->nverts;
		params.polys = polymesh->polys;
		params.polyFlags = polymesh->flags;
		params.polyAreas = polymesh->areas;
		params.polyCount = polymesh->npolys;
		params.nvp = polymesh->nvp;
		params.detailMeshes = detailmesh->meshes;
		params.detailVerts = detailmesh->verts;
		params.detailVertsCount = detailmesh->nverts;
		params.detailTris = detailmesh->tris;
		params.detailTriCount = detailmesh->ntris;
		params.offMeshConCount = 0;
		params.tileX = x;
		params.tileY = z;
		params.tileLayer = 0;
		// The tile's own box, not the padded one in config, because contour building has already
		// taken the border off the vertices.
		params.bmin[0] = bounds.min.x;
		params.bmin[1] = bounds.min.y;
		params.bmin[2] = bounds.min.z;
		params.bmax[0] = bounds.max.x;
		params.bmax[1] = bounds.max.y;
		params.bmax[2] = bounds.max.z;
		params.walkableHeight = agentheight;
		params.walkableRadius = agentradius;
		params.walkableClimb = maxclimb;
		params.cs = config->cs;
		params.ch = config->ch;
		params.buildBvTree = true;
	}

	// Must run after the build thread has ended, as it reads and frees what Build made. False is
	// also the ordinary result for a tile without walkable ground.
	bool NavTile::Commit()
	{
		geometry.clear();
		const auto mesh = owner.lock();
		// The old tile goes first, since addTile refuses a grid cell that is taken. A reference of
		// 0 stands for not being in the mesh.
		if (tileref != 0)
		{
			if (mesh && mesh->navmesh) mesh->navmesh->removeTile(dtTileRef(tileref), nullptr, nullptr);
			tileref = 0;
		}
		if (tiledata == nullptr || !mesh || mesh->navmesh == nullptr)
		{
			// The tile left the mesh: its drawing would show a surface that is no longer there.
			debugger->Clear();
			if (debugmodel) debugmodel->Clear();
			return false;
		}
		if (polymesh != nullptr)
		{
			// Drawn now because the poly mesh is freed below; while the display is off, the
			// batches wait for BuildDebugModel.
			debugger->Clear();
			duDebugDrawPolyMesh(debugger.get(), *polymesh);
			if (mesh->debugdisplay) BuildDebugModel();
			else if (debugmodel) debugmodel->Clear();
		}
		rcFreeHeightField(heightfield);
		rcFreeCompactHeightfield(compact);
		rcFreeContourSet(contours);
		rcFreePolyMesh(polymesh);
		rcFreePolyMeshDetail(detailmesh);
		heightfield = nullptr;
		compact = nullptr;
		contours = nullptr;
		polymesh = nullptr;
		detailmesh = nullptr;
		dtTileRef added = 0;
		// With DT_TILE_FREE_DATA Detour owns the block once it is added and frees it on removal.
		// After a failure it still belongs to the tile, so it is freed here.
		const dtStatus status = mesh->navmesh->addTile(tiledata, tiledatasize, DT_TILE_FREE_DATA, 0, &added);
		if (dtStatusFailed(status))
		{
			dtFree(tiledata);
			tiledata = nullptr;
			tiledatasize = 0;
			RuntimeError(PhysicsMessages::AddTileFailed);
		}
		tileref = uint64_t(added);
		// Forgotten, not freed: FreeBuildData would otherwise free memory that Detour now owns.
		tiledata = nullptr;
		tiledatasize = 0;
		mesh->empty = false;
		return true;
	}

	void NavTile::FreeBuildData()
	{
		if (tiledata != nullptr) dtFree(tiledata);
		tiledata = nullptr;
		tiledatasize = 0;
		rcFreeCompactHeightfield(compact);
		rcFreeHeightField(heightfield);
		rcFreeContourSet(contours);
		rcFreePolyMesh(polymesh);
		rcFreePolyMeshDetail(detailmesh);
		compact = nullptr;
		heightfield = nullptr;
		contours = nullptr;
		polymesh = nullptr;
		detailmesh = nullptr;
		geometry.clear();
	}

	// Consumes the debugger's batches: a second call before the next commit finds none and leaves
	// the model cleared.
	bool NavTile::BuildDebugModel()
	{
		const auto mesh = owner.lock();
		if (!mesh) return false;
		if (debugmodel) debugmodel->Clear();
		if (!debugger->batches.empty())
		{
			if (!debugmodel)
			{
				debugmodel = CreateModel(mesh->world);
				// The drawing must not feed the navigation mesh it shows.
				debugmodel->SetNavigationMode(false);
				debugmodel->SetMatrix(mesh->matrix, true);
				// Its first placement reaches the renderer as a fresh start.
				debugmodel->Sync();
			}
			debugmodel->Clear();
			// Lines first, surfaces second: the materials are stored the other way round, and the
			// Finalize loop below takes these two as meshes 0 and 1.
			const auto lines = debugmodel->AddMesh(2, 0);
			lines->SetMaterial(mesh->materials[1]);
			const auto surfaces = debugmodel->AddMesh(3, 0);
			surfaces->SetMaterial(mesh->materials[0]);
			// Points were never kept, and quads have no model mesh of their size.
			for (const auto& batch : debugger->batches)
			{
				if (batch->polygonvertices == 2) batch->AppendTo(lines);
				else if (batch->polygonvertices == 3) batch->AppendTo(surfaces);
			}
			// Merged boxes would keep the empty meshes' box at the origin.
			lines->UpdateBounds();
			surfaces->UpdateBounds();
			debugmodel->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
		}
		if (debugmodel && !debugmodel->lods.empty() && debugmodel->lods[0]->meshes.size() >= 2)
		{
			for (std::size_t i = 0; i < 2; ++i) debugmodel->lods[0]->meshes[i]->Finalize();
		}
		debugger->Clear();
		return true;
	}

	// The copy shares the owner, cell and bounds, but takes over no geometry, tile data or debug
	// model.
	std::shared_ptr<NavTile> NavTile::Copy()
	{
		return std::make_shared<NavTile>(owner.lock(), x, z, bounds);
	}
}
