// A 4096x4096 RGBA8 texture (64 MiB at level 0) uploaded and given its full mip chain on the
// render device (lavapipe here): through the engine's render texture and command buffer (staging
// from the recycled pool, tracked layouts, per-level barriers), against a plain Vulkan loop of
// vkCmdCopyBufferToImage and vkCmdBlitImage with hand-written barriers on the same device. Each
// iteration makes the texture, records, submits and waits.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include <vulkan/vulkan_core.h>

#include <Orvex.h>
#include "Classes/Core/RendererSettings.h"
#include "Classes/Files/Buffer.h"
#include "Classes/Rendering/Vulkan/GPUBuffer.h"
#include "Classes/Rendering/Vulkan/GPUCommandBuffer.h"
#include "Classes/Rendering/Vulkan/GPUCommandPool.h"
#include "Classes/Rendering/Vulkan/GPUDevice.h"
#include "Classes/Rendering/Vulkan/GPUMemoryAllocator.h"
#include "Classes/Rendering/Vulkan/RenderTexture.h"
#include "Platform/HeadlessDisplay.h"

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	// Two benchmarks upload the same pixel block and fill the mip chain below it, one through the
	// engine's command buffer and one through Vulkan calls written out here. Both take the device
	// and the pixels from a Setup built once before timing, and both hand their finished command
	// buffer to Submit, so they pay the same cost for submitting and waiting. Each pass creates
	// its image anew and reuses one command buffer, which may be reset only after Submit has
	// returned. Barrier serves the plain run alone, where layouts have to be tracked by hand.
	constexpr int32_t Side = 4096;
	// The cast comes first so that the whole product is computed in 64 bits; it is 67,108,864
	// here.
	constexpr uint64_t Bytes = uint64_t(Side) * Side * 4;
	// 4096 is 2 to the 12th, so halving down to 1 gives 12 further levels after level 0. This must
	// change together with Side.
	constexpr int32_t Levels = 13;

	struct Setup
	{
		std::shared_ptr<Orvex::Window> window;
		std::shared_ptr<RenderingThreadManager> manager;
		std::shared_ptr<GPUDevice> device;
		std::vector<uint8_t> pixels = std::vector<uint8_t>(Bytes);

		Setup()
		{
			GetGameEngine()->SetDisplayBackend(Platform::CreateHeadlessDisplayBackend());
			window = CreateWindow(u"Bench", 0, 0, 64, 64);
			manager = std::make_shared<RenderingThreadManager>();
			device = std::make_shared<GPUDevice>(manager);
			// A failed start leaves device null, which both benchmarks test before they touch it.
			if (!device->Initialize(window->GetHandle(), true)) device.reset();
			// The cast wraps at 256, so index 37 stores 259 - 256 = 3. As 7 is odd, each run of
			// 256 bytes holds every value once.
			for (uint64_t index = 0; index < Bytes; ++index) pixels[index] = uint8_t(index * 7);
		}
	};

	Setup& Shared()
	{
		static Setup setup;
		return setup;
	}

	// Expects a command buffer whose recording has ended. It returns only when the queue is idle,
	// so callers may then reset the buffer and release whatever it used.
	void Submit(GPUDevice& device, VkCommandBuffer handle)
	{
		VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
		submit.commandBufferCount = 1;
		submit.pCommandBuffers = &handle;
		vkQueueSubmit(device.graphicsqueue, 1, &submit, VK_NULL_HANDLE);
		vkQueueWaitIdle(device.graphicsqueue);
	}

	void EngineUpload(benchmark::State& state)
	{
		Setup& setup = Shared();
		if (!setup.device) return state.SkipWithError("no Vulkan device");
		auto commands = std::make_shared<GPUCommandBuffer>(setup.device->commandpool, VK_COMMAND_BUFFER_LEVEL_PRIMARY, GPUCommandBuffer::KIND_RENDER);
		for (auto _ : state)
		{
			auto texture = std::make_shared<RenderTexture>(setup.manager);
			texture->Initialize(TEXTURE_2D, VK_FORMAT_R8G8B8A8_UNORM, Side, Side, 1, 0, true, 1, 0, VK_FILTER_LINEAR);
			commands->Begin();
			// The upload is only queued here and enters the command buffer with
			// RecordTextureUploads. That has to come before GenerateMipmaps, which needs level 0
			// filled to derive the smaller levels.
			commands->QueueTextureUpload(texture, setup.pixels.data(), Bytes, 0, 0, iVec3(), iVec3());
			commands->RecordTextureUploads();
			commands->GenerateMipmaps(texture, 0, 1);
			commands->End();
			Submit(*setup.device, commands->GetHandle());
			// Reset follows the wait in Submit, so the device is no longer executing these
			// commands, and the texture goes out of scope after it.
			commands->Reset();
		}
		// Only level 0 is counted; the mip levels would add about a third. PlainUpload counts the
		// same way, which keeps the two rates comparable.
		state.SetBytesProcessed(state.iterations() * Bytes);
	}

	// Moves a single mip level of layer 0 to another layout. Both sides wait on the transfer stage
	// because the copy and the blits all run there; a use in a shader would need other stages.
	void Barrier(VkCommandBuffer handle, VkImage image, uint32_t level, VkImageLayout from, VkImageLayout to, VkAccessFlags source, VkAccessFlags destination)
	{
		VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
		barrier.srcAccessMask = source;
		barrier.dstAccessMask = destination;
		barrier.oldLayout = from;
		barrier.newLayout = to;
		barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
		barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
		barrier.image = image;
		barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, level, 1, 0, 1};
		vkCmdPipelineBarrier(handle, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);
	}

	void PlainUpload(benchmark::State& state)
	{
		Setup& setup = Shared();
		if (!setup.device) return state.SkipWithError("no Vulkan device");
		GPUDevice& device = *setup.device;
		VkCommandBufferAllocateInfo allocate{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
		allocate.commandPool = device.commandpool->pool;
		allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
		allocate.commandBufferCount = 1;
		VkCommandBuffer handle = VK_NULL_HANDLE;
		vkAllocateCommandBuffers(device.device, &allocate, &handle);
		for (auto _ : state)
		{
			VkBufferCreateInfo bufferinfo{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
			bufferinfo.size = Bytes;
			bufferinfo.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
			VkBuffer staging = VK_NULL_HANDLE;
			GPUMemoryAllocator::Allocation* stagingmemory = nullptr;
			device.allocator->CreateBuffer(bufferinfo, GPUMemoryAllocator::CPU_ONLY, staging, stagingmemory);
			void* mapped = nullptr;
			device.allocator->Map(stagingmemory, &mapped);
			std::memcpy(mapped, setup.pixels.data(), Bytes);

			VkImageCreateInfo imageinfo{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
			imageinfo.imageType = VK_IMAGE_TYPE_2D;
			imageinfo.format = VK_FORMAT_R8G8B8A8_UNORM;
			imageinfo.extent = {uint32_t(Side), uint32_t(Side), 1};
			imageinfo.mipLevels = Levels;
			imageinfo.arrayLayers = 1;
			imageinfo.samples = VK_SAMPLE_COUNT_1_BIT;
			imageinfo.tiling = VK_IMAGE_TILING_OPTIMAL;
			// Transfer source is needed on top of destination because each level but the last is
			// read by the blit that makes the next one.
			imageinfo.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
			VkImage image = VK_NULL_HANDLE;
			GPUMemoryAllocator::Allocation* imagememory = nullptr;
			device.allocator->CreateImage(imageinfo, GPUMemoryAllocator::GPU_ONLY, image, imagememory);

			VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
			vkBeginCommandBuffer(handle, &begin);
			// An undefined old layout discards the contents, which is fine for an image about to
			// be overwritten, and leaves no earlier write to wait for, hence the source access of
			// 0.
			Barrier(handle, image, 0, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT);
			VkBufferImageCopy copy{};
			copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
			copy.imageExtent = {uint32_t(Side), uint32_t(Side), 1};
			vkCmdCopyBufferToImage(handle, staging, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
			int32_t size = Side;
			for (uint32_t level = 1; level < uint32_t(Levels); ++level)
			{
				// The level above was just written by the copy or the previous blit. This barrier
				// makes that write visible before it is read and puts the level in the layout the
				// blit names for its source.
				Barrier(handle, image, level - 1, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT);
				Barrier(handle, image, level, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT);
				VkImageBlit blit{};
				blit.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level - 1, 0, 1};
				blit.dstSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, level, 0, 1};
				blit.srcOffsets[1] = {size, size, 1};
				// size is the source side until this line and the destination side after it, so
				// the two offsets must be set around it. Level 1 goes from 4096 to 2048 and level
				// 12 from 2 to 1; the lower bound keeps a side from becoming 0.
				size = size / 2 > 0 ? size / 2 : 1;
				blit.dstOffsets[1] = {size, size, 1};
				vkCmdBlitImage(handle, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
			}
			vkEndCommandBuffer(handle);
			Submit(device, handle);
			// Everything below is released only because Submit has already drained the queue.
			vkResetCommandBuffer(handle, 0);
			device.allocator->DestroyImage(image, imagememory);
			device.allocator->DestroyBuffer(staging, stagingmemory);
		}
		vkFreeCommandBuffers(device.device, device.commandpool->pool, 1, &handle);
		state.SetBytesProcessed(state.iterations() * Bytes);
	}
}

// Five passes are fixed for both, so each moves the same amount of data.
BENCHMARK(EngineUpload)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(PlainUpload)->Unit(benchmark::kMillisecond)->Iterations(5);
