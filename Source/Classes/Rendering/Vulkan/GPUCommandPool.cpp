/*
 * Creates a command pool for one queue family and destroys it once, in Release or in the
 * destructor, whichever runs first.
 */
#include "GPUCommandPool.h"

#include "GPUDevice.h"

namespace Orvex::Render
{
	GPUCommandPool::GPUCommandPool(std::shared_ptr<GPUDevice> device, uint32_t family) : device(std::move(device))
	{
		classname = "GPUCommandPool";
		VkCommandPoolCreateInfo info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
		// Without this flag GPUCommandBuffer::Reset could not reset one buffer on its own.
		info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
		info.queueFamilyIndex = family;
		if (vkCreateCommandPool(this->device->device, &info, nullptr, &pool) != VK_SUCCESS) pool = VK_NULL_HANDLE;
	}

	GPUCommandPool::~GPUCommandPool()
	{
		Release();
	}

	void GPUCommandPool::Release()
	{
		if (pool != VK_NULL_HANDLE && device && device->device != VK_NULL_HANDLE) vkDestroyCommandPool(device->device, pool, nullptr);
		pool = VK_NULL_HANDLE;
	}
}
