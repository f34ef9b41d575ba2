#include "RenderShaderModule.h"

#include <atomic>

#include "../../Files/Buffer.h"
#include "../../Files/Print.h"
#include "GPUDevice.h"
#include "RenderPipelineBuilder.h"
#include "RenderingThreadManager.h"

namespace Orvex::Render
{
	RenderShaderModule::RenderShaderModule(std::shared_ptr<RenderingThreadManager> manager) : manager(manager)
	{
		classname = "RenderShaderModule";
		Destroy();
	}

	RenderShaderModule::~RenderShaderModule()
	{
		Destroy();
	}

	void RenderShaderModule::Clear()
	{
		Destroy();
	}

	// Clear's work, callable from the constructor and destructor without virtual dispatch.
	void RenderShaderModule::Destroy()
	{
		stage = STAGE_NONE;
		stageinfo = VkPipelineShaderStageCreateInfo{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
		if (module != VK_NULL_HANDLE)
		{
			// A builder may be making a pipeline from it.
			if (device->pipelinebuilder) device->pipelinebuilder->Settle();
			vkDestroyShaderModule(device->device, module, nullptr);
			module = VK_NULL_HANDLE;
		}
		serial = 0;
		entrypoint = "main";
		code.reset();
	}

	void RenderShaderModule::SetPath(const WString& path)
	{
		this->path = path;
	}

	void RenderShaderModule::SetCode(std::shared_ptr<Buffer> code, int32_t stage)
	{
		const WString kept = path;
		Clear();
		this->code = std::move(code);
		path = kept;
		this->stage = stage;
		Create();
	}

	bool RenderShaderModule::Create()
	{
		if (!code) return false;
		// Code from an asset file is outside input: Vulkan takes whole SPIR-V words only and reads
		// a driver's worth of undefined behaviour from anything else, so such code is refused.
		constexpr uint32_t SpirvMagic = 0x07230203;
		const uint64_t bytes = code->GetSize();
		if (bytes < 4 || bytes % 4 != 0 || *static_cast<const uint32_t*>(code->GetData()) != SpirvMagic) return false;
		auto owner = manager.lock();
		if (!owner || !owner->device) return false;
		device = owner->device;
		// SPIR-V is a sequence of 32-bit words; Vulkan reads the size in bytes as given.
		VkShaderModuleCreateInfo info{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
		info.codeSize = size_t(bytes);
		info.pCode = static_cast<const uint32_t*>(code->GetData());
		GPUDevice::CheckVkResult(vkCreateShaderModule(device->device, &info, nullptr, &module));
		Assert(module != VK_NULL_HANDLE);
		static std::atomic<uint64_t> made{0};
		serial = ++made;
		stageinfo = VkPipelineShaderStageCreateInfo{VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
		stageinfo.stage = stage >= 0 && stage <= STAGE_MESH ? VkShaderStageFlagBits(1u << stage) : VkShaderStageFlagBits(0);
		stageinfo.module = module;
		stageinfo.pName = entrypoint.c_str();
		code.reset();
		return true;
	}
}
