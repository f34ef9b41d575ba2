/*
 * Builds a tiled navigation mesh from the world's entities and answers path and point queries on
 * it. CreateNavMesh sets up the tile grid, the Recast settings and the Detour mesh, query and
 * crowd. A tile's geometry is gathered as copies on the calling thread, built on a thread of its
 * own, and committed back on the calling thread: by Update for the tiles in dirty, or by Build for
 * the whole grid at once. Tile data and agents live in the mesh's own space, and matrix carries
 * them to and from the world.
 */
#include "NavMesh.h"

#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/Recast.h>

#include <cmath>
#include <map>

#include "../Assets/Material.h"
#include "../Assets/ShaderFamily.h"
#include "../Core/MersenneTwister.h"
#include "../Core/Thread.h"
#include "../Entities/Entity.h"
#include "../Entities/World.h"
#include "../Files/Print.h"
#include "../Files/System.h"
#include "../Math/MathFunctions.h"
#include "../Math/TransformFunctions.h"
#include "../Models/Lod.h"
#include "../Models/Mesh.h"
#include "../Models/Model.h"
#include "../SceneObjects/Terrain.h"
#include "Collider.h"
#include "NavAgent.h"
#include "NavTile.h"
#include "PhysicsMessages.h"

namespace Orvex
{
	// Working space for PlotPath, kept with the mesh instead of being made for each call. Two
	// PlotPath calls on one mesh must therefore not run at the same time.
	struct NavMesh::PathBuffers
	{
		dtPolyRef path[MAXPATH] = {};
		float straightpath[MAXPATH * 3] = {};
		unsigned char straightflags[MAXPATH] = {};
		dtPolyRef straightrefs[MAXPATH] = {};
	};

	namespace
	{
		// Detour wants [0, 1): a double just under 1 narrowed to float would round up to 1.
		float NavMeshRandom()
		{
			const float value = float(MersenneRandomRealHalfOpen());
			return value < 1.0f ? value : std::nextafter(1.0f, 0.0f);
		}

		// Only the polygons the tile builds mark walkable.
		dtQueryFilter NavMeshFilter()
		{
			dtQueryFilter filter;
			filter.setIncludeFlags(1);
			return filter;
		}

		// The walk over the world's entities in a tile's box: the mesh and the tile being filled.
		struct NavMeshGather : Object
		{
			std::weak_ptr<NavMesh> mesh;
			std::shared_ptr<Navigation::NavTile> tile;
		};

		// The world's walk passes its extra as a plain Object and the cast is unchecked, so only a
		// NavMeshGather may be handed in with this callback.
		void NavMeshGatherCallback(std::shared_ptr<Entity> entity, std::shared_ptr<Object> extra)
		{
			const auto gather = std::static_pointer_cast<NavMeshGather>(extra);
			if (const auto mesh = gather->mesh.lock()) mesh->GatherEntity(entity, gather->tile);
		}

		// Each collider mesh, subshapes included, with the placement that carries it into the
		// entity's space.
		void NavMeshColliderMeshes(const Collider& collider, const Mat4& placement, std::vector<std::pair<std::shared_ptr<Mesh>, Mat4>>& out)
		{
			// The box's mesh is made about its own centre: its offset and turn place it.
			const Mat4 own = placement * Mat4(collider.offset, collider.rotation, Vec3(1.0f));
			for (const auto& mesh : collider.meshes)
			{
				if (mesh) out.emplace_back(mesh, own);
			}
			for (const auto& sub : collider.subShapes)
			{
				if (sub) NavMeshColliderMeshes(*sub, placement, out);
			}
		}
	}

	NavMesh::NavMesh() : buffers(std::make_unique<PathBuffers>())
	{
		classname = "NavMesh";
	}

	NavMesh::~NavMesh()
	{
		// Tile threads touch only their tiles, but the tiles must not outlive the mesh's Detour
		// data half committed: wait for them here.
		for (const auto& tile : building)
		{
			if (tile->buildthread) tile->buildthread->Wait();
		}
		building.clear();
		dirty.clear();
		tiles.clear();
		// The crowd and the query both work on the Detour mesh, so they go before it.
		if (crowd != nullptr) dtFreeCrowd(crowd);
		if (query != nullptr) dtFreeNavMeshQuery(query);
		if (navmesh != nullptr) dtFreeNavMesh(navmesh);
	}

	std::shared_ptr<NavMesh> CreateNavMesh(const std::shared_ptr<World>& world, float width, float height, float depth, int32_t tilesx,
		int32_t tilesz, float cellsize, float agentradius, float agentheight, float maxclimb)
	{
		// Sizes that are not above 0 and tile counts below 1 would divide by nothing below.
		if (tilesx < 1 || tilesz < 1 || !(width > 0.0f) || !(height > 0.0f) || !(depth > 0.0f) || !(cellsize > 0.0f) ||
			Round(width / float(tilesx)) != Round(depth / float(tilesz)))
		{
			Print(PhysicsMessages::InvalidCreationParameters);
			return nullptr;
		}
		// The sizes passed, so the tiles are square to the nearest whole unit: 100 by 50 in 10 by
		// 5 tiles gives 10 on both sides.
		auto mesh = std::make_shared<NavMesh>();
		mesh->world = world;
		mesh->agentheight = agentheight;
		mesh->agentradius = agentradius;
		mesh->maxclimb = maxclimb;
		mesh->cellsize = cellsize;
		mesh->maxslope = 45.0f;
		// A tile's side in cells: 100 units over 10 tiles with cells of 0.25 makes 40.
		mesh->tilesize = Round((width / float(tilesx)) / cellsize);
		// Centred on the mesh's origin, so moving the mesh moves the middle of the area.
		mesh->bounds = Aabb(Vec3(-width / 2.0f, -height / 2.0f, -depth / 2.0f), Vec3(width / 2.0f, height / 2.0f, depth / 2.0f));

		mesh->materials[0] = CreateMaterial();
		mesh->materials[0]->SetColor(Vec4(0.0f, 1.0f, 1.0f, 0.5f));
		mesh->materials[0]->SetTransparent(true);
		mesh->materials[1] = CreateMaterial();
		mesh->materials[1]->SetColor(Vec4(0.0f, 0.0f, 0.0f, 1.0f));
		if (const auto family = LoadShaderFamily(u"Shaders/Unlit.json"))
		{
			mesh->materials[0]->SetShaderFamily(family);
			mesh->materials[1]->SetShaderFamily(family);
		}

		mesh->tilecount = iVec2(tilesx, tilesz);
		mesh->context = std::make_unique<rcContext>(false);
		mesh->config = std::make_unique<rcConfig>();
		rcConfig& cfg = *mesh->config;
		cfg = rcConfig();
		cfg.tileSize = mesh->tilesize;
		cfg.cs = cellsize;
		// The cell height is a 128th of the tile's side: 64 cells of 0.25 are 16 units, which
		// gives 0.125.
		cfg.ch = float(double(mesh->tilesize) * (1.0 / 128.0) * double(cellsize));
		cfg.walkableSlopeAngle = mesh->maxslope;
		// Height and radius are rounded up and the climb down, so rounding never lets an agent
		// through where it does not fit. With ch 0.125 and cs 0.25, a height of 1.8 becomes 15, a
		// climb of 0.4 becomes 3 and a radius of 0.4 becomes 2.
		cfg.walkableHeight = int(std::ceil(agentheight / cfg.ch));
		cfg.walkableClimb = int(std::floor(maxclimb / cfg.ch));
		cfg.walkableRadius = int(std::ceil(agentradius / cfg.cs));
		// A rim of cells around the tile, so that walls just outside it still push the walkable
		// area back. A radius of 2 cells gives a rim of 5, and a 64-cell tile is rasterized as 74
		// by 74.
		cfg.borderSize = cfg.walkableRadius + 3;
		cfg.width = cfg.tileSize + cfg.borderSize * 2;
		cfg.height = cfg.tileSize + cfg.borderSize * 2;
		// A starting value; Build puts its own argument here.
		cfg.maxEdgeLen = 12;
		cfg.maxSimplificationError = 1.3f;
		cfg.minRegionArea = 64;
		cfg.mergeRegionArea = 400;
		// Detour's polygons hold at most 6 corners.
		cfg.maxVertsPerPoly = 6;
		cfg.detailSampleDist = cfg.cs * 6.0f;
		cfg.detailSampleMaxError = cfg.ch;

		mesh->tiles.resize(std::size_t(tilesx));
		for (int32_t x = 0; x < tilesx; ++x)
		{
			for (int32_t z = 0; z < tilesz; ++z)
			{
				const Aabb& b = mesh->bounds;
				// Tile x covers its share of the width from the left edge: with a width of 100 and
				// 4 tiles, x = 1 runs from -25 to 0. The height is not divided.
				Aabb box(Vec3(float(x) / float(tilesx) * width + b.min.x, b.min.y, float(z) / float(tilesz) * depth + b.min.z),
					Vec3(float(x + 1) / float(tilesx) * width + b.min.x, b.max.y, float(z + 1) / float(tilesz) * depth + b.min.z));
				mesh->tiles[std::size_t(x)].push_back(std::make_shared<Navigation::NavTile>(mesh, x, z, box));
			}
		}

		mesh->navmesh = dtAllocNavMesh();
		if (mesh->navmesh == nullptr) RuntimeError(PhysicsMessages::NavMeshAllocFailed);
		dtNavMeshParams params = {};
		// Tile places are counted from the low corner of the bounds, the same corner the boxes
		// above start at.
		params.orig[0] = mesh->bounds.min.x;
		params.orig[1] = mesh->bounds.min.y;
		params.orig[2] = mesh->bounds.min.z;
		params.tileWidth = float(mesh->tilesize) * cellsize;
		params.tileHeight = float(mesh->tilesize) * cellsize;
		params.maxTiles = tilesx * tilesz;
		params.maxPolys = NavMesh::MAXPOLYS;
		const dtStatus status = mesh->navmesh->init(&params);
		if (dtStatusFailed(status))
		{
			if (dtStatusDetail(status, DT_OUT_OF_MEMORY)) Print(PhysicsMessages::OutOfMemory);
			if (dtStatusDetail(status, DT_INVALID_PARAM)) Print(PhysicsMessages::InvalidParameter);
			RuntimeError(PhysicsMessages::NavMeshInitFailed);
		}
		mesh->query = dtAllocNavMeshQuery();
		if (mesh->query == nullptr || dtStatusFailed(mesh->query->init(mesh->navmesh, NavMesh::MAXNODES))) RuntimeError(PhysicsMessages::NavQueryInitFailed);

		mesh->crowd = dtAllocCrowd();
		// The mesh goes on without a crowd when none could be allocated: paths still work, while
		// its agents fail to join.
		if (mesh->crowd != nullptr) mesh->crowd->init(NavMesh::MAXAGENTS, agentradius, mesh->navmesh);
		if (mesh->crowd != nullptr)
		{
			dtObstacleAvoidanceParams preset = *mesh->crowd->getObstacleAvoidanceParams(0);
			preset.velBias = 0.5f;
			// Divisions, rings and depth of the sampling pattern for the four avoidance settings,
			// from the coarsest in slot 0 to the finest and most costly in slot 3.
			const unsigned char shapes[4][3] = {{5, 2, 1}, {5, 2, 2}, {7, 2, 3}, {7, 3, 3}};
			for (int i = 0; i < 4; ++i)
			{
				dtObstacleAvoidanceParams p = preset;
				p.adaptiveDivs = shapes[i][0];
				p.adaptiveRings = shapes[i][1];
				p.adaptiveDepth = shapes[i][2];
				mesh->crowd->setObstacleAvoidanceParams(i, &p);
			}
		}
		// Last, so the world never lists a mesh whose setup did not finish.
		if (world) world->navMeshes.push_back(mesh);
		return mesh;
	}

	void NavMesh::SetDebugDisplay(bool show)
	{
		if (show == debugdisplay) return;
		debugdisplay = show;
		for (const auto& column : tiles)
		{
			for (const auto& tile : column)
			{
				const auto& model = tile->debugmodel;
				// A model emptied while hidden, or never made, is built from the last commit's drawing.
				const bool empty = !model || model->lods.empty() || model->lods[0]->meshes.empty();
				// Built before the hidden flag is set, so a model made just now gets it too.
				// Hiding never makes one.
				if (show && empty) tile->BuildDebugModel();
				if (tile->debugmodel) tile->debugmodel->SetHidden(!show);
			}
		}
	}

	void NavMesh::PlaceDebugModels()
	{
		for (const auto& column : tiles)
		{
			for (const auto& tile : column)
			{
				if (tile->debugmodel) tile->debugmodel->SetMatrix(matrix, true);
			}
		}
	}

	void NavMesh::SetPosition(float x, float y, float z)
	{
		SetPosition(Vec3(x, y, z));
	}

	// The tiles are not rebuilt: their data is in mesh space and the surface moves with the
	// matrix. Entities are then at other places relative to it, which only a new build takes in.
	void NavMesh::SetPosition(const Vec3& v)
	{
		position = v;
		matrix.t = Vec4(v, 1.0f);
		PlaceDebugModels();
	}

	void NavMesh::SetRotation(float pitch, float yaw, float roll)
	{
		SetRotation(Vec3(pitch, yaw, roll));
	}

	void NavMesh::SetRotation(const Quat& q)
	{
		quaternion = q;
		rotation = q.ToEuler();
		// Kept aside so that making the rotation anew does not cost the mesh its place.
		const Vec4 translation = matrix.t;
		matrix.MakeRotation(q);
		matrix.t = translation;
		PlaceDebugModels();
	}

	void NavMesh::SetRotation(const Vec3& e)
	{
		SetRotation(Quat(e));
		// Set again after the call, which stored angles worked out from the quaternion. Those can
		// describe the same turn with other numbers than the caller gave.
		rotation = e;
	}

	void NavMesh::ClearTiles()
	{
		for (const auto& column : tiles)
		{
			for (const auto& tile : column)
			{
				// A tile still building keeps its thread: its data waits for the commit.
				if (tile->buildthread) continue;
				// Freed first, committed after, the reverse of Update's order: there the data has
				// to last until Commit, here nothing is to be put in.
				tile->FreeBuildData();
				tile->Commit();
			}
		}
	}

	// The world box to search for entities that may shape the tile, widened sideways by twice the
	// agent radius. Precise widens in mesh space before turning the box; otherwise the turned box
	// is widened along the world's axes.
	Aabb NavMesh::GetGatherBox(const Navigation::NavTile& tile, bool precise) const
	{
		const float grow = agentradius * 2.0f;
		if (precise)
		{
			Aabb box = tile.bounds;
			box.min.x -= grow;
			box.min.z -= grow;
			box.max.x += grow;
			box.max.z += grow;
			box.Update();
			return TransformAABB(box, matrix, Mat4(), true);
		}
		Aabb box = TransformAABB(tile.bounds, matrix, Mat4(), false);
		box.min.x -= grow;
		box.min.z -= grow;
		box.max.x += grow;
		box.max.z += grow;
		box.Update();
		return box;
	}

	// Adds to the tile what the entity and its kids contribute. It runs while the entities may be
	// read freely, so the tile's thread later works on copies alone.
	void NavMesh::GatherEntity(const std::shared_ptr<Entity>& entity, const std::shared_ptr<Navigation::NavTile>& tile)
	{
		// This also leaves out everything below the entity: a kid is not reached through a parent
		// without a navigation mode.
		if (!entity || !entity->navigationMode) return;
		if (tile->owner.expired()) return;
		const std::size_t before = tile->geometry.size();
		// Ours applies the right operand first: the entity's global matrix, then world into mesh
		// space.
		const Mat4 tomesh = matrix.Inverse() * entity->GetMatrix(true);
		Aabb reach = tile->bounds;
		const float grow = agentradius * 2.0f;
		reach.min.x -= grow;
		reach.min.z -= grow;
		reach.max.x += grow;
		reach.max.z += grow;
		if (const auto collider = entity->collider)
		{
			std::vector<std::pair<std::shared_ptr<Mesh>, Mat4>> meshes;
			NavMeshColliderMeshes(*collider, Mat4(), meshes);
			for (const auto& [geometry, placement] : meshes)
			{
				// One copy per mesh and pass, shared by the entities and tiles that use it. The
				// key is a bare address, so Update and Build clear the map around each pass: later
				// the mesh may have changed or the address belong to another.
				auto& copy = gatherCopies[geometry.get()];
				if (!copy) copy = std::make_shared<const Navigation::NavGeomData>(*geometry);
				// A mesh wholly outside the tile's reach gives it no triangle: neither the build
				// nor the entity's record of the tiles it feeds takes it.
				const Mat4 carry = tomesh * placement;
				if (copy->triangles.empty() || !TransformAABB(copy->bounds, carry, Mat4(), true).IntersectsAabb(reach)) continue;
				tile->geometry.emplace_back(copy, carry);
			}
		}
		// A terrain gives the cells under the tile's reach, taken in its own space; the copy is made
		// here, so the tile's thread never reads the heights the main thread may be editing.
		if (const auto terrain = std::dynamic_pointer_cast<Terrain>(entity))
		{
			if (const auto surface = terrain->BuildMesh(TransformAABB(reach, tomesh.Inverse(), Mat4(), true)))
			{
				auto copy = std::make_shared<const Navigation::NavGeomData>(*surface);
				if (!copy->triangles.empty()) tile->geometry.emplace_back(copy, tomesh);
			}
		}
		// Noted only when the entity gave something, so its record holds the tiles it really
		// feeds.
		if (tile->geometry.size() != before) entity->navigationTiles.insert(tile);
		for (const auto& kid : entity->kids) GatherEntity(kid, tile);
	}

	// Expects a prepared tile without a running thread. With geometry the work goes to a thread
	// and the tile waits in building; without any it is committed empty at once, which clears what
	// stood there before.
	void NavMesh::StartTileBuild(const std::shared_ptr<Navigation::NavTile>& tile, const Aabb& worldbox)
	{
		if (world)
		{
			auto gather = std::make_shared<NavMeshGather>();
			gather->mesh = CastTo<NavMesh>();
			gather->tile = tile;
			world->ForEachEntityInArea(worldbox, &NavMeshGatherCallback, gather);
		}
		if (!tile->geometry.empty())
		{
			Navigation::NavTile* raw = tile.get();
			// The thread holds the tile by address only: the tile waits for it before it goes.
			tile->buildthread = CreateThread([raw] { raw->Build(); });
			building.insert(tile);
		}
		else
		{
			tile->FreeBuildData();
			tile->Commit();
		}
	}

	// Starts the dirty tiles, commits those whose threads are done and steps the crowd, without
	// waiting for a thread. The frequency is in updates a second and must be above 0: 60 gives a
	// step of 1/60.
	bool NavMesh::Update(int32_t frequency)
	{
		gatherCopies.clear();
		for (auto it = dirty.begin(); it != dirty.end();)
		{
			// A copy of the pointer, so the tile stays alive when its entry is erased below.
			const auto tile = *it;
			if (tile->buildthread)
			{
				// Its thread still works on the old geometry. The tile stays dirty and is started
				// again by a later call, after the loop below has committed the first result.
				++it;
				continue;
			}
			tile->Prepare();
			StartTileBuild(tile, GetGatherBox(*tile, true));
			tile->dirty = false;
			it = dirty.erase(it);
		}
		gatherCopies.clear();
		for (auto it = building.begin(); it != building.end();)
		{
			const auto tile = *it;
			if (tile->buildthread && tile->buildthread->GetState() != Thread::FINISHED)
			{
				++it;
				continue;
			}
			tile->buildthread.reset();
			// The commit happens on the calling thread, so the Detour mesh does not change under
			// the queries and the crowd, which use it there.
			tile->Commit();
			tile->FreeBuildData();
			it = building.erase(it);
		}
		if (!empty) UpdateCrowd(1.0f / float(frequency));
		return false;
	}

	// Builds the whole grid and returns only when every tile is committed. The edge length loses
	// its fraction: 12.7 becomes 12.
	void NavMesh::Build(float maxedgelength)
	{
		if (!config) return;
		config->maxEdgeLen = int(maxedgelength);
		for (const auto& tile : building)
		{
			// All threads have to end before their tiles are emptied, since each works in its
			// tile's data.
			if (tile->buildthread) tile->buildthread->Wait();
		}
		for (const auto& tile : building)
		{
			// Its work is out of date: the whole grid is built again below.
			tile->buildthread.reset();
			tile->FreeBuildData();
		}
		building.clear();
		gatherCopies.clear();
		for (const auto& column : tiles)
		{
			for (const auto& tile : column)
			{
				tile->Prepare();
				StartTileBuild(tile, GetGatherBox(*tile, false));
			}
		}
		gatherCopies.clear();
		while (!building.empty())
		{
			// Goes round the tiles and commits them in the order they finish, so a slow one does
			// not hold up the others.
			for (auto it = building.begin(); it != building.end();)
			{
				const auto tile = *it;
				if (tile->buildthread->GetState() != Thread::FINISHED)
				{
					++it;
					continue;
				}
				tile->buildthread.reset();
				tile->Commit();
				tile->FreeBuildData();
				it = building.erase(it);
			}
			// Gives the processor to the tile threads between two rounds instead of spinning.
			if (!building.empty()) Sleep(1);
		}
	}

	void NavMesh::UpdateCrowd(float seconds)
	{
		if (crowd == nullptr) return;
		// Before the agents, whose Update reads the places the crowd has just worked out.
		crowd->update(seconds, nullptr);
		for (auto it = agents.begin(); it != agents.end();)
		{
			if (const auto agent = it->lock())
			{
				agent->Update();
				++it;
			}
			else
				it = agents.erase(it);
		}
	}

	// Takes a world box and marks the tiles it can affect. The margin is the one GatherEntity
	// uses: a change just outside a tile still reaches its rim, so that tile has to be built again
	// too.
	void NavMesh::InvalidateArea(const Aabb& box)
	{
		Aabb area = TransformAABB(box, Mat4(), matrix, true);
		const float grow = agentradius * 2.0f;
		area.min.x -= grow;
		area.min.z -= grow;
		area.max.x += grow;
		area.max.z += grow;
		area.Update();
		for (const auto& column : tiles)
		{
			for (const auto& tile : column)
			{
				if (tile->bounds.IntersectsAabb(area)) tile->Invalidate();
			}
		}
	}

	// World points in, world corners out. The ends are snapped to the nearest polygons, a chain of
	// polygons is searched between them, and findStraightPath pulls it tight into corners. An
	// empty list stands for each kind of failure.
	std::vector<Vec3> NavMesh::PlotPath(const Vec3& start, const Vec3& end)
	{
		std::vector<Vec3> result;
		if (query == nullptr) return result;
		const Vec3 from = TransformPoint(start, Mat4(), matrix);
		const Vec3 to = TransformPoint(end, Mat4(), matrix);
		const float extents[3] = {float(double(agentradius) * 2.01), float(double(agentheight) * 2.01), float(double(agentradius) * 2.01)};
		const dtQueryFilter filter = NavMeshFilter();
		dtPolyRef startref = 0, endref = 0;
		float startpoint[3], endpoint[3];
		if (dtStatusFailed(query->findNearestPoly(&from.x, extents, &filter, &startref, startpoint)) || startref == 0) return result;
		if (dtStatusFailed(query->findNearestPoly(&to.x, extents, &filter, &endref, endpoint)) || endref == 0) return result;
		int count = 0;
		const dtStatus found = query->findPath(startref, endref, startpoint, endpoint, &filter, buffers->path, &count, MAXPATH);
		// Partial paths are not answers.
		if (dtStatusFailed(found) || dtStatusDetail(found, DT_PARTIAL_RESULT) || count == 0 || buffers->path[count - 1] != endref) return result;
		int corners = 0;
		// Flags and refs are filled because the call offers them; only the points are read below.
		if (dtStatusFailed(query->findStraightPath(startpoint, endpoint, buffers->path, count, buffers->straightpath, buffers->straightflags,
				buffers->straightrefs, &corners, MAXPATH, 0)))
			return result;
		result.reserve(std::size_t(corners));
		for (int i = 0; i < corners; ++i)
		{
			const float* p = buffers->straightpath + i * 3;
			result.push_back(TransformPoint(Vec3(p[0], p[1], p[2]), matrix, Mat4()));
		}
		return result;
	}

	Vec3 NavMesh::RandomPoint()
	{
		// A failure gives a default Vec3, which the caller cannot tell from a real point with the
		// same values.
		if (query == nullptr) return Vec3();
		const dtQueryFilter filter = NavMeshFilter();
		dtPolyRef ref = 0;
		float point[3];
		if (dtStatusFailed(query->findRandomPoint(&filter, &NavMeshRandom, &ref, point)) || ref == 0) return Vec3();
		return TransformPoint(Vec3(point[0], point[1], point[2]), matrix, Mat4());
	}

	bool NavMesh::IntersectsPoint(const Vec3& point, float horizontal, float vertical)
	{
		if (query == nullptr) return false;
		const Vec3 p = TransformPoint(point, Mat4(), matrix);
		const float extents[3] = {horizontal, vertical, horizontal};
		const dtQueryFilter filter = NavMeshFilter();
		dtPolyRef ref = 0;
		float nearest[3];
		if (dtStatusFailed(query->findNearestPoly(&p.x, extents, &filter, &ref, nearest)) || ref == 0) return false;
		// The found point takes over the asked height, so only the sideways distance counts. A
		// point 1 above the surface passes with a vertical reach of 2, while one 0.3 beyond the
		// edge misses the 0.01 allowed.
		const Vec3 found(nearest[0], p.y, nearest[2]);
		return (found - p).Length() <= 0.01f;
	}
}
