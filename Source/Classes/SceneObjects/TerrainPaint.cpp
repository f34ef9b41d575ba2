#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "../Assets/Material.h"
#include "../Assets/Texture.h"
#include "../Files/Buffer.h"
#include "../Files/Print.h"
#include "../Math/MathFunctions.h"
#include "../Models/Model.h"
#include "../Pixmap/Pixmap.h"
#include "SceneObjectsMessages.h"
#include "Terrain.h"

// The terrain's paint: material layers blended per sample, at most four on a sample, condensed
// per cell into the four layers and corner weights the terrain shader blends.

namespace Orvex
{
	namespace
	{
		constexpr TextureFormat TerrainPaintWeightsFormat = 37;
		constexpr TextureFormat TerrainPaintIdsFormat = 41;
		constexpr TextureFormat TerrainPaintBC7 = 145;
		constexpr int32_t TerrainPaintTextureFlags = 12;
		constexpr int32_t TerrainPaintCubic = 1000015000;
		constexpr int32_t TerrainPaintSlotCellWeights = 7;
		constexpr std::size_t TerrainPaintMaxLayers = 255;

		// The four bytes of a texel of a four-byte map.
		uint8_t* TerrainPaintTexel(const std::shared_ptr<Pixmap>& map, int32_t x, int32_t y)
		{
			return static_cast<uint8_t*>(map->pixels->GetData()) + (std::size_t(x) + std::size_t(y) * std::size_t(map->size.x)) * 4;
		}

		uint8_t TerrainPaintByte(float value)
		{
			return uint8_t(std::clamp(Round(value), 0, 255));
		}

		// The channels of the non-zero ids scaled to sum 255; nothing when they sum to 0.
		void TerrainPaintNormalize(const uint8_t* ids, uint8_t* weights)
		{
			int32_t sum = 0;
			for (int32_t k = 0; k < 4; ++k)
				if (ids[k] != 0) sum += weights[k];
			if (sum == 0) return;
			const float s = float(sum) / 255.0f;
			for (int32_t k = 0; k < 4; ++k)
			{
				if (ids[k] != 0 && weights[k] != 0) weights[k] = TerrainPaintByte(float(weights[k]) / 255.0f / s * 255.0f);
			}
		}
	}

	int32_t Terrain::FindLayer(const std::shared_ptr<Material>& layer) const
	{
		if (!layer) return 0;
		const auto found = layerLookup.find(layer);
		return found == layerLookup.end() ? 0 : found->second;
	}

	bool Terrain::SetMaterial(int32_t x, int32_t y, const std::shared_ptr<Material>& layer, float weight, bool normalize)
	{
		if (isStatic || !Inside(x, y)) return false;
		if (!layer && !sampleIds) return true;
		if (normalize) weight = std::clamp(weight, 0.0f, 1.0f);
		const uint8_t w = TerrainPaintByte(weight * 255.0f);
		const bool replaceAll = normalize && w == 255;

		int32_t id = FindLayer(layer);
		const bool appended = layer && id == 0;
		if (appended && layers.size() >= TerrainPaintMaxLayers) return false;

		// The channel the layer goes into, found before anything changes: a sample that carries
		// four other layers is refused whole, the layer list included.
		int32_t channel = 0;
		if (layer && !replaceAll && sampleIds)
		{
			const uint8_t* ids = TerrainPaintTexel(sampleIds, x, y);
			channel = -1;
			if (id != 0)
			{
				for (int32_t k = 0; k < 4 && channel < 0; ++k)
					if (ids[k] == id) channel = k;
			}
			for (int32_t k = 0; k < 4 && channel < 0; ++k)
				if (ids[k] == 0) channel = k;
			if (channel < 0) return false;
		}

		if (appended)
		{
			layers.push_back(layer);
			id = int32_t(layers.size());
			layerLookup[layer] = id;
			InvalidateLayers();
		}
		if (!sampleIds || !sampleWeights)
		{
			sampleIds = CreatePixmap(resolution.x, resolution.y, TerrainPaintIdsFormat);
			sampleWeights = CreatePixmap(resolution.x, resolution.y, TerrainPaintWeightsFormat);
			if (!sampleIds || !sampleWeights)
			{
				sampleIds.reset();
				sampleWeights.reset();
				return false;
			}
		}

		uint8_t* ids = TerrainPaintTexel(sampleIds, x, y);
		uint8_t* weights = TerrainPaintTexel(sampleWeights, x, y);
		if (!layer || replaceAll)
		{
			std::fill(ids, ids + 4, uint8_t(0));
			std::fill(weights, weights + 4, uint8_t(0));
			if (layer)
			{
				ids[0] = uint8_t(id);
				weights[0] = 255;
			}
		}
		else
		{
			ids[channel] = uint8_t(id);
			weights[channel] = w;
			if (normalize)
			{
				// The other layers share what is left, in proportion to what they had.
				int32_t sum = 0;
				for (int32_t k = 0; k < 4; ++k)
					if (k != channel && ids[k] != 0) sum += weights[k];
				if (sum > 0)
				{
					for (int32_t k = 0; k < 4; ++k)
					{
						if (k != channel && ids[k] != 0) weights[k] = TerrainPaintByte((1.0f - weight) * float(weights[k]) / float(sum) * 255.0f);
					}
				}
			}
		}

		// The cells that have this sample as a corner.
		const int32_t x0 = std::max(x - 1, 0);
		const int32_t y0 = std::max(y - 1, 0);
		InvalidateMaterialIds(x0, y0, x - x0 + 1, y - y0 + 1);
		InvalidateMaterialWeights(x0, y0, x - x0 + 1, y - y0 + 1);
		return true;
	}

	void Terrain::SetMaterial(const std::shared_ptr<Material>& layer, bool recursive)
	{
		if (isStatic) return;
		const bool hadLayers = !layers.empty();
		layers.clear();
		layerLookup.clear();
		// A null material leaves no layer: the render twin's list empties too.
		if (hadLayers) InvalidateLayers();
		SetMaterial(0, 0, layer, 1.0f, true);
		if (!sampleIds || !sampleWeights)
		{
			sampleIds = CreatePixmap(resolution.x, resolution.y, TerrainPaintIdsFormat);
			sampleWeights = CreatePixmap(resolution.x, resolution.y, TerrainPaintWeightsFormat);
		}
		if (sampleIds) sampleIds->Fill(sampleIds->ReadPixel(0, 0));
		if (sampleWeights) sampleWeights->Fill(sampleWeights->ReadPixel(0, 0));
		InvalidateMaterialIds(0, 0, resolution.x, resolution.y);
		InvalidateMaterialWeights(0, 0, resolution.x, resolution.y);
		InvalidateRegion(0, 0, resolution.x, resolution.y);
		// The patches draw with the terrain's own material, which reads the layers: only the kids
		// the user attached take the material.
		if (!recursive) return;
		const std::vector<std::shared_ptr<Entity>> list = kids;
		for (const std::shared_ptr<Entity>& kid : list)
		{
			if (std::find(patches.begin(), patches.end(), kid) == patches.end()) kid->SetMaterial(layer, true);
		}
	}

	std::vector<std::shared_ptr<Material>> Terrain::GetMaterials(int32_t x, int32_t y) const
	{
		std::vector<std::shared_ptr<Material>> result;
		if (!sampleIds || !sampleWeights || !Inside(x, y)) return result;
		const uint8_t* ids = TerrainPaintTexel(sampleIds, x, y);
		for (int32_t k = 0; k < 4; ++k)
		{
			if (ids[k] != 0 && std::size_t(ids[k]) <= layers.size()) result.push_back(layers[std::size_t(ids[k]) - 1]);
		}
		return result;
	}

	float Terrain::GetMaterialWeight(int32_t x, int32_t y, const std::shared_ptr<Material>& layer) const
	{
		const int32_t id = FindLayer(layer);
		if (id == 0 || !sampleIds || !sampleWeights || !Inside(x, y)) return 0.0f;
		const uint8_t* ids = TerrainPaintTexel(sampleIds, x, y);
		const uint8_t* weights = TerrainPaintTexel(sampleWeights, x, y);
		for (int32_t k = 0; k < 4; ++k)
			if (ids[k] == id) return float(weights[k]) / 255.0f;
		return 0.0f;
	}

	void Terrain::UpdateCells(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		if (!sampleIds || !sampleWeights) return;
		if (!cellIds) cellIds = CreatePixmap(resolution.x, resolution.y, TerrainPaintIdsFormat);
		if (!cellWeights) cellWeights = CreatePixmap(resolution.x * 2, resolution.y * 2, TerrainPaintWeightsFormat);
		if (!cellIds || !cellWeights) return;
		Assert(cellWeights->size.x == sampleWeights->size.x * 2 && cellWeights->size.y == sampleWeights->size.y * 2);
		Assert(sampleIds->size.x == sampleWeights->size.x && sampleIds->size.y == sampleWeights->size.y);

		const int32_t x0 = std::max(x, 0);
		const int32_t y0 = std::max(y, 0);
		const int32_t x1 = std::min(x + width, resolution.x);
		const int32_t y1 = std::min(y + height, resolution.y);
		// The maps' bytes, fetched once: the loops below run for every changed cell each frame.
		const std::size_t rowTexels = std::size_t(resolution.x);
		const uint8_t* sampleIdBytes = static_cast<const uint8_t*>(sampleIds->pixels->GetData());
		const uint8_t* sampleWeightBytes = static_cast<const uint8_t*>(sampleWeights->pixels->GetData());
		uint8_t* cellIdBytes = static_cast<uint8_t*>(cellIds->pixels->GetData());
		uint8_t* cellWeightBytes = static_cast<uint8_t*>(cellWeights->pixels->GetData());
		const auto sampleAt = [&](const uint8_t* bytes, int32_t sx, int32_t sy) { return bytes + (std::size_t(sx) + std::size_t(sy) * rowTexels) * 4; };
		struct Entry
		{
			uint8_t id;
			uint8_t weight;
		};
		for (int32_t cy = y0; cy < y1; ++cy)
		{
			for (int32_t cx = x0; cx < x1; ++cx)
			{
				// Every layer of the corners, at its largest weight, in the order first seen.
				std::array<Entry, 16> entries{};
				int32_t count = 0;
				for (int32_t dy = 0; dy < 2; ++dy)
				{
					for (int32_t dx = 0; dx < 2; ++dx)
					{
						if (!Inside(cx + dx, cy + dy)) continue;
						const uint8_t* ids = sampleAt(sampleIdBytes, cx + dx, cy + dy);
						const uint8_t* weights = sampleAt(sampleWeightBytes, cx + dx, cy + dy);
						for (int32_t k = 0; k < 4; ++k)
						{
							if (ids[k] == 0 || weights[k] == 0) continue;
							int32_t n = 0;
							while (n < count && entries[std::size_t(n)].id != ids[k]) ++n;
							if (n == count) entries[std::size_t(count++)] = Entry{ids[k], weights[k]};
							else entries[std::size_t(n)].weight = std::max(entries[std::size_t(n)].weight, weights[k]);
						}
					}
				}
				// The four strongest. An insertion sort is stable, so the first seen stays ahead
				// among equals, and needs no buffer (this runs for every changed cell each frame).
				for (int32_t n = 1; n < count; ++n)
				{
					const Entry moving = entries[std::size_t(n)];
					int32_t at = n;
					while (at > 0 && entries[std::size_t(at - 1)].weight < moving.weight)
					{
						entries[std::size_t(at)] = entries[std::size_t(at - 1)];
						--at;
					}
					entries[std::size_t(at)] = moving;
				}
				uint8_t* cell = cellIdBytes + (std::size_t(cx) + std::size_t(cy) * rowTexels) * 4;
				std::fill(cell, cell + 4, uint8_t(0));
				for (int32_t k = 0; k < std::min(count, 4); ++k) cell[k] = entries[std::size_t(k)].id;

				for (int32_t dy = 0; dy < 2; ++dy)
				{
					for (int32_t dx = 0; dx < 2; ++dx)
					{
						if (!Inside(cx + dx, cy + dy)) continue;
						const uint8_t* ids = sampleAt(sampleIdBytes, cx + dx, cy + dy);
						const uint8_t* weights = sampleAt(sampleWeightBytes, cx + dx, cy + dy);
						uint8_t* corner = cellWeightBytes + (std::size_t(2 * cx + dx) + std::size_t(2 * cy + dy) * 2 * rowTexels) * 4;
						std::fill(corner, corner + 4, uint8_t(0));
						for (int32_t j = 0; j < 4; ++j)
						{
							if (cell[j] == 0) continue;
							for (int32_t k = 0; k < 4; ++k)
								if (ids[k] == cell[j]) corner[j] = weights[k];
						}
						TerrainPaintNormalize(cell, corner);
					}
				}
			}
		}
	}

	void Terrain::MakeStatic()
	{
		if (isStatic) return;
		// Pending paint first, so the compressed copy holds it: an upload after the texture was
		// compressed would meet a format it cannot take.
		if (materialWeightsDirty) UpdateRenderData();
		if (cellWeights)
		{
			const std::shared_ptr<Pixmap> compressed = cellWeights->Convert(TerrainPaintBC7);
			if (compressed)
			{
				const auto texture = CreateTexture(TEXTURE_2D, compressed->size.x, compressed->size.y, compressed->format, {compressed}, 1,
					TerrainPaintTextureFlags, TerrainPaintCubic);
				if (texture)
				{
					material->SetTexture(texture, TerrainPaintSlotCellWeights);
					if (secondMaterial) secondMaterial->SetTexture(texture, TerrainPaintSlotCellWeights);
				}
			}
			else
				Print(SceneObjectsMessages::TerrainBC7Failed);
		}
		UpdateRenderData();
		// From now on they live only in their textures.
		normalMap.reset();
		cellWeights.reset();
		Entity::MakeStatic();
		for (const std::shared_ptr<Model>& patch : patches)
		{
			if (patch && !patch->isStatic) patch->MakeStatic();
		}
	}
}
