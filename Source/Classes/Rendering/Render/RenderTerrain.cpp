/*
 * Fills a terrain's instance record and gathers its changes for the render world. UpdateRecord
 * lets the base node pack its part, then adds the terrain's own words; SetMaterials marks the node
 * dirty so a new palette reaches the record. The region and slot setters instead enter the terrain
 * in the world's lists, if the world still exists.
 */
#include "RenderTerrain.h"

#include <cstring>
#include <utility>

#include "../Culling/CullingTerrain.h"
#include "RenderMaterial.h"
#include "RenderWorld.h"

namespace Orvex::Render
{
	namespace
	{
		void RenderTerrainStoreWord(std::vector<float>& record, int32_t word, uint32_t value)
		{
			// Copies the bits, as converting the integer to float would change them.
			std::memcpy(&record[std::size_t(word)], &value, sizeof(value));
		}

		// Later rectangles grow the first to a bounding box: (0, 0, 4, 4) and (6, 2, 9, 3) give
		// (0, 0, 9, 4), with cells neither named.
		void RenderTerrainWiden(iVec4& region, bool& set, const iVec4& added, bool& entered)
		{
			entered = !set;
			if (set)
			{
				region = iVec4(std::min(region.x, added.x), std::min(region.y, added.y), std::max(region.z, added.z), std::max(region.w, added.w));
				return;
			}
			region = added;
			set = true;
		}
	}

	RenderTerrain::RenderTerrain()
	{
		classname = "RenderTerrain";
		recordBlocks = BLOCKS;
		record.assign(std::size_t(BLOCKS) * std::size_t(RECORDFLOATS), 0.0f);
		cullingTwin = std::make_shared<Culling::CullingTerrain>();
	}

	std::shared_ptr<Culling::CullingTerrain> RenderTerrain::GetCullingTerrain() const
	{
		return std::static_pointer_cast<Culling::CullingTerrain>(cullingTwin);
	}

	void RenderTerrain::UpdateRecord()
	{
		slotMaterialsChanged = false;
		// The palette is written up to word 287, so the record needs its full size first.
		if (record.size() < std::size_t(BLOCKS) * std::size_t(RECORDFLOATS)) record.resize(std::size_t(BLOCKS) * std::size_t(RECORDFLOATS), 0.0f);
		// Runs before the terrain's words are stored, so that theirs are the values that stay.
		RenderNode::UpdateRecord();
		flags |= FLAG_TERRAIN;
		// The low eight flag bits go in the top byte: 8 alone becomes 0x08000000.
		RenderTerrainStoreWord(record, 15, uint32_t(flags & 255) << 24);
		RenderTerrainStoreWord(record, 3, uint32_t(resolution.x));
		for (int32_t i = 0; i < SLOTS; ++i)
		{
			int32_t id = -1;
			if (std::size_t(i) < materials.size() && materials[std::size_t(i)]) id = materials[std::size_t(i)]->materialid;
			// An empty layer's -1 is stored as 0xFFFFFFFF.
			RenderTerrainStoreWord(record, PALETTEWORD + i, uint32_t(id));
		}
	}

	void RenderTerrain::MarkRegionA(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
	{
		bool entered = false;
		RenderTerrainWiden(regionA, regionASet, iVec4(x0, y0, x1, y1), entered);
		// Already listed: that entry covers the widened region too.
		if (!entered) return;
		if (const auto owner = renderWorld.lock()) owner->terrainRegionsA.push_back(std::static_pointer_cast<RenderTerrain>(shared_from_this()));
	}

	void RenderTerrain::MarkRegionB(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
	{
		bool entered = false;
		RenderTerrainWiden(regionB, regionBSet, iVec4(x0, y0, x1, y1), entered);
		if (!entered) return;
		if (const auto owner = renderWorld.lock()) owner->terrainRegionsB.push_back(std::static_pointer_cast<RenderTerrain>(shared_from_this()));
	}

	void RenderTerrain::SetMaterials(std::vector<std::shared_ptr<RenderMaterial>> list)
	{
		materials = std::move(list);
		MarkDirty();
	}

	void RenderTerrain::SetMaterialSlot(std::shared_ptr<RenderMaterial> material, int32_t slot)
	{
		if (slot < 0 || slot >= SLOTS || materialSlots[std::size_t(slot)] == material) return;
		materialSlots[std::size_t(slot)] = std::move(material);
		slotMaterialsChanged = true;
		// Keyed by terrain, so several slot changes still leave one entry.
		if (const auto owner = renderWorld.lock()) owner->terrainSlotChanges[this] = std::static_pointer_cast<RenderTerrain>(shared_from_this());
	}

	void RenderTerrain::SetLodDistance(int32_t, float) {}

	void RenderTerrain::AddMesh(std::shared_ptr<RenderMesh>, int32_t) {}

	void RenderTerrain::ClearMeshes() {}
}
