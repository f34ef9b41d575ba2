#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <vulkan/vulkan_core.h>

#include "../../Core/Object.h"

namespace Orvex::Render
{
	class GPUDevice;
	struct RenderPipelineSettings;

	// One graphics or compute pipeline made for a shader and a settings record, drawing with
	// dynamic rendering through the device's shared pipeline layouts. Made and cached by the
	// shader; render thread only.
	class RenderPipeline : public Object
	{
	public:
		// Copied from the shader's modules, in stage order.
		std::vector<VkPipelineShaderStageCreateInfo> stages;
		// The serial of each stage's module, beside stages.
		std::vector<uint64_t> serials;
		std::shared_ptr<GPUDevice> device;
		VkPipeline pipeline = VK_NULL_HANDLE;
		// What draw code binds it with: the bind point, the device's layout for that kind, and
		// for graphics the primitives it takes (patchcontrolpoints 0 without tessellation).
		VkPipelineBindPoint bindpoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
		VkPipelineLayout layout = VK_NULL_HANDLE;
		VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
		uint32_t patchcontrolpoints = 0;

		RenderPipeline();
		~RenderPipeline() override;

		// Builds the pipeline for the settings' shader. False, with nothing made, when the shader
		// has neither a vertex nor a compute module, or its stages cannot make a valid pipeline
		// (one tessellation stage without the other, patches without tessellation stages).
		// Raises "Assert failed." for an unknown primitive type or attachment count and
		// "Vulkan error :" when Vulkan refuses the pipeline.
		bool Initialize(std::shared_ptr<GPUDevice> device, const RenderPipelineSettings& settings);
	};
}
