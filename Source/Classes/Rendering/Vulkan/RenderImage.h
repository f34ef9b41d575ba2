#pragma once

#include <cstdint>

#include <vulkan/vulkan_core.h>

namespace Orvex::Render
{
	// One Vulkan image and the layout it is in, moved from transfer to shader reads.
	class RenderImage
	{
	public:
		VkImage image = VK_NULL_HANDLE;
		VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;

		virtual ~RenderImage() = default;

		// From TRANSFER_DST to GENERAL for the fragment shader, one colour level and layer;
		// raises "Unsupported layout transition." from any other layout.
		virtual void Transition(VkCommandBuffer commands, int32_t unused, int32_t level, int32_t layer);
	};
}
