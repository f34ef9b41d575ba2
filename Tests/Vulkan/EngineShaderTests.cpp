/*
 * Builds real Vulkan pipelines from the built-in shader families and the refraction post effect.
 * The fixture starts a device, with its sampler limit cut for the fallback run, and puts the
 * test's manager in the engine's place, so loading an asset posts its commands there. A test loads
 * an asset, calls Submit to run those commands, and then asks the render twin's shaders for
 * pipelines. The suite runs once per path, and the boolean parameter is true for the fallback.
 */
#include "PipelineFixture.h"

#include <nlohmann/json.hpp>

#include <Classes/Assets/PostEffect.h>
#include <Classes/Assets/ShaderFamily.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Files/LoadFlags.h>
#include <Classes/Rendering/Render/RenderPostEffect.h>
#include <Classes/Rendering/Render/RenderShaderFamily.h>
#include <Classes/Rendering/Vulkan/GPUDeviceSelection.h>

using namespace Orvex;

namespace
{
	// The engine's own shader families and post effect, read from the built-in files, on a device
	// with bindless texture arrays or on one forced onto the fallback path.
	class EngineShaderTest : public PipelineFixture, public testing::WithParamInterface<bool>
	{
	protected:
		// The engine's manager from before the swap. It is still null if SetUp stops at an
		// assertion earlier on, and TearDown then leaves the engine's pointer alone.
		std::shared_ptr<Render::RenderingThreadManager> saved;

		void SetUp() override
		{
			// The filter has to go in between this call and Initialize, which is where the device
			// is chosen.
			VulkanFixture::SetUp();
			if (GetParam()) device->candidatefilter = [](Render::DeviceCandidate& candidate) { candidate.properties.limits.maxPerStageDescriptorSamplers = 8; };
			// The fallback path prints a warning. The capture ends before the assertions, so a
			// failed start does not leave stdout redirected.
			testing::internal::CaptureStdout();
			const bool made = Initialize();
			testing::internal::GetCapturedStdout();
			ASSERT_TRUE(made);
			ASSERT_EQ(device->fullpath, !GetParam());
			manager->singlethreaded = true;
			saved = GetGameEngine()->renderingmanager;
			GetGameEngine()->renderingmanager = manager;
		}

		void TearDown() override
		{
			// The order matters: kept assets are let go first, Submit then runs what that posted
			// while the device still exists, and the fixture takes the device down last.
			ClearKeepAlive();
			if (manager) manager->Submit();
			if (saved) GetGameEngine()->renderingmanager = saved;
			PipelineFixture::TearDown();
		}

		// One colour attachment and the device's own depth format; the rest keeps its defaults.
		// The caller still has to set the shader.
		Render::RenderPipelineSettings Target() const
		{
			Render::RenderPipelineSettings settings;
			settings.colorFormats[0] = VK_FORMAT_R8G8B8A8_UNORM;
			settings.depthFormat = uint32_t(device->depthformat);
			return settings;
		}
	};
}

TEST_P(EngineShaderTest, FamiliesBuildAPipelineForEveryPermutationTheyList)
{
	// Shaders per family and path: two alpha modes times the passes each lists; the mesh families
	// add a skinned vertex stage to each of their passes on both paths.
	const struct
	{
		const char16_t* path;
		size_t perpath;
		size_t animated;
	} families[] = {{u"Shaders/PBR.json", 6, 6}, {u"Shaders/Unlit.json", 4, 4}, {u"Shaders/unlit.json", 4, 4}, {u"Shaders/Sky.json", 1, 0},
		{u"Shaders/SpecularGloss.json", 6, 6}};
	const bool fallbackonly = GetParam();
	for (const auto& entry : families)
	{
		const std::string name = WString(entry.path).ToString();
		auto family = LoadShaderFamily(entry.path, LOAD_UNMANAGED);
		ASSERT_NE(family, nullptr) << name;
		// Both paths are built whatever the device supports, hence the factor of two: PBR gives (6
		// + 6) * 2 = 24 shaders, Sky (1 + 0) * 2 = 2.
		EXPECT_EQ(family->GetShaders().size(), (entry.perpath + entry.animated) * 2) << name << ": every listed shader was built";
		manager->Submit();
		const auto& twin = *family->GetRenderShaderFamily();
		size_t built = 0;
		for (int32_t masked = 0; masked < 2; ++masked)
		{
			// Kinds count from 1 up to and including KINDS, unlike passes and combinations, which
			// start at 0.
			for (int32_t kind = 1; kind <= Render::RenderShaderFamily::KINDS; ++kind)
			{
				for (int32_t pass = 0; pass < Render::RenderShaderFamily::PASSES; ++pass)
				{
					for (int32_t combination = 0; combination < Render::RenderShaderFamily::COMBINATIONS; ++combination)
					{
						auto shader = twin.GetShader(masked != 0, kind, pass, combination);
						// Combinations the family does not list come back null. The count after
						// the loops catches a listed one that is missing.
						if (!shader) continue;
						// The lowest bit of the combination selects the fallback variant.
						const bool fallback = (combination & 1) != 0;
						// A device without texture arrays has too few elements for the bindless shaders.
						if (fallbackonly && !fallback) continue;
						Render::RenderPipelineSettings settings = Target();
						settings.shader = shader;
						EXPECT_NE(shader->GetPipeline(settings), nullptr) << name << " masked " << masked << " pass " << pass << " combination " << combination;
						settings.transparent = true;
						EXPECT_NE(shader->GetPipeline(settings), nullptr) << name << " blended, pass " << pass;
						++built;
					}
				}
			}
		}
		// A full device builds both variants, 24 for PBR; a fallback device skips the bindless
		// half and builds 12.
		EXPECT_EQ(built, (entry.perpath + entry.animated) * (fallbackonly ? 1 : 2)) << name;
	}
	EXPECT_EQ(device->validationerrors.load(), 0);
}

TEST_P(EngineShaderTest, LowerCaseUnlitIsTheUnlitFamily)
{
	auto upper = LoadShaderFamily(u"Shaders/Unlit.json", LOAD_UNMANAGED);
	auto lower = LoadShaderFamily(u"Shaders/unlit.json", LOAD_UNMANAGED);
	ASSERT_NE(upper, nullptr);
	ASSERT_NE(lower, nullptr);
	// Equal descriptions alone could both be empty, so one known entry is checked as well.
	EXPECT_EQ(upper->GetDescription(), lower->GetDescription());
	EXPECT_EQ(upper->GetDescription()["static"]["float"]["OPAQUE"]["default"]["base"]["fragment"], "Shaders/Unlit/Unlit.frag.spv");
}

TEST_P(EngineShaderTest, RefractionPostEffectAndPassShadersBuildPipelines)
{
	if (GetParam()) GTEST_SKIP() << "full-screen passes read the bindless texture arrays";
	auto effect = LoadPostEffect(u"Shaders/PostEffects/Refraction.json", LOAD_UNMANAGED);
	ASSERT_NE(effect, nullptr);
	manager->Submit();
	const auto& passes = effect->renderEffect->subpasses;
	ASSERT_EQ(passes.size(), 1u);
	EXPECT_EQ(passes[0].samplers[0], Render::POSTEFFECT_PREVPASS);
	EXPECT_EQ(passes[0].samplers[1], Render::POSTEFFECT_TRANSPARENCY);
	EXPECT_EQ(passes[0].samplers[2], Render::POSTEFFECT_TRANSPARENCY_NORMAL);
	// Unlike Target(), this leaves the depth format at its default and uses a half-float colour
	// target.
	Render::RenderPipelineSettings settings;
	settings.colorFormats[0] = VK_FORMAT_R16G16B16A16_SFLOAT;
	settings.shader = passes[0].shaders[0];
	ASSERT_NE(passes[0].shaders[0], nullptr);
	EXPECT_NE(passes[0].shaders[0]->GetPipeline(settings), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Paths, EngineShaderTest, testing::Values(false, true), [](const testing::TestParamInfo<bool>& info) { return info.param ? std::string("Fallback") : std::string("Full"); });
