/*
 * Tears a texture down in two stages. The destructor first empties its list entries and returns
 * its slot IDs, which needs no live device, then destroys the Vulkan handles and frees the
 * allocation, which does. Views go before the image they were made from.
 */
#include "RenderTextureCore.h"

#include "../../Core/IDSystem.h"
#include "GPUDevice.h"
#include "RenderingThreadManager.h"

namespace Orvex::Render
{
	RenderTextureCore::RenderTextureCore()
	{
		classname = "RenderTextureCore";
	}

	RenderTextureCore::~RenderTextureCore()
	{
		if (slot >= 0)
		{
			if (auto owner = manager.lock())
			{
				if (list >= 0 && list < RenderingThreadManager::TEXTURELISTS)
				{
					auto& entries = owner->texturelists[list];
					// Slot 5 with slotcount 3 clears entries 5 to 7, or fewer where the list ends
					// sooner.
					for (int32_t index = slot; index < slot + slotcount && index < int32_t(entries.size()); ++index) entries[index].reset();
				}
				owner->descriptorsdirty = true;
			}
			if (slotallocator) slotallocator->FreeIDs(slot);
			slot = -1;
		}
		// A device already shut down took every object with it.
		if (!device || device->device == VK_NULL_HANDLE) return;
		VkDevice handle = device->device;
		if (ownsimage)
		{
			bool ownsampler = sampler != VK_NULL_HANDLE;
			// The current sampler is normally also in this map; a match clears the flag so the
			// handle is not destroyed twice.
			for (const auto& [key, made] : samplers)
			{
				if (made == sampler) ownsampler = false;
				vkDestroySampler(handle, made, nullptr);
			}
			if (ownsampler) vkDestroySampler(handle, sampler, nullptr);
			if (view != VK_NULL_HANDLE) vkDestroyImageView(handle, view, nullptr);
			if (cubearrayview != VK_NULL_HANDLE) vkDestroyImageView(handle, cubearrayview, nullptr);
			if (levelzeroview != VK_NULL_HANDLE) vkDestroyImageView(handle, levelzeroview, nullptr);
			for (VkImageView subresource : subresourceviews)
			{
				if (subresource != VK_NULL_HANDLE) vkDestroyImageView(handle, subresource, nullptr);
			}
			if (image != VK_NULL_HANDLE) vkDestroyImage(handle, image, nullptr);
		}
		if (allocation != nullptr && device->allocator) device->allocator->DestroyImage(VK_NULL_HANDLE, allocation);
	}
}
