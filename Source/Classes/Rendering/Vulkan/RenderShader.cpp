#include "RenderShader.h"

#include <tuple>

#include "../../Files/Print.h"
#include "RenderPipeline.h"
#include "RenderShaderModule.h"
#include "RenderingThreadManager.h"

namespace Orvex::Render
{
	bool PipelineCacheOrder::operator()(const RenderPipelineSettings& a, const RenderPipelineSettings& b) const
	{
		if (a < b) return true;
		if (b < a) return false;
		return std::tie(a.depthTest, a.depthCompareOp, a.subpass) < std::tie(b.depthTest, b.depthCompareOp, b.subpass);
	}

	RenderShader::RenderShader(std::shared_ptr<RenderingThreadManager> manager) : manager(manager)
	{
		classname = "RenderShader";
		Empty();
	}

	RenderShader::~RenderShader()
	{
		Empty();
	}

	void RenderShader::Clear()
	{
		Empty();
	}

	void RenderShader::Empty()
	{
		pipelines.clear();
		hastessellation = false;
		for (auto& module : modules) module.reset();
	}

	void RenderShader::SetModule(std::shared_ptr<RenderShaderModule> module, int32_t stage)
	{
		auto owner = manager.lock();
		if (!owner || !owner->device) return;
		device = owner->device;
		// Task and mesh modules have no slot.
		if (stage < 0 || stage >= SLOTS) return;
		if (module)
		{
			Assert(module->module != VK_NULL_HANDLE);
			if (module->stage == RenderShaderModule::STAGE_CONTROL || module->stage == RenderShaderModule::STAGE_EVALUATION) hastessellation = true;
			Assert(stage == module->stage);
		}
		// Cached pipelines are checked against the modules when next asked for.
		modules[size_t(stage)] = std::move(module);
	}

	std::shared_ptr<RenderPipeline> RenderShader::GetPipeline(const RenderPipelineSettings& settings)
	{
		auto found = pipelines.find(settings);
		if (found != pipelines.end())
		{
			const auto& stages = found->second->stages;
			const auto& serials = found->second->serials;
			size_t index = 0;
			bool same = true;
			for (const auto& module : modules)
			{
				if (!module) continue;
				if (index >= stages.size() || stages[index].module != module->module || serials[index] != module->serial) same = false;
				++index;
			}
			if (same && index == stages.size()) return found->second;
			pipelines.erase(found);
		}

		auto pipeline = std::make_shared<RenderPipeline>();
		RenderPipelineSettings copy = settings;
		copy.tessellation = modules[RenderShaderModule::STAGE_CONTROL] != nullptr || modules[RenderShaderModule::STAGE_EVALUATION] != nullptr;
		copy.shader = CastTo<RenderShader>();
		if (!pipeline->Initialize(device, copy)) return nullptr;
		pipelines.emplace(settings, pipeline);
		return pipeline;
	}
}
