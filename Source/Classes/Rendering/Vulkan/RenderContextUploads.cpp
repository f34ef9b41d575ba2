#include "RenderContext.h"

#include <cstring>

#include "../../Files/Buffer.h"
#include "../../Files/Print.h"
#include "../Culling/VisibilityList.h"
#include "../Render/RenderWorld.h"
#include "GPUBuffer.h"
#include "GPUCommandBuffer.h"
#include "GPUDevice.h"
#include "GPUMemoryAllocator.h"
#include "RenderingThreadManager.h"

// What a frame's transfer command buffer carries: the shared buffers' changes and growth, the
// queued texture data, and the transfer hooks.
namespace Orvex::Render
{
	namespace
	{
		// Buffers whose contents the GPU copies into their grown replacement: the vertex and index
		// data and the two tables render meshes append to. The others are rewritten whole from
		// their CPU copy when they grow.
		bool UploadsKeepsContents(int32_t index)
		{
			return index == 1 || index == 2 || index == 7 || index == 8;
		}

		// Indirect-command, index, vertex-attribute, transfer read and transfer write.
		constexpr VkAccessFlags UploadsGrownAccess = 0x1807;
		// Indirect-command, index, vertex-attribute, uniform and shader read.
		constexpr VkAccessFlags UploadsRefreshAccess = 0x2F;
		constexpr VkPipelineStageFlags UploadsGeometryStages = VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT;

		VkBufferMemoryBarrier UploadsBarrier(VkBuffer buffer, uint64_t offset, uint64_t size, VkAccessFlags destinationaccess)
		{
			VkBufferMemoryBarrier barrier{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER};
			barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
			barrier.dstAccessMask = destinationaccess;
			barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
			barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
			barrier.buffer = buffer;
			barrier.offset = offset;
			barrier.size = size;
			return barrier;
		}
	}

	void RenderContext::RecordUploads(uint32_t frame)
	{
		GPUCommandBuffer& transfer = *transfercommands[frame];
		bufferbarriers.clear();
		UploadDrawCommands(transfer);
		StageBuffers(transfer);
		device->QueuePendingUploads(transfer);
		transfer.Begin();
		if (GrowBuffers(transfer)) RebuildDescriptorSet();
		FlushBufferBarriers(transfer, VK_PIPELINE_STAGE_TRANSFER_BIT | UploadsGeometryStages);
		RefreshBuffers(transfer);
		const bool becameready = transfer.RecordTextureUploads();
		FlushBufferBarriers(transfer, UploadsGeometryStages);
		// A texture that became ready stops showing the default; a changed sampler, a texture
		// registered or one gone is written before the frame that draws with it.
		const auto manager = owner.lock();
		if (becameready || (manager && manager->descriptorsdirty)) RebuildDescriptorSet();
		RunTransferHooks(transfer);
	}

	void RenderContext::UploadDrawCommands(GPUCommandBuffer& transfer)
	{
		// The fallback path draws one surface at a time and has no use for them.
		if (device->limits.maxDrawIndirectCount <= 1 || !visibility || visibility->drawCommands.empty()) return;
		const uint64_t bytes = visibility->drawCommands.size() * sizeof(Culling::DrawCommand);
		auto& records = device->buffers[DRAWCOMMANDBUFFER];
		if (records->GetSize() < bytes)
		{
			auto replacement = std::make_shared<GPUBuffer>(device, true);
			Assert(replacement->Initialize(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT, GPUMemoryAllocator::GPU_ONLY));
			// The other frame may still draw from the old buffer; recorded frames name it.
			transfer.KeepAlive(records);
			records = replacement;
			InvalidateFrames();
		}
		records->SetData(visibility->drawCommands.data(), 0, bytes);
		transfer.KeepAlive(records);
		// Uploaded once per visibility list.
		visibility->drawCommands.clear();
	}

	void RenderContext::StageBuffers(GPUCommandBuffer& transfer)
	{
		for (int32_t index = 0; index < GPUDevice::BUFFERCOUNT; ++index)
		{
			const auto& buffer = device->buffers[size_t(index)];
			if (!buffer || buffer->GetSize() == 0) continue;
			// A grown buffer whose old bytes the GPU does not copy holds only what is uploaded
			// now: its whole CPU copy goes.
			if (buffer->GetSize() != buffer->allocatedsize && !UploadsKeepsContents(index)) buffer->dirtyranges.assign(1, {0, 0, buffer->GetSize()});
			if (buffer->dirtyranges.empty()) continue;
			auto& staging = transfer.stagingbuffers[size_t(index)];
			if (!staging || staging->GetSize() < buffer->GetSize())
			{
				staging = std::make_shared<GPUBuffer>(device, false);
				Assert(staging->Initialize(buffer->GetSize(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, GPUMemoryAllocator::CPU_ONLY));
				transfer.KeepAlive(staging);
			}
			void* mapped = nullptr;
			Assert(device->allocator->Map(staging->allocation, &mapped) == VK_SUCCESS);
			const uint8_t* source = static_cast<const uint8_t*>(buffer->cpucopy->GetData());
			for (const GPUBuffer::DirtyRange& range : buffer->dirtyranges)
			{
				std::memcpy(static_cast<uint8_t*>(mapped) + range.destination, source + range.source, range.count);
				device->allocator->Flush(staging->allocation, range.destination, range.count);
			}
			device->allocator->Unmap(staging->allocation);
		}
	}

	bool RenderContext::GrowBuffers(GPUCommandBuffer& transfer)
	{
		bool grew = false;
		for (int32_t index = 0; index < GPUDevice::BUFFERCOUNT; ++index)
		{
			auto& slot = device->buffers[size_t(index)];
			if (!slot || slot->GetSize() == 0 || slot->GetSize() == slot->allocatedsize) continue;
			const std::shared_ptr<GPUBuffer> old = slot;
			// The replacement takes over the CPU copy and the ranges waiting for upload.
			auto grown = std::make_shared<GPUBuffer>(device, false);
			grown->cpucopy = old->cpucopy;
			Assert(grown->Initialize(old->GetSize(), old->usage, old->memoryusage));
			grown->dirtyranges = std::move(old->dirtyranges);
			grown->writes = old->writes;
			old->dirtyranges.clear();
			slot = grown;
			// Recorded frames and the descriptor set still name the old buffer.
			transfer.KeepAlive(old);
			transfer.KeepAlive(grown);
			grew = true;
			if (!UploadsKeepsContents(index) || old->buffer == VK_NULL_HANDLE) continue;
			const uint64_t bytes = old->allocatedsize;
			Assert(bytes <= grown->allocatedsize);
			const VkBufferCopy region{0, 0, bytes};
			vkCmdCopyBuffer(transfer.GetHandle(), old->buffer, grown->buffer, 1, &region);
			// The frame's dirty ranges are copied over the old bytes after this.
			bufferbarriers.push_back(UploadsBarrier(grown->buffer, 0, bytes, UploadsGrownAccess));
		}
		return grew;
	}

	void RenderContext::RefreshBuffers(GPUCommandBuffer& transfer)
	{
		std::vector<VkBufferCopy> regions;
		for (int32_t index = 0; index < GPUDevice::BUFFERCOUNT; ++index)
		{
			const auto& buffer = device->buffers[size_t(index)];
			if (!buffer || buffer->GetSize() == 0 || buffer->dirtyranges.empty() || buffer->buffer == VK_NULL_HANDLE) continue;
			regions.clear();
			for (const GPUBuffer::DirtyRange& range : buffer->dirtyranges)
			{
				regions.push_back({range.destination, range.destination, range.count});
				bufferbarriers.push_back(UploadsBarrier(buffer->buffer, range.destination, range.count, UploadsRefreshAccess));
			}
			vkCmdCopyBuffer(transfer.GetHandle(), transfer.stagingbuffers[size_t(index)]->buffer, buffer->buffer, uint32_t(regions.size()), regions.data());
			buffer->dirtyranges.clear();
		}
	}

	void RenderContext::FlushBufferBarriers(GPUCommandBuffer& transfer, VkPipelineStageFlags destinationstages)
	{
		if (bufferbarriers.empty()) return;
		vkCmdPipelineBarrier(transfer.GetHandle(), VK_PIPELINE_STAGE_TRANSFER_BIT, destinationstages, 0, 0, nullptr, uint32_t(bufferbarriers.size()), bufferbarriers.data(), 0, nullptr);
		bufferbarriers.clear();
	}

	void RenderContext::RunTransferHooks(GPUCommandBuffer& transfer)
	{
		// The render world the render thread is drawing.
		auto manager = owner.lock();
		const std::shared_ptr<RenderWorld> world = manager ? manager->currentWorld : nullptr;
		if (!world) return;
		VkRenderer renderer;
		renderer.device = device->device;
		renderer.instance = device->instance;
		renderer.commandbuffer = transfer.GetHandle();
		std::vector<std::shared_ptr<Object>> keep;
		world->CallHooks(HOOKID_TRANSFER, renderer, keep);
		for (auto& object : keep) transfer.KeepAlive(std::move(object));
	}
}
