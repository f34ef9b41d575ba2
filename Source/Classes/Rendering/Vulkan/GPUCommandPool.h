#pragma once

#include <cstdint>
#include <memory>

#include <vulkan/vulkan_core.h>

#include "../../Core/Object.h"

namespace Orvex::Render
{
	class GPUDevice;

	// One command pool of one queue family; its buffers may be reset one by one.
	class GPUCommandPool : public Object
	{
	public:
		std::shared_ptr<GPUDevice> device;
		// Null when creation failed; the buffers allocated from it then stay null too.
		VkCommandPool pool = VK_NULL_HANDLE;

		GPUCommandPool(std::shared_ptr<GPUDevice> device, uint32_t family);
		~GPUCommandPool() override;
		// Destroys the pool now (its buffers with it); the device calls it when it shuts down.
		void Release();
	};
}
