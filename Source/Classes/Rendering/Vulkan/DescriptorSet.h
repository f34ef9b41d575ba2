#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <vulkan/vulkan_core.h>

#include "../../Core/Object.h"

namespace Orvex::Render
{
	class GPUDevice;

	// One descriptor set from the device's pool, given back to it when destroyed. Its user
	// allocates it and keeps in it what the set refers to.
	class DescriptorSet : public Object
	{
	public:
		// What the set's bindings refer to, kept alive while the set may be in use.
		std::map<std::shared_ptr<Object>, std::shared_ptr<Object>> references;
		std::shared_ptr<GPUDevice> device;
		// Null until the user allocates it from the device's descriptor pool.
		VkDescriptorSet set = VK_NULL_HANDLE;
		// The handles last written into the set, so unchanged bindings are not written again.
		std::vector<uint64_t> handles;

		explicit DescriptorSet(std::shared_ptr<GPUDevice> device);
		~DescriptorSet() override;
	};
}
