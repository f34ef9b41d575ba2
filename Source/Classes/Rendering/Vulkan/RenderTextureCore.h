#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <vulkan/vulkan_core.h>

#include "../../Core/Object.h"
#include "GPUMemoryAllocator.h"

namespace Orvex::Core
{
	class IDSystem;
}

namespace Orvex::Render
{
	class GPUDevice;
	class RenderingThreadManager;

	// The Vulkan objects of a render texture and its slot in its kind's texture list. When the
	// last reference goes it gives the slots back and destroys what it owns.
	class RenderTextureCore : public Object
	{
	public:
		std::shared_ptr<GPUDevice> device;
		// False when a swap chain owns the image, its views and its sampler.
		bool ownsimage = true;
		VkImage image = VK_NULL_HANDLE;
		GPUMemoryAllocator::Allocation* allocation = nullptr;
		VkImageView view = VK_NULL_HANDLE;
		VkImageView cubearrayview = VK_NULL_HANDLE;
		// The sampler descriptors take, one of samplers.
		VkSampler sampler = VK_NULL_HANDLE;
		// Every sampler made for the texture, by filter and clamps, destroyed with the core.
		std::map<uint32_t, VkSampler> samplers;
		// Attachment and storage textures: one view per layer and mip level (layer * levels + level).
		std::vector<VkImageView> subresourceviews;
		// Layered attachment textures with mipmaps: level 0 of every layer, what a pass over all
		// layers renders into (a view of several levels is no attachment).
		VkImageView levelzeroview = VK_NULL_HANDLE;
		std::shared_ptr<Core::IDSystem> slotallocator;
		// First index in the kind's list; -1 until initialised.
		int32_t slot = -1;
		// How many consecutive indices the texture holds, and in which list.
		int32_t slotcount = 0;
		int32_t list = -1;
		std::weak_ptr<RenderingThreadManager> manager;

		RenderTextureCore();
		~RenderTextureCore() override;
	};
}
