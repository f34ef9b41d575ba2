#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "../../Core/Object.h"
#include "RenderPipelineSettings.h"

namespace Orvex::Render
{
	class GPUDevice;
	class RenderPipeline;
	class RenderShaderModule;
	class RenderingThreadManager;

	// The pipeline cache's order: only what a pipeline is made from (formats, samples, views,
	// primitive, rasterisation, depth and blending), so draws whose records differ in sort keys,
	// batch flags or family share one, and a pipeline made ahead of a draw is the one it finds.
	struct PipelineCacheOrder
	{
		bool operator()(const RenderPipelineSettings& a, const RenderPipelineSettings& b) const;
	};

	// The render thread's side of a shader asset: a module per stage (vertex, tessellation
	// control, tessellation evaluation, geometry, fragment, compute) and the pipelines made from
	// them, one per settings value. Render thread only.
	class RenderShader : public Object
	{
	public:
		static constexpr int32_t SLOTS = 6;

		std::map<RenderPipelineSettings, std::shared_ptr<RenderPipeline>, PipelineCacheOrder> pipelines;
		// Set when a tessellation module is added; cleared only by Clear.
		bool hastessellation = false;
		std::shared_ptr<GPUDevice> device;
		std::array<std::shared_ptr<RenderShaderModule>, SLOTS> modules;

		explicit RenderShader(std::shared_ptr<RenderingThreadManager> manager);
		~RenderShader() override;

		// The pipeline for the settings, made on first request and again when the modules it was
		// made from were replaced; null when none can be made (nothing is cached then). One
		// queued ahead is taken as it is: made here unless a builder has it, then waited for.
		virtual std::shared_ptr<RenderPipeline> GetPipeline(const RenderPipelineSettings& settings);
		// Caches the pipeline for the settings unmade and queues it on the device's builder, so
		// that the draw that asks for it later finds it made. Nothing when it is cached already
		// or cannot be made; raises as GetPipeline for settings no pipeline takes.
		virtual void QueuePipeline(const RenderPipelineSettings& settings);
		// Puts a module in a slot (null empties it). Does nothing without a device or for a stage
		// index outside the six slots; raises "Assert failed." for a module without a Vulkan
		// module or one of another stage.
		virtual void SetModule(std::shared_ptr<RenderShaderModule> module, int32_t stage);
		virtual void Clear();

	private:
		std::weak_ptr<RenderingThreadManager> manager;
		void Empty();
		// The cached pipeline for the settings, dropped when its modules were replaced.
		std::shared_ptr<RenderPipeline> FindPipeline(const RenderPipelineSettings& settings);
		// A new pipeline for the settings, prepared and cached but not made; null when none can be.
		std::shared_ptr<RenderPipeline> AddPipeline(const RenderPipelineSettings& settings);
	};
}
