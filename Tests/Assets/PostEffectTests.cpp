/*
 * Checks how JSON post effects are loaded, cached, reloaded and rejected. A test writes an effect
 * file, loads it with LoadPostEffect and compares two results: the plain settings in the
 * renderEffect twin, and the shaders kept in subpassShaders, whose render shaders the twin refers
 * to. Work for the render thread is posted to the fixture's recorder and takes effect when RunAll
 * is called, so checks on a cleared twin have to come after that call.
 */
#include "ShaderTestSupport.h"

#include <Classes/Assets/PostEffect.h>
#include <Classes/Rendering/Render/RenderPostEffect.h>

using namespace Orvex;
using AssetsTest::PrintedLines;

namespace
{
	class PostEffectTest : public AssetsTest::ShaderAssetsFixture
	{
	protected:
		void SetUp() override
		{
			AssetsTest::ShaderAssetsFixture::SetUp();
			// The engine's full-screen vertex stage; without a device its bytes are never looked at.
			Write("Shaders/PostEffect.vert.spv", "vertex");
			Write("a.frag.spv", "fragment");
			Write("b.frag.spv", "multisample fragment");
		}

		// Wraps the given members in the outer object the loader looks for, so a test spells out
		// just the inside: Effect("\"textures\": []") gives {"postEffect": {"textures": []}}.
		static std::string Effect(const std::string& members)
		{
			return "{\"postEffect\": {" + members + "}}";
		}
	};
}

TEST_F(PostEffectTest, FileFillsTheTwin)
{
	// Good and bad values are mixed on purpose: the load must succeed while odd entries are
	// skipped, cut short or left at their defaults.
	Write("fx.json", Effect(R"("deferIndirectLighting": true,
		"textures": [{}, {"size": [0.5, true, 9], "miplevels": 3, "format": 37}, "not a texture", {"miplevels": 2.0, "format": -1, "size": [2]}],
		"subpasses": [
			{"shader": {"float32": {"fragment": "a.frag.spv", "fragmentMS": "b.frag.spv"}}, "colorAttachments": [1, 2.9, false, 0, 7],
			 "samplers": [2, "PREVPASS", "NORMAL", "DEPTH", "METALLICROUGHNESS", "ALBEDO", "TRANSPARENCY_NORMAL", "ZPOSITION", "nothing"], "mipLevel": 2},
			{"shader": {}, "samplers": ["TRANSPARENCY"], "mipLevel": -1}])"));
	std::shared_ptr<PostEffect> effect;
	EXPECT_EQ(PrintedLines([&] { effect = LoadPostEffect(u"fx.json"); }), (std::vector<std::string>{"Loading posteffect \"fx.json\""}));
	ASSERT_NE(effect, nullptr);
	const auto& twin = *effect->renderEffect;
	EXPECT_TRUE(twin.deferIndirectLighting);

	// Four entries give three textures: the string is dropped and the entry after it moves up to
	// index 2. Attachment and sampler indices therefore have to stay below 3.
	ASSERT_EQ(twin.textures.size(), 3u);
	EXPECT_EQ(twin.textures[0].size, Vec2(1.0f, 1.0f));
	EXPECT_EQ(twin.textures[0].miplevels, 1);
	EXPECT_EQ(twin.textures[0].format, 97);
	// From [0.5, true, 9] the second value ends up as 1.0 and the third is ignored.
	EXPECT_EQ(twin.textures[1].size, Vec2(0.5f, 1.0f));
	EXPECT_EQ(twin.textures[1].miplevels, 3);
	EXPECT_EQ(twin.textures[1].format, 37);
	// A fractional count, a negative format and a one-entry size keep the defaults.
	EXPECT_EQ(twin.textures[2].size, Vec2(1.0f, 1.0f));
	// 2.0 is whole in value but a floating-point number in JSON, which is enough for it to be
	// refused.
	EXPECT_EQ(twin.textures[2].miplevels, 1);
	EXPECT_EQ(twin.textures[2].format, 97);

	ASSERT_EQ(twin.subpasses.size(), 2u);
	const auto& first = twin.subpasses[0];
	// Only the first four attachments and eight samplers are read (and checked).
	EXPECT_EQ(first.colorAttachments, (std::array<int32_t, 4>{1, 2, 0, 0}));
	// An index is stored as it is, while the built-in inputs become negative codes from -2 to -9;
	// -7 is TRANSPARENCY, checked in the second subpass, and -1 marks an unused slot. "nothing" is
	// the ninth entry, so it does not raise the unknown sampler error.
	EXPECT_EQ(first.samplers, (std::array<int32_t, 8>{2, -2, -3, -4, -5, -6, -8, -9}));
	EXPECT_EQ(first.mipLevel, 2);
	ASSERT_EQ(effect->subpassShaders.size(), 2u);
	// Slot 0 comes from "fragment" and slot 1 from "fragmentMS". Both get the same vertex stage,
	// in modules[0], with the fragment stage in modules[4].
	for (size_t slot : {0u, 1u})
	{
		const auto& shader = effect->subpassShaders[0][slot];
		ASSERT_NE(shader, nullptr);
		EXPECT_EQ(first.shaders[slot], shader->GetRenderShader());
		EXPECT_EQ(shader->modules[0]->path, u"Shaders/PostEffect.vert.spv");
		EXPECT_EQ(shader->modules[4]->path, slot == 0 ? u"a.frag.spv" : u"b.frag.spv");
	}
	EXPECT_EQ(first.shaders[2], nullptr);
	EXPECT_EQ(first.shaders[3], nullptr);
	// "shader": {} gives a subpass without shaders; a negative level keeps 0.
	const auto& second = twin.subpasses[1];
	EXPECT_EQ(second.shaders, (std::array<std::shared_ptr<Render::RenderShader>, 4>{}));
	EXPECT_EQ(effect->subpassShaders[1], (std::array<std::shared_ptr<Shader>, 4>{}));
	// A missing list leaves the four slots at -1, unlike the 0 that false was read as above.
	EXPECT_EQ(second.colorAttachments, (std::array<int32_t, 4>{-1, -1, -1, -1}));
	EXPECT_EQ(second.samplers, (std::array<int32_t, 8>{-7, -1, -1, -1, -1, -1, -1, -1}));
	EXPECT_EQ(second.mipLevel, 0);
}

TEST_F(PostEffectTest, FailuresSayWhyAndCacheNothing)
{
	// These inputs must fail the whole load, unlike the tolerated ones above. An attachment of
	// -1.5 is cut to -1 and refused, although -1 is what an unset slot holds. A sampler of -2 is
	// refused too, although PREVPASS is stored as -2: built-in inputs can be chosen by name but
	// not by code.
	const struct
	{
		std::string file;
		std::string text;
		// Lines expected between the loading line and the final failure line; empty when the load
		// fails without giving a reason.
		std::vector<std::string> said;
	} cases[] = {
		{"noTextures1.json", Effect(R"("subpasses": [{"shader": {}, "colorAttachments": [0]}])"), {"Error: Color attachment index out of range (0)"}},
		{"noTextures2.json", Effect(R"("subpasses": [{"shader": {}, "samplers": [0]}])"), {"Error: Sampler index out of range (0)"}},
		{"farAttachment.json", Effect(R"("textures": [{}], "subpasses": [{"shader": {}, "colorAttachments": [-1.5]}])"), {"Error: Color attachment index out of range (-1)"}},
		{"lowerCase.json", Effect(R"("subpasses": [{"shader": {}, "samplers": ["prevpass"]}])"), {"Error: Unknown sampler \"prevpass\""}},
		{"stringAttachment.json", Effect(R"("textures": [{}], "subpasses": [{"shader": {}, "colorAttachments": ["0"]}])"), {"Error: type must be number, but is string"}},
		{"objectSampler.json", Effect(R"("subpasses": [{"shader": {}, "samplers": [{}]}])"), {"Error: type must be string, but is object"}},
		{"negativeSampler.json", Effect(R"("subpasses": [{"shader": {}, "samplers": [-2]}])"), {"Error: type must be string, but is number"}},
		{"textSize.json", Effect(R"("textures": [{"size": ["wide", 1]}], "subpasses": [])"), {"Error: type must be number, but is string"}},
		{"noShader.json", Effect(R"("subpasses": [{"colorAttachments": []}])"), {}},
		{"missingFragment.json", Effect(R"("subpasses": [{"shader": {"float32": {"fragment": "gone.frag.spv"}}}])"), {}},
		{"noSubpasses.json", Effect(R"("textures": [])"), {}},
		{"notJson.json", "{\"postEffect\": ", {}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.file);
		Write(c.file, c.text);
		std::vector<std::string> expected = {"Loading posteffect \"" + c.file + "\""};
		expected.insert(expected.end(), c.said.begin(), c.said.end());
		expected.push_back("Error: Failed to load posteffect \"" + c.file + "\".");
		// The inner check sits inside the lambda so that one load supplies both the returned null
		// and the printed lines.
		EXPECT_EQ(PrintedLines([&] { EXPECT_EQ(LoadPostEffect(WString(c.file.c_str())), nullptr); }), expected);
		EXPECT_EQ(FindLoadedAsset(WString(c.file.c_str())), nullptr);
	}
	EXPECT_EQ(LoadPostEffect(u""), nullptr);
}

TEST_F(PostEffectTest, WithoutAVertexStageOnDiskTheEnginesOwnServes)
{
	// Takes away the copy SetUp wrote, so the path can no longer be served from the test folder.
	std::filesystem::remove(dir / "Shaders/PostEffect.vert.spv");
	Write("fx.json", Effect(R"("subpasses": [{"shader": {"float32": {"fragment": "a.frag.spv"}}}])"));
	auto effect = LoadPostEffect(u"fx.json");
	ASSERT_NE(effect, nullptr) << "the full-screen vertex stage is one of the engine's built-in files";
	EXPECT_NE(effect->renderEffect->subpasses.at(0).shaders[0], nullptr);
}

TEST_F(PostEffectTest, CacheReloadAndParameters)
{
	Write("fx.json", Effect(R"("subpasses": [{"shader": {"float32": {"fragment": "a.frag.spv"}}}])"));
	auto effect = LoadPostEffect(u"fx.json");
	ASSERT_NE(effect, nullptr);
	EXPECT_EQ(effect->path, WString((dir / "fx.json").string().c_str()));
	// File paths match whatever their case, so this finds the cached effect rather than loading a
	// second one.
	EXPECT_EQ(LoadPostEffect(u"FX.JSON"), effect);
	// An unmanaged load builds a separate effect and leaves the cached one in place, as the next
	// load by path shows.
	auto unmanaged = LoadPostEffect(u"fx.json", LOAD_UNMANAGED);
	EXPECT_NE(unmanaged, effect);
	EXPECT_EQ(LoadPostEffect(u"fx.json"), effect);
	// A URL is cached under its exact letters.
	const WString url = u"http://Example.invalid/Effects/FX.json";
	// The path is set before registering, because the effect has to be found under the URL and not
	// under fx.json.
	unmanaged->SetPath(url);
	unmanaged->RegisterLoadedAsset();
	EXPECT_EQ(LoadPostEffect(url), unmanaged);
	EXPECT_EQ(FindLoadedAsset(u"http://example.invalid/effects/fx.json"), nullptr);

	// Reload hands the old twin over for clearing and fills a new one; the shaders do not pile up.
	auto old = effect->renderEffect;
	// Runs what the loads posted, so the commands run after the reload are the reload's own.
	recorder->RunAll();
	// The clearing, the old shader's release and the new shader's two stages.
	ExpectPosted([&] { EXPECT_TRUE(effect->Reload(0)); }, 4);
	// The twin is swapped during Reload itself, while the old one is emptied by a posted command;
	// that is why its subpasses are checked after RunAll.
	EXPECT_NE(effect->renderEffect, old);
	recorder->RunAll();
	EXPECT_TRUE(old->subpasses.empty());
	EXPECT_EQ(effect->subpassShaders.size(), 1u);
	EXPECT_EQ(effect->renderEffect->subpasses.size(), 1u);

	EXPECT_FALSE(effect->SetParameter("strength", 2.0f));
	// The file declares no parameters, so the name is mapped to slot 3 by hand. Before that
	// SetParameter returns false; afterwards it writes to parameterValues[3].
	effect->parameterIndices["strength"] = 3;
	EXPECT_TRUE(effect->SetParameter("strength", 2.0f));
	EXPECT_EQ(effect->parameterValues[3], 2.0f);
	// Post effects do not support copying; the call raises an assert instead of returning an
	// effect.
	EXPECT_EQ(Raised([&] { effect->Copy(); }), "Assert failed.");
}
