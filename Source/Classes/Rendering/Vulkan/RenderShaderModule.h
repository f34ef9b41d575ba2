#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <vulkan/vulkan_core.h>

#include "../../Core/Object.h"
#include "../../Core/WString.h"

namespace Orvex
{
	class Buffer;
}

namespace Orvex::Render
{
	class GPUDevice;
	class RenderingThreadManager;

	// The render thread's side of a shader module asset: one Vulkan shader module made from SPIR-V
	// and the stage description pipelines copy. Render thread only.
	class RenderShaderModule : public Object
	{
	public:
		static constexpr int32_t STAGE_NONE = -1;
		static constexpr int32_t STAGE_VERTEX = 0;
		static constexpr int32_t STAGE_CONTROL = 1;
		static constexpr int32_t STAGE_EVALUATION = 2;
		static constexpr int32_t STAGE_GEOMETRY = 3;
		static constexpr int32_t STAGE_FRAGMENT = 4;
		static constexpr int32_t STAGE_COMPUTE = 5;
		static constexpr int32_t STAGE_TASK = 6;
		static constexpr int32_t STAGE_MESH = 7;

		// STAGE_NONE while the module holds nothing.
		int32_t stage = STAGE_NONE;
		std::shared_ptr<GPUDevice> device;
		VkShaderModule module = VK_NULL_HANDLE;
		// Tells each made module apart from every other, also from a later one that Vulkan hands
		// the same handle: pipelines compare it to find they were made from replaced code.
		uint64_t serial = 0;
		VkPipelineShaderStageCreateInfo stageinfo{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
		std::string entrypoint = "main";
		// The asset's path, kept for messages and reloads.
		WString path;
		// A vertex stage's input locations, a bit each (an array's first): its pipelines fetch no
		// vertex attribute it does not declare.
		uint32_t inputlocations = 0;
		// A vertex stage declaring an input from GPUDevice::INSTANCESTREAMLOCATION up: it reads the
		// instance stream, and its pipelines take the device's instanced vertex input.
		bool readsinstancestream = false;
		// A fragment stage declaring RenderPipeline::SURFACEFEATURES_CONSTANT: its pipelines differ by
		// the settings' surfaceFeatures, where everyone else's take them all.
		bool takessurfacefeatures = false;
		// The SPIR-V words until the module is made.
		std::shared_ptr<Buffer> code;

		explicit RenderShaderModule(std::shared_ptr<RenderingThreadManager> manager);
		~RenderShaderModule() override;

		// Replaces the module with one made from code (null leaves it empty); the path is kept.
		virtual void SetCode(std::shared_ptr<Buffer> code, int32_t stage);
		virtual void SetPath(const WString& path);
		virtual void Clear();
		// False without code, with code that is not whole SPIR-V words, or without a device; raises "Vulkan error :" when Vulkan refuses
		// the code.
		virtual bool Create();

	private:
		std::weak_ptr<RenderingThreadManager> manager;
		void Destroy();
	};
}
