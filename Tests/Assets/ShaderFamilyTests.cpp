#include "ShaderTestSupport.h"

#include <lua.hpp>

#include <nlohmann/json.hpp>

#include <Classes/Files/BuiltinFiles.h>
#include <Classes/Rendering/Vulkan/RenderShader.h>
#include <Classes/Scripting/ScriptState.h>

using namespace Orvex;
using AssetsTest::PrintedLines;
using Render::RenderShaderFamily;

namespace
{
	// Compiled at build time from Shaders/Test and found among the program's built-in files.
	const std::string ShaderFamilyVert = "Shaders/Test/PushColor.vert.spv";
	const std::string ShaderFamilyFrag = "Shaders/Test/PushColor.frag.spv";
	const std::string ShaderFamilyTint = "Shaders/Test/Tint.frag.spv";

	std::string ShaderFamilyPass(const std::string& vertex, const std::string& fragment, const std::string& extra = "")
	{
		return "{\"vertex\": \"" + vertex + "\", \"fragment\": \"" + fragment + "\"" + extra + "}";
	}

	class ShaderFamilyTest : public AssetsTest::ShaderAssetsFixture
	{
	protected:
		// Every non-null entry of the twin after the posted commands ran, as (masked, kind, pass, combination).
		std::vector<std::array<int32_t, 4>> Entries(const ShaderFamily& family)
		{
			recorder->RunAll();
			std::vector<std::array<int32_t, 4>> found;
			const auto& twin = *family.GetRenderShaderFamily();
			for (int32_t masked = 0; masked < 2; ++masked)
				for (int32_t kind = 1; kind <= RenderShaderFamily::KINDS; ++kind)
					for (int32_t pass = 0; pass < RenderShaderFamily::PASSES; ++pass)
						for (int32_t combination = 0; combination < RenderShaderFamily::COMBINATIONS; ++combination)
						{
							if (twin.GetShader(masked == 1, kind, pass, combination)) found.push_back({masked, kind, pass, combination});
						}
			return found;
		}
	};

	using Entry = std::array<int32_t, 4>;
}

TEST_F(ShaderFamilyTest, PermutationsReachTheTwinWhereMaterialsLook)
{
	// Only masked modes, the three primitive kinds and an unknown one, every pass and variant;
	// "dynamic" is the fallback for devices without bindless texture arrays.
	const std::string passes = "{\"base\": " + ShaderFamilyPass(ShaderFamilyVert, ShaderFamilyFrag, ", \"animation\": \"" + ShaderFamilyVert + "\", \"transparency\": \"" + ShaderFamilyTint + "\"") +
	                           ", \"depthPass\": " + ShaderFamilyPass(ShaderFamilyVert, "", ", \"animation\": \"" + ShaderFamilyVert + "\"") +
	                           ", \"shadow\": {\"vertex\": \"" + ShaderFamilyVert + "\", \"animation\": 7}" +
	                           ", \"transparency\": " + ShaderFamilyPass(ShaderFamilyVert, ShaderFamilyTint) + "}";
	Write("f.json", "{\"shaderFamily\": {\"static\": {\"float\": {\"MASK\": {\"default\": " + passes + ", \"triangles\": " + passes + ", \"quads\": " + passes +
	                    ", \"lines\": " + passes + "}}}, \"dynamic\": {\"float\": {\"MASK\": {\"quads\": {\"base\": " + ShaderFamilyPass(ShaderFamilyVert, ShaderFamilyFrag) + "}}}}}}");
	auto family = LoadShaderFamily(u"f.json", 0);
	ASSERT_NE(family, nullptr);

	std::vector<Entry> expected;
	for (int32_t kind : {1, 3, 4})
	{
		// base: plain, animation (feature 1), transparency (mode 1); depth: plain and animation;
		// shadow: plain only (a numeric "animation" is no variant); transparency pass: plain.
		for (const Entry& e : {Entry{1, kind, 0, 0}, Entry{1, kind, 0, 4}, Entry{1, kind, 0, 2}, Entry{1, kind, 1, 0}, Entry{1, kind, 1, 4}, Entry{1, kind, 2, 0}, Entry{1, kind, 3, 0}}) expected.push_back(e);
	}
	expected.push_back({1, 4, 0, 1});
	auto found = Entries(*family);
	std::sort(expected.begin(), expected.end());
	std::sort(found.begin(), found.end());
	EXPECT_EQ(found, expected);

	// Each module loaded once and held once; the shaders built are kept.
	EXPECT_EQ(family->GetModules().size(), 3u);
	EXPECT_EQ(family->GetShaders().size(), expected.size());
	const auto& twin = *family->GetRenderShaderFamily();
	EXPECT_EQ(twin.GetShader(true, 1, 0, 0), family->GetShaders()[0]->GetRenderShader());
	EXPECT_EQ(family->GetShaders()[0]->modules[0]->path, WString(ShaderFamilyVert.c_str()));
	EXPECT_EQ(family->GetShaders()[0]->modules[4]->path, WString(ShaderFamilyFrag.c_str()));
	EXPECT_EQ(family->GetShaders()[0]->modules[1], nullptr);
}

TEST_F(ShaderFamilyTest, RootsMergeByTopLevelMember)
{
	Write("lib/base.json", "{\"shaderFamily\": {\"static\": {\"float\": {\"OPAQUE\": {\"default\": {\"base\": " + ShaderFamilyPass(ShaderFamilyVert, ShaderFamilyFrag) +
	                           "}}}}, \"dynamic\": {\"float\": {\"OPAQUE\": {\"quads\": {\"base\": " + ShaderFamilyPass(ShaderFamilyVert, ShaderFamilyFrag) + "}}}}, \"extra\": 1}}");
	Write("lib/child.json", "{\"shaderFamily\": {\"root\": \"./base.json\", \"static\": {\"float\": {\"MASK\": {\"triangles\": {\"base\": " + ShaderFamilyPass(ShaderFamilyVert, ShaderFamilyTint) + "}}}}}}");
	// The root is found beside the child whatever the current folder is.
	std::filesystem::create_directories(dir / "elsewhere");
	std::filesystem::current_path(dir / "elsewhere");
	auto child = LoadShaderFamily(u"../lib/child.json", 0);
	std::filesystem::current_path(dir);
	ASSERT_NE(child, nullptr);
	ASSERT_NE(child->GetRoot(), nullptr);
	const auto& description = child->GetDescription();
	EXPECT_EQ(description["dynamic"], child->GetRoot()->GetDescription()["dynamic"]);
	EXPECT_FALSE(description["static"]["float"].contains("OPAQUE"));
	EXPECT_EQ(description["extra"], 1);
	// The root's static is replaced whole: only the child's masked triangles and the root's dynamic quads.
	auto found = Entries(*child);
	EXPECT_EQ(found, (std::vector<Entry>{{0, 4, 0, 1}, {1, 3, 0, 0}}));
	// The root is shared through the cache.
	EXPECT_EQ(LoadShaderFamily(u"lib/BASE.json", 0), child->GetRoot());
}

TEST_F(ShaderFamilyTest, RootCyclesFailWithoutRecursion)
{
	Write("a.json", "{\"shaderFamily\": {\"root\": \"./b.json\"}}");
	Write("b.json", "{\"shaderFamily\": {\"root\": \"./A.JSON\"}}");
	Write("self.json", "{\"shaderFamily\": {\"root\": \"./self.json\"}}");
	Write("missingroot.json", "{\"shaderFamily\": {\"root\": \"./nothing.json\"}}");
	for (const char16_t* path : {u"a.json", u"self.json", u"missingroot.json"}) EXPECT_EQ(LoadShaderFamily(path, LOAD_QUIET), nullptr);
	EXPECT_EQ(FindLoadedAsset(u"a.json"), nullptr);
	EXPECT_EQ(FindLoadedAsset(u"b.json"), nullptr);
}

TEST_F(ShaderFamilyTest, MissingModulesStillLoadWithNullPlainPermutations)
{
	const std::string vert = Unique("gone.vert.spv");
	const std::string frag = Unique("gone.frag.spv");
	// The same missing modules in three passes; a variant of a missing module is not sent at all.
	Write("f.json", "{\"shaderFamily\": {\"static\": {\"float\": {\"OPAQUE\": {\"default\": {\"base\": " + ShaderFamilyPass(vert, frag, ", \"animation\": \"" + vert + "\"") +
	                    ", \"depthPass\": " + ShaderFamilyPass(vert, frag) + ", \"shadow\": " + ShaderFamilyPass(vert, frag) + "}}}}}}");
	std::shared_ptr<ShaderFamily> family;
	const int32_t before = recorder->posted;
	const auto lines = PrintedLines([&] { family = LoadShaderFamily(u"f.json", 0); });
	ASSERT_NE(family, nullptr);
	EXPECT_EQ(lines, (std::vector<std::string>{"Loading shader family \"f.json\"", "Error: Failed to load shader module \"" + vert + "\""}));
	// Three plain permutations, each sent as null; nothing else is posted.
	EXPECT_EQ(recorder->posted - before, 3);
	EXPECT_TRUE(Entries(*family).empty());
	EXPECT_TRUE(family->GetShaders().empty());
}

TEST_F(ShaderFamilyTest, FailuresAndWhatTheyPrint)
{
	const std::string missing = Unique("missing.json");
	const WString wide(missing.c_str());
	const std::string full = (dir / missing).string();
	EXPECT_EQ(PrintedLines([&] { EXPECT_EQ(LoadShaderFamily(wide, 0), nullptr); }),
	    (std::vector<std::string>{"Loading shader family \"" + missing + "\"", "Error: Failed to read file \"" + full + "\"", "Error: Failed to load shader family \"" + missing + "\""}));
	const std::string quiet = Unique("quiet.json");
	EXPECT_EQ(PrintedLines([&] { EXPECT_EQ(LoadShaderFamily(WString(quiet.c_str()), LOAD_QUIET), nullptr); }).size(), 2u);

	// Malformed JSON prints the parser's message; a document without the object fails quietly.
	Write("bad.json", "{\"shaderFamily\": ");
	const auto bad = PrintedLines([] { EXPECT_EQ(LoadShaderFamily(u"bad.json", LOAD_QUIET), nullptr); });
	ASSERT_EQ(bad.size(), 2u);
	EXPECT_NE(bad[1].find("parse error"), std::string::npos);
	Write("notfamily.json", "{\"shaderFamily\": []}");
	EXPECT_EQ(PrintedLines([] { EXPECT_EQ(LoadShaderFamily(u"notfamily.json", LOAD_QUIET), nullptr); }).size(), 1u);
	Write("deep.json", "{\"shaderFamily\": {\"static\": " + std::string(100000, '[') + std::string(100000, ']') + "}}");
	EXPECT_EQ(LoadShaderFamily(u"deep.json", LOAD_QUIET), nullptr);

	Write("ok.json", "{\"shaderFamily\": {}}");
	auto family = LoadShaderFamily(u"ok.json", 0);
	ASSERT_NE(family, nullptr);
	EXPECT_EQ(Raised([&] { family->Copy(); }), "Shader families cannot be copied");
	// Dropping the last reference (the keep-alive set holds one) prints the deleting line.
	ClearKeepAlive();
	EXPECT_EQ(PrintedLines([&] { family.reset(); }), (std::vector<std::string>{"Deleting shader family \"ok.json\""}));
}

TEST_F(ShaderFamilyTest, CacheKeepAliveAndBuiltinFiles)
{
	Write("Shaders/PBR.json", "{\"shaderFamily\": {}}");
	std::weak_ptr<ShaderFamily> dropped = LoadShaderFamily(u"Shaders/PBR.json", 0);
	// Kept alive until the keep-alive set is cleared, even with no holder.
	auto same = LoadShaderFamily(u"shaders/pbr.JSON", 0);
	EXPECT_EQ(same, dropped.lock());
	auto other = LoadShaderFamily(u"Shaders/PBR.json", LOAD_UNMANAGED);
	EXPECT_NE(other, same);
	EXPECT_EQ(LoadShaderFamily(u"Shaders/PBR.json", 0), same);

	// A family only among the built-in files loads, and its modules are found by path.
	const std::string text = "{\"shaderFamily\": {\"static\": {\"float\": {\"OPAQUE\": {\"default\": {\"base\": " + ShaderFamilyPass(ShaderFamilyVert, ShaderFamilyFrag) + "}}}}}}";
	auto buffer = CreateBuffer(text.size());
	std::memcpy(buffer->GetData(), text.data(), text.size());
	const WString name(("Shaders/Test/" + Unique("Builtin.json")).c_str());
	AddBuiltinFile(name, buffer);
	auto builtin = LoadShaderFamily(name, 0);
	ASSERT_NE(builtin, nullptr);
	EXPECT_EQ(Entries(*builtin), (std::vector<Entry>{{0, 1, 0, 0}}));
}

TEST_F(ShaderFamilyTest, ScriptsLoadFamilies)
{
	Write("s.json", "{\"shaderFamily\": {}}");
	InitLuaState();
	lua_State* L = GetScriptState();
	const std::string code = "local f = LoadShaderFamily('s.json')\nlocal g = LoadShaderFamily('missing.json', 4)\n"
	                         "__result = tostring(f.path) .. ' ' .. tostring(g) .. ' ' .. tostring(f:debug().path)";
	ASSERT_EQ(luaL_loadbuffer(L, code.data(), code.size(), "test") || lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
	lua_getglobal(L, "__result");
	EXPECT_STREQ(lua_tostring(L, -1), "s.json nil s.json");
	lua_pop(L, 1);
	CloseLuaState();
}

TEST(RenderShaderFamilyTest, StoresOnlyInsideTheTable)
{
	RenderShaderFamily family;
	auto opaque = std::make_shared<Render::RenderShader>(nullptr);
	auto masked = std::make_shared<Render::RenderShader>(nullptr);
	family.SetShader(opaque, false, 2, 1, 3, 1, 1);
	family.SetShader(masked, true, 2, 1, 3, 1, 1);
	EXPECT_EQ(family.GetShader(false, 2, 1, 15), opaque);
	EXPECT_EQ(family.GetShader(true, 2, 1, 15), masked);
	// Kinds 0 and 6, and passes, features, modes and fallbacks out of range store nothing.
	const std::array<std::array<int32_t, 5>, 8> refused = {{{0, 0, 0, 0, 0}, {6, 0, 0, 0, 0}, {1, 4, 0, 0, 0}, {1, -1, 0, 0, 0}, {1, 0, 4, 0, 0}, {1, 0, 0, 2, 0}, {1, 0, 0, 0, 2}, {1, 0, -1, 0, 0}}};
	for (const auto& r : refused) family.SetShader(opaque, false, r[0], r[1], r[2], r[3], r[4]);
	int32_t filled = 0;
	for (const auto& table : family.tables)
		for (const auto& kind : table.shaders)
			for (const auto& pass : kind)
				for (const auto& shader : pass) filled += shader != nullptr;
	EXPECT_EQ(filled, 2);
}
