// A render context's frame on the render device (lavapipe here), headless: an empty frame; a frame
// whose transfer carries scattered dirty ranges of the vertex buffer (staged, copied one region
// each, one barrier each); a frame in which the 44 MB vertex buffer grows and is copied on the
// GPU; and writing the global descriptor set again (two device waits and every element of the
// fifteen bindings). Each frame iteration submits, presents and waits for the device.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <vulkan/vulkan_core.h>

#include <Orvex.h>
#include "Classes/Rendering/Vulkan/GPUBuffer.h"
#include "Classes/Rendering/Vulkan/GPUDevice.h"
#include "Classes/Rendering/Vulkan/RenderContext.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"
#include "Platform/HeadlessDisplay.h"

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	struct Setup
	{
		std::shared_ptr<Orvex::Window> window;
		std::shared_ptr<RenderingThreadManager> manager;
		std::shared_ptr<RenderContext> context;

		Setup()
		{
			GetGameEngine()->SetDisplayBackend(Platform::CreateHeadlessDisplayBackend());
			window = CreateWindow(u"Bench", 0, 0, 320, 240);
			manager = std::make_shared<RenderingThreadManager>();
			context = std::make_shared<RenderContext>(manager);
			context->InitializeSurface(window, 0, 320, 240, false);
			if (!context->ready) context.reset();
		}
	};

	Setup& Shared()
	{
		static Setup setup;
		return setup;
	}

	void Frame(RenderContext& context)
	{
		context.SubmitFrame(false);
		context.Present();
		context.device->WaitIdle();
	}

	void DirtyRanges(benchmark::State& state)
	{
		Setup& setup = Shared();
		if (!setup.context) return state.SkipWithError("no Vulkan device");
		const int64_t ranges = state.range(0);
		const std::vector<uint8_t> bytes(64, 0x5A);
		for (auto _ : state)
		{
			GPUBuffer& vertices = *setup.context->device->buffers[7];
			for (int64_t range = 0; range < ranges; ++range) vertices.SetData(bytes.data(), uint64_t(range) * 4096, bytes.size());
			Frame(*setup.context);
		}
		state.SetItemsProcessed(state.iterations() * ranges);
	}
	BENCHMARK(DirtyRanges)->Arg(0)->Arg(16)->Arg(1000)->Unit(benchmark::kMicrosecond);

	void GrowVertexBuffer(benchmark::State& state)
	{
		Setup& setup = Shared();
		if (!setup.context) return state.SkipWithError("no Vulkan device");
		for (auto _ : state)
		{
			GPUBuffer& vertices = *setup.context->device->buffers[7];
			vertices.Grow(vertices.GetSize() + 4096);
			Frame(*setup.context);
		}
		state.counters["MB"] = double(setup.context->device->buffers[7]->GetSize()) / 1e6;
	}
	BENCHMARK(GrowVertexBuffer)->Iterations(20)->Unit(benchmark::kMillisecond);

	void RebuildDescriptorSet(benchmark::State& state)
	{
		Setup& setup = Shared();
		if (!setup.context) return state.SkipWithError("no Vulkan device");
		for (auto _ : state) setup.context->RebuildDescriptorSet();
	}
	BENCHMARK(RebuildDescriptorSet)->Unit(benchmark::kMicrosecond);
}
