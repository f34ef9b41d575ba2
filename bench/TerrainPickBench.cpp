// 100,000 slanted ray picks against a 512 x 512 terrain of rolling hills: the terrain's own
// heightfield (Terrain::Pick) against Bullet's btHeightfieldTerrainShape over the same heights,
// cast through a collision world as an engine pick would.

#include <benchmark/benchmark.h>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Classes/Core/GameEngine.h"
#include "Classes/Core/PickInfo.h"
#include "Classes/Files/Print.h"
#include "Classes/SceneObjects/Terrain.h"

using namespace Orvex;

namespace
{
	// Two benchmarks time one set of rays on the same hills and differ in what answers them. Each
	// builds the terrain and the segments outside its timed loop, from a fixed formula and a fixed
	// seed, then reports the mean hits per pass. The Bullet run reads the heights back from the
	// terrain and shifts its shape onto the terrain's place, so the two hit counts are comparable.
	constexpr int TerrainPickSide = 512;
	constexpr float TerrainPickHeight = 50.0f;
	constexpr int TerrainPickRays = 100000;

	struct TerrainPickSegment
	{
		Vec3 from;
		Vec3 to;
	};

	// The sum stays within 0.05 to 0.95, which the vertical scale turns into 2.5 to 47.5 units.
	// Bullet is told the heights lie between 0 and TerrainPickHeight, so a changed formula has to
	// stay within 0 to 1.
	float TerrainPickHill(int x, int y)
	{
		return 0.5f + 0.25f * std::sin(float(x) * 0.05f) * std::cos(float(y) * 0.07f) + 0.2f * std::sin(float(x + y) * 0.013f);
	}

	std::vector<TerrainPickSegment> TerrainPickSegments()
	{
		std::mt19937 random(87);
		std::uniform_real_distribution<float> place(-240.0f, 240.0f);
		std::uniform_real_distribution<float> lean(-30.0f, 30.0f);
		std::vector<TerrainPickSegment> segments(TerrainPickRays);
		for (auto& segment : segments)
		{
			const Vec3 at(place(random), 0.0f, place(random));
			// Rays run from y = 70, above the highest hill, to y = -10, below the lowest. Their
			// ends reach 240 + 30 = 270 sideways, past the grid's edge near 256, so some rays at
			// the rim can miss.
			segment.from = at + Vec3(lean(random), 70.0f, lean(random));
			segment.to = at - Vec3(lean(random), 10.0f, lean(random));
		}
		return segments;
	}

	std::shared_ptr<Terrain> TerrainPickTerrain()
	{
		SetPrintEnabled(false);
		auto terrain = CreateTerrain(nullptr, TerrainPickSide, TerrainPickSide);
		terrain->SetScale(1.0f, TerrainPickHeight, 1.0f);
		for (int y = 0; y < TerrainPickSide; ++y)
			for (int x = 0; x < TerrainPickSide; ++x) terrain->SetHeight(x, y, TerrainPickHill(x, y));
		return terrain;
	}

	void TerrainPickOwn(benchmark::State& state)
	{
		const auto terrain = TerrainPickTerrain();
		const auto segments = TerrainPickSegments();
		int64_t hits = 0;
		for (auto _ : state)
		{
			for (const auto& segment : segments)
			{
				PickInfo info;
				hits += terrain->Pick(segment.from, segment.to, info, 0.0f, false, false, nullptr, nullptr) ? 1 : 0;
			}
		}
		state.counters["hits"] = double(hits) / double(state.iterations());
		state.SetItemsProcessed(state.iterations() * TerrainPickRays);
	}

	void TerrainPickBullet(benchmark::State& state)
	{
		// The same samples as the terrain stores them, in world units.
		const auto terrain = TerrainPickTerrain();
		std::vector<float> heights(std::size_t(TerrainPickSide) * TerrainPickSide);
		for (int y = 0; y < TerrainPickSide; ++y)
			for (int x = 0; x < TerrainPickSide; ++x) heights[std::size_t(x) + std::size_t(y) * TerrainPickSide] = terrain->GetElevation(x, y);
		// The shape keeps the pointer and copies nothing: heights must outlive it.
		btHeightfieldTerrainShape shape(TerrainPickSide, TerrainPickSide, heights.data(), 1.0f, 0.0f, TerrainPickHeight, 1, PHY_FLOAT, false);
		btDefaultCollisionConfiguration configuration;
		btCollisionDispatcher dispatcher(&configuration);
		btDbvtBroadphase broadphase;
		btCollisionWorld world(&dispatcher, &broadphase, &configuration);
		btCollisionObject ground;
		ground.setCollisionShape(&shape);
		// Bullet centres the grid on its box; sample (0, 0) goes where the terrain has it.
		ground.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(-0.5f, TerrainPickHeight * 0.5f, -0.5f)));
		world.addCollisionObject(&ground);
		world.updateAabbs();
		const auto segments = TerrainPickSegments();
		int64_t hits = 0;
		for (auto _ : state)
		{
			for (const auto& segment : segments)
			{
				const btVector3 from(segment.from.x, segment.from.y, segment.from.z);
				const btVector3 to(segment.to.x, segment.to.y, segment.to.z);
				btCollisionWorld::ClosestRayResultCallback result(from, to);
				world.rayTest(from, to, result);
				hits += result.hasHit() ? 1 : 0;
			}
		}
		// The world holds a bare pointer, and ground, declared later, is destroyed first.
		world.removeCollisionObject(&ground);
		state.counters["hits"] = double(hits) / double(state.iterations());
		state.SetItemsProcessed(state.iterations() * TerrainPickRays);
	}
}

BENCHMARK(TerrainPickOwn)->Unit(benchmark::kMillisecond);
BENCHMARK(TerrainPickBullet)->Unit(benchmark::kMillisecond);
