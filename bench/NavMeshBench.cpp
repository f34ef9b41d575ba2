// Building a tiled navigation mesh: the engine's NavMesh::Build (geometry gathered from the
// world, one thread per tile, committed on the calling thread) against the same Recast and Detour
// steps run tile after tile on one thread over the same triangles and settings; and the engine's
// Build again with the debug display on, which draws every committed tile into its debug model.
#include <benchmark/benchmark.h>

#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/Recast.h>

#include <sys/resource.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Classes/Entities/World.h"
#include "Classes/Files/Print.h"
#include "Classes/Models/Lod.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/Model.h"
#include "Classes/Physics/Collider.h"
#include "Classes/Physics/NavMesh.h"
#include "Classes/Physics/NavTile.h"

using namespace Orvex;

namespace
{
	// A 256 x 256 floor with 200 boxes of 1 to 6 units standing on it, in a mesh of 8 x 8 tiles.
	struct NavMeshBenchLevel
	{
		std::shared_ptr<World> world = CreateWorld();
		std::vector<std::shared_ptr<Model>> models;
		std::shared_ptr<NavMesh> mesh;
		// Every triangle of the level in world space (which is the mesh's space here).
		std::vector<float> triangles;

		// Puts a box centred on position into the world and appends the same box to triangles, so
		// the engine and the single-thread build get equal geometry.
		void Add(const Vec3& size, const Vec3& position)
		{
			auto model = CreateModel(world);
			const auto collider = CreateBoxCollider(size);
			model->AddMesh(collider->meshes[0], 0);
			model->SetCollider(collider);
			model->SetPosition(position);
			// Comes after SetPosition so that the global bounds take in the final place of the
			// box.
			model->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL | BOUNDS_RECURSIVE);
			models.push_back(model);
			const auto& box = *collider->meshes[0];
			for (const uint32_t index : box.indices)
			{
				// Adding the position is the whole transform because the models are neither
				// rotated nor scaled. Corners are written out unindexed, nine floats to a
				// triangle, as NavMeshBenchTile expects.
				const Vec3 p = box.vertices[index].position + position;
				triangles.insert(triangles.end(), {p.x, p.y, p.z});
			}
		}

		NavMeshBenchLevel()
		{
			SetPrintEnabled(false);
			// One unit thick and centred at -0.5, so the walkable top lies at height 0.
			Add(Vec3(256.0f, 1.0f, 256.0f), Vec3(0.0f, -0.5f, 0.0f));
			// The fixed seed gives every instance the same layout, so the debug display run builds
			// the same level as the plain one.
			std::mt19937 random(83);
			// Centres stay within 120 of the middle and half an edge is at most 3, so no box
			// reaches past the floor's edge at 128.
			std::uniform_real_distribution<float> place(-120.0f, 120.0f), edge(1.0f, 6.0f);
			for (int i = 0; i < 200; ++i)
			{
				// Half the height as the centre stands the box exactly on the floor.
				const Vec3 size(edge(random), edge(random), edge(random));
				Add(size, Vec3(place(random), size.y / 2.0f, place(random)));
			}
			// Each of the 8 x 8 tiles covers 32 x 32 units. The 2.0f and 0.5f return as
			// walkableHeight and walkableClimb in NavMeshBenchTile, so they have to be changed
			// together.
			mesh = CreateNavMesh(world, 256.0f, 40.0f, 256.0f, 8, 8, 0.25f, 0.4f, 2.0f, 0.5f);
		}
	};

	NavMeshBenchLevel& NavMeshBenchShared()
	{
		static NavMeshBenchLevel level;
		return level;
	}

	// Processor time of every thread of the process, in milliseconds: the tile threads' work too.
	double NavMeshBenchProcessMs()
	{
		rusage usage = {};
		getrusage(RUSAGE_SELF, &usage);
		// User and system time are added, seconds and microseconds apart: 1 s and 500,000 us make
		// 1500 ms.
		return (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1000.0 +
			(double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1000.0;
	}

	void NavMeshBenchEngine(benchmark::State& state)
	{
		NavMeshBenchLevel& level = NavMeshBenchShared();
		const double before = NavMeshBenchProcessMs();
		for (auto _ : state) level.mesh->Build();
		// Processor time per build. It exceeds the reported wall time when tile threads run side
		// by side, which shows what the parallel speed costs.
		state.counters["process_ms"] = (NavMeshBenchProcessMs() - before) / double(state.iterations());
		benchmark::DoNotOptimize(level.mesh->RandomPoint());
	}

	// The same build with every commit also drawn into the tiles' debug models, on a level of its
	// own so the plain build's meshes never show theirs.
	void NavMeshBenchDebugDisplay(benchmark::State& state)
	{
		static NavMeshBenchLevel level;
		level.mesh->SetDebugDisplay(true);
		const double before = NavMeshBenchProcessMs();
		for (auto _ : state) level.mesh->Build();
		state.counters["process_ms"] = (NavMeshBenchProcessMs() - before) / double(state.iterations());
		double vertices = 0.0;
		for (const auto& column : level.mesh->tiles)
		{
			for (const auto& tile : column)
			{
				// A tile without a debug model adds nothing to the count.
				if (!tile->debugmodel) continue;
				for (const auto& mesh : tile->debugmodel->lods.at(0)->meshes) vertices += double(mesh->vertices.size());
			}
		}
		state.counters["debug_vertices"] = vertices;
	}

	// One tile the way the tile builds it, on the calling thread; true when Detour took it.
	bool NavMeshBenchTile(rcContext& ctx, const rcConfig& shared, const Aabb& bounds, int tx, int tz, const std::vector<float>& triangles,
		float radius, dtNavMesh& navmesh)
	{
		rcConfig cfg = shared;
		// The border is given in cells, so it is multiplied by the cell size to get world units.
		const float border = float(cfg.borderSize) * cfg.cs;
		// The heightfield is widened by the border in X and Z so that erosion and regions take
		// account of what lies just past the tile's edge; otherwise neighbouring tiles would not
		// meet properly. Height needs no border.
		const float bmin[3] = {bounds.min.x - border, bounds.min.y, bounds.min.z - border};
		const float bmax[3] = {bounds.max.x + border, bounds.max.y, bounds.max.z + border};
		rcHeightfield* solid = rcAllocHeightfield();
		rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, bmin, bmax, cfg.cs, cfg.ch);
		// Triangles are kept if their box in X and Z, grown by twice the radius, touches the tile.
		// With a radius of 0.4 the growth is 0.8, so a triangle ending 0.5 short of the tile still
		// counts.
		const float grow = radius * 2.0f;
		for (std::size_t t = 0; t + 9 <= triangles.size(); t += 9)
		{
			const float* v = &triangles[t];
			const float minx = std::min({v[0], v[3], v[6]}) - grow, maxx = std::max({v[0], v[3], v[6]}) + grow;
			const float minz = std::min({v[2], v[5], v[8]}) - grow, maxz = std::max({v[2], v[5], v[8]}) + grow;
			if (maxx < bounds.min.x || minx > bounds.max.x || maxz < bounds.min.z || minz > bounds.max.z) continue;
			const Vec3 a(v[0], v[1], v[2]), b(v[3], v[4], v[5]), c(v[6], v[7], v[8]);
			const Vec3 n = (c - b).Cross(a - b).Normalize();
			// The angle between the normal and straight up, in degrees: a flat top has n.y = 1 and
			// gives 0, a wall has n.y = 0 and gives 90. Steep triangles are still rasterized,
			// because they block the way even though nobody can stand on them.
			const unsigned char area = std::acos(n.y) * 57.29578f < cfg.walkableSlopeAngle ? RC_WALKABLE_AREA : RC_NULL_AREA;
			rcRasterizeTriangle(&ctx, v, v + 6, v + 3, area, *solid, 1);
		}
		// This filter has to run before the ledge filter, since it can mark spans walkable again
		// and would undo that one's result.
		rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
		rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
		rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
		// All four results are allocated before any step can fail, so the single block of frees at
		// the end serves every outcome.
		rcCompactHeightfield* chf = rcAllocCompactHeightfield();
		rcContourSet* cset = rcAllocContourSet();
		rcPolyMesh* pmesh = rcAllocPolyMesh();
		rcPolyMeshDetail* dmesh = rcAllocPolyMeshDetail();
		bool added = false;
		// Each step uses the output of the one before, and the && chain stops at the first
		// failure. Erosion must precede the distance field, which in turn feeds the regions. A
		// tile with no contours has nothing to walk on and ends here, returning false.
		if (rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf) && rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf) &&
			rcBuildDistanceField(&ctx, *chf) && rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea) &&
			rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset, RC_CONTOUR_TESS_WALL_EDGES) && cset->nconts > 0 &&
			rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh))
		{
			// Detour's default query filter passes over polygons whose flags are 0, so walkable
			// ones need a bit set.
			for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = pmesh->areas[i] == RC_WALKABLE_AREA ? 1 : 0;
			if (rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh))
			{
				dtNavMeshCreateParams params = {};
				params.verts = pmesh->verts;
				params.vertCount = pmesh->nverts;
				params.polys = pmesh->polys;
				params.polyFlags = pmesh->flags;
				params.polyAreas = pmesh->areas;
				params.polyCount = pmesh->npolys;
				params.nvp = pmesh->nvp;
				params.detailMeshes = dmesh->meshes;
				params.detailVerts = dmesh->verts;
				params.detailVertsCount = dmesh->nverts;
				params.detailTris = dmesh->tris;
				params.detailTriCount = dmesh->ntris;
				// Detour numbers tiles in x and y on the ground plane, so its y takes the tile's
				// z.
				params.tileX = tx;
				params.tileY = tz;
				// The tile's own bounds, without the border: Recast has already taken the border
				// off when building the contours.
				rcVcopy(params.bmin, &bounds.min.x);
				rcVcopy(params.bmax, &bounds.max.x);
				// World units here, while the fields of the same names in cfg count cells.
				params.walkableHeight = 2.0f;
				params.walkableRadius = radius;
				params.walkableClimb = 0.5f;
				params.cs = cfg.cs;
				params.ch = cfg.ch;
				params.buildBvTree = true;
				unsigned char* data = nullptr;
				int size = 0;
				if (dtCreateNavMeshData(&params, &data, &size))
				{
					// Detour refuses a tile where one already sits, so the one from the previous
					// iteration is removed first. In the first iteration there is none, and the
					// failed removal is ignored.
					navmesh.removeTile(navmesh.getTileRefAt(tx, tz, 0), nullptr, nullptr);
					// With this flag Detour owns the data and frees it with the tile, but only
					// once the tile is accepted; after a failure it is still ours to free.
					added = dtStatusSucceed(navmesh.addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr));
					if (!added) dtFree(data);
				}
			}
		}
		rcFreePolyMeshDetail(dmesh);
		rcFreePolyMesh(pmesh);
		rcFreeContourSet(cset);
		rcFreeCompactHeightfield(chf);
		rcFreeHeightField(solid);
		return added;
	}

	void NavMeshBenchSingleThread(benchmark::State& state)
	{
		NavMeshBenchLevel& level = NavMeshBenchShared();
		const NavMesh& mesh = *level.mesh;
		dtNavMesh* navmesh = dtAllocNavMesh();
		dtNavMeshParams params = {};
		rcVcopy(params.orig, &mesh.bounds.min.x);
		// Cells per tile side times the cell size gives the side in world units. Together with the
		// origin above, this places Detour's tile grid over the engine's.
		params.tileWidth = params.tileHeight = float(mesh.tilesize) * mesh.cellsize;
		// One slot for each of the 8 x 8 tiles.
		params.maxTiles = 64;
		params.maxPolys = NavMesh::MAXPOLYS;
		navmesh->init(&params);
		// False turns off the context's logging and timers, which would add to the measured time.
		rcContext ctx(false);
		int added = 0;
		const double before = NavMeshBenchProcessMs();
		for (auto _ : state)
		{
			// Reset for each build, so the counter reports the tiles of the last one and not a
			// running sum.
			added = 0;
			for (const auto& column : mesh.tiles)
			{
				for (const auto& tile : column)
					added += NavMeshBenchTile(ctx, *mesh.config, tile->bounds, tile->x, tile->z, level.triangles, mesh.agentradius, *navmesh) ? 1 : 0;
			}
		}
		state.counters["process_ms"] = (NavMeshBenchProcessMs() - before) / double(state.iterations());
		state.counters["tiles"] = double(added);
		dtFreeNavMesh(navmesh);
	}
}

// Wall time is what counts here: the calling thread's processor time would leave out the work of
// the tile threads.
BENCHMARK(NavMeshBenchEngine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NavMeshBenchDebugDisplay)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NavMeshBenchSingleThread)->Unit(benchmark::kMillisecond)->UseRealTime();
