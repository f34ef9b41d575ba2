/*
 * Caches the pipelines made from a shader's modules and hands them out by render state. A lookup
 * succeeds only if the modules an entry was made from are still in their slots; otherwise the
 * entry is dropped and a new one prepared. GetPipeline finishes the pipeline before returning it,
 * while QueuePipeline leaves that to the device's builder. Both share one map, so a draw picks up
 * what was queued for it.
 */
#include "RenderShader.h"

#include <algorithm>
#include <iterator>
#include <tuple>

#include "../../Files/Print.h"
#include "GPUDevice.h"
#include "RenderPipeline.h"
#include "RenderPipelineBuilder.h"
#include "RenderShaderModule.h"
#include "RenderingThreadManager.h"

namespace Orvex::Render
{
	bool PipelineCacheOrder::operator()(const RenderPipelineSettings& a, const RenderPipelineSettings& b) const
	{
		const auto made = [](const RenderPipelineSettings& s)
		{
			return std::tie(s.colorAttachmentCount, s.depthFormat, s.primitiveType, s.polygonMode, s.cullBackFaces, s.frontFace, s.depthWrite, s.depthTest, s.depthCompareOp, s.transparent, s.subpass, s.surfaceFeatures);
		};
		if (made(a) != made(b)) return made(a) < made(b);
		// Compared as the pipeline will use them, not as stored: samples 0 and 1 both give 1 and
		// share an entry.
		if (a.GetSampleCount() != b.GetSampleCount()) return a.GetSampleCount() < b.GetSampleCount();
		if (a.GetViewMask() != b.GetViewMask()) return a.GetViewMask() < b.GetViewMask();
		return std::lexicographical_compare(std::begin(a.colorFormats), std::end(a.colorFormats), std::begin(b.colorFormats), std::end(b.colorFormats));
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
		// This class takes its device only here, so until a SetModule call finds one,
		// QueuePipeline does nothing.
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

	std::shared_ptr<RenderPipeline> RenderShader::FindPipeline(const RenderPipelineSettings& settings)
	{
		auto found = pipelines.find(settings);
		if (found == pipelines.end()) return nullptr;
		const auto& stages = found->second->stages;
		const auto& serials = found->second->serials;
		size_t index = 0;
		bool same = true;
		for (const auto& module : modules)
		{
			if (!module) continue;
			// The serial is compared as well because Vulkan may give a new module the handle of a
			// destroyed one. The index test comes first, so a module beyond the cached stages is
			// never looked up.
			if (index >= stages.size() || stages[index].module != module->module || serials[index] != module->serial) same = false;
			++index;
		}
		// Catches a removed module: with vertex and fragment stages cached and only the vertex
		// module left, index ends at 1 against 2.
		if (same && index == stages.size()) return found->second;
		pipelines.erase(found);
		return nullptr;
	}

	std::shared_ptr<RenderPipeline> RenderShader::AddPipeline(const RenderPipelineSettings& settings)
	{
		auto pipeline = std::make_shared<RenderPipeline>();
		RenderPipelineSettings copy = settings;
		copy.tessellation = modules[RenderShaderModule::STAGE_CONTROL] != nullptr || modules[RenderShaderModule::STAGE_EVALUATION] != nullptr;
		copy.shader = CastTo<RenderShader>();
		if (!pipeline->Prepare(device, copy)) return nullptr;
		// Stored under the caller's settings, not the copy; the map's order ignores tessellation
		// and shader, the two fields changed, so lookups match either way. emplace would keep an
		// existing entry, so callers run FindPipeline first.
		pipelines.emplace(settings, pipeline);
		return pipeline;
	}

	std::shared_ptr<RenderPipeline> RenderShader::GetPipeline(const RenderPipelineSettings& settings)
	{
		auto pipeline = FindPipeline(settings);
		if (!pipeline) pipeline = AddPipeline(settings);
		if (!pipeline) return nullptr;
		try
		{
			pipeline->Finish();
		}
		catch (...)
		{
			// Nothing is cached for a pipeline Vulkan refuses.
			pipelines.erase(settings);
			throw;
		}
		return pipeline;
	}

	void RenderShader::QueuePipeline(const RenderPipelineSettings& settings)
	{
		if (!device || !device->pipelinebuilder || FindPipeline(settings)) return;
		if (auto pipeline = AddPipeline(settings)) device->pipelinebuilder->Queue(pipeline);
	}
}
