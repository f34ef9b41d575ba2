/*
 * Makes a Vulkan pipeline in two steps, so that the slow one can run on another thread. Prepare
 * checks the settings and copies what is needed from the shader and the device; Make turns those
 * copies into the Vulkan object. Between them stands the atomic state: Claim moves it from unmade
 * to making for one thread alone, and Make ends it as made, or as unmade again if Vulkan refuses.
 * Finish drives this to the end for a caller that needs the pipeline now. Prepare must have
 * returned true before a pipeline is claimed.
 */
#include "RenderPipeline.h"

#include <array>

#include "../../Files/Print.h"
#include "GPUDevice.h"
#include "RenderPipelineSettings.h"
#include "RenderShader.h"
#include "RenderShaderModule.h"

namespace Orvex::Render
{
	RenderPipeline::RenderPipeline()
	{
		classname = "RenderPipeline";
	}

	RenderPipeline::~RenderPipeline()
	{
		// A handle exists only after a Make that succeeded, so a pipeline whose Prepare failed,
		// perhaps with a null device, never reaches through device here.
		if (pipeline != VK_NULL_HANDLE) vkDestroyPipeline(device->device, pipeline, nullptr);
	}

	bool RenderPipeline::Initialize(std::shared_ptr<GPUDevice> device, const RenderPipelineSettings& settings)
	{
		if (!Prepare(std::move(device), settings)) return false;
		Finish();
		return true;
	}

	bool RenderPipeline::IsMade() const
	{
		// Acquire pairs with the release store at the end of Make: a thread that sees STATE_MADE
		// also sees the pipeline handle written before it.
		return state.load(std::memory_order_acquire) == STATE_MADE;
	}

	bool RenderPipeline::Claim()
	{
		int32_t expected = STATE_UNMADE;
		// Of several threads arriving together, one swaps unmade for making and the rest get
		// false. The strong form does not fail spuriously, so false really means that the state
		// was something else.
		return state.compare_exchange_strong(expected, STATE_MAKING, std::memory_order_acq_rel);
	}

	void RenderPipeline::Finish()
	{
		// A loop, because waiting can end in two ways. If the other thread's Make failed, the
		// state is unmade again; this thread then claims the pipeline and makes it itself, and a
		// repeated error is raised here. Losing the claim to another thread leads back to waiting.
		for (;;)
		{
			const int32_t now = state.load(std::memory_order_acquire);
			if (now == STATE_MADE) return;
			if (now == STATE_MAKING)
			{
				state.wait(STATE_MAKING, std::memory_order_acquire);
				continue;
			}
			if (Claim())
			{
				Make();
				return;
			}
		}
	}

	bool RenderPipeline::Prepare(std::shared_ptr<GPUDevice> device, const RenderPipelineSettings& settings)
	{
		// Preparing again over a made pipeline would let Make overwrite the handle, and the old
		// one could no longer be destroyed.
		Assert(pipeline == VK_NULL_HANDLE);
		this->device = device;
		stages.clear();
		serials.clear();
		// The settings hold the shader weakly. This lock keeps it alive during the call only,
		// which is why the stages are copied below.
		auto shader = settings.shader.lock();
		if (!device || !shader) return false;
		const auto& modules = shader->modules;
		for (const auto& module : modules)
		{
			if (!module) continue;
			stages.push_back(module->stageinfo);
			serials.push_back(module->serial);
		}
		const auto& compute = modules[RenderShaderModule::STAGE_COMPUTE];
		if (!modules[RenderShaderModule::STAGE_VERTEX] && !compute) return false;
		if (stages.empty()) return false;
		made = settings;
		// A compute module decides the kind even beside graphics modules, and none of the graphics
		// checks below apply to it.
		if (compute)
		{
			bindpoint = VK_PIPELINE_BIND_POINT_COMPUTE;
			layout = device->computepipelinelayout;
			return true;
		}

		// The shader's sticky tessellation flag outlives a removed module; only a shader holding
		// both tessellation stages can draw patches.
		const bool control = modules[RenderShaderModule::STAGE_CONTROL] != nullptr;
		const bool evaluation = modules[RenderShaderModule::STAGE_EVALUATION] != nullptr;
		if (control != evaluation) return false;
		tessellated = shader->hastessellation && control && evaluation;
		const auto& vertex = modules[RenderShaderModule::STAGE_VERTEX];
		instanced = vertex && vertex->readsinstancestream;
		// This copies the device's structure but not its array: the attribute pointer still leads
		// to the device's list, which the loop below reads, until it is replaced by the filtered
		// one.
		vertexinput = instanced ? device->instancedinputstate : device->vertexinputstate;
		attributes.clear();
		for (uint32_t i = 0; i < vertexinput.vertexAttributeDescriptionCount; ++i)
		{
			// The instance stream is read as one array of words.
			const VkVertexInputAttributeDescription& attribute = vertexinput.pVertexAttributeDescriptions[i];
			const bool stream = attribute.location >= GPUDevice::INSTANCESTREAMLOCATION;
			// Instance stream attributes stay or go together. The others go by the vertex stage's
			// bit mask: with inputlocations 0b101, locations 0 and 2 stay and 1 is dropped. The
			// test against 32 comes first to keep the shift in range.
			if (vertex && (stream ? instanced : attribute.location < 32 && (vertex->inputlocations >> attribute.location & 1u) != 0)) attributes.push_back(attribute);
		}
		vertexinput.vertexAttributeDescriptionCount = uint32_t(attributes.size());
		// Set only after the last push_back, which may move the array. The attributes must then
		// stay untouched until Make has read them through this pointer.
		vertexinput.pVertexAttributeDescriptions = attributes.data();
		// The number is also the primitive's corner count. Type 3 gives a triangle list, but with
		// tessellation stages it becomes patches of three control points; type 4 passes only with
		// those stages.
		switch (settings.primitiveType)
		{
		case 1: topology = VK_PRIMITIVE_TOPOLOGY_POINT_LIST; break;
		case 2: topology = VK_PRIMITIVE_TOPOLOGY_LINE_LIST; break;
		case 3: topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST; break;
		case 4: topology = VK_PRIMITIVE_TOPOLOGY_PATCH_LIST; break;
		default: Assert(false);
		}
		if (tessellated)
			topology = VK_PRIMITIVE_TOPOLOGY_PATCH_LIST;
		else if (topology == VK_PRIMITIVE_TOPOLOGY_PATCH_LIST)
			return false;
		// The record names eight colour formats; more attachments would read past them.
		Assert(settings.colorAttachmentCount >= 0 && settings.colorAttachmentCount <= 8);
		// Patches of as many points as the primitive has corners.
		patchcontrolpoints = tessellated ? uint32_t(settings.primitiveType) : 0;
		bindpoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
		layout = device->pipelinelayout;
		return true;
	}

	void RenderPipeline::Make()
	{
		try
		{
			const RenderPipelineSettings& settings = made;
			if (bindpoint == VK_PIPELINE_BIND_POINT_COMPUTE)
			{
				// The compute stage itself, even when the shader also holds graphics stages.
				VkComputePipelineCreateInfo info{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
				// Prepare adds stages in the order of the shader's module slots, so this relies on
				// compute being the last of them.
				info.stage = stages.back();
				info.layout = layout;
				info.basePipelineIndex = -1;
				GPUDevice::CheckVkResult(vkCreateComputePipelines(device->device, device->pipelinecache, 1, &info, nullptr, &pipeline));
			}
			else
			{
				VkPipelineInputAssemblyStateCreateInfo assembly{VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
				assembly.primitiveRestartEnable = VK_FALSE;
				assembly.topology = topology;
				VkPipelineTessellationStateCreateInfo tessellation{VK_STRUCTURE_TYPE_PIPELINE_TESSELLATION_STATE_CREATE_INFO};
				tessellation.patchControlPoints = patchcontrolpoints;
				VkPipelineRasterizationStateCreateInfo rasterization{VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
				rasterization.depthClampEnable = VK_FALSE;
				rasterization.rasterizerDiscardEnable = VK_FALSE;
				rasterization.polygonMode = VkPolygonMode(settings.polygonMode);
				rasterization.cullMode = settings.cullBackFaces ? VK_CULL_MODE_BACK_BIT : VK_CULL_MODE_NONE;
				rasterization.frontFace = VkFrontFace(settings.frontFace);
				// The bias itself is set per draw.
				rasterization.depthBiasEnable = VK_TRUE;
				rasterization.lineWidth = 1.0f;

				VkPipelineDepthStencilStateCreateInfo depth{VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
				depth.depthTestEnable = settings.depthTest ? VK_TRUE : VK_FALSE;
				depth.depthWriteEnable = settings.depthWrite ? VK_TRUE : VK_FALSE;
				depth.depthCompareOp = VkCompareOp(settings.depthCompareOp);
				depth.depthBoundsTestEnable = VK_FALSE;
				depth.stencilTestEnable = VK_FALSE;
				depth.minDepthBounds = 0.0f;
				depth.maxDepthBounds = 1.0f;

				// These three are left out of the pipeline, so the command buffer must set them
				// before drawing. The viewport state below therefore gives counts but no
				// rectangles.
				const std::array<VkDynamicState, 3> dynamicstates = {VK_DYNAMIC_STATE_DEPTH_BIAS, VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
				VkPipelineDynamicStateCreateInfo dynamic{VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
				dynamic.dynamicStateCount = uint32_t(dynamicstates.size());
				dynamic.pDynamicStates = dynamicstates.data();
				VkPipelineViewportStateCreateInfo viewport{VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
				viewport.viewportCount = 1;
				viewport.scissorCount = 1;

				// Transparent pipelines blend premultiplied colour into the first attachment and plain
				// alpha into the others.
				constexpr VkColorComponentFlags AllChannels = VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
				// Only the first colorAttachmentCount entries are read by Vulkan.
				std::array<VkPipelineColorBlendAttachmentState, 32> blends{};
				for (size_t i = 0; i < blends.size(); ++i)
				{
					VkPipelineColorBlendAttachmentState& blend = blends[i];
					blend.colorWriteMask = AllChannels;
					if (!settings.transparent) continue;
					blend.blendEnable = VK_TRUE;
					// With a source alpha of 0.25, the first attachment gets source + 0.75 *
					// destination, as its colour already carries the alpha. The others get 0.25 *
					// source + 0.75 * destination, and their alpha is replaced by the source's.
					blend.srcColorBlendFactor = i == 0 ? VK_BLEND_FACTOR_ONE : VK_BLEND_FACTOR_SRC_ALPHA;
					blend.dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
					blend.colorBlendOp = VK_BLEND_OP_ADD;
					blend.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
					blend.dstAlphaBlendFactor = i == 0 ? VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA : VK_BLEND_FACTOR_ZERO;
					blend.alphaBlendOp = VK_BLEND_OP_ADD;
				}
				VkPipelineColorBlendStateCreateInfo blending{VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
				blending.logicOpEnable = VK_FALSE;
				blending.attachmentCount = uint32_t(settings.colorAttachmentCount);
				blending.pAttachments = blends.data();

				std::array<VkFormat, 8> colorformats{};
				for (size_t i = 0; i < colorformats.size(); ++i) colorformats[i] = VkFormat(settings.colorFormats[i]);
				VkPipelineRenderingCreateInfo rendering{VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO};
				rendering.viewMask = settings.GetViewMask();
				rendering.colorAttachmentCount = uint32_t(settings.colorAttachmentCount);
				rendering.pColorAttachmentFormats = colorformats.data();
				rendering.depthAttachmentFormat = VkFormat(settings.depthFormat);
				rendering.stencilAttachmentFormat = VK_FORMAT_UNDEFINED;

				VkPipelineMultisampleStateCreateInfo multisample{VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
				multisample.rasterizationSamples = VkSampleCountFlagBits(settings.GetSampleCount());

				// A fragment stage that can only write one colour leaves out what feeds the others,
				// and one told its surface has no texture, emission or clip region what reads them;
				// a stage of a pipeline with one view reads no view index.
				const std::array<int32_t, 3> constants = {settings.colorAttachmentCount, settings.surfaceFeatures, settings.GetViewMask() == 0 ? 1 : settings.viewCount};
				// Each entry ties a constant's id to its byte offset in the array above: 0, 4 and
				// 8. The order of the values and these offsets must change together.
				const std::array<VkSpecializationMapEntry, 3> entries = {VkSpecializationMapEntry{COLORATTACHMENTS_CONSTANT, 0, sizeof(int32_t)},
					VkSpecializationMapEntry{SURFACEFEATURES_CONSTANT, sizeof(int32_t), sizeof(int32_t)}, VkSpecializationMapEntry{VIEWS_CONSTANT, 2 * sizeof(int32_t), sizeof(int32_t)}};
				const VkSpecializationInfo specialization{uint32_t(entries.size()), entries.data(), sizeof(constants), constants.data()};
				// The stages are patched in a copy, because the specialization lives on this stack
				// frame and a pointer to it must not remain in the member. A stage that brings its
				// own specialization keeps it.
				std::vector<VkPipelineShaderStageCreateInfo> specialized = stages;
				for (VkPipelineShaderStageCreateInfo& stage : specialized)
				{
					if (stage.pSpecializationInfo == nullptr) stage.pSpecializationInfo = &specialization;
				}

				VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
				// With no render pass, the attachment formats and the view mask reach Vulkan
				// through this chained structure.
				info.pNext = &rendering;
				info.stageCount = uint32_t(specialized.size());
				info.pStages = specialized.data();
				info.pVertexInputState = &vertexinput;
				info.pInputAssemblyState = &assembly;
				info.pTessellationState = tessellated ? &tessellation : nullptr;
				info.pViewportState = &viewport;
				info.pRasterizationState = &rasterization;
				info.pMultisampleState = &multisample;
				info.pDepthStencilState = &depth;
				info.pColorBlendState = &blending;
				info.pDynamicState = &dynamic;
				info.layout = device->pipelinelayout;
				info.renderPass = VK_NULL_HANDLE;
				info.subpass = settings.subpass;
				info.basePipelineHandle = VK_NULL_HANDLE;
				info.basePipelineIndex = -1;
				GPUDevice::CheckVkResult(vkCreateGraphicsPipelines(device->device, device->pipelinecache, 1, &info, nullptr, &pipeline));
			}
		}
		catch (...)
		{
			pipeline = VK_NULL_HANDLE;
			// Waiters must be woken on failure too, or a Finish sleeping on STATE_MAKING would
			// never return. The state is reset before the rethrow so that the next claimer can
			// try.
			state.store(STATE_UNMADE, std::memory_order_release);
			state.notify_all();
			throw;
		}
		// Stored after the handle is written, so whoever reads STATE_MADE may use the pipeline
		// without a lock.
		state.store(STATE_MADE, std::memory_order_release);
		state.notify_all();
	}
}
