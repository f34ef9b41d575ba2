#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "../../Math/iVec2.h"
#include "../../Math/iVec4.h"
#include "RenderModel.h"

namespace Orvex
{
	namespace Culling
	{
		class CullingTerrain;
	}

	namespace Render
	{
		class RenderMaterial;

		// The render twin of a terrain. Its patch models draw the surface and carry this node as their
		// record owner, so a patch's record names this node's instance index; this node's record holds
		// the heightmap width (word 3) and the material palette (words 32 to 287, one material ID per
		// layer, -1 for none). It also collects two rectangles of changed cells for its render world.
		// The terrain writes the construction values before the twin is shared; render thread only
		// afterwards.
		class RenderTerrain : public RenderModel
		{
		public:
			static constexpr int32_t BLOCKS = 18;
			static constexpr int32_t PALETTEWORD = 32;
			static constexpr int32_t SLOTS = 256;
			// Record flag of a terrain node.
			static constexpr int32_t FLAG_TERRAIN = 8;

			bool regionASet = false;
			bool regionBSet = false;
			// Inclusive (x0, y0, x1, y1) rectangles of terrain cells.
			iVec4 regionA;
			iVec4 regionB;
			bool slotMaterialsChanged = true;
			// Construction values, written by the terrain.
			iVec2 resolution;
			int32_t patchSize = 64;
			std::shared_ptr<RenderMaterial> mainMaterial;
			int32_t lodLevels = 1;
			int32_t textureSize = 1024;
			std::array<std::shared_ptr<RenderMaterial>, SLOTS> materialSlots{};
			// The palette, in layer order.
			std::vector<std::shared_ptr<RenderMaterial>> materials;

			RenderTerrain();

			std::shared_ptr<Culling::CullingTerrain> GetCullingTerrain() const;

			void UpdateRecord() override;
			// Commands of the render thread: widen a region, entering the terrain in its world's list
			// the first time.
			virtual void MarkRegionB(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
			virtual void MarkRegionA(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
			// Command: the palette, in layer order (null for a missing layer).
			virtual void SetMaterials(std::vector<std::shared_ptr<RenderMaterial>> list);
			// Slots 0 to 255; the material already there, or another slot, changes nothing.
			virtual void SetMaterialSlot(std::shared_ptr<RenderMaterial> material, int32_t slot);
			// The terrain's own node draws nothing: its meshes are its patches'.
			void SetLodDistance(int32_t level, float distance) override;
			void AddMesh(std::shared_ptr<RenderMesh> mesh, int32_t level) override;
			void ClearMeshes() override;
		};
	}
}
