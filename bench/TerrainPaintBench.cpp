// Terrain paint on the main thread: a round brush dab of 32 x 32 samples blending a second layer
// in, the condensation of the cells it touched, and one material over a whole 2048 x 2048 terrain
// with the condensation of every cell (what the first frame after it does).

#include <benchmark/benchmark.h>

#include <memory>

#include "Classes/Assets/Material.h"
#include "Classes/Files/Print.h"
#include "Classes/SceneObjects/Terrain.h"

using namespace Orvex;

namespace
{
	constexpr int TerrainPaintBrush = 32;

	std::shared_ptr<Terrain> TerrainPaintGround(int side, const std::shared_ptr<Material>& base)
	{
		SetPrintEnabled(false);
		auto terrain = CreateTerrain(nullptr, side, side);
		terrain->SetMaterial(base);
		return terrain;
	}

	// One dab: weights falling off from the centre, normalised against what is there.
	void TerrainPaintDab(Terrain& terrain, const std::shared_ptr<Material>& layer, int cx, int cy)
	{
		const float radius = float(TerrainPaintBrush / 2);
		for (int y = cy - TerrainPaintBrush / 2; y < cy + TerrainPaintBrush / 2; ++y)
		{
			for (int x = cx - TerrainPaintBrush / 2; x < cx + TerrainPaintBrush / 2; ++x)
			{
				const float dx = float(x - cx), dy = float(y - cy);
				const float weight = 1.0f - (dx * dx + dy * dy) / (radius * radius);
				if (weight > 0.0f) terrain.SetMaterial(x, y, layer, weight * 0.5f, true);
			}
		}
	}

	void BM_TerrainPaintDab(benchmark::State& state)
	{
		const auto grass = CreateMaterial();
		const auto rock = CreateMaterial();
		auto terrain = TerrainPaintGround(1024, grass);
		int n = 0;
		for (auto _ : state)
		{
			TerrainPaintDab(*terrain, rock, 64 + (n * 37) % 896, 64 + (n * 53) % 896);
			++n;
		}
		state.SetItemsProcessed(state.iterations() * TerrainPaintBrush * TerrainPaintBrush);
	}
	BENCHMARK(BM_TerrainPaintDab);

	void BM_TerrainPaintCondenseDab(benchmark::State& state)
	{
		const auto grass = CreateMaterial();
		const auto rock = CreateMaterial();
		const auto sand = CreateMaterial();
		auto terrain = TerrainPaintGround(1024, grass);
		TerrainPaintDab(*terrain, rock, 500, 500);
		TerrainPaintDab(*terrain, sand, 510, 505);
		for (auto _ : state) terrain->UpdateCells(483, 483, TerrainPaintBrush + 2, TerrainPaintBrush + 2);
		state.SetItemsProcessed(state.iterations() * (TerrainPaintBrush + 2) * (TerrainPaintBrush + 2));
	}
	BENCHMARK(BM_TerrainPaintCondenseDab);

	void BM_TerrainPaintWholeTerrain(benchmark::State& state)
	{
		const auto grass = CreateMaterial();
		const auto rock = CreateMaterial();
		auto terrain = TerrainPaintGround(2048, grass);
		bool flip = false;
		for (auto _ : state)
		{
			terrain->SetMaterial(flip ? grass : rock);
			terrain->UpdateCells(0, 0, 2048, 2048);
			flip = !flip;
		}
		state.SetItemsProcessed(state.iterations() * 2048 * 2048);
	}
	BENCHMARK(BM_TerrainPaintWholeTerrain)->Unit(benchmark::kMillisecond);
}
