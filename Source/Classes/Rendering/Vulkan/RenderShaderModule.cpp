#include "RenderShaderModule.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "../../Files/Buffer.h"
#include "../../Files/Print.h"
#include "GPUDevice.h"
#include "RenderPipeline.h"
#include "RenderPipelineBuilder.h"
#include "RenderingThreadManager.h"

namespace Orvex::Render
{
	namespace
	{
		// The locations of the input variables the code declares, a bit each (an array's first
		// location only). Locations are decorations, which come before the variables they decorate.
		uint32_t ModuleInputLocations(const uint32_t* words, size_t count)
		{
			constexpr uint32_t OpDecorate = 71;
			constexpr uint32_t OpVariable = 59;
			constexpr uint32_t DecorationLocation = 30;
			constexpr uint32_t StorageClassInput = 1;
			std::vector<std::pair<uint32_t, uint32_t>> located;
			uint32_t locations = 0;
			for (size_t at = 5; at < count;)
			{
				const uint32_t length = words[at] >> 16;
				const uint32_t opcode = words[at] & 0xFFFFu;
				if (length == 0 || length > count - at) return locations;
				if (opcode == OpDecorate && length >= 4 && words[at + 2] == DecorationLocation && words[at + 3] < 32) located.emplace_back(words[at + 1], words[at + 3]);
				else if (opcode == OpVariable && length >= 4 && words[at + 3] == StorageClassInput)
				{
					for (const auto& [id, location] : located)
					{
						if (id == words[at + 2]) locations |= 1u << location;
					}
				}
				at += length;
			}
			return locations;
		}

		// Whether the code declares a specialization constant of that id.
		bool ModuleDeclaresConstant(const uint32_t* words, size_t count, uint32_t id)
		{
			constexpr uint32_t OpDecorate = 71;
			constexpr uint32_t DecorationSpecId = 1;
			for (size_t at = 5; at < count;)
			{
				const uint32_t length = words[at] >> 16;
				if (length == 0 || length > count - at) return false;
				if ((words[at] & 0xFFFFu) == OpDecorate && length >= 4 && words[at + 2] == DecorationSpecId && words[at + 3] == id) return true;
				at += length;
			}
			return false;
		}
	}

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
		inputlocations = 0;
		readsinstancestream = false;
		takessurfacefeatures = false;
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
		inputlocations = stage == STAGE_VERTEX ? ModuleInputLocations(info.pCode, size_t(bytes / 4)) : 0;
		readsinstancestream = (inputlocations >> GPUDevice::INSTANCESTREAMLOCATION) != 0;
		takessurfacefeatures = stage == STAGE_FRAGMENT && ModuleDeclaresConstant(info.pCode, size_t(bytes / 4), RenderPipeline::SURFACEFEATURES_CONSTANT);
		code.reset();
		return true;
	}
}
