/*
 * Loads shader families, single modules and post effects as assets, then checks that their render
 * twins can build Vulkan pipelines. Loading only posts commands; the twins get their shaders and
 * modules when the manager's Submit runs them, so each test submits before it asks a twin for
 * anything. Files made by a test live in a temporary folder that is removed afterwards.
 */
#include "EngineManagerStandIn.h"
#include "PipelineFixture.h"

#include <filesystem>
#include <fstream>

#include <Classes/Assets/PostEffect.h>
#include <Classes/Assets/Shader.h>
#include <Classes/Assets/ShaderFamily.h>
#include <Classes/Assets/ShaderModule.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Files/LoadFlags.h>
#include <Classes/Rendering/Render/RenderPostEffect.h>
#include <Classes/Rendering/Render/RenderShaderFamily.h>

using namespace Orvex;

namespace
{
	// Shader assets whose commands reach a started device: the fixture's manager stands in as the
	// engine's and runs each batch on this thread when asked.
	class ShaderFamilyAssetTest : public PipelineFixture
	{
	protected:
		EngineManagerStandIn standin;
		// Stays empty until SetUp has made the folder, and TearDown removes nothing while it is
		// empty.
		std::filesystem::path dir;

		void SetUp() override
		{
			PipelineFixture::SetUp();
			if (HasFatalFailure()) return;
			standin.Begin(manager);
			std::string pattern = (std::filesystem::temp_directory_path() / "orvex-shaderfamily-XXXXXX").string();
			// mkdtemp replaces the XXXXXX in place, which is why it gets the string's own buffer
			// and why dir is set from pattern afterwards.
			ASSERT_NE(mkdtemp(pattern.data()), nullptr);
			dir = pattern;
		}

		void TearDown() override
		{
			// Families stay in the keep-alive set; they and their twins go while the device exists.
			ClearKeepAlive();
			standin.Restore();
			// With an error code remove_all does not throw on a file system error, so a leftover
			// folder cannot keep the device from being torn down.
			std::error_code ignored;
			if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
			PipelineFixture::TearDown();
		}

		// One colour attachment and otherwise default settings. Tests that compare pipelines use
		// the same target each time, so a difference must come from the shader.
		static Render::RenderPipelineSettings ColorTarget()
		{
			Render::RenderPipelineSettings settings;
			settings.colorFormats[0] = VK_FORMAT_R8G8B8A8_UNORM;
			return settings;
		}
	};
}

TEST_F(ShaderFamilyAssetTest, LoadedFamilyShadersBuildPipelines)
{
	const std::string plain = R"({"vertex": "Shaders/Test/PushColor.vert.spv", "fragment": "Shaders/Test/PushColor.frag.spv"})";
	const std::string tinted = R"({"vertex": "Shaders/Test/PushColor.vert.spv", "fragment": "Shaders/Test/Tint.frag.spv"})";
	const std::string patches = R"({"vertex": "Shaders/Test/PushColor.vert.spv", "tessellationControl": "Shaders/Test/Patch.tesc.spv",)"
	                            R"( "tessellationEvaluation": "Shaders/Test/Patch.tese.spv", "fragment": "Shaders/Test/PushColor.frag.spv"})";
	// The nesting runs from static or dynamic through float, alpha mode and primitive kind to the
	// pass. Four shaders are described, and their order here is the order in which GetShaders
	// lists them.
	const std::string file = R"({"shaderFamily": {"static": {"float": {"OPAQUE": {"default": {"base": )" + plain + R"(}, "triangles": {"base": )" + patches +
	                         R"(}}, "MASK": {"default": {"base": )" + tinted + R"(}}}}, "dynamic": {"float": {"OPAQUE": {"default": {"base": )" + tinted + "}}}}}}";
	// The temporary stream closes at the end of this statement, so the text is on disk before the
	// family is loaded.
	std::ofstream(dir / "family.json") << file;
	auto family = LoadShaderFamily(WString((dir / "family.json").string().c_str()), LOAD_UNMANAGED);
	ASSERT_NE(family, nullptr);
	ASSERT_EQ(family->GetShaders().size(), 4u);
	manager->Submit();

	// Each built shader is in the twin's table where it was sent, and makes a pipeline.
	const auto& twin = *family->GetRenderShaderFamily();
	// Kind 1 is the default entry and kind 3 the triangles entry; combination 0 is static and 1
	// dynamic. The last column is the index in GetShaders, so {false, 3, 0, 1} expects the second
	// shader, the one with the patch stages.
	const struct
	{
		bool masked;
		int32_t kind;
		int32_t combination;
		size_t built;
	} sent[] = {{false, 1, 0, 0}, {false, 3, 0, 1}, {true, 1, 0, 2}, {false, 1, 1, 3}};
	for (const auto& s : sent)
	{
		auto shader = twin.GetShader(s.masked, s.kind, 0, s.combination);
		ASSERT_NE(shader, nullptr);
		EXPECT_EQ(shader, family->GetShaders()[s.built]->GetRenderShader());
		EXPECT_NE(shader->GetPipeline(ColorTarget()), nullptr);
	}
	EXPECT_TRUE(twin.GetShader(false, 3, 0, 0)->hastessellation);
	// Index 4 is the fragment stage, the same number that SetModule takes for it.
	EXPECT_NE(twin.GetShader(false, 1, 0, 0)->modules[4]->module, VK_NULL_HANDLE);
}

TEST_F(ShaderFamilyAssetTest, ShaderModuleReloadRebuildsTheDeviceModule)
{
	const auto spirv = [](const char16_t* source) {
		auto code = Spirv(source);
		// SPIR-V is binary and may hold zero bytes, so the length is passed along instead of being
		// found from a terminator.
		return std::string(static_cast<const char*>(code->GetData()), size_t(code->GetSize()));
	};
	const auto path = dir / "colour.frag.spv";
	std::ofstream(path, std::ios::binary) << spirv(u"PushColor.frag");
	auto module = LoadShaderModule(WString(path.string().c_str()), LOAD_QUIET | LOAD_UNMANAGED);
	ASSERT_NE(module, nullptr);
	auto shader = CreateShader();
	auto vertex = LoadShaderModule(u"Shaders/Test/PushColor.vert.spv", LOAD_QUIET);
	shader->SetModule(vertex, 0);
	shader->SetModule(module, 4);
	manager->Submit();
	auto first = shader->GetRenderShader()->GetPipeline(ColorTarget());
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(module->GetRenderShaderModule()->path, WString(path.string().c_str()));

	// New code for the same module: the twin makes a new device module and the next request a new pipeline.
	std::ofstream(path, std::ios::binary | std::ios::trunc) << spirv(u"Tint.frag");
	ASSERT_TRUE(module->Reload(LOAD_QUIET));
	manager->Submit();
	// The settings are the same as before, so handing out the pipeline cached for the old code
	// would make second equal to first.
	auto second = shader->GetRenderShader()->GetPipeline(ColorTarget());
	ASSERT_NE(second, nullptr);
	EXPECT_NE(second, first);
}

TEST_F(ShaderFamilyAssetTest, PostEffectSubpassShadersBuildPipelines)
{
	// The engine's full-screen vertex program stands beside the effect in the current folder.
	const auto previous = std::filesystem::current_path();
	// The current folder belongs to the whole process. It is put back before the first assertion
	// on the effect, because a failed ASSERT returns at once and would leave the process in a
	// folder that TearDown deletes.
	std::filesystem::current_path(dir);
	std::filesystem::create_directories(dir / "Shaders");
	auto vertex = Spirv(u"PushColor.vert");
	std::ofstream(dir / "Shaders/PostEffect.vert.spv", std::ios::binary).write(static_cast<const char*>(vertex->GetData()), std::streamsize(vertex->GetSize()));
	std::ofstream(dir / "fx.json") << R"({"postEffect": {"textures": [{}], "subpasses": [{"shader": {"float32": {"fragment": "Shaders/Test/Tint.frag.spv",
		"fragmentMS": "Shaders/Test/PushColor.frag.spv"}}, "colorAttachments": [0], "samplers": ["PREVPASS"]}]}})";
	auto effect = LoadPostEffect(u"fx.json", LOAD_UNMANAGED);
	std::filesystem::current_path(previous);
	ASSERT_NE(effect, nullptr);
	manager->Submit();
	const auto& subpass = effect->renderEffect->subpasses.at(0);
	// The subpass names two fragment programs, fragment and fragmentMS, and both of its shader
	// slots must be filled and usable.
	for (size_t slot : {0u, 1u})
	{
		ASSERT_NE(subpass.shaders[slot], nullptr);
		EXPECT_NE(subpass.shaders[slot]->GetPipeline(ColorTarget()), nullptr);
	}
}
