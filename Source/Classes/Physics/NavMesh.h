#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "../Core/Object.h"
#include "../Math/Aabb.h"
#include "../Math/Mat4.h"
#include "../Math/Quat.h"
#include "../Math/iVec2.h"

class dtCrowd;
class dtNavMesh;
class dtNavMeshQuery;
class rcContext;
struct rcConfig;
struct lua_State;

namespace Orvex
{
	class Entity;
	class Material;
	class Mesh;
	class NavAgent;
	class World;

	namespace Navigation
	{
		class NavTile;
		struct NavGeomData;
	}

	// The walkable surface of a box-shaped region of a world, cut into a grid of square tiles
	// that are built apart (each on a thread of its own) and joined into one Detour mesh on the
	// main thread. The world feeds it: every entity in navigation mode gives the meshes of its
	// collider. Everything inside (tile bounds, the Detour data, agent positions) is in the
	// mesh's own space, placed in the world by its matrix; the public queries take and give
	// world-space points. The mesh owns the crowd its agents walk in. Main thread only.
	class NavMesh : public Object
	{
	public:
		Mat4 matrix;
		Vec3 position;
		// Euler degrees.
		Vec3 rotation;
		Quat quaternion;
		// Until the first tile is committed; the crowd stands still meanwhile.
		bool empty = true;
		// Every agent made on the mesh; dead ones leave at the next crowd update.
		std::vector<std::weak_ptr<NavAgent>> agents;
		// Whether the tiles' debug models are shown; false at creation.
		bool debugdisplay = false;
		// Centred on the mesh's origin.
		Aabb bounds;
		float agentradius = 0.0f;
		float agentheight = 0.0f;
		float maxclimb = 0.0f;
		// Degrees; a triangle this steep or steeper is not walkable.
		float maxslope = 45.0f;
		float cellsize = 0.0f;
		// A tile's edge in voxels.
		int32_t tilesize = 0;
		iVec2 tilecount;
		std::unique_ptr<rcConfig> config;
		std::unique_ptr<rcContext> context;
		std::shared_ptr<World> world;
		// tiles[x][z].
		std::vector<std::vector<std::shared_ptr<Navigation::NavTile>>> tiles;
		// Waiting to be rebuilt, and with a build thread not yet committed.
		std::set<std::shared_ptr<Navigation::NavTile>> dirty;
		std::set<std::shared_ptr<Navigation::NavTile>> building;
		// Null for a mesh made by the bare constructor, which answers as an empty one.
		dtNavMesh* navmesh = nullptr;
		dtNavMeshQuery* query = nullptr;
		dtCrowd* crowd = nullptr;
		// [0] walkable surfaces, [1] lines.
		std::array<std::shared_ptr<Material>, 2> materials;

		static constexpr int32_t MAXPATH = 256;
		static constexpr int32_t MAXAGENTS = 1000;
		static constexpr int32_t MAXNODES = 2048;
		static constexpr int32_t MAXPOLYS = 640;

		// Use CreateNavMesh; this one makes a mesh without tiles.
		NavMesh();
		// Waits for the tiles still building, then frees the crowd, the query and the Detour mesh.
		~NavMesh() override;

		// Shows or hides the tiles' debug models; a tile without one, or with one emptied by a
		// commit while hidden, builds it from its last commit's drawing when shown.
		virtual void SetDebugDisplay(bool show);
		virtual void SetPosition(float x, float y, float z);
		virtual void SetPosition(const Vec3& position);
		virtual void SetRotation(float pitch, float yaw, float roll);
		virtual void SetRotation(const Quat& rotation);
		virtual void SetRotation(const Vec3& rotation);
		// Every tile out of the Detour mesh, unfinished work dropped.
		virtual void ClearTiles();
		// Rebuilds every tile from the world now and returns once all are committed.
		virtual void Build(float maxedgelength = 12.0f);
		// The world's step: starts the builds of dirty tiles, commits finished ones and advances
		// the crowd by 1 / frequency seconds. Not for programs.
		virtual bool Update(int32_t frequency);
		virtual void UpdateCrowd(float seconds);
		// Marks the tiles under a world-space box (an entity's bounds) for rebuilding.
		virtual void InvalidateArea(const Aabb& box);
		// The corners of a complete path, world space; empty when the ends are off the surface or
		// not joined.
		virtual std::vector<Vec3> PlotPath(const Vec3& start, const Vec3& end);
		// A point on the walkable surface, drawn from the engine's generator; (0, 0, 0) when there
		// is none.
		virtual Vec3 RandomPoint();
		// Whether the point lies on the walkable surface, searched within (horizontal, vertical,
		// horizontal) of it.
		virtual bool IntersectsPoint(const Vec3& point, float horizontal = 0.0f, float vertical = 0.35f);

		// The world-space box of a tile's bounds grown by two agent radii on x and z, converted
		// from mesh space (precise) or the fast way.
		Aabb GetGatherBox(const Navigation::NavTile& tile, bool precise) const;
		// Fills the tile's geometry from the world's navigation entities in the box, then starts
		// its build thread, or commits it empty when nothing arrived.
		void StartTileBuild(const std::shared_ptr<Navigation::NavTile>& tile, const Aabb& worldbox);
		// The entity's (and its kids') collider meshes into the tile's geometry.
		void GatherEntity(const std::shared_ptr<Entity>& entity, const std::shared_ptr<Navigation::NavTile>& tile);

		// "NavMeshClass" and "CreateNavMesh".
		static void BindClass(lua_State* L);

	private:
		// Every tile's debug model to the mesh's matrix.
		void PlaceDebugModels();
		// The path search's result buffers, kept with the mesh so a query allocates nothing but
		// its answer.
		struct PathBuffers;
		std::unique_ptr<PathBuffers> buffers;
		// The triangle copies of the meshes one pass of gathering met, so a mesh under many tiles
		// is copied once.
		std::map<const Mesh*, std::shared_ptr<const Navigation::NavGeomData>> gatherCopies;
	};

	// Null, with "Error: Invalid creation parameters", when the tiles are not square, a tile count
	// is below 1, or a size or the cell size is not above 0.
	std::shared_ptr<NavMesh> CreateNavMesh(const std::shared_ptr<World>& world, float width, float height, float depth, int32_t tilesx,
		int32_t tilesz, float cellsize, float agentradius, float agentheight, float maxclimb);
}
