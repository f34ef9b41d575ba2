/*
 * Gives the wrapped descriptor set back to the device's pool on destruction, unless the device or
 * its pool is already gone.
 */
#include "DescriptorSet.h"

#include "GPUDevice.h"

namespace Orvex::Render
{
	DescriptorSet::DescriptorSet(std::shared_ptr<GPUDevice> device) : device(std::move(device))
	{
		classname = "DescriptorSet";
	}

	DescriptorSet::~DescriptorSet()
	{
		if (set != VK_NULL_HANDLE && device && device->device != VK_NULL_HANDLE && device->descriptorpool != VK_NULL_HANDLE) vkFreeDescriptorSets(device->device, device->descriptorpool, 1, &set);
	}
}
