#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Core/Object.h"
#include "../Math/Aabb.h"
#include "../Math/Mat4.h"

class rcContext;
struct dtNavMeshCreateParams;
struct rcCompactHeightfield;
struct rcConfig;
struct rcContourSet;
struct rcHeightfield;
struct rcPolyMesh;
struct rcPolyMeshDetail;

namespace Orvex
{
	class Mesh;
	class Model;
	class NavMesh;
	class Thread;

	namespace Navigation
	{
		class NavMeshDebugger;

		// The triangles of one mesh as the gathering found them: positions (x, y, z each) and
		// three indices per triangle. A copy, so a build thread never reads a mesh the main
		// thread may be editing; shared by every tile that takes the same mesh in one pass.
		struct NavGeomData
		{
			std::vector<float> positions;
			std::vector<uint32_t> triangles;
			// Of the positions.
			Aabb bounds;

			// Quads are split in two; points and lines give nothing.
			explicit NavGeomData(const Mesh& mesh);
		};

		// One geometry record of a tile: triangles and the matrix that carries their vertices
		// into the navigation mesh's space.
		class NavGeom
		{
		public:
			std::shared_ptr<const NavGeomData> data;
			Mat4 matrix;

			NavGeom() = default;
			NavGeom(std::shared_ptr<const NavGeomData> data, const Mat4& matrix);
			virtual ~NavGeom() = default;
		};

		// One square cell of a navigation mesh's grid. Prepare (main thread) copies the mesh's
		// build settings, the mesh gathers the geometry, Build runs Recast on a thread of its own
		// and makes Detour tile data, and Commit (main thread) swaps the result into the Detour
		// mesh. A build touches nothing but the tile's own fields: it never holds the mesh.
		class NavTile : public Object
		{
		public:
			int32_t x = 0;
			int32_t z = 0;
			// Mesh space.
			Aabb bounds;
			// The tile's polygons shown in the mesh's world: made by the first BuildDebugModel
			// that has something to show, kept for the tile's life.
			std::shared_ptr<Model> debugmodel;
			std::shared_ptr<Thread> buildthread;
			std::weak_ptr<NavMesh> owner;
			// Holds what Recast drew of the last commit's polygons until a debug model takes it.
			std::shared_ptr<NavMeshDebugger> debugger;
			std::vector<NavGeom> geometry;
			rcHeightfield* heightfield = nullptr;
			std::unique_ptr<rcConfig> config;
			std::unique_ptr<rcContext> context;
			rcCompactHeightfield* compact = nullptr;
			rcContourSet* contours = nullptr;
			rcPolyMesh* polymesh = nullptr;
			rcPolyMeshDetail* detailmesh = nullptr;
			unsigned char* tiledata = nullptr;
			int32_t tiledatasize = 0;
			// The tile's tile in the Detour mesh; 0 when none.
			uint64_t tileref = 0;
			bool dirty = false;
			// The mesh's agent settings as Prepare found them, for the build thread.
			float agentradius = 0.0f;
			float agentheight = 0.0f;
			float maxclimb = 0.0f;
			float maxslope = 45.0f;

			NavTile(const std::shared_ptr<NavMesh>& owner, int32_t x, int32_t z, const Aabb& bounds);
			// Waits for the build thread, then frees what the tile still holds.
			~NavTile() override;

			// The triangles of one record into the heightfield: those near the tile only, walkable
			// where they are flatter than the maximum slope.
			virtual void RasterizeMesh(const NavGeom& geom);
			// The debugger's line and triangle batches merged into the debug model (lines in
			// black, surfaces in translucent cyan), replacing what it showed; then the batches
			// are dropped. False only when the navigation mesh is gone.
			virtual bool BuildDebugModel();
			virtual void FillCreateParams(dtNavMeshCreateParams& params);
			// Into the mesh's dirty set, once.
			virtual void Invalidate();
			// Replaces the tile's part of the Detour mesh with the new data, or removes it when
			// there is none; true when new data went in. New data is drawn into the debugger too,
			// and into the debug model while the mesh shows them; while it does not, the model is
			// emptied and the drawing waits for the display.
			virtual bool Commit();
			virtual void FreeBuildData();
			// Same place and mesh, nothing built.
			virtual std::shared_ptr<NavTile> Copy();
			// The mesh's settings copied and the heightfield made for this tile's box.
			virtual bool Prepare();
			// The Recast build of the gathered geometry into Detour tile data. Build thread.
			virtual bool Build();
		};
	}
}
