#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <vulkan/vulkan_core.h>

#include "../../Core/Object.h"
#include "../../Math/iVec3.h"

namespace Orvex::Render
{
	class GPUBuffer;
	class GPUCommandPool;
	class RenderTexture;

	// Texture data staged for upload, waiting to be recorded into a transfer command buffer.
	struct TextureUpload
	{
		int32_t kind = 1;
		std::shared_ptr<GPUBuffer> staging;
		std::shared_ptr<RenderTexture> texture;
		uint64_t count = 0;
		iVec3 offset;
		iVec3 extent;
		int32_t level = 0;
		int32_t layer = 0;
	};

	// One command buffer of a pool, with what recording needs around it: the objects its commands
	// use are kept alive until Reset, image layouts are tracked in the textures, and texture data
	// is staged in host-visible buffers recycled through the device. Render thread only.
	class GPUCommandBuffer : public Object
	{
	public:
		static constexpr int32_t KIND_TRANSFER = 1;
		static constexpr int32_t KIND_RENDER = 2;
		static constexpr uint64_t STAGINGSIZE = 16384;

		int32_t level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
		std::shared_ptr<GPUCommandPool> pool;
		// Null after Free, or when allocation failed.
		VkCommandBuffer handle = VK_NULL_HANDLE;
		std::vector<std::shared_ptr<Object>> keepalive;
		// Staging buffers of queued uploads, handed back to the device's pool on Reset.
		std::vector<std::shared_ptr<GPUBuffer>> recycle;
		std::vector<TextureUpload> uploads;
		// Transfer kind only: one staging buffer per shared GPU buffer of the device.
		std::array<std::shared_ptr<GPUBuffer>, 9> stagingbuffers;

		GPUCommandBuffer(std::shared_ptr<GPUCommandPool> pool, int32_t level, int32_t kind);
		~GPUCommandBuffer() override;

		// Resolves a multisampled texture into a single-sampled one of the same format.
		virtual void Resolve(std::shared_ptr<RenderTexture> source, std::shared_ptr<RenderTexture> target);
		virtual VkCommandBuffer GetHandle();
		// Builds levels 1 and up of the layers from level 0 by successive linear blits.
		virtual void GenerateMipmaps(std::shared_ptr<RenderTexture> texture, int32_t firstlayer, int32_t layercount);
		// A full memory dependency between everything before and after.
		virtual void FullBarrier();
		virtual void Free();
		virtual void CopyImageRegion(std::shared_ptr<RenderTexture> source, std::shared_ptr<RenderTexture> destination, int32_t miplevel, int32_t firstlayer, int32_t layercount, const iVec3& sourceoffset, const iVec3& extent, const iVec3& destinationoffset);
		virtual void CopyImage(std::shared_ptr<RenderTexture> source, std::shared_ptr<RenderTexture> destination, int32_t miplevel, int32_t firstlayer, int32_t layercount);
		// Moves one level of a run of layers to a layout; nothing is recorded when the level is
		// already there. Raises "Incorrect image layout." when the layers are not all in the
		// layout of the first.
		virtual void TransitionLayout(std::shared_ptr<RenderTexture> texture, VkImageLayout layout, VkPipelineStageFlags sourcestages, VkPipelineStageFlags destinationstages, int32_t miplevel, int32_t firstlayer, int32_t layercount);
		// Stages count bytes for one level and layer; a zero extent means the whole level.
		virtual TextureUpload QueueTextureUpload(std::shared_ptr<RenderTexture> texture, const void* source, uint64_t count, int32_t miplevel, int32_t layer, const iVec3& offset, const iVec3& extent);
		virtual void KeepAlive(std::shared_ptr<Object> object);
		virtual void Reset();
		virtual void Begin();
		virtual void End();

		// Records the queued uploads: each level and layer goes to TRANSFER_DST (from UNDEFINED or
		// GENERAL only, else "Unsupported layout transition."), is copied and ends in GENERAL.
		// Empties the queue; true when a texture became ready.
		bool RecordTextureUploads();
	};
}
