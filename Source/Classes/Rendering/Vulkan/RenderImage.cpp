/*
 * Records the barrier that lets the fragment shader read one level and layer a transfer has just
 * written, and keeps the tracked layout in step with it.
 */
#include "RenderImage.h"

#include "../../Files/Print.h"
#include "VulkanMessages.h"

namespace Orvex::Render
{
	void RenderImage::Transition(VkCommandBuffer commands, int32_t unused, int32_t level, int32_t layer)
	{
		if (layout != VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL) RuntimeError(VulkanMessages::UnsupportedLayoutTransition);
		VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
		barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
		barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
		barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
		barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
		barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
		barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
		barrier.image = image;
		// The record keeps no format; the images it serves are colour images.
		barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, uint32_t(level), 1, uint32_t(layer), 1};
		vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);
		// The field changes when the barrier is recorded, not when the GPU runs it, so it holds
		// true for later commands only if they are submitted in recording order.
		layout = VK_IMAGE_LAYOUT_GENERAL;
	}
}
