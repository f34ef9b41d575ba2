// The per-frame node work of a render cycle with 10,000 moving nodes: the world's interpolation
// update (each node blends its two states, rebuilds its matrix and marks itself dirty) and the
// flush of the dirty set (each node packs its 64-byte record and writes it into the instance
// buffer's host copy). Against it, a plain loop writing 10,000 64-byte records with memcpy into
// a buffer of the same size: the floor the packing and bookkeeping are measured against. The
// device is lavapipe behind a headless window; nothing is submitted to it.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include <Orvex.h>
#include "Classes/Core/GameEngine.h"
#include "Classes/Rendering/Render/RenderNode.h"
#include "Classes/Rendering/Render/RenderWorld.h"
#include "Classes/Rendering/Vulkan/GPUBuffer.h"
#include "Classes/Rendering/Vulkan/GPUDevice.h"
#include "Classes/Rendering/Vulkan/RenderContext.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"
#include "Platform/HeadlessDisplay.h"

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	constexpr int32_t NODES = 10'000;

	uint64_t benchclock = 1'000'000;
	uint64_t BenchMicroseconds()
	{
		return benchclock;
	}

	struct Scene
	{
		std::shared_ptr<Orvex::Window> window;
		std::shared_ptr<RenderingThreadManager> manager;
		std::shared_ptr<RenderContext> context;
		std::shared_ptr<RenderWorld> world;
		std::vector<std::shared_ptr<RenderNode>> nodes;

		Scene()
		{
			GetGameEngine()->SetDisplayBackend(Platform::CreateHeadlessDisplayBackend());
			window = CreateWindow(u"Bench", 0, 0, 320, 240);
			manager = GetGameEngine()->renderingmanager;
			manager->singlethreaded = true;
			context = std::make_shared<RenderContext>(manager);
			context->InitializeSurface(window, 0, 320, 240, false);
			world = std::make_shared<RenderWorld>();
			world->SetTimeSource(&BenchMicroseconds);
			for (int32_t index = 0; index < NODES; ++index)
			{
				auto node = std::make_shared<RenderNode>();
				node->SetWorld(world);
				node->AllocateInstance();
				const Vec3 start(float(index % 100), float(index / 100), 0.0f);
				node->SetMatrix(Mat4(start, Quat(), Vec3(1.0f)), start, Quat(), Vec3(1.0f), Vec4(1.0f), Vec3(), Vec3());
				node->Interpolate(1.0f);
				++world->frameCount;
				const Vec3 end = start + Vec3(1.0f, 0.5f, 0.25f);
				node->SetMatrix(Mat4(end, Quat(0.0f, 0.3826834f, 0.0f, 0.9238795f), Vec3(1.0f)), end, Quat(0.0f, 0.3826834f, 0.0f, 0.9238795f), Vec3(1.0f),
					Vec4(2.0f, 1.0f, 0.5f, 1.0f), Vec3(), Vec3());
				--world->frameCount;
				nodes.push_back(node);
			}
			world->UpdateInterpolation();
		}
	};

	Scene& Shared()
	{
		static Scene scene;
		return scene;
	}

	void BM_MovingNodesCycle(benchmark::State& state)
	{
		Scene& scene = Shared();
		if (!scene.manager->device)
		{
			state.SkipWithError("no Vulkan device");
			return;
		}
		GPUBuffer& instances = *scene.manager->device->buffers[RenderingThreadManager::INSTANCEBUFFER];
		for (auto _ : state)
		{
			// A third of a 60 Hz tick on: every node is drawn between its states.
			benchclock += 5'000;
			scene.world->tickReference = double(benchclock) * 0.001 - 5.0;
			scene.world->UpdateInterpolation();
			scene.world->FlushDirtyNodes();
			instances.dirtyranges.clear();
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * NODES);
	}
	BENCHMARK(BM_MovingNodesCycle)->Unit(benchmark::kMicrosecond);

	void BM_MemcpyRecords(benchmark::State& state)
	{
		std::vector<uint8_t> target(std::size_t(NODES + 1) * 64);
		std::vector<float> record(16, 0.5f);
		for (auto _ : state)
		{
			for (int32_t index = 1; index <= NODES; ++index)
			{
				record[0] = float(index);
				std::memcpy(&target[std::size_t(index) * 64], record.data(), 64);
			}
			benchmark::ClobberMemory();
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * NODES);
	}
	BENCHMARK(BM_MemcpyRecords)->Unit(benchmark::kMicrosecond);
}
