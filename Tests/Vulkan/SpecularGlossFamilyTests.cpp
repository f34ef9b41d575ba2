/*
 * Loads the built-in specular-glossiness family and asks for an opaque and a blended pipeline from
 * each shader the device can use. The test runs twice, and its parameter decides whether the
 * device is held to the fallback path. The fixture lends its manager to the engine, so the
 * commands posted while loading reach this device at Submit.
 */
#include "PipelineFixture.h"

#include <nlohmann/json.hpp>

#include <Classes/Assets/ShaderFamily.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Files/LoadFlags.h>
#include <Classes/Rendering/Render/RenderShaderFamily.h>
#include <Classes/Rendering/Vulkan/GPUDeviceSelection.h>

using namespace Orvex;

namespace
{
	// The specular-glossiness family from the built-in files, on a device with bindless texture
	// arrays or on one forced onto the fallback path.
	class SpecularGlossFamilyTest : public PipelineFixture, public testing::WithParamInterface<bool>
	{
	protected:
		// The engine's own manager, put back in TearDown; null when SetUp stopped before the
		// exchange.
		std::shared_ptr<Render::RenderingThreadManager> saved;

		void SetUp() override
		{
			// Goes straight to VulkanFixture because the filter has to be in place before
			// Initialize chooses a device. Lowering the sampler limit to 8 there makes any
			// candidate look too small for texture arrays.
			VulkanFixture::SetUp();
			if (GetParam()) device->candidatefilter = [](Render::DeviceCandidate& candidate) { candidate.properties.limits.maxPerStageDescriptorSamplers = 8; };
			testing::internal::CaptureStdout();
			const bool made = Initialize();
			// Capturing ends before the assertion, since a failed ASSERT would return with stdout
			// still captured.
			testing::internal::GetCapturedStdout();
			ASSERT_TRUE(made);
			manager->singlethreaded = true;
			saved = GetGameEngine()->renderingmanager;
			GetGameEngine()->renderingmanager = manager;
		}

		void TearDown() override
		{
			// Letting go of the assets can post more commands, so they are submitted while this
			// manager is still the engine's and the device exists.
			ClearKeepAlive();
			if (manager) manager->Submit();
			if (saved) GetGameEngine()->renderingmanager = saved;
			PipelineFixture::TearDown();
		}
	};
}

TEST_P(SpecularGlossFamilyTest, BuildsAPipelineForEveryPermutation)
{
	auto family = LoadShaderFamily(u"Shaders/SpecularGloss.json", LOAD_UNMANAGED);
	ASSERT_NE(family, nullptr);
	EXPECT_EQ(family->GetDescription()["static"]["float"]["MASK"]["default"]["base"]["fragment"], "Shaders/SpecularGloss/SpecularGlossMasked.frag.spv");
	// Two alpha modes times base, depth and shadow passes, on each path.
	EXPECT_EQ(family->GetShaders().size(), 12u);
	manager->Submit();
	const auto& twin = *family->GetRenderShaderFamily();
	const bool fallbackonly = GetParam();
	size_t built = 0;
	for (int32_t masked = 0; masked < 2; ++masked)
	{
		for (int32_t kind = 1; kind <= Render::RenderShaderFamily::KINDS; ++kind)
		{
			for (int32_t pass = 0; pass < Render::RenderShaderFamily::PASSES; ++pass)
			{
				for (int32_t combination = 0; combination < Render::RenderShaderFamily::COMBINATIONS; ++combination)
				{
					auto shader = twin.GetShader(masked != 0, kind, pass, combination);
					// Many places in the table are empty, so a missing shader is no error here;
					// the count after the loops catches a loss.
					if (!shader) continue;
					// A device without texture arrays has too few elements for the bindless shaders.
					if (fallbackonly && (combination & 1) == 0) continue;
					Render::RenderPipelineSettings settings;
					settings.colorFormats[0] = VK_FORMAT_R8G8B8A8_UNORM;
					settings.depthFormat = uint32_t(device->depthformat);
					settings.shader = shader;
					EXPECT_NE(shader->GetPipeline(settings), nullptr) << "masked " << masked << " pass " << pass;
					// Only the blending changes, so the same shader has to serve both kinds of
					// pipeline.
					settings.transparent = true;
					EXPECT_NE(shader->GetPipeline(settings), nullptr) << "blended, pass " << pass;
					++built;
				}
			}
		}
	}
	// Half of the 12 shaders have the low combination bit set, and those 6 are all that the
	// fallback path tries.
	EXPECT_EQ(built, fallbackonly ? 6u : 12u);
	EXPECT_EQ(device->validationerrors.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, SpecularGlossFamilyTest, testing::Values(false, true), [](const testing::TestParamInfo<bool>& info) { return info.param ? std::string("Fallback") : std::string("Full"); });
