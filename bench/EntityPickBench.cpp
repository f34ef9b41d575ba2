// Closest picks through a world of 10,000 box-mode entities, against the physics kit's dynamic
// bounding-volume broadphase (btDbvtBroadphase) ray test over the same boxes, finishing each
// candidate with the same exact box test and shortening the ray at every hit.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>

#include "Classes/Core/GameEngine.h"
#include "Classes/Core/PickInfo.h"
#include "Classes/Entities/Pivot.h"
#include "Classes/Entities/World.h"
#include "Classes/Rendering/Culling/CullingThreadManager.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"

using namespace Orvex;

namespace
{
	constexpr int EntityPickBenchBoxes = 10000;
	constexpr int EntityPickBenchPicks = 10000;

	struct EntityPickBenchData
	{
		// Box centres and half sizes over a 400-unit cube; segments from outside it, through it.
		std::vector<Vec3> centres, halves;
		std::vector<Vec3> starts, ends;

		EntityPickBenchData()
		{
			std::mt19937 random(81);
			std::uniform_real_distribution<float> place(-200.0f, 200.0f), extent(0.5f, 4.0f);
			for (int i = 0; i < EntityPickBenchBoxes; ++i)
			{
				centres.emplace_back(place(random), place(random), place(random));
				halves.emplace_back(extent(random), extent(random), extent(random));
			}
			for (int i = 0; i < EntityPickBenchPicks; ++i)
			{
				starts.emplace_back(place(random), 300.0f, place(random));
				ends.emplace_back(place(random), -300.0f, place(random));
			}
		}
	};

	const EntityPickBenchData& EntityPickBenchScene()
	{
		static const EntityPickBenchData data;
		return data;
	}

	// The exact test the kit's side finishes with: the fraction where the segment enters the box.
	bool EntityPickBenchSlab(const Vec3& lo, const Vec3& hi, const Vec3& a, const Vec3& b, float limit, float& fraction)
	{
		float enter = 0.0f, leave = limit;
		for (int i = 0; i < 3; ++i)
		{
			const float d = b[i] - a[i];
			if (d == 0.0f)
			{
				if (a[i] < lo[i] || a[i] > hi[i]) return false;
				continue;
			}
			float t0 = (lo[i] - a[i]) / d, t1 = (hi[i] - a[i]) / d;
			if (t0 > t1) std::swap(t0, t1);
			enter = std::max(enter, t0);
			leave = std::min(leave, t1);
			if (enter > leave) return false;
		}
		fraction = enter;
		return true;
	}

	void EntityPickWorld(benchmark::State& state)
	{
		Core::GameEngine* engine = GetGameEngine();
		engine->renderingmanager->singlethreaded = true;
		engine->cullingmanager->singlethreaded = true;
		const EntityPickBenchData& data = EntityPickBenchScene();
		const std::shared_ptr<World> world = CreateWorld();
		std::vector<std::shared_ptr<Pivot>> boxes;
		for (int i = 0; i < EntityPickBenchBoxes; ++i)
		{
			auto box = CreatePivot(world);
			box->SetPickMode(3);
			const Vec3& h = data.halves[size_t(i)];
			box->SetPickBox(-h.x, -h.y, -h.z, h.x, h.y, h.z);
			box->SetPosition(data.centres[size_t(i)]);
			boxes.push_back(box);
		}
		world->FlushOctree();
		int64_t hits = 0;
		for (auto _ : state)
		{
			for (int i = 0; i < EntityPickBenchPicks; ++i)
			{
				const PickInfo info = world->Pick(data.starts[size_t(i)], data.ends[size_t(i)], 0.0f, true);
				hits += info.hit;
			}
		}
		state.counters["hits per run"] = double(hits) / double(state.iterations());
		boxes.clear();
		engine->renderingmanager->Submit();
		engine->cullingmanager->Submit();
	}

	struct EntityPickBenchRay : btBroadphaseRayCallback
	{
		const EntityPickBenchData* data = nullptr;
		Vec3 a, b;
		float nearest = 1.0f;
		bool hit = false;

		bool process(const btBroadphaseProxy* proxy) override
		{
			const size_t i = size_t(reinterpret_cast<intptr_t>(proxy->m_clientObject));
			const Vec3 lo = data->centres[i] - data->halves[i], hi = data->centres[i] + data->halves[i];
			float fraction = 0.0f;
			if (EntityPickBenchSlab(lo, hi, a, b, nearest, fraction))
			{
				// Later candidates only count when nearer; the kit's tree walk itself keeps the
				// limit it started with.
				nearest = fraction;
				hit = true;
			}
			return true;
		}
	};

	void EntityPickKitBroadphase(benchmark::State& state)
	{
		const EntityPickBenchData& data = EntityPickBenchScene();
		btDbvtBroadphase broadphase;
		for (int i = 0; i < EntityPickBenchBoxes; ++i)
		{
			const Vec3 lo = data.centres[size_t(i)] - data.halves[size_t(i)], hi = data.centres[size_t(i)] + data.halves[size_t(i)];
			broadphase.createProxy(btVector3(lo.x, lo.y, lo.z), btVector3(hi.x, hi.y, hi.z), 0, reinterpret_cast<void*>(intptr_t(i)), 1, -1,
				nullptr);
		}
		// Static proxies settle into their tree as a world's first step would put them.
		broadphase.optimize();
		int64_t hits = 0;
		for (auto _ : state)
		{
			for (int i = 0; i < EntityPickBenchPicks; ++i)
			{
				EntityPickBenchRay ray;
				ray.data = &data;
				ray.a = data.starts[size_t(i)];
				ray.b = data.ends[size_t(i)];
				// As the kit's world ray test sets it up: a unit direction and the length as the limit.
				const Vec3 d = ray.b - ray.a;
				const float length = d.Length();
				const Vec3 unit = d / length;
				ray.m_rayDirectionInverse = btVector3(unit.x != 0 ? 1.0f / unit.x : BT_LARGE_FLOAT, unit.y != 0 ? 1.0f / unit.y : BT_LARGE_FLOAT,
					unit.z != 0 ? 1.0f / unit.z : BT_LARGE_FLOAT);
				ray.m_signs[0] = ray.m_rayDirectionInverse[0] < 0.0;
				ray.m_signs[1] = ray.m_rayDirectionInverse[1] < 0.0;
				ray.m_signs[2] = ray.m_rayDirectionInverse[2] < 0.0;
				ray.m_lambda_max = length;
				broadphase.rayTest(btVector3(ray.a.x, ray.a.y, ray.a.z), btVector3(ray.b.x, ray.b.y, ray.b.z), ray);
				hits += ray.hit;
			}
		}
		state.counters["hits per run"] = double(hits) / double(state.iterations());
	}
}

BENCHMARK(EntityPickWorld)->Unit(benchmark::kMillisecond);
BENCHMARK(EntityPickKitBroadphase)->Unit(benchmark::kMillisecond);
