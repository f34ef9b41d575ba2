/*
 * Reads the terrain of an old scene and paints it with its material layers. ReadTerrain creates
 * the terrain, fills its heights, then gathers a material for each layer and up to four weight
 * maps. It hands these to ApplyTerrainLayers, which picks the strongest layers for each sample.
 * The reader only moves forward, so blocks that are not used are still stepped over.
 */
#include <algorithm>
#include <cstring>

#include "../Assets/Material.h"
#include "../Assets/Texture.h"
#include "../Core/Unicode.h"
#include "../Files/Buffer.h"
#include "../Files/FileSystem.h"
#include "../Files/Path.h"
#include "../Pixmap/Pixmap.h"
#include "../SceneObjects/Terrain.h"
#include "LegacyScene.h"
#include "LegacySceneReader.h"

// The terrain section: resolution and scale, the height samples, sixteen material layers and the
// four weight maps that paint them.

namespace Orvex::Core
{
	namespace
	{
		// Four weight maps with four channels each, one channel per layer.
		constexpr int32_t LegacyTerrainLayers = 16;
		// The samples are unsigned 16-bit heights: the normalised form the terrain keeps, not the
		// 16-bit float form TEXTURE_R16 names.
		constexpr TextureFormat LegacyTerrainR16Unorm = 70;
	}

	void LegacyScene::ReadTerrain(const std::shared_ptr<World>& world)
	{
		LegacySceneReader& r = *reader;
		const int32_t resolution = r.Int();
		// Without a positive resolution there is no terrain, and nothing more of the section is
		// read.
		if (resolution <= 0) return;
		Vec3 scale(float(resolution), 300.0f, float(resolution));
		if (version >= 18)
		{
			const float x = r.Float();
			const float y = r.Float();
			const float z = r.Float();
			// The stored x and z are per sample and are multiplied up to the full width: 2 at
			// resolution 512 gives 1024. The height is taken as it is.
			scale = Vec3(x * float(resolution), y, z * float(resolution));
		}
		// Computed in 64 bits, since a side of 65536 already gives more samples than 32 bits can
		// hold. The size is checked before the terrain is created, so a false resolution allocates
		// nothing.
		const uint64_t samples = uint64_t(resolution) * uint64_t(resolution);
		if (samples > r.Remaining() / 2) throw LegacySceneOverrun();
		const auto terrain = CreateTerrain(world, resolution, resolution);
		// A resolution the engine's terrains cannot take leaves the scene without one.
		if (!terrain) return;
		entities.push_back(terrain);
		terrain->SetScale(scale);
		auto heights = CreatePixmap(resolution, resolution, LegacyTerrainR16Unorm);
		std::memcpy(heights->pixels->GetData(), r.Take(samples * 2), samples * 2);
		terrain->SetHeightmap(heights);

		std::vector<std::shared_ptr<Material>> layers(LegacyTerrainLayers);
		std::vector<Vec3> slopes(LegacyTerrainLayers);
		std::vector<Vec3> ranges(LegacyTerrainLayers);
		for (int32_t n = 0; n < LegacyTerrainLayers; ++n)
		{
			const float layerScale = r.Float();
			slopes[n].x = r.Float();
			slopes[n].y = r.Float();
			slopes[n].z = r.Float();
			ranges[n].x = r.Float();
			ranges[n].y = r.Float();
			ranges[n].z = r.Float();
			if (version >= 36) r.Skip(4);
			if (version >= 37) r.Skip(8);
			String paths[3];
			for (String& path : paths)
			{
				path = r.Line();
				if (version >= 24) r.Skip(8);
			}
			std::shared_ptr<Texture> textures[3];
			bool any = false;
			for (int t = 0; t < 3; ++t)
			{
				if (paths[t].empty()) continue;
				textures[t] = LoadTexture(Utf8ToUtf16(paths[t]));
				any = any || textures[t] != nullptr;
			}
			if (!paths[0].empty())
			{
				// A material file beside the first texture is preferred: rock.dds looks for
				// rock.json. The textures only make a material when that yields none.
				const WString json = StripExt(Utf8ToUtf16(paths[0])) + u".json";
				if (FileType(json) == 1) layers[n] = LoadMaterial(json);
			}
			if (!layers[n] && any)
			{
				layers[n] = CreateMaterial();
				// The scale is inverted, so a layer scale of 4 gives a mapping scale of 0.25.
				layers[n]->SetMappingScale(1.0f / layerScale, 1.0f / layerScale);
				layers[n]->SetTexture(textures[0], 0);
				layers[n]->SetTexture(textures[1], 1);
				// The third texture goes to slot 3; slot 2 is left unset.
				layers[n]->SetTexture(textures[2], 3);
			}
		}
		if (version >= 40)
		{
			const uint64_t groups = r.Size(r.Int(), 5 * 4 + 4 + 2 * 4 + 3 * 4);
			for (uint64_t n = 0; n < groups; ++n)
			{
				r.Line();
				r.Skip(5 * 4 + 4 + 2 * 4 + 3 * 4);
			}
			// The block of four bytes per sample is there only when at least one group was stored.
			if (groups != 0) r.Skip(r.Size(int64_t(samples), 4) * 4);
		}
		std::vector<std::vector<uint8_t>> weights(4);
		for (auto& map : weights)
		{
			// A zero flag means the map is not stored. Its vector stays empty, and its four layers
			// paint nothing.
			if (r.Int() == 0) continue;
			const uint8_t* data = r.Take(r.Size(int64_t(samples), 4) * 4);
			map.assign(data, data + samples * 4);
		}
		ApplyTerrainLayers(terrain, 0, 0, resolution, resolution, weights, layers, slopes, ranges, 0);
	}

	// Paints the given rectangle, clipped to the terrain. The weight maps are indexed over the
	// whole terrain, not from the rectangle's corner.
	void LegacyScene::ApplyTerrainLayers(const std::shared_ptr<Terrain>& terrain, int32_t x, int32_t y, int32_t width, int32_t height,
		const std::vector<std::vector<uint8_t>>& weightMaps, const std::vector<std::shared_ptr<Material>>& layers,
		const std::vector<Vec3>& slopeRanges, const std::vector<Vec3>& heightRanges, int32_t)
	{
		// The slope and height ranges only drove the editor's automatic painting; the weight maps
		// already hold its result.
		(void)slopeRanges;
		(void)heightRanges;
		if (!terrain) return;
		const int32_t side = terrain->resolution.x;
		// The cap keeps the entries for one sample within the sixteen places of found.
		const std::size_t maps = std::min<std::size_t>(weightMaps.size(), 4);
		struct Weighted
		{
			uint8_t weight;
			int32_t layer;
		};
		for (int32_t sy = std::max(y, 0); sy < y + height && sy < terrain->resolution.y; ++sy)
		{
			for (int32_t sx = std::max(x, 0); sx < x + width && sx < side; ++sx)
			{
				// Four bytes per sample, row by row: sample (3, 2) on a side of 512 starts at byte
				// 4108.
				const std::size_t at = (std::size_t(sx) + std::size_t(sy) * std::size_t(side)) * 4;
				Weighted found[LegacyTerrainLayers];
				int32_t count = 0;
				for (std::size_t map = 0; map < maps; ++map)
				{
					if (weightMaps[map].size() < at + 4) continue;
					for (int32_t channel = 0; channel < 4; ++channel)
					{
						// Channel 1 of map 2, for example, is layer 9.
						const int32_t layer = int32_t(map) * 4 + channel;
						const uint8_t weight = weightMaps[map][at + std::size_t(channel)];
						if (weight == 0 || layer >= int32_t(layers.size()) || !layers[std::size_t(layer)]) continue;
						found[count++] = {weight, layer};
					}
				}
				if (count == 0) continue;
				// A sample carries four layers: the strongest, the lower layer first among equals.
				const int32_t kept = std::min(count, 4);
				// Weights 200, 50, 50, 10 and 90 for layers 0 to 4 keep layers 0, 4, 1 and 2.
				std::partial_sort(found, found + kept, found + count, [](const Weighted& a, const Weighted& b) {
					return a.weight != b.weight ? a.weight > b.weight : a.layer < b.layer;
				});
				// Weights are not rescaled after the cut, so the share of dropped layers is lost:
				// 51 is set as 0.2 whatever else was found.
				for (int32_t n = 0; n < kept; ++n)
					terrain->SetMaterial(sx, sy, layers[std::size_t(found[n].layer)], float(found[n].weight) / 255.0f, false);
			}
		}
	}
}
