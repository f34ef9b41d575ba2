/*
 * Records image transitions, copies, blits, resolves and texture uploads into one Vulkan command
 * buffer. The copying methods remember the layouts they find, go through TransitionLayout to
 * transfer layouts and then move back; the layouts tracked in the textures follow the order of
 * recording, not of execution on the GPU. Uploads take two steps: QueueTextureUpload fills a
 * staging buffer, and RecordTextureUploads records the copies between Begin and End. Reset drops
 * the kept references and returns the staging buffers to the device, so it has to come after the
 * GPU has finished.
 */
#include "GPUCommandBuffer.h"

#include <algorithm>
#include <cstring>

#include "../../Files/Print.h"
#include "GPUBuffer.h"
#include "GPUCommandPool.h"
#include "GPUDevice.h"
#include "GPUMemoryAllocator.h"
#include "RenderTexture.h"
#include "RenderTextureCore.h"
#include "VulkanMessages.h"

namespace Orvex::Render
{
	namespace
	{
		constexpr VkPipelineStageFlags FragmentStage = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
		constexpr VkPipelineStageFlags AttachmentStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
		constexpr VkPipelineStageFlags AttachmentComputeStages = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
		constexpr VkPipelineStageFlags TransferStage = VK_PIPELINE_STAGE_TRANSFER_BIT;

		bool HasTransfer(VkPipelineStageFlags stages)
		{
			// ALL_COMMANDS counts too because it includes the transfer stage. Vulkan accepts
			// transfer access bits only together with a stage mask that covers transfers.
			return (stages & (VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_ALL_COMMANDS_BIT)) != 0;
		}

		// Accesses that make the old layout's writes available and the new layout's use see them,
		// narrowed to transfers where the stages allow it.
		VkAccessFlags SourceAccess(VkImageLayout layout, VkPipelineStageFlags stages)
		{
			switch (layout)
			{
			// These layouts leave no writes to make available: UNDEFINED drops the old contents,
			// and images in the other two are only read.
			case VK_IMAGE_LAYOUT_UNDEFINED:
			case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL:
			case VK_IMAGE_LAYOUT_PRESENT_SRC_KHR:
				return 0;
			case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL:
				return HasTransfer(stages) ? VK_ACCESS_TRANSFER_WRITE_BIT : VK_ACCESS_MEMORY_WRITE_BIT;
			default:
				return VK_ACCESS_MEMORY_WRITE_BIT;
			}
		}

		VkAccessFlags DestinationAccess(VkImageLayout layout, VkPipelineStageFlags stages)
		{
			switch (layout)
			{
			case VK_IMAGE_LAYOUT_PRESENT_SRC_KHR:
				// Presentation is ordered by semaphores, so the barrier names no access for it.
				return 0;
			case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL:
				return HasTransfer(stages) ? VK_ACCESS_TRANSFER_READ_BIT : VK_ACCESS_MEMORY_READ_BIT;
			case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL:
				return HasTransfer(stages) ? VK_ACCESS_TRANSFER_WRITE_BIT : VK_ACCESS_MEMORY_WRITE_BIT;
			default:
				// In GENERAL or an attachment layout the next use may read, write or blend, so
				// both kinds of access are named.
				return VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
			}
		}

		void ImageBarrier(VkCommandBuffer handle, RenderTexture& texture, VkImageLayout from, VkImageLayout to, VkPipelineStageFlags sourcestages, VkPipelineStageFlags destinationstages, VkAccessFlags sourceaccess, VkAccessFlags destinationaccess, int32_t level, int32_t layer, int32_t layercount)
		{
			VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
			barrier.srcAccessMask = sourceaccess;
			barrier.dstAccessMask = destinationaccess;
			barrier.oldLayout = from;
			barrier.newLayout = to;
			// The image stays with its queue family; the barrier only orders the work and changes
			// the layout.
			barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
			barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
			barrier.image = texture.GetImage();
			barrier.subresourceRange = {texture.GetAspect(), uint32_t(level), 1, uint32_t(layer), uint32_t(layercount)};
			vkCmdPipelineBarrier(handle, sourcestages, destinationstages, 0, 0, nullptr, 0, nullptr, 1, &barrier);
		}

		// Blits and copies of depth formats name the depth aspect only.
		VkImageAspectFlags CopyAspect(int32_t format)
		{
			switch (format)
			{
			case VK_FORMAT_D16_UNORM:
			case VK_FORMAT_D32_SFLOAT:
			case VK_FORMAT_D16_UNORM_S8_UINT:
			case VK_FORMAT_D24_UNORM_S8_UINT:
			case VK_FORMAT_D32_SFLOAT_S8_UINT:
				return VK_IMAGE_ASPECT_DEPTH_BIT;
			default:
				return VK_IMAGE_ASPECT_COLOR_BIT;
			}
		}

		// Vulkan forbids a transition to UNDEFINED, so a level that had no layout before a copy
		// ends in GENERAL instead of going back.
		VkImageLayout OrGeneral(VkImageLayout layout)
		{
			return layout == VK_IMAGE_LAYOUT_UNDEFINED ? VK_IMAGE_LAYOUT_GENERAL : layout;
		}
	}

	// A null pool or a failed allocation does not raise here. The handle stays null, and the
	// recording methods assert on it when they are first used.
	GPUCommandBuffer::GPUCommandBuffer(std::shared_ptr<GPUCommandPool> pool, int32_t level, int32_t kind) : level(level), pool(std::move(pool))
	{
		classname = "GPUCommandBuffer";
		const std::shared_ptr<GPUDevice>& device = this->pool->device;
		if (this->pool->pool != VK_NULL_HANDLE)
		{
			VkCommandBufferAllocateInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
			info.commandPool = this->pool->pool;
			info.level = VkCommandBufferLevel(level);
			info.commandBufferCount = 1;
			if (vkAllocateCommandBuffers(device->device, &info, &handle) != VK_SUCCESS) handle = VK_NULL_HANDLE;
		}
		// Other kinds leave the stagingbuffers entries null; uploads through QueueTextureUpload do
		// not need them, since they bring their own staging buffers.
		if (kind != KIND_TRANSFER) return;
		for (auto& staging : stagingbuffers)
		{
			staging = std::make_shared<GPUBuffer>(device, false);
			staging->Initialize(STAGINGSIZE, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, GPUMemoryAllocator::CPU_ONLY);
		}
	}

	GPUCommandBuffer::~GPUCommandBuffer()
	{
		Free();
	}

	VkCommandBuffer GPUCommandBuffer::GetHandle()
	{
		return handle;
	}

	void GPUCommandBuffer::KeepAlive(std::shared_ptr<Object> object)
	{
		keepalive.push_back(std::move(object));
	}

	void GPUCommandBuffer::TransitionLayout(std::shared_ptr<RenderTexture> texture, VkImageLayout layout, VkPipelineStageFlags sourcestages, VkPipelineStageFlags destinationstages, int32_t miplevel, int32_t firstlayer, int32_t layercount)
	{
		Assert(texture != nullptr && miplevel >= 0 && miplevel < texture->miplevels);
		// Held before the early returns, so the caller's next commands can count on the texture
		// even when no barrier was needed.
		KeepAlive(texture);
		// UNDEFINED as the target means "leave it as it is"; Resolve relies on this when it
		// restores a layout that was never set.
		if (layout == VK_IMAGE_LAYOUT_UNDEFINED) return;
		Assert(handle != VK_NULL_HANDLE);
		// The layer count is compared with a difference, so that no sum can overflow: with 6
		// layers and firstlayer 4, layercount may be at most 6 - 4 = 2.
		Assert(firstlayer >= 0 && layercount >= 1 && firstlayer < texture->layers && layercount <= texture->layers - firstlayer);
		// The first layer speaks for the whole run, because one barrier carries a single old
		// layout. The loop below rejects runs whose layers differ.
		const VkImageLayout current = texture->GetLayout(miplevel, firstlayer);
		if (current == layout) return;
		for (int32_t layer = firstlayer; layer < firstlayer + layercount; ++layer)
		{
			if (texture->GetLayout(miplevel, layer) != current) RuntimeError(VulkanMessages::IncorrectImageLayout);
		}
		// Updated only after every layer passed the check, so a raised error leaves the tracked
		// layouts as they were.
		for (int32_t layer = firstlayer; layer < firstlayer + layercount; ++layer) texture->layouts[miplevel][layer] = layout;
		ImageBarrier(handle, *texture, current, layout, sourcestages, destinationstages, SourceAccess(current, sourcestages), DestinationAccess(layout, destinationstages), miplevel, firstlayer, layercount);
	}

	// Works down the chain, each level being read once as the source of the next. Level 0 must
	// already hold its final contents, since the smaller levels all derive from it.
	void GPUCommandBuffer::GenerateMipmaps(std::shared_ptr<RenderTexture> texture, int32_t firstlayer, int32_t layercount)
	{
		Assert(texture != nullptr);
		KeepAlive(texture);
		Assert(texture->miplevels > 1);
		Assert(handle != VK_NULL_HANDLE);
		iVec3 size = texture->size;
		const VkImageAspectFlags aspect = CopyAspect(texture->format);
		for (int32_t level = 1; level < texture->miplevels; ++level)
		{
			VkImageBlit blit{};
			// Blit sides are clamped to 1 while size itself goes on halving to 0. An 8x2 texture
			// gives 4x1, 2x1 and 1x1: the height runs 2, 1, 0, 0 in size but 2, 1, 1, 1 in the
			// blits.
			blit.srcOffsets[1] = {std::max(size.x, 1), std::max(size.y, 1), std::max(size.z, 1)};
			size = iVec3(size.x / 2, size.y / 2, size.z / 2);
			blit.dstOffsets[1] = {std::max(size.x, 1), std::max(size.y, 1), std::max(size.z, 1)};
			blit.srcSubresource = {aspect, uint32_t(level - 1), uint32_t(firstlayer), uint32_t(layercount)};
			blit.dstSubresource = {aspect, uint32_t(level), uint32_t(firstlayer), uint32_t(layercount)};
			// Both layouts are read before the transitions, because TransitionLayout overwrites
			// the tracked values.
			const VkImageLayout sourcelayout = texture->GetLayout(level - 1, firstlayer);
			const VkImageLayout destinationlayout = texture->GetLayout(level, firstlayer);
			// The closing transition of the previous round hands its transfer writes to the
			// attachment and compute stages, and this one waits on those same stages. That chains
			// the blits, so each reads what the one before wrote.
			TransitionLayout(texture, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, AttachmentComputeStages, TransferStage, level - 1, firstlayer, layercount);
			TransitionLayout(texture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, AttachmentStage, TransferStage, level, firstlayer, layercount);
			vkCmdBlitImage(handle, texture->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, texture->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
			TransitionLayout(texture, OrGeneral(sourcelayout), TransferStage, AttachmentStage, level - 1, firstlayer, layercount);
			TransitionLayout(texture, OrGeneral(destinationlayout), TransferStage, AttachmentComputeStages, level, firstlayer, layercount);
		}
	}

	// Copies a whole mip level at offset zero in both images. The extent comes from the source, so
	// the destination's level has to be at least as large.
	void GPUCommandBuffer::CopyImage(std::shared_ptr<RenderTexture> source, std::shared_ptr<RenderTexture> destination, int32_t miplevel, int32_t firstlayer, int32_t layercount)
	{
		Assert(source != nullptr && destination != nullptr);
		KeepAlive(source);
		KeepAlive(destination);
		// One texture on both sides would need two layouts at once for the same level;
		// CopyImageRegion handles that case through GENERAL.
		Assert(source != destination && source->format == destination->format);
		VkImageCopy region{};
		const VkImageAspectFlags aspect = CopyAspect(source->format);
		region.srcSubresource = {aspect, uint32_t(miplevel), uint32_t(firstlayer), uint32_t(layercount)};
		region.dstSubresource = region.srcSubresource;
		region.extent = {uint32_t(source->GetMipWidth(miplevel)), uint32_t(source->GetMipHeight(miplevel)), uint32_t(source->GetMipDepth(miplevel))};
		// Remembered now, since the tracked values change with the next two calls.
		const VkImageLayout sourcelayout = source->GetLayout(miplevel, firstlayer);
		const VkImageLayout destinationlayout = destination->GetLayout(miplevel, firstlayer);
		TransitionLayout(source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, AttachmentComputeStages, TransferStage, miplevel, firstlayer, layercount);
		TransitionLayout(destination, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, AttachmentStage, TransferStage, miplevel, firstlayer, layercount);
		vkCmdCopyImage(handle, source->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
		TransitionLayout(source, OrGeneral(sourcelayout), TransferStage, AttachmentStage, miplevel, firstlayer, layercount);
		TransitionLayout(destination, OrGeneral(destinationlayout), TransferStage, AttachmentComputeStages, miplevel, firstlayer, layercount);
	}

	// Offsets and extent go to Vulkan as given, in texels of the chosen level, so the caller keeps
	// both boxes inside the images. The same level and layers are used on both sides.
	void GPUCommandBuffer::CopyImageRegion(std::shared_ptr<RenderTexture> source, std::shared_ptr<RenderTexture> destination, int32_t miplevel, int32_t firstlayer, int32_t layercount, const iVec3& sourceoffset, const iVec3& extent, const iVec3& destinationoffset)
	{
		Assert(source != nullptr && destination != nullptr);
		KeepAlive(source);
		KeepAlive(destination);
		Assert(source->format == destination->format);
		VkImageCopy region{};
		const VkImageAspectFlags aspect = CopyAspect(source->format);
		region.srcSubresource = {aspect, uint32_t(miplevel), uint32_t(firstlayer), uint32_t(layercount)};
		region.dstSubresource = region.srcSubresource;
		region.srcOffset = {sourceoffset.x, sourceoffset.y, sourceoffset.z};
		region.dstOffset = {destinationoffset.x, destinationoffset.y, destinationoffset.z};
		region.extent = {uint32_t(extent.x), uint32_t(extent.y), uint32_t(extent.z)};
		const VkImageLayout sourcelayout = source->GetLayout(miplevel, firstlayer);
		const VkImageLayout destinationlayout = destination->GetLayout(miplevel, firstlayer);
		if (source == destination)
		{
			// Within one image (regions apart): one layout serves as source and destination.
			TransitionLayout(source, VK_IMAGE_LAYOUT_GENERAL, AttachmentStage, TransferStage, miplevel, firstlayer, layercount);
			vkCmdCopyImage(handle, source->GetImage(), VK_IMAGE_LAYOUT_GENERAL, source->GetImage(), VK_IMAGE_LAYOUT_GENERAL, 1, &region);
			// Only one restore is needed here, because source and destination share one tracked
			// layout.
			TransitionLayout(source, OrGeneral(sourcelayout), TransferStage, AttachmentStage, miplevel, firstlayer, layercount);
			return;
		}
		TransitionLayout(source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, AttachmentStage, TransferStage, miplevel, firstlayer, layercount);
		TransitionLayout(destination, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, AttachmentStage, TransferStage, miplevel, firstlayer, layercount);
		vkCmdCopyImage(handle, source->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
		TransitionLayout(source, OrGeneral(sourcelayout), TransferStage, AttachmentStage, miplevel, firstlayer, layercount);
		TransitionLayout(destination, OrGeneral(destinationlayout), TransferStage, AttachmentStage, miplevel, firstlayer, layercount);
	}

	// Takes level 0 of layer 0 over the source's full width and height, so the target must be at
	// least that large.
	void GPUCommandBuffer::Resolve(std::shared_ptr<RenderTexture> source, std::shared_ptr<RenderTexture> target)
	{
		Assert(source != nullptr && target != nullptr);
		KeepAlive(source);
		KeepAlive(target);
		// A target samplecount of 0 or 1 counts as single-sampled. Vulkan's resolve converts no
		// formats, so they must match.
		Assert(source->samplecount > 1 && target->samplecount < 2 && source->format == target->format);
		VkImageResolve region{};
		region.srcSubresource = {FormatAspect(source->format), 0, 0, 1};
		region.dstSubresource = region.srcSubresource;
		region.extent = {uint32_t(source->size.x), uint32_t(source->size.y), 1};
		const VkImageLayout sourcelayout = source->GetLayout(0, 0);
		const VkImageLayout targetlayout = target->GetLayout(0, 0);
		TransitionLayout(source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, FragmentStage, TransferStage, 0, 0, 1);
		TransitionLayout(target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, FragmentStage, TransferStage, 0, 0, 1);
		// The tracked layouts are passed here; the two transitions above have just set them to the
		// transfer ones.
		vkCmdResolveImage(handle, source->GetImage(), source->GetLayout(0, 0), target->GetImage(), target->GetLayout(0, 0), 1, &region);
		// A remembered UNDEFINED leaves the image in its transfer layout.
		TransitionLayout(source, sourcelayout, TransferStage, FragmentStage, 0, 0, 1);
		TransitionLayout(target, targetlayout, TransferStage, FragmentStage, 0, 0, 1);
	}

	void GPUCommandBuffer::FullBarrier()
	{
		Assert(handle != VK_NULL_HANDLE);
		VkMemoryBarrier2 barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER_2};
		barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT | VK_PIPELINE_STAGE_2_TRANSFER_BIT;
		// MEMORY_WRITE and MEMORY_READ already cover every kind of access; the transfer bits only
		// name one of them again.
		barrier.srcAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT | VK_ACCESS_2_TRANSFER_WRITE_BIT;
		barrier.dstStageMask = barrier.srcStageMask;
		barrier.dstAccessMask = VK_ACCESS_2_MEMORY_READ_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT | VK_ACCESS_2_TRANSFER_READ_BIT;
		VkDependencyInfo dependency{VK_STRUCTURE_TYPE_DEPENDENCY_INFO};
		dependency.memoryBarrierCount = 1;
		dependency.pMemoryBarriers = &barrier;
		// Called through the pointer that GPUDevice::Initialize looks up, so the device must have
		// been initialised.
		pool->device->vkCmdPipelineBarrier2KHR(handle, &dependency);
	}

	// Copies the bytes into host-visible memory and queues a description; no Vulkan command is
	// recorded yet. The caller may free source as soon as this returns.
	TextureUpload GPUCommandBuffer::QueueTextureUpload(std::shared_ptr<RenderTexture> texture, const void* source, uint64_t count, int32_t miplevel, int32_t layer, const iVec3& offset, const iVec3& extent)
	{
		Assert(texture != nullptr && source != nullptr && count > 0);
		const std::shared_ptr<GPUDevice>& device = pool->device;
		// A pooled buffer fits when it is at least the size and at most half as big again.
		std::shared_ptr<GPUBuffer> staging;
		for (auto entry = device->stagingpool.begin(); entry != device->stagingpool.end(); ++entry)
		{
			const uint64_t size = (*entry)->GetSize();
			// For a count of 1000 the sizes 1000 to 1500 fit, as 1500 * 2 = 1000 * 3. A larger
			// buffer is left for a larger upload.
			if (size >= count && size * 2 <= count * 3)
			{
				staging = *entry;
				// Taken out of the pool so that no other upload overwrites it before the GPU has
				// read it. Reset puts it back.
				device->stagingpool.erase(entry);
				break;
			}
		}
		if (!staging)
		{
			staging = std::make_shared<GPUBuffer>(device, false);
			staging->Initialize(count, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, GPUMemoryAllocator::CPU_ONLY);
		}
		KeepAlive(texture);
		void* mapped = nullptr;
		// The mapping itself happens inside the Assert, as does the closing call in End, so Assert
		// has to evaluate its argument in every build.
		Assert(device->allocator->Map(staging->allocation, &mapped) == VK_SUCCESS);
		std::memcpy(mapped, source, count);
		// Needed where the memory is not host-coherent: without the flush the GPU could read stale
		// bytes.
		device->allocator->Flush(staging->allocation, 0, count);
		device->allocator->Unmap(staging->allocation);

		TextureUpload upload;
		upload.staging = staging;
		upload.texture = texture;
		upload.count = count;
		upload.offset = offset;
		upload.extent = extent;
		upload.level = miplevel;
		upload.layer = layer;
		// Only three zeros together select the whole level; an extent with just one zero side is
		// kept as given.
		if (extent.x == 0 && extent.y == 0 && extent.z == 0) upload.extent = iVec3(texture->GetMipWidth(miplevel), texture->GetMipHeight(miplevel), texture->GetMipDepth(miplevel));
		uploads.push_back(upload);
		// Held apart from the queue, because uploads is emptied on recording while the buffer must
		// stay out of the pool until Reset.
		recycle.push_back(staging);
		return upload;
	}

	// Call between Begin and End. It uses ImageBarrier directly instead of TransitionLayout, so
	// that the stages and accesses can depend on the layout found.
	bool GPUCommandBuffer::RecordTextureUploads()
	{
		Assert(handle != VK_NULL_HANDLE);
		bool becameready = false;
		for (const TextureUpload& upload : uploads)
		{
			KeepAlive(upload.staging);
			KeepAlive(upload.texture);
			RenderTexture& texture = *upload.texture;
			const VkImageLayout current = texture.GetLayout(upload.level, upload.layer);
			// Whatever last touched a GENERAL image (a blit, a shader) is waited for in full.
			if (current == VK_IMAGE_LAYOUT_UNDEFINED)
				ImageBarrier(handle, texture, current, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, TransferStage, 0, VK_ACCESS_TRANSFER_WRITE_BIT, upload.level, upload.layer, 1);
			else if (current == VK_IMAGE_LAYOUT_GENERAL)
				ImageBarrier(handle, texture, current, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, TransferStage, VK_ACCESS_MEMORY_WRITE_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, upload.level, upload.layer, 1);
			else
				RuntimeError(VulkanMessages::UnsupportedLayoutTransition);
			// ImageBarrier does not touch the texture, so the tracked layout is set by hand here
			// and again after the copy.
			texture.layouts[upload.level][upload.layer] = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;

			// Multisampled images take no copies from buffers; they are only moved to GENERAL.
			if (texture.imageinfo.samples == VK_SAMPLE_COUNT_1_BIT)
			{
				// Zeroed regions leave the buffer's row length and image height at 0, which tells
				// Vulkan that the staged rows are tightly packed.
				VkBufferImageCopy regions[2]{};
				uint32_t count = 1;
				regions[0].imageSubresource = {texture.GetAspect(), uint32_t(upload.level), uint32_t(upload.layer), 1};
				regions[0].imageOffset = {upload.offset.x, upload.offset.y, upload.offset.z};
				regions[0].imageExtent = {uint32_t(upload.extent.x), uint32_t(upload.extent.y), uint32_t(upload.extent.z)};
				// Vulkan allows one aspect per region in a copy from a buffer, so a combined
				// depth-stencil image takes two regions.
				if (texture.GetAspect() == (VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT))
				{
					regions[1] = regions[0];
					regions[0].imageSubresource.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
					regions[1].imageSubresource.aspectMask = VK_IMAGE_ASPECT_STENCIL_BIT;
					count = 2;
				}
				vkCmdCopyBufferToImage(handle, upload.staging->buffer, texture.GetImage(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, count, regions);
			}

			if (texture.GetLayout(upload.level, upload.layer) != VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL) RuntimeError(VulkanMessages::UnsupportedLayoutTransition);
			// The next user is not known here, so all stages and both reads and writes wait for
			// the copy.
			ImageBarrier(handle, texture, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL, TransferStage, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT, upload.level, upload.layer, 1);
			texture.layouts[upload.level][upload.layer] = VK_IMAGE_LAYOUT_GENERAL;
			// Set at a texture's first recorded upload, whichever level or layer that is. Later
			// uploads of the same texture no longer count towards the return value.
			if (!texture.ready)
			{
				texture.ready = true;
				becameready = true;
			}
		}
		uploads.clear();
		return becameready;
	}

	// The GPU must be done with the commands. The objects they use may die here, and the staging
	// buffers may be overwritten by the next upload. FlushUploads waits for the queue before
	// calling this.
	void GPUCommandBuffer::Reset()
	{
		Assert(handle != VK_NULL_HANDLE);
		// Resetting a single buffer works because GPUCommandPool creates its pool with the flag
		// that allows it.
		vkResetCommandBuffer(handle, 0);
		keepalive.clear();
		auto& staging = pool->device->stagingpool;
		// Put at the front, so the first-fit search in QueueTextureUpload meets the most recently
		// used buffers first.
		staging.insert(staging.begin(), recycle.begin(), recycle.end());
		recycle.clear();
	}

	void GPUCommandBuffer::Begin()
	{
		Assert(handle != VK_NULL_HANDLE);
		VkCommandBufferBeginInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
		VkCommandBufferInheritanceInfo inheritance{VK_STRUCTURE_TYPE_COMMAND_BUFFER_INHERITANCE_INFO};
		// Vulkan requires inheritance info for secondary command buffers; primary ones begin with
		// neither flags nor inheritance.
		if (level == VK_COMMAND_BUFFER_LEVEL_SECONDARY)
		{
			info.flags = VK_COMMAND_BUFFER_USAGE_RENDER_PASS_CONTINUE_BIT;
			info.pInheritanceInfo = &inheritance;
		}
		GPUDevice::CheckVkResult(vkBeginCommandBuffer(handle, &info));
	}

	void GPUCommandBuffer::End()
	{
		Assert(vkEndCommandBuffer(handle) == VK_SUCCESS);
	}

	void GPUCommandBuffer::Free()
	{
		keepalive.clear();
		// Unlike in Reset, the staging buffers are dropped here and do not return to the device's
		// pool.
		recycle.clear();
		// A released pool has already freed its command buffers, so the call is skipped then and
		// only the handle is cleared.
		if (handle != VK_NULL_HANDLE && pool && pool->pool != VK_NULL_HANDLE && pool->device && pool->device->device != VK_NULL_HANDLE) vkFreeCommandBuffers(pool->device->device, pool->pool, 1, &handle);
		handle = VK_NULL_HANDLE;
	}
}
