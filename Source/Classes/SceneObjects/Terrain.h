#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "../Entities/Entity.h"
#include "../Math/iVec2.h"
#include "../Math/iVec4.h"

struct lua_State;

namespace Orvex
{
	class Material;
	class Mesh;
	class Model;
	class Pixmap;

	namespace Render
	{
		class RenderTerrain;
	}

	// A heightmap landscape: a grid of normalised 16-bit height samples, one unit apart and centred
	// on the entity, drawn by patch models of 64 x 64 cells at five levels of detail. Edits touch
	// the samples and grow dirty rectangles only; the world's render pass turns those into texture
	// uploads (UpdateRenderData) and its update pass into physics edits (UpdatePhysics), once per
	// frame. Main thread only.
	class Terrain : public Entity
	{
	public:
		class TerrainCollider;

		using Entity::Copy;
		using Entity::Instantiate;

		static constexpr int32_t PATCHSIZE = 64;
		// A hole sample's value in the hole map.
		static constexpr uint8_t HOLE = 255;

		// The matrix scale the transform hooks saw last.
		Vec3 normalsScale{1.0f, 1.0f, 1.0f};
		// Made with the same family as the main material; it gets every texture the main one gets.
		std::shared_ptr<Material> secondMaterial;
		// In the world's render-update set.
		bool queued = false;
		bool scaleChanged = false;
		// Patches whose vertical bounds need a full rescan.
		std::set<iVec2> dirtyPatches;
		// Hole samples per patch, in patch-index order.
		std::vector<int32_t> holeCounts;
		// R8: 255 for a hole, 0 for ground; made on first use.
		std::shared_ptr<Pixmap> holeMap;
		std::map<std::shared_ptr<Material>, int32_t> layerLookup;
		// Patch models, index px * patchGrid.y + py.
		std::vector<std::shared_ptr<Model>> patches;
		std::shared_ptr<TerrainCollider> terrainCollider;
		int32_t patchSize = 0;
		// R16_UNORM samples, made on first write or load.
		std::shared_ptr<Pixmap> heightMap;
		// RGBA8 normals, made when the first normal that is not straight up is computed.
		std::shared_ptr<Pixmap> normalMap;
		iVec2 resolution;
		// Inclusive (x0, y0, x1, y1) rectangles, each with its flag.
		iVec4 heightsRect, materialIdsRect, materialWeightsRect, holesRect, physicsHeightsRect, physicsHolesRect;
		bool heightsDirty = false, materialIdsDirty = false, materialWeightsDirty = false, holesDirty = false, physicsHeightsDirty = false,
			 physicsHolesDirty = false;
		iVec2 patchGrid;
		std::shared_ptr<Material> material;
		bool layersChanged = false;
		// Paint layers; painting fills them and the four paint maps below.
		std::vector<std::shared_ptr<Material>> layers;
		std::shared_ptr<Pixmap> sampleIds;
		std::shared_ptr<Pixmap> sampleWeights;
		std::shared_ptr<Pixmap> cellIds;
		std::shared_ptr<Pixmap> cellWeights;

		// Use CreateTerrain.
		Terrain();
		~Terrain() override;

		std::shared_ptr<Render::RenderTerrain> GetRenderTerrain() const;

		// Entity operations.
		void UpdateMatrix() override;
		void SetScale(const Vec3& scale) override;
		void SetScale(float x, float y, float z) override;
		void SetMatrix(const Mat4& matrix, bool global = false) override;
		// BOUNDS_LOCAL is the whole grid from height 0 to 1; BOUNDS_GLOBAL that box in the world.
		void UpdateBounds(int32_t flags) override;
		// In pick mode 2 the segment is cast against the heightfield; holes let it through.
		bool Pick(const Vec3& start, const Vec3& end, PickInfo& info, float radius, bool closest, bool recursive, PickFilter filter,
			std::shared_ptr<Object> extra) override;
		// A flat terrain of the same size and layers; null for a static terrain.
		std::shared_ptr<Entity> Copy(const std::shared_ptr<World>& world, bool recursive, bool callStart) override;
		// Shares the heights, the collider and the main material; null for a static terrain.
		std::shared_ptr<Entity> Instantiate(const std::shared_ptr<World>& world, bool recursive, bool callStart) override;

		// Update queues. The rectangles are (x, y, width, height).
		virtual void QueueUpdate();
		virtual void InvalidateRegion(int32_t x, int32_t y, int32_t width, int32_t height);
		virtual void InvalidateHeights(int32_t x, int32_t y, int32_t width, int32_t height);
		virtual void InvalidateMaterialIds(int32_t x, int32_t y, int32_t width, int32_t height);
		virtual void InvalidateMaterialWeights(int32_t x, int32_t y, int32_t width, int32_t height);
		virtual void InvalidateHoles(int32_t x, int32_t y, int32_t width, int32_t height);
		virtual void InvalidatePhysicsHeights(int32_t x, int32_t y, int32_t width, int32_t height);
		virtual void InvalidateLayers();
		// Rescans the patches whose bounds an edit may have shrunk.
		virtual void UpdatePatchBounds();

		// Heights. A height is normalised, 0 to 1; an elevation is a height times the y scale.
		virtual void SetHeight(int32_t x, int32_t y, float height);
		virtual void SetElevation(int32_t x, int32_t y, float elevation);
		virtual void SetElevation(const iVec2& sample, float elevation);
		// 0 outside the grid or without heights.
		virtual float GetHeight(int32_t x, int32_t y) const;
		virtual float GetHeight(const iVec2& sample) const;
		virtual float GetElevation(int32_t x, int32_t y) const;
		virtual float GetElevation(const iVec2& sample) const;
		// Under a world position, on the cell's triangle; 0 outside the grid.
		virtual float GetElevation(float x, float y, float z) const;
		virtual float GetElevation(const Vec3& position) const;
		// A 16-bit one-channel image the size of the grid; false, the terrain unchanged, otherwise.
		virtual bool LoadHeightmap(const WString& path, int32_t flags = 0);
		// The same from an image in memory.
		virtual bool SetHeightmap(const std::shared_ptr<Pixmap>& image);

		// Normals and slopes (degrees).
		virtual void UpdateNormals(int32_t x, int32_t y, int32_t width, int32_t height);
		virtual void UpdateNormals();
		// A sample's normal: the normal map's, computed without one, straight up without heights.
		virtual Vec3 GetNormal(int32_t x, int32_t y) const;
		virtual Vec3 GetNormal(const iVec2& sample) const;
		// The normal of the cell triangle under a world position.
		virtual Vec3 GetNormal(float x, float y, float z) const;
		virtual Vec3 GetNormal(const Vec3& position) const;
		virtual float GetSlope(int32_t x, int32_t y) const;
		virtual float GetSlope(const iVec2& sample) const;
		// The first two values must lie on the grid (see the note in the source).
		virtual float GetSlope(float x, float y, float z) const;
		virtual float GetSlope(const Vec2& position) const;
		// The world's render pass: textures from the dirty rectangles, in a fixed order.
		virtual void UpdateRenderData();

		// Paint. A sample carries up to four layers, each with a weight 0 to 1 (one byte). With
		// normalize the other layers of the sample share what the painted one leaves, and a full
		// weight replaces them all. A null material erases the sample. False on a static terrain,
		// outside the grid, for a 256th layer and for a fifth layer onto a sample that carries four
		// (the layer list is then left as it was).
		virtual bool SetMaterial(int32_t x, int32_t y, const std::shared_ptr<Material>& material, float weight = 1.0f, bool normalize = true);
		// The whole terrain painted with one material, the only layer afterwards.
		void SetMaterial(const std::shared_ptr<Material>& material, bool recursive = false) override;
		// The layers on a sample, in channel order.
		virtual std::vector<std::shared_ptr<Material>> GetMaterials(int32_t x, int32_t y) const;
		virtual float GetMaterialWeight(int32_t x, int32_t y, const std::shared_ptr<Material>& material) const;
		// Condenses the cells of a rectangle into the four strongest layers and their corner
		// weights (the render pass runs it).
		virtual void UpdateCells(int32_t x, int32_t y, int32_t width, int32_t height);
		// Flushes the render data, tries to compress the cell weights, drops the CPU copies the
		// textures now hold and freezes the terrain and its patches.
		void MakeStatic() override;

		// Patches, holes and collision.
		virtual void SetLodDistance(float distance);
		// Fills the mesh with the built-in triangle patch of that level (0 to 4).
		virtual void BuildPatches(const std::shared_ptr<Mesh>& mesh, int32_t level);
		virtual void SetHole(int32_t x, int32_t y, bool hole);
		virtual bool GetHole(int32_t x, int32_t y) const;
		virtual bool InitCollider();
		// The world's update pass: the changed rectangles to the physics shape.
		virtual void UpdatePhysics();
		// The surface inside a local box as triangles; null when the box covers no cell.
		virtual std::shared_ptr<Mesh> BuildMesh(const Aabb& box);

		// "TerrainClass" and the global "CreateTerrain".
		static void BindClass(lua_State* L);

		// The computed normal of a sample (the neighbours clamped to the grid).
		Vec3 ComputeNormal(int32_t x, int32_t y) const;
		// A material's layer id (1-based); 0 for null or a material that is not a layer.
		int32_t FindLayer(const std::shared_ptr<Material>& material) const;
		// Index of a patch in the per-patch lists.
		int32_t PatchIndex(int32_t px, int32_t py) const { return px * patchGrid.y + py; }
		bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < resolution.x && y < resolution.y; }
		// The sample's raw 16-bit value, the edge sample for a place past the grid.
		uint16_t Sample(int32_t x, int32_t y) const;

	private:
		friend std::shared_ptr<Terrain> CreateTerrain(const std::shared_ptr<World>& world, int32_t x, int32_t y);
		// The render twin with its construction values, made before anyone else sees it.
		void CreateTwin(const std::shared_ptr<World>& world);
		void BuildPatchGrid(const std::shared_ptr<World>& world);
		void CheckScale();
		// The three world-space corners of the cell triangle under a world position; false outside.
		bool CellTriangle(float x, float y, float z, Vec3 corners[3]) const;
		// The grid corner (x, y) in local and world space.
		Vec3 LocalCorner(int32_t x, int32_t y) const;
		std::shared_ptr<World> TerrainWorld() const;
		// The texture of a slot of the main material, made from the pixmap in both materials the
		// first time, updated over the rectangle afterwards.
		void UploadSlot(int32_t slot, const std::shared_ptr<Pixmap>& pixmap, int32_t filter, int32_t x, int32_t y, int32_t width, int32_t height);
	};

	// Each side one of 64, 128, 256, 512, 1024, 2048 or 4096; null otherwise or without an engine.
	// In a world it has one patch model per 64 x 64 cells; without one, none.
	std::shared_ptr<Terrain> CreateTerrain(const std::shared_ptr<World>& world, int32_t x, int32_t y);
	std::shared_ptr<Terrain> CreateTerrain(const std::shared_ptr<World>& world, const iVec2& resolution);
}
