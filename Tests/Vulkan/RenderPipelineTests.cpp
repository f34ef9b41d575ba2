#include "PipelineFixture.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <Classes/Rendering/Render/RenderShaderFamily.h>
#include <Classes/Rendering/Vulkan/GPUDevice.h>
#include <Classes/Rendering/Vulkan/RenderPipelineBuilder.h>

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	using RenderShaderModuleTest = PipelineFixture;
	using RenderShaderTest = PipelineFixture;
	using RenderPipelineTest = PipelineFixture;

	RenderPipelineSettings ColorTarget()
	{
		RenderPipelineSettings settings;
		settings.colorFormats[0] = VK_FORMAT_R8G8B8A8_UNORM;
		return settings;
	}
}

TEST_F(RenderShaderModuleTest, MakesTheStageFromSpirvAndRefusesWhatIsNot)
{
	auto module = std::make_shared<RenderShaderModule>(manager);
	EXPECT_EQ(module->stage, -1);
	EXPECT_EQ(module->entrypoint, "main");
	module->SetPath(u"Shaders/Test/PushColor.frag");

	// No code, code that is not whole SPIR-V words, and words without the SPIR-V magic: nothing.
	auto odd = Spirv(u"PushColor.frag");
	odd->Resize(odd->GetSize() - 2);
	auto text = CreateBuffer(8);
	std::memcpy(text->GetData(), "#version", 8);
	for (const auto& code : {std::shared_ptr<Buffer>(), CreateBuffer(0), odd, text})
	{
		module->SetCode(code, RenderShaderModule::STAGE_FRAGMENT);
		EXPECT_EQ(module->module, VK_NULL_HANDLE);
		EXPECT_FALSE(module->Create());
	}
	EXPECT_EQ(module->path, WString(u"Shaders/Test/PushColor.frag"));

	module->SetCode(Spirv(u"PushColor.frag"), RenderShaderModule::STAGE_FRAGMENT);
	ASSERT_NE(module->module, VK_NULL_HANDLE);
	EXPECT_EQ(module->stageinfo.stage, VK_SHADER_STAGE_FRAGMENT_BIT);
	EXPECT_EQ(module->stageinfo.module, module->module);
	EXPECT_STREQ(module->stageinfo.pName, "main");
	EXPECT_FALSE(module->code) << "the SPIR-V is not kept";
	EXPECT_EQ(module->path, WString(u"Shaders/Test/PushColor.frag"));

	module->Clear();
	EXPECT_EQ(module->module, VK_NULL_HANDLE);
	EXPECT_EQ(module->stage, -1);

	// Without a device there is nothing to make the module on.
	auto orphan = std::make_shared<RenderShaderModule>(std::make_shared<RenderingThreadManager>());
	orphan->SetCode(Spirv(u"PushColor.frag"), RenderShaderModule::STAGE_FRAGMENT);
	EXPECT_EQ(orphan->module, VK_NULL_HANDLE);
}

TEST_F(RenderShaderTest, SlotsTakeModulesOfTheirOwnStageOnly)
{
	auto vertex = Module(u"PushColor.vert", RenderShaderModule::STAGE_VERTEX);
	auto evaluation = Module(u"Patch.tese", RenderShaderModule::STAGE_EVALUATION);
	auto shader = std::make_shared<RenderShader>(manager);

	EXPECT_EQ(Raised([&] { shader->SetModule(vertex, RenderShaderModule::STAGE_FRAGMENT); }), "Assert failed.");
	EXPECT_EQ(Raised([&] { shader->SetModule(std::make_shared<RenderShaderModule>(manager), 0); }), "Assert failed.");
	// Task and mesh stages and anything else outside the six slots write nothing.
	for (int32_t stage : {-1, 6, 7, 100}) shader->SetModule(vertex, stage);
	for (const auto& slot : shader->modules) EXPECT_FALSE(slot);

	// The tessellation flag stays when the module goes, until Clear.
	shader->SetModule(evaluation, RenderShaderModule::STAGE_EVALUATION);
	EXPECT_TRUE(shader->hastessellation);
	shader->SetModule(nullptr, RenderShaderModule::STAGE_EVALUATION);
	EXPECT_FALSE(shader->modules[RenderShaderModule::STAGE_EVALUATION]);
	EXPECT_TRUE(shader->hastessellation);
	shader->Clear();
	EXPECT_FALSE(shader->hastessellation);

	// A shader on a manager without a device takes nothing.
	auto orphan = std::make_shared<RenderShader>(std::make_shared<RenderingThreadManager>());
	orphan->SetModule(vertex, RenderShaderModule::STAGE_VERTEX);
	EXPECT_FALSE(orphan->modules[RenderShaderModule::STAGE_VERTEX]);
}

TEST_F(RenderShaderTest, CachesOnePipelinePerSettingsAndRebuildsForNewModules)
{
	auto shader = PushColorShader();
	const RenderPipelineSettings settings = ColorTarget();
	auto first = shader->GetPipeline(settings);
	ASSERT_TRUE(first);
	EXPECT_NE(first->pipeline, VK_NULL_HANDLE);
	EXPECT_EQ(first->layout, device->pipelinelayout);
	EXPECT_EQ(shader->GetPipeline(settings), first);

	// Settings equal under the batch order but differing in depth test, comparison or subpass
	// are different pipelines.
	RenderPipelineSettings untested = settings;
	untested.depthTest = false;
	RenderPipelineSettings always = settings;
	always.depthCompareOp = VK_COMPARE_OP_ALWAYS;
	auto second = shader->GetPipeline(untested);
	auto third = shader->GetPipeline(always);
	ASSERT_TRUE(second && third);
	EXPECT_NE(second, first);
	EXPECT_NE(third, first);
	EXPECT_NE(third, second);
	EXPECT_EQ(shader->pipelines.size(), 3u);

	// What only orders batches (sort keys, batch flags, cut-off, family) makes no other pipeline.
	const std::vector<std::function<void(RenderPipelineSettings&)>> batchonly = {
		[](RenderPipelineSettings& s) { s.sortGroup = 4; s.sortValue = 12.5f; s.backToFront = true; },
		[](RenderPipelineSettings& s) { s.batchFlag1 = s.batchFlag2 = s.batchFlag3 = true; },
		[](RenderPipelineSettings& s) { s.cutoff = 0.5f; s.shaderFamily = std::make_shared<RenderShaderFamily>(); },
	};
	for (size_t i = 0; i < batchonly.size(); ++i)
	{
		RenderPipelineSettings other = settings;
		batchonly[i](other);
		EXPECT_EQ(shader->GetPipeline(other), first) << i;
	}
	EXPECT_EQ(shader->pipelines.size(), 3u);

	// A new fragment module, even one made from the same code, gives a new pipeline.
	shader->SetModule(Module(u"Tint.frag", RenderShaderModule::STAGE_FRAGMENT), RenderShaderModule::STAGE_FRAGMENT);
	auto tinted = shader->GetPipeline(settings);
	ASSERT_TRUE(tinted);
	EXPECT_NE(tinted, first);
	EXPECT_EQ(shader->GetPipeline(settings), tinted);
	shader->modules[RenderShaderModule::STAGE_FRAGMENT]->SetCode(Spirv(u"PushColor.frag"), RenderShaderModule::STAGE_FRAGMENT);
	EXPECT_NE(shader->GetPipeline(settings), tinted);
	EXPECT_EQ(first.use_count(), 1) << "the replaced pipeline left the cache";
}

TEST_F(RenderShaderTest, PipelinesNeedAVertexOrComputeStage)
{
	auto fragmentonly = Shader({Module(u"PushColor.frag", RenderShaderModule::STAGE_FRAGMENT)});
	EXPECT_FALSE(fragmentonly->GetPipeline(ColorTarget()));
	EXPECT_TRUE(fragmentonly->pipelines.empty());
	EXPECT_FALSE(std::make_shared<RenderShader>(manager)->GetPipeline(ColorTarget()));

	auto compute = Shader({Module(u"Count.comp", RenderShaderModule::STAGE_COMPUTE)});
	auto pipeline = compute->GetPipeline(RenderPipelineSettings());
	ASSERT_TRUE(pipeline);
	EXPECT_EQ(pipeline->bindpoint, VK_PIPELINE_BIND_POINT_COMPUTE);
	EXPECT_EQ(pipeline->layout, device->computepipelinelayout);
	// It runs under validation with the compute layout's push block.
	auto commands = Commands();
	vkCmdBindPipeline(commands->GetHandle(), VK_PIPELINE_BIND_POINT_COMPUTE, pipeline->pipeline);
	std::array<uint32_t, 32> push{};
	push[0] = 100;
	vkCmdPushConstants(commands->GetHandle(), pipeline->layout, VK_SHADER_STAGE_ALL, 0, sizeof(push), push.data());
	vkCmdDispatch(commands->GetHandle(), 2, 1, 1);
	Run(*commands);
}

TEST_F(RenderShaderTest, TessellationStagesMakePatchesOfThePrimitivesCorners)
{
	auto control = Module(u"Patch.tesc", RenderShaderModule::STAGE_CONTROL);
	auto evaluation = Module(u"Patch.tese", RenderShaderModule::STAGE_EVALUATION);
	auto shader = Shader({Module(u"PushColor.vert", RenderShaderModule::STAGE_VERTEX), control, evaluation, Module(u"PushColor.frag", RenderShaderModule::STAGE_FRAGMENT)});

	struct Case
	{
		int32_t primitivetype;
		uint32_t points;
	};
	for (const Case& c : {Case{3, 3}, Case{4, 4}})
	{
		RenderPipelineSettings settings = ColorTarget();
		settings.primitiveType = c.primitivetype;
		auto pipeline = shader->GetPipeline(settings);
		ASSERT_TRUE(pipeline) << c.primitivetype;
		EXPECT_EQ(pipeline->topology, VK_PRIMITIVE_TOPOLOGY_PATCH_LIST) << c.primitivetype;
		EXPECT_EQ(pipeline->patchcontrolpoints, c.points);
		EXPECT_EQ(pipeline->stages.size(), 4u);
		// The cache's key is the caller's record: tessellation is set only on the pipeline's copy.
		EXPECT_FALSE(shader->pipelines.begin()->first.tessellation);
	}

	// One tessellation stage alone makes no valid pipeline.
	shader->SetModule(nullptr, RenderShaderModule::STAGE_CONTROL);
	EXPECT_FALSE(shader->GetPipeline(ColorTarget()));
	// Without both the sticky flag no longer asks for patches: triangles again.
	shader->SetModule(nullptr, RenderShaderModule::STAGE_EVALUATION);
	ASSERT_TRUE(shader->hastessellation);
	auto plain = shader->GetPipeline(ColorTarget());
	ASSERT_TRUE(plain);
	EXPECT_EQ(plain->topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
	EXPECT_EQ(plain->patchcontrolpoints, 0u);

	// Patches without tessellation stages cannot be drawn; an unknown primitive is a fault.
	RenderPipelineSettings patches = ColorTarget();
	patches.primitiveType = 4;
	EXPECT_FALSE(shader->GetPipeline(patches));
	RenderPipelineSettings unknown = ColorTarget();
	unknown.primitiveType = 9;
	EXPECT_EQ(Raised([&] { shader->GetPipeline(unknown); }), "Assert failed.");
}

TEST_F(RenderPipelineTest, EveryPrimitiveBlendAndViewSettingMakesAValidPipeline)
{
	auto shader = PushColorShader();
	const std::vector<std::function<void(RenderPipelineSettings&)>> changes = {
		[](RenderPipelineSettings& s) { s.primitiveType = 1; },
		[](RenderPipelineSettings& s) { s.primitiveType = 2; },
		[](RenderPipelineSettings& s) { s.transparent = true; s.colorAttachmentCount = 3; s.colorFormats[1] = VK_FORMAT_R16G16B16A16_SFLOAT; s.colorFormats[2] = VK_FORMAT_R8G8B8A8_UNORM; },
		[](RenderPipelineSettings& s) { s.colorAttachmentCount = 0; s.depthFormat = VK_FORMAT_D32_SFLOAT; },
		[](RenderPipelineSettings& s) { s.viewCount = 6; },
		[](RenderPipelineSettings& s) { s.viewCount = 2; s.samples = 4; },
		[](RenderPipelineSettings& s) { s.cullBackFaces = false; s.frontFace = VK_FRONT_FACE_CLOCKWISE; s.polygonMode = VK_POLYGON_MODE_LINE; },
	};
	for (size_t i = 0; i < changes.size(); ++i)
	{
		RenderPipelineSettings settings = ColorTarget();
		changes[i](settings);
		auto pipeline = shader->GetPipeline(settings);
		ASSERT_TRUE(pipeline) << i;
		EXPECT_NE(pipeline->pipeline, VK_NULL_HANDLE) << i;
	}
	EXPECT_EQ(shader->pipelines.size(), changes.size());
	RenderPipelineSettings tooMany = ColorTarget();
	tooMany.colorAttachmentCount = 9;
	EXPECT_EQ(Raised([&] { shader->GetPipeline(tooMany); }), "Assert failed.");
}

namespace
{
	// Settings of as many distinct pipelines as there are entries.
	std::vector<RenderPipelineSettings> Variants()
	{
		std::vector<RenderPipelineSettings> variants;
		for (int32_t primitive : {1, 2, 3})
		{
			for (bool transparent : {false, true})
			{
				for (uint32_t compare : {uint32_t(VK_COMPARE_OP_LESS_OR_EQUAL), uint32_t(VK_COMPARE_OP_EQUAL)})
				{
					RenderPipelineSettings settings = ColorTarget();
					settings.depthFormat = VK_FORMAT_D32_SFLOAT;
					settings.primitiveType = primitive;
					settings.transparent = transparent;
					settings.depthCompareOp = compare;
					variants.push_back(settings);
				}
			}
		}
		return variants;
	}
}

TEST_F(RenderShaderTest, QueuedPipelinesAreTheOnesDrawsFindMadeOrBeingMade)
{
	auto shader = PushColorShader();
	const auto variants = Variants();
	for (const auto& settings : variants) shader->QueuePipeline(settings);
	ASSERT_EQ(shader->pipelines.size(), variants.size());
	std::vector<std::shared_ptr<RenderPipeline>> queued;
	for (const auto& [settings, pipeline] : shader->pipelines) queued.push_back(pipeline);

	// Asked for at once: some are still queued (made here), some being made (waited for).
	for (const auto& settings : variants)
	{
		auto pipeline = shader->GetPipeline(settings);
		ASSERT_TRUE(pipeline);
		EXPECT_TRUE(pipeline->IsMade());
		EXPECT_NE(pipeline->pipeline, VK_NULL_HANDLE);
		EXPECT_NE(std::find(queued.begin(), queued.end(), pipeline), queued.end()) << "a second pipeline was made for queued settings";
	}
	EXPECT_EQ(shader->pipelines.size(), variants.size());
	// Queued again, or once made, nothing new is made or queued.
	for (const auto& settings : variants) shader->QueuePipeline(settings);
	EXPECT_EQ(shader->pipelines.size(), variants.size());

	// Settings no pipeline takes are refused when queued, as when asked for.
	RenderPipelineSettings unknown = ColorTarget();
	unknown.primitiveType = 9;
	EXPECT_EQ(Raised([&] { shader->QueuePipeline(unknown); }), "Assert failed.");
	auto fragmentonly = Shader({Module(u"PushColor.frag", RenderShaderModule::STAGE_FRAGMENT)});
	fragmentonly->QueuePipeline(ColorTarget());
	EXPECT_TRUE(fragmentonly->pipelines.empty());
}

TEST_F(RenderShaderTest, ModulesAndShadersGoingWhilePipelinesAreQueuedLeaveNothingMadeFromThem)
{
	// The fragment module is made again while its pipelines wait or are being made: each one
	// asked for afterwards is made from the new module, and the old one is not read after it
	// goes (the validation layer would report it).
	auto shader = PushColorShader();
	const auto variants = Variants();
	for (const auto& settings : variants) shader->QueuePipeline(settings);
	const auto& fragment = shader->modules[RenderShaderModule::STAGE_FRAGMENT];
	fragment->SetCode(Spirv(u"Tint.frag"), RenderShaderModule::STAGE_FRAGMENT);
	EXPECT_EQ(device->pipelinebuilder->GetQueued(), 0u);
	for (const auto& settings : variants)
	{
		auto pipeline = shader->GetPipeline(settings);
		ASSERT_TRUE(pipeline);
		EXPECT_NE(pipeline->pipeline, VK_NULL_HANDLE);
		EXPECT_EQ(pipeline->stages.back().module, fragment->module);
	}
	EXPECT_EQ(shader->pipelines.size(), variants.size());

	// A shader let go with its pipelines queued: the builder drops what it has not begun.
	auto dropped = PushColorShader();
	for (const auto& settings : variants) dropped->QueuePipeline(settings);
	std::weak_ptr<RenderPipeline> last = dropped->pipelines.rbegin()->second;
	dropped.reset();
	device->pipelinebuilder->Settle();
	EXPECT_TRUE(last.expired());
}

// The scene vertex stages (colour and depth, rigid and skinned) read their instance's record from
// the instance stream; every other stage keeps the one-binding input, which draws that bind no
// stream (full-screen passes, query boxes, tools) need. Each stage's pipelines fetch only the
// attributes it declares: a depth stage the position alone, a rigid one no bones.
TEST_F(RenderShaderModuleTest, OnlyStagesReadingTheInstanceStreamTakeTheInstancedInput)
{
	const auto load = [this](const char16_t* path, int32_t stage) {
		auto stream = ReadBuiltinFile(WString(path));
		const std::u16string name(path);
		EXPECT_NE(stream, nullptr) << std::string(name.begin(), name.end());
		auto code = CreateBuffer(stream ? stream->GetSize() : 0);
		if (stream) stream->Read(code->GetData(), code->GetSize());
		auto module = std::make_shared<RenderShaderModule>(manager);
		module->SetCode(code, stage);
		EXPECT_NE(module->module, VK_NULL_HANDLE);
		return module;
	};
	const auto builtin = [&](const char16_t* path, int32_t stage) { return load(path, stage)->readsinstancestream; };
	// Bit i for location i; the record's words are one array at location 6.
	const std::pair<const char16_t*, std::vector<uint32_t>> declared[] = {{u"Shaders/Mesh.vert.spv", {0, 1, 2, 5, 6}}, {u"Shaders/MeshDepth.vert.spv", {0, 6}},
		{u"Shaders/MeshSkinned.vert.spv", {0, 1, 2, 3, 4, 5, 6}}, {u"Shaders/MeshSkinnedDepth.vert.spv", {0, 3, 4, 6}}};
	for (const auto& [path, locations] : declared)
	{
		uint32_t bits = 0;
		for (uint32_t location : locations) bits |= 1u << location;
		EXPECT_EQ(load(path, RenderShaderModule::STAGE_VERTEX)->inputlocations, bits) << locations.size();
	}
	constexpr int32_t Vertex = RenderShaderModule::STAGE_VERTEX;
	const char16_t* readers[] = {u"Shaders/Mesh.vert.spv", u"Shaders/MeshDepth.vert.spv", u"Shaders/MeshSkinned.vert.spv", u"Shaders/MeshSkinnedDepthFallback.vert.spv"};
	for (size_t n = 0; n < std::size(readers); ++n) EXPECT_TRUE(builtin(readers[n], Vertex)) << n;
	const char16_t* others[] = {u"Shaders/PostEffect.vert.spv", u"Shaders/Sky/Sky.vert.spv", u"Shaders/Terrain/Terrain.vert.spv", u"Shaders/Test/PushColor.vert.spv"};
	for (size_t n = 0; n < std::size(others); ++n) EXPECT_FALSE(builtin(others[n], Vertex)) << n;
	// Fragment inputs at those locations are varyings, not the stream.
	EXPECT_FALSE(builtin(u"Shaders/Unlit/Unlit.frag.spv", RenderShaderModule::STAGE_FRAGMENT));

	// The instanced input is the vertex input plus the record, per instance, as integer words.
	const GPUDevice& device = *manager->device;
	const VkPipelineVertexInputStateCreateInfo& input = device.instancedinputstate;
	ASSERT_EQ(input.vertexBindingDescriptionCount, 2u);
	EXPECT_EQ(input.pVertexBindingDescriptions[0].stride, device.vertexbinding.stride);
	EXPECT_EQ(input.pVertexBindingDescriptions[0].inputRate, VK_VERTEX_INPUT_RATE_VERTEX);
	EXPECT_EQ(input.pVertexBindingDescriptions[1].binding, 1u);
	EXPECT_EQ(input.pVertexBindingDescriptions[1].stride, 64u);
	EXPECT_EQ(input.pVertexBindingDescriptions[1].inputRate, VK_VERTEX_INPUT_RATE_INSTANCE);
	ASSERT_EQ(input.vertexAttributeDescriptionCount, 10u);
	for (uint32_t location = 0; location < 10; ++location)
	{
		const VkVertexInputAttributeDescription& attribute = input.pVertexAttributeDescriptions[location];
		EXPECT_EQ(attribute.location, location);
		if (location < 6)
		{
			EXPECT_EQ(std::memcmp(&attribute, &device.vertexattributes[location], sizeof(attribute)), 0) << location;
			continue;
		}
		EXPECT_EQ(attribute.binding, 1u);
		EXPECT_EQ(attribute.format, VK_FORMAT_R32G32B32A32_UINT);
		EXPECT_EQ(attribute.offset, (location - 6) * 16);
	}
}
