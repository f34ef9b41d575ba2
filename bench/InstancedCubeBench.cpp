// Instanced cubes (104, 1,000 and 9,954) at 1280x720 on the render device (lavapipe here),
// headless. Through the engine: a render world of as many nodes sharing one unlit cube mesh, one
// camera, the visibility list culling would hand over (one batch, one indirect draw), the frame
// submitted, presented and waited for; once with the frame's recording reused (nothing changed)
// and once recorded again. Against it a small program of our own on raw Vulkan: the same cubes,
// camera matrix, size and depth test, one indirect draw of every instance recorded once,
// submitted and waited for.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <vulkan/vulkan_core.h>

#include <Orvex.h>
#include "Classes/Assets/Material.h"
#include "Classes/Assets/ShaderFamily.h"
#include "Classes/Core/GameEngine.h"
#include "Classes/Rendering/Culling/CameraVisibilityList.h"
#include "Classes/Rendering/Culling/CullingThreadManager.h"
#include "Classes/Rendering/Culling/SurfaceBatch.h"
#include "Classes/Rendering/Culling/VisibilityList.h"
#include "Classes/Rendering/Render/GPUGeometry.h"
#include "Classes/Rendering/Render/RenderCamera.h"
#include "Classes/Rendering/Render/RenderMaterial.h"
#include "Classes/Rendering/Render/RenderMesh.h"
#include "Classes/Rendering/Render/RenderWorld.h"
#include "Classes/Rendering/Vulkan/GPUBuffer.h"
#include "Classes/Rendering/Vulkan/GPUCommandBuffer.h"
#include "Classes/Rendering/Vulkan/GPUDevice.h"
#include "Classes/Rendering/Vulkan/GPUMemoryAllocator.h"
#include "Classes/Rendering/Vulkan/RenderContext.h"
#include "Classes/Rendering/Vulkan/RenderTexture.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"
#include "Platform/HeadlessDisplay.h"
#include "InstancedCubeRaw.h"

using namespace Orvex;
using namespace Orvex::Render;
using namespace OrvexBench;

namespace
{
	// What a world posts for the scene, on the engine's render and culling managers run on this
	// thread, with the visibility list culling would hand over.
	struct InstancedCubeEngine
	{
		std::shared_ptr<RenderingThreadManager> manager;
		std::shared_ptr<Culling::CullingThreadManager> culling;
		std::shared_ptr<Orvex::Window> window;
		std::shared_ptr<RenderContext> context;
		std::shared_ptr<RenderWorld> world;
		std::shared_ptr<RenderCamera> camera;
		std::shared_ptr<Material> material;
		std::shared_ptr<RenderMesh> cube;
		std::vector<std::shared_ptr<RenderNode>> nodes;
		std::shared_ptr<Culling::VisibilityList> visibility;
		bool ready = false;
		// Pixels of the cube's colour in the last frame made by Fill.
		int64_t drawn = 0;

		InstancedCubeEngine()
		{
			GetGameEngine()->SetDisplayBackend(Platform::CreateHeadlessDisplayBackend());
			Core::GameEngine* engine = GetGameEngine();
			manager = engine->renderingmanager;
			culling = engine->cullingmanager;
			manager->singlethreaded = true;
			culling->singlethreaded = true;
			window = CreateWindow(u"Cubes", 0, 0, InstancedCubeWidth, InstancedCubeHeight, std::shared_ptr<Display>(), WINDOW_TITLEBAR | WINDOW_CLIENTCOORDS);
			context = std::make_shared<RenderContext>(manager);
			context->InitializeSurface(window, 0, InstancedCubeWidth, InstancedCubeHeight, false);
			if (!context->ready || !manager->device) return;
			world = std::make_shared<RenderWorld>();

			camera = std::make_shared<RenderCamera>();
			camera->Initialize(world, nullptr);
			camera->clearColor = Vec4(0.2f, 0.3f, 0.4f, 1.0f);
			Place(*camera, Vec3(0.0f));
			culling->Submit();

			material = CreateMaterial();
			material->SetColor(1.0f, 0.5f, 0.25f, 1.0f);
			material->SetShaderFamily(LoadShaderFamily(u"Shaders/Unlit.json"));
			manager->Submit();
			cube = std::make_shared<RenderMesh>(manager);
			cube->Initialize();
			cube->SetMaterial(material->GetRenderMaterial());
			std::vector<GPUVertex> vertices;
			std::vector<uint32_t> indices;
			InstancedCubeGeometry(vertices, indices);
			cube->SubmitGeometry(vertices, indices, Vec3(-0.5f), Vec3(0.5f), {});
			manager->FlushMeshUploads();
			culling->Submit();
			camera->UpdateProjection(context);
			ready = true;
		}

		// The world's nodes made anew, count of them, and the frames recorded again for them.
		void Fill(int32_t count)
		{
			if (int32_t(nodes.size()) == count) return;
			nodes.clear();
			visibility = std::make_shared<Culling::VisibilityList>();
			auto list = std::make_shared<Culling::CameraVisibilityList>();
			visibility->cameraLists[camera] = list;
			auto batch = std::make_shared<Culling::SurfaceBatch>();
			batch->mesh = cube;
			batch->surface = cube->cullingsurface;
			for (const Vec3& position : InstancedCubePositions(count))
			{
				auto node = std::make_shared<RenderNode>();
				node->SetWorld(world);
				node->AllocateInstance();
				Place(*node, position);
				node->Interpolate(1.0f);
				batch->instanceIds.push_back(uint16_t(node->instanceIndex));
				nodes.push_back(node);
			}
			batch->instanceCount = int32_t(batch->instanceIds.size());
			list->surfaceMaps[0][cube] = batch;

			// The list built into draws and uploaded with the node and world records, as the
			// render cycle does with a new list.
			camera->UpdateProjection(context);
			list->Build(camera, visibility);
			while (visibility->drawData.size() % 4 != 0) visibility->drawData.push_back(0);
			auto& entries = manager->device->buffers[RenderingThreadManager::VISIBLEENTRYBUFFER];
			const uint64_t bytes = visibility->drawData.size() * 2;
			if (entries->GetSize() < bytes) entries->Grow(bytes);
			entries->SetData(visibility->drawData.data(), 0, bytes);
			manager->UpdatePendingMaterials();
			world->FlushDirtyNodes();
			uint8_t record[RenderWorld::RECORDBYTES];
			world->GetWorldRecord(record);
			manager->device->buffers[RenderingThreadManager::INSTANCEBUFFER]->SetData(record, 0, sizeof(record));
			context->visibility = visibility;
			context->InvalidateFrames();
			// Both frames in flight recorded once, with the uploads in place.
			for (int32_t frame = 0; frame < 4; ++frame) Frame();
			const VkFormat format = manager->device->swapchaintemplate.imageFormat;
			const bool bgra = format == VK_FORMAT_B8G8R8A8_UNORM || format == VK_FORMAT_B8G8R8A8_SRGB;
			drawn = InstancedCubePixels(ReadFrame(uint32_t((context->frameindex + 1) % RenderContext::FRAMES)), bgra, ("engine" + std::to_string(count)).c_str());
		}

		std::vector<uint8_t> ReadFrame(uint32_t frame)
		{
			const auto& texture = context->imagebuffers[frame]->colortextures[0];
			const uint64_t size = texture->GetMipDataSize(0);
			auto target = std::make_shared<GPUBuffer>(manager->device, false);
			target->Initialize(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT, GPUMemoryAllocator::CPU_ONLY);
			auto commands = std::make_shared<GPUCommandBuffer>(manager->device->commandpool, VK_COMMAND_BUFFER_LEVEL_PRIMARY, GPUCommandBuffer::KIND_RENDER);
			commands->Begin();
			const VkImageLayout before = texture->GetLayout(0, 0);
			commands->TransitionLayout(texture, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, 1);
			VkBufferImageCopy region{};
			region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
			region.imageExtent = {uint32_t(texture->size.x), uint32_t(texture->size.y), 1};
			vkCmdCopyImageToBuffer(commands->GetHandle(), texture->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, target->buffer, 1, &region);
			commands->TransitionLayout(texture, before, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, 1);
			commands->End();
			VkCommandBuffer handle = commands->GetHandle();
			VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
			submit.commandBufferCount = 1;
			submit.pCommandBuffers = &handle;
			vkQueueSubmit(manager->device->graphicsqueue, 1, &submit, VK_NULL_HANDLE);
			vkQueueWaitIdle(manager->device->graphicsqueue);
			void* mapped = nullptr;
			std::vector<uint8_t> bytes(size);
			if (manager->device->allocator->Map(target->allocation, &mapped) == VK_SUCCESS) std::memcpy(bytes.data(), mapped, size);
			return bytes;
		}

		static void Place(RenderNode& node, const Vec3& position)
		{
			node.SetMatrix(Mat4(position, Quat(), Vec3(1.0f, 1.0f, 1.0f)), position, Quat(), Vec3(1.0f, 1.0f, 1.0f), Vec4(1.0f, 1.0f, 1.0f, 1.0f), Vec3(), Vec3());
		}

		void Frame()
		{
			context->SubmitFrame(false);
			context->Present();
			manager->device->WaitIdle();
		}
	};

	InstancedCubeEngine& Engine()
	{
		// Left to the end of the process: the engine's managers outlive every static here.
		static InstancedCubeEngine* engine = new InstancedCubeEngine();
		return *engine;
	}


	// Arguments: the number of cubes, and the camera's depth pre-pass (its default, on) or off.
	void EngineFrame(benchmark::State& state)
	{
		InstancedCubeEngine& engine = Engine();
		if (!engine.ready) return state.SkipWithError("no Vulkan device");
		engine.Fill(int32_t(state.range(0)));
		engine.camera->SetDepthPrepass(state.range(1) != 0);
		engine.context->InvalidateFrames();
		for (uint32_t frame = 0; frame < RenderContext::FRAMES; ++frame) engine.Frame();
		for (auto _ : state) engine.Frame();
		state.SetItemsProcessed(state.iterations() * int64_t(engine.nodes.size()));
		state.counters["cubePixels"] = double(engine.drawn);
		engine.camera->SetDepthPrepass(true);
		engine.context->InvalidateFrames();
	}
	// The work is the device's (lavapipe's threads): real time, not this thread's.
	BENCHMARK(EngineFrame)->ArgNames({"cubes", "prepass"})->ArgsProduct({{104, 1000, 9954}, {1, 0}})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

	// The same frame with nothing to draw (the window's clear colour): what a frame costs the
	// engine besides the cubes (its transfer submission, acquire, copy into the swap chain, present).
	void EngineEmptyFrame(benchmark::State& state)
	{
		InstancedCubeEngine& engine = Engine();
		if (!engine.ready) return state.SkipWithError("no Vulkan device");
		engine.context->visibility = std::make_shared<Culling::VisibilityList>();
		engine.context->InvalidateFrames();
		for (auto _ : state) engine.Frame();
		engine.context->visibility = engine.visibility;
		engine.context->InvalidateFrames();
	}
	BENCHMARK(EngineEmptyFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

	void EngineFrameRecorded(benchmark::State& state)
	{
		InstancedCubeEngine& engine = Engine();
		if (!engine.ready) return state.SkipWithError("no Vulkan device");
		engine.Fill(int32_t(state.range(0)));
		for (auto _ : state)
		{
			engine.context->InvalidateFrames();
			engine.Frame();
		}
		state.SetItemsProcessed(state.iterations() * int64_t(engine.nodes.size()));
	}
	BENCHMARK(EngineFrameRecorded)->ArgName("cubes")->Arg(1000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

	void RawVulkanFrame(benchmark::State& state)
	{
		// The engine's camera matrix for the same view.
		InstancedCubeEngine& engine = Engine();
		if (!engine.ready) return state.SkipWithError("no Vulkan device");
		InstancedCubeRaw raw(engine.camera->viewProjection[0], int32_t(state.range(0)));
		if (!raw.ready) return state.SkipWithError("no raw Vulkan device");
		raw.Frame();
		state.counters["cubePixels"] = double(InstancedCubePixels(raw.ReadFrame(), true, ("raw" + std::to_string(state.range(0))).c_str()));
		for (auto _ : state) raw.Frame();
		state.SetItemsProcessed(state.iterations() * raw.instances);
	}
	BENCHMARK(RawVulkanFrame)->ArgName("cubes")->Arg(104)->Arg(1000)->Arg(9954)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}
