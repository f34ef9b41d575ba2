/*
 * Checks shader modules, which are loaded from .spv files, and the shaders that combine them by
 * stage. Both have a twin for the render thread that is changed through commands posted to the
 * fixture's recorder, so the tests either count the posted commands or call RunAll and then look
 * at the twin. The last test follows the twins' lifetime: dropping a module or shader posts a
 * command that keeps its twin alive until it has run.
 */
#include "ShaderTestSupport.h"

#include <Classes/Rendering/Vulkan/RenderShader.h>
#include <Classes/Rendering/Vulkan/RenderShaderModule.h>

using namespace Orvex;
using AssetsTest::PrintedLines;

namespace
{
	// Adds nothing to the shared fixture; the separate class gives these tests their own suite
	// name.
	class ShaderModuleTest : public AssetsTest::ShaderAssetsFixture
	{
	};

	class ShaderTest : public AssetsTest::ShaderAssetsFixture
	{
	};
}

TEST_F(ShaderModuleTest, StageComesFromTheNameEnding)
{
	// A stage of -1 means the load must fail. Case does not matter, but the full stage ending has
	// to close the name: "rag.spv" lacks a letter and "frag.spv.bak" goes on after it.
	const struct
	{
		std::string name;
		int32_t stage;
	} cases[] = {
		{"a.vert.spv", 0}, {"a.tesc.spv", 1}, {"a.tese.spv", 2}, {"a.geom.spv", 3}, {"X.FRAG.SPV", 4}, {"a.Comp.Spv", 5},
		{"plain.spv", -1}, {"rag.spv", -1}, {"frag.spv.bak", -1},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		Write(c.name, "\x03\x02\x23\x07 any bytes");
		auto module = LoadShaderModule(WString(c.name.c_str()), LOAD_QUIET);
		if (c.stage < 0)
		{
			EXPECT_EQ(module, nullptr);
			continue;
		}
		ASSERT_NE(module, nullptr);
		// The twin is filled by posted commands, so they have to run before its fields are read.
		recorder->RunAll();
		// Without a device the twin keeps the stage, path and code it was given.
		const auto& twin = module->GetRenderShaderModule();
		EXPECT_EQ(twin->stage, c.stage);
		EXPECT_EQ(twin->path, WString(c.name.c_str()));
		ASSERT_NE(twin->code, nullptr);
		// Four escaped bytes and the ten characters of " any bytes" make 14; no terminator is
		// counted.
		EXPECT_EQ(twin->code->GetSize(), 14u);
	}
}

TEST_F(ShaderModuleTest, LoadingAndFailureLines)
{
	Write("plain.spv", "bytes");
	// The file exists, but its name gives no stage, and that prints the same error as a missing
	// file.
	EXPECT_EQ(PrintedLines([] { EXPECT_EQ(LoadShaderModule(u"plain.spv", 0), nullptr); }),
	    (std::vector<std::string>{"Loading shader module \"plain.spv\"", "Error: Failed to load shader module \"plain.spv\""}));
	EXPECT_EQ(PrintedLines([] { EXPECT_EQ(LoadShaderModule(u"missing.vert.spv", 0), nullptr); }),
	    (std::vector<std::string>{"Loading shader module \"missing.vert.spv\"", "Error: Failed to load shader module \"missing.vert.spv\""}));
	EXPECT_TRUE(PrintedLines([] { EXPECT_EQ(LoadShaderModule(u"missing.vert.spv", LOAD_QUIET), nullptr); }).empty());
	// A failed module posts nothing.
	EXPECT_EQ(recorder->kept.size(), 0u);
}

TEST_F(ShaderModuleTest, SharedByPathUnlessUnmanaged)
{
	Write("s.frag.spv", "code");
	auto first = LoadShaderModule(u"s.frag.spv", LOAD_QUIET);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(LoadShaderModule(u"S.FRAG.SPV", LOAD_QUIET), first);
	// Taken after the first load, so the difference below counts the unmanaged load alone.
	const int32_t before = recorder->posted;
	auto second = LoadShaderModule(u"s.frag.spv", LOAD_UNMANAGED | LOAD_QUIET);
	ASSERT_NE(second, nullptr);
	EXPECT_NE(second, first);
	EXPECT_EQ(recorder->posted - before, 2);
	EXPECT_EQ(LoadShaderModule(u"s.frag.spv", LOAD_QUIET), first);
	// Built-in SPIR-V loads by its path too.
	EXPECT_NE(LoadShaderModule(u"Shaders/Test/PushColor.vert.spv", LOAD_QUIET), nullptr);
}

TEST_F(ShaderModuleTest, StreamsAndCopiesAreRefused)
{
	Write("s.vert.spv", "code");
	// The same file loads by path on the next line, so it is the stream form that is refused, not
	// the content.
	EXPECT_EQ(LoadShaderModule(ReadFile(u"s.vert.spv"), 0), nullptr);
	auto module = LoadShaderModule(u"s.vert.spv", LOAD_QUIET);
	ASSERT_NE(module, nullptr);
	EXPECT_EQ(Raised([&] { module->Copy(); }), "Assert failed.");
	// Reset empties the twin but keeps it.
	auto twin = module->GetRenderShaderModule();
	// Lets the code reach the twin first, so that the null found at the end is the work of Reset.
	recorder->RunAll();
	module->Reset();
	recorder->RunAll();
	EXPECT_EQ(module->GetRenderShaderModule(), twin);
	EXPECT_EQ(twin->code, nullptr);
}

TEST_F(ShaderTest, PostsOnlyChanges)
{
	Write("a.vert.spv", "code");
	auto module = LoadShaderModule(u"a.vert.spv", LOAD_QUIET);
	ASSERT_NE(module, nullptr);
	auto shader = CreateShader();
	ExpectPosted([&] { shader->SetModule(module, 0); }, 1);
	ExpectPosted([&] { shader->SetModule(module, 0); }, 0);
	ExpectPosted([&] { shader->SetModule(nullptr, 0); }, 1);
	ExpectPosted([&] { shader->SetModule(nullptr, 0); }, 0);
	EXPECT_EQ(shader->modules[0], nullptr);
	// A vertex module is accepted in slot 3: the slot is not checked against the module's own
	// stage.
	ExpectPosted([&] { shader->SetModule(module, 3); }, 1);
	EXPECT_EQ(shader->modules[3], module);
	// Valid stages run from 0 to 5. These are the nearest values outside, and the assert must come
	// before anything is posted.
	for (int32_t stage : {6, -1})
	{
		ExpectPosted([&] { EXPECT_EQ(Raised([&] { shader->SetModule(module, stage); }), "Assert failed."); }, 0);
	}
}

TEST_F(ShaderTest, DroppedTwinsGoWithTheirLastCommand)
{
	// Twins may hold device modules and pipelines: the last reference leaves on the render thread.
	Write("a.vert.spv", "code");
	// Loaded unmanaged so that the cache does not share this module and the reset below drops the
	// last reference.
	auto module = LoadShaderModule(u"a.vert.spv", LOAD_QUIET | LOAD_UNMANAGED);
	ASSERT_NE(module, nullptr);
	auto shader = CreateShader();
	shader->SetModule(module, 0);
	// Empties the queue, so that no earlier command still holds a twin.
	recorder->RunAll();
	// Weak pointers watch the twins without prolonging their lives.
	std::weak_ptr<Render::RenderShaderModule> moduletwin = module->GetRenderShaderModule();
	std::weak_ptr<Render::RenderShader> shadertwin = shader->GetRenderShader();
	ExpectPosted([&] {
		shader.reset();
		module.reset();
	}, 2);
	// The owners are gone, but the two queued commands still hold the twins until RunAll.
	EXPECT_FALSE(moduletwin.expired());
	EXPECT_FALSE(shadertwin.expired());
	recorder->RunAll();
	EXPECT_TRUE(moduletwin.expired());
	EXPECT_TRUE(shadertwin.expired());
}
