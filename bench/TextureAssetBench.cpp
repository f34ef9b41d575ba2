// A 4096x4096 RGBA PNG made ready on the render device (lavapipe here): LoadTexture through the
// texture plug-in, with the render twin's commands run and the upload flushed, against
// stb_image decoding the same file plus a plain Vulkan upload (staging buffer, image, one copy,
// submit and wait). Each iteration ends with the pixels in a device image.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <stb_image.h>
#include <vulkan/vulkan_core.h>

#include <Orvex.h>
#include "Classes/Assets/Texture.h"
#include "Classes/Core/GameEngine.h"
#include "Classes/Files/LoadFlags.h"
#include "Classes/Loaders/Plugin.h"
#include "Classes/Rendering/Vulkan/GPUDevice.h"
#include "Classes/Rendering/Vulkan/GPUMemoryAllocator.h"
#include "Classes/Rendering/Vulkan/GPUCommandPool.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"
#include "Platform/HeadlessDisplay.h"
#include "TestPaths.h"

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	// Two benchmarks turn one PNG file into a device image, and both draw on a Setup that is built
	// once, on first use, before any timing starts. Setup makes the window, the rendering manager,
	// the device and the plug-in in that order and has ImageMagick write the picture. A step that
	// fails leaves a null pointer or an empty path, which the benchmarks check in order to skip
	// rather than crash. The engine run goes through LoadTexture and the manager's command queue,
	// while the plain run records its own Vulkan commands on the same device and queue.
	constexpr int32_t Side = 4096;

	// Members are destroyed in reverse order, so Setup lets go of the plug-in and the device
	// before the manager and the window they were set up after.
	struct Setup
	{
		std::shared_ptr<Orvex::Window> window;
		std::shared_ptr<RenderingThreadManager> manager;
		std::shared_ptr<GPUDevice> device;
		std::shared_ptr<Plugin> plugin;
		std::string path = (std::filesystem::temp_directory_path() / "orvex-texture-bench.png").string();

		Setup()
		{
			// The backend has to be in place before CreateWindow, since the window and the handle
			// passed to the device come from it.
			GetGameEngine()->SetDisplayBackend(Platform::CreateHeadlessDisplayBackend());
			window = CreateWindow(u"Bench", 0, 0, 64, 64);
			manager = std::make_shared<RenderingThreadManager>();
			// EngineLoadTexture calls FlushUploads straight after Submit with no wait between, so
			// it relies on this mode to have the commands run by then.
			manager->singlethreaded = true;
			device = std::make_shared<GPUDevice>(manager);
			if (!device->Initialize(window->GetHandle(), true)) device.reset();
			// LoadTexture takes no manager argument, so the engine must know this one before the
			// first load.
			GetGameEngine()->renderingmanager = manager;
			plugin = LoadPlugin(WString(OrvexTest::TestPath("ORVEX_PLUGIN_DIR") + "/FITextureLoader"), LOAD_QUIET);
			const std::string command = "convert -size " + std::to_string(Side) + "x" + std::to_string(Side) + " plasma:fractal -seed 5 -alpha set -depth 8 '" + path + "'";
			// A non-zero status, as when the convert tool is not installed, empties the path, and
			// both benchmarks then report an error.
			if (std::system(command.c_str()) != 0) path.clear();
		}
	};

	Setup& Shared()
	{
		static Setup setup;
		return setup;
	}

	void EngineLoadTexture(benchmark::State& state)
	{
		Setup& setup = Shared();
		if (!setup.device || !setup.plugin || setup.path.empty()) return state.SkipWithError("no device, plug-in or ImageMagick");
		const WString path(setup.path.c_str());
		for (auto _ : state)
		{
			auto texture = LoadTexture(path, LOAD_QUIET | LOAD_UNMANAGED);
			if (texture == nullptr) return state.SkipWithError("load failed");
			// The order matters: the submitted commands are what give the device an upload to
			// flush, and the texture is released only after that.
			setup.manager->Submit();
			setup.device->FlushUploads();
			texture.reset();
			// The released twin leaves on the render side, as it would between frames.
			setup.manager->Submit();
		}
	}

	void StbPlainUpload(benchmark::State& state)
	{
		Setup& setup = Shared();
		if (!setup.device || setup.path.empty()) return state.SkipWithError("no device or ImageMagick");
		GPUDevice& device = *setup.device;
		// One command buffer serves every iteration; it is reset at the end of each pass and freed
		// after the loop.
		VkCommandBufferAllocateInfo allocate{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
		allocate.commandPool = device.commandpool->pool;
		allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
		allocate.commandBufferCount = 1;
		VkCommandBuffer handle = VK_NULL_HANDLE;
		vkAllocateCommandBuffers(device.device, &allocate, &handle);
		for (auto _ : state)
		{
			int width = 0, height = 0, channels = 0;
			// The final 4 makes stb_image return four channels whatever the file holds, which the
			// size below and the RGBA8 format depend on: 4096 * 4096 * 4 = 67,108,864 bytes.
			stbi_uc* pixels = stbi_load(setup.path.c_str(), &width, &height, &channels, 4);
			if (pixels == nullptr) return state.SkipWithError("stb_image failed");
			const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
			VkBufferCreateInfo bufferinfo{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
			bufferinfo.size = bytes;
			bufferinfo.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
			VkBuffer staging = VK_NULL_HANDLE;
			GPUMemoryAllocator::Allocation* stagingmemory = nullptr;
			device.allocator->CreateBuffer(bufferinfo, GPUMemoryAllocator::CPU_ONLY, staging, stagingmemory);
			void* mapped = nullptr;
			device.allocator->Map(stagingmemory, &mapped);
			std::memcpy(mapped, pixels, bytes);
			stbi_image_free(pixels);

			VkImageCreateInfo imageinfo{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
			imageinfo.imageType = VK_IMAGE_TYPE_2D;
			imageinfo.format = VK_FORMAT_R8G8B8A8_UNORM;
			imageinfo.extent = {uint32_t(width), uint32_t(height), 1};
			imageinfo.mipLevels = 1;
			imageinfo.arrayLayers = 1;
			imageinfo.samples = VK_SAMPLE_COUNT_1_BIT;
			imageinfo.tiling = VK_IMAGE_TILING_OPTIMAL;
			imageinfo.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
			VkImage image = VK_NULL_HANDLE;
			GPUMemoryAllocator::Allocation* imagememory = nullptr;
			device.allocator->CreateImage(imageinfo, GPUMemoryAllocator::GPU_ONLY, image, imagememory);

			VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
			vkBeginCommandBuffer(handle, &begin);
			VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
			barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
			// The old contents are not needed because the copy overwrites the whole image, so the
			// layout may start as undefined and there is no earlier access to wait for.
			barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
			barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
			barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
			barrier.image = image;
			barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
			vkCmdPipelineBarrier(handle, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);
			// Row length and image height stay 0, which tells Vulkan that the rows in the buffer
			// are tightly packed, as stb_image delivers them.
			VkBufferImageCopy copy{};
			copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
			copy.imageExtent = {uint32_t(width), uint32_t(height), 1};
			vkCmdCopyBufferToImage(handle, staging, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
			vkEndCommandBuffer(handle);
			VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
			submit.commandBufferCount = 1;
			submit.pCommandBuffers = &handle;
			vkQueueSubmit(device.graphicsqueue, 1, &submit, VK_NULL_HANDLE);
			// There is no fence, so draining the queue is what makes it legal to reset the command
			// buffer and destroy the image and the staging buffer below.
			vkQueueWaitIdle(device.graphicsqueue);
			vkResetCommandBuffer(handle, 0);
			device.allocator->DestroyImage(image, imagememory);
			device.allocator->DestroyBuffer(staging, stagingmemory);
		}
		vkFreeCommandBuffers(device.device, device.commandpool->pool, 1, &handle);
	}
}

// The count is fixed at three because a single pass decodes a large PNG and takes long.
BENCHMARK(EngineLoadTexture)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(StbPlainUpload)->Unit(benchmark::kMillisecond)->Iterations(3);
