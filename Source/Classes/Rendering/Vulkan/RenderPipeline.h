#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <vulkan/vulkan_core.h>

#include "../../Core/Object.h"
#include "RenderPipelineSettings.h"

namespace Orvex::Render
{
	class GPUDevice;

	// One graphics or compute pipeline made for a shader and a settings record, drawing with
	// dynamic rendering through the device's shared pipeline layouts. Prepared and cached by the
	// shader on the render thread; the Vulkan pipeline itself is made there when first needed or
	// earlier by one of the device's pipeline builders, whichever claims it first.
	class RenderPipeline : public Object
	{
	public:
		static constexpr int32_t STATE_UNMADE = 0;
		static constexpr int32_t STATE_MAKING = 1;
		static constexpr int32_t STATE_MADE = 2;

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

		// The specialization constant through which a graphics pipeline's fragment stage learns
		// its colour attachment count (an int; SurfaceOutput.glsl).
		static constexpr uint32_t COLORATTACHMENTS_CONSTANT = 0;
		// The one through which it learns the settings' surfaceFeatures (an int; Unlit.glsl).
		static constexpr uint32_t SURFACEFEATURES_CONSTANT = 1;
		// The one through which every stage learns the view count (1 without multiview; Scene.glsl).
		static constexpr uint32_t VIEWS_CONSTANT = 2;

		RenderPipeline();
		~RenderPipeline() override;

		// Builds the pipeline for the settings' shader now: Prepare, then Make.
		bool Initialize(std::shared_ptr<GPUDevice> device, const RenderPipelineSettings& settings);
		// Render thread: copies the shader's stages and checks the settings, making nothing yet.
		// False when the shader has neither a vertex nor a compute module, or its stages cannot
		// make a valid pipeline (one tessellation stage without the other, patches without
		// tessellation stages). Raises "Assert failed." for an unknown primitive type or
		// attachment count.
		bool Prepare(std::shared_ptr<GPUDevice> device, const RenderPipelineSettings& settings);
		// Any thread: takes the prepared pipeline to make it; false when another thread has it or
		// it is made.
		bool Claim();
		// The claimer: makes the Vulkan pipeline from what Prepare copied, reading nothing the
		// render thread changes. Raises "Vulkan error :" when Vulkan refuses it, leaving the
		// pipeline unmade for the next claimer.
		void Make();
		// Render thread: returns once the pipeline is made, making it here unless a builder is
		// at it already (then waits for it). Raises as Make.
		void Finish();
		bool IsMade() const;

	private:
		std::atomic<int32_t> state{STATE_UNMADE};
		// What Prepare decided: the settings (their weak references never read off the render
		// thread), whether the stages draw patches and whether the vertex stage reads the
		// instance stream.
		RenderPipelineSettings made;
		bool tessellated = false;
		bool instanced = false;
		// The device's vertex input (instanced or not) with only the attributes the vertex stage
		// declares: the driver fetches and converts every attribute given, read or not.
		std::vector<VkVertexInputAttributeDescription> attributes;
		VkPipelineVertexInputStateCreateInfo vertexinput{VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
	};
}
