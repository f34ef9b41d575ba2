// A frame of 10,000 moving roots: each pivot is moved through its setter (matrix, bounds,
// queueing) and the world re-files them in its octree and hands their transforms over, against
// the bounding-volume tree of the physics kit (btDbvt) updating the same boxes.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include <btBulletCollisionCommon.h>
#include <BulletCollision/BroadphaseCollision/btDbvt.h>

#include "Classes/Core/GameEngine.h"
#include "Classes/Entities/Pivot.h"
#include "Classes/Entities/World.h"
#include "Classes/Rendering/Culling/CullingThreadManager.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"

using namespace Orvex;

namespace
{
	constexpr int ROOTS = 10000;
	// Each root has a 1-unit pick sphere, so its box is 2 units wide.
	constexpr float RADIUS = 1.0f;

	struct Places
	{
		std::vector<Vec3> start;
		std::vector<Vec3> step; // up to 1 unit per axis per frame

		Places()
		{
			std::mt19937 random(67);
			std::uniform_real_distribution<float> place(-480.0f, 480.0f);
			std::uniform_real_distribution<float> shift(-1.0f, 1.0f);
			for (int i = 0; i < ROOTS; ++i)
			{
				start.emplace_back(place(random), place(random), place(random));
				step.emplace_back(shift(random), shift(random), shift(random));
			}
		}
	};

	const Places& Data()
	{
		static const Places data;
		return data;
	}

	// The posted render commands run on this thread, outside the timed part.
	void DrainCommands()
	{
		Core::GameEngine* engine = GetGameEngine();
		engine->renderingmanager->Submit();
		engine->cullingmanager->Submit();
	}

	// Which parts of a frame are timed; the others run paused.
	enum PivotFramePart : int
	{
		PIVOT_MOVES = 1,
		PIVOT_REFILING = 2,
		PIVOT_HANDOVER = 4,
		PIVOT_FRAME = 7
	};

	void PivotFrame(benchmark::State& state, int timed)
	{
		Core::GameEngine* engine = GetGameEngine();
		engine->renderingmanager->singlethreaded = true;
		engine->cullingmanager->singlethreaded = true;
		const Places& data = Data();
		const auto world = CreateWorld();
		std::vector<std::shared_ptr<Pivot>> roots;
		for (int i = 0; i < ROOTS; ++i)
		{
			auto pivot = CreatePivot(world);
			pivot->SetPickRadius(RADIUS);
			pivot->SetPickMode(1);
			pivot->SetPosition(data.start[i]);
			roots.push_back(pivot);
		}
		world->FlushOctree();
		world->FlushTransforms();
		DrainCommands();
		const auto part = [&](int which, const auto& work) {
			if ((timed & which) != 0)
			{
				work();
				return;
			}
			state.PauseTiming();
			work();
			state.ResumeTiming();
		};
		// Back and forth, so every run starts where the last began.
		float direction = 1.0f;
		for (auto _ : state)
		{
			part(PIVOT_MOVES, [&] {
				for (int i = 0; i < ROOTS; ++i) roots[i]->Translate(data.step[i] * direction);
			});
			part(PIVOT_REFILING, [&] {
				world->FlushOctree();
				world->UpdateMovedEntities();
			});
			part(PIVOT_HANDOVER, [&] { world->FlushTransforms(); });
			direction = -direction;
			state.PauseTiming();
			DrainCommands();
			state.ResumeTiming();
		}
		state.SetItemsProcessed(state.iterations() * ROOTS);
	}

	// A whole frame: moves, re-filing and the hand-over of the transforms.
	void PivotsMovedAndRefiled(benchmark::State& state)
	{
		PivotFrame(state, PIVOT_FRAME);
	}
	BENCHMARK(PivotsMovedAndRefiled)->Unit(benchmark::kMillisecond);

	void PivotMovesOnly(benchmark::State& state)
	{
		PivotFrame(state, PIVOT_MOVES);
	}
	BENCHMARK(PivotMovesOnly)->Unit(benchmark::kMillisecond);

	void PivotRefilingOnly(benchmark::State& state)
	{
		PivotFrame(state, PIVOT_REFILING);
	}
	BENCHMARK(PivotRefilingOnly)->Unit(benchmark::kMillisecond);

	void PivotHandoverOnly(benchmark::State& state)
	{
		PivotFrame(state, PIVOT_HANDOVER);
	}
	BENCHMARK(PivotHandoverOnly)->Unit(benchmark::kMillisecond);

	btDbvtVolume Volume(const Vec3& at)
	{
		return btDbvtVolume::FromCR(btVector3(at.x, at.y, at.z), RADIUS);
	}

	void DbvtBoxesUpdated(benchmark::State& state)
	{
		const Places& data = Data();
		btDbvt tree;
		std::vector<btDbvtNode*> leaves;
		std::vector<Vec3> at = data.start;
		for (int i = 0; i < ROOTS; ++i) leaves.push_back(tree.insert(Volume(at[i]), reinterpret_cast<void*>(std::size_t(i) + 1)));
		float direction = 1.0f;
		for (auto _ : state)
		{
			for (int i = 0; i < ROOTS; ++i)
			{
				at[i] += data.step[i] * direction;
				btDbvtVolume volume = Volume(at[i]);
				tree.update(leaves[i], volume);
			}
			direction = -direction;
		}
		state.SetItemsProcessed(state.iterations() * ROOTS);
	}
	BENCHMARK(DbvtBoxesUpdated)->Unit(benchmark::kMillisecond);
}
