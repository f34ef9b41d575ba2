/*
 * Checks the model, shape and sprite bindings from script code. Run executes a chunk and gives
 * back an empty text when it succeeds, and Eval gives an expression's value as text, so results
 * are compared as strings. Globals set by a Run stay available to the later calls of the same
 * test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Classes/Core/GameEngine.h"
#include "../Scripting/ScriptTestSupport.h"

using namespace Orvex;

namespace
{
	class ModelScriptTest : public Testing::ScriptTest
	{
	protected:
		void TearDown() override
		{
			// Emptied before the base fixture shuts down, so meshes made by one script do not stay
			// in the engine-wide set for the next test.
			GetGameEngine()->changedmeshes.clear();
			Testing::ScriptTest::TearDown();
		}
	};
}

TEST_F(ModelScriptTest, ScriptsMakeModelsAndTellThemFromOtherEntities)
{
	ASSERT_EQ(Run("world = CreateWorld() a = CreateModel(world) b = CreateModel() p = CreatePivot(world)"), "");
	EXPECT_EQ(Eval("#a.lods"), "1");
	EXPECT_EQ(Eval("#b.lods[1].meshes"), "0");
	EXPECT_EQ(Eval("Model(a) == a"), "true");
	EXPECT_EQ(Eval("Model(p)"), "nil");
	EXPECT_EQ(Eval("Model(world)"), "nil");
	// Joining the three constants checks them in one go: loop is 0, once is 1, stop is 2.
	EXPECT_EQ(Eval("ANIMATION_LOOP .. ANIMATION_ONCE .. ANIMATION_STOP"), "012");

	// Assigning a table replaces the whole list of levels, here with the existing one and a new
	// one.
	ASSERT_EQ(Run("l = LodClass() l.meshes = {MeshClass()} a.lods = {a.lods[1], l}"), "");
	EXPECT_EQ(Eval("#a:debug().lods"), "2");
	EXPECT_EQ(Eval("a:debug().skeleton"), "nil");
	// Clear leaves one level, not an empty list.
	ASSERT_EQ(Run("a:Clear()"), "");
	EXPECT_EQ(Eval("#a.lods"), "1");
	ASSERT_EQ(Run("c = a:Copy() i = a:Instantiate() a:Collapse()"), "");
	EXPECT_EQ(Eval("Model(c) == c and Model(i) == i"), "true");
}

TEST_F(ModelScriptTest, ShapeBuildersTakeTheirDefaultsForWhatAFormLeavesOut)
{
	// Both helpers read the first mesh of the first level. For a shape centred on the origin the
	// top is half its height.
	ASSERT_EQ(Run("world = CreateWorld() "
				  "function count(m) return #m.lods[1].meshes[1]:debug().vertices end "
				  "function top(m) return m.lods[1].meshes[1]:debug().bounds.max.y end"),
		"");
	// Expected values are text because Eval returns text. A box has 6 faces of 4 vertices, 24 in
	// all; cut in two along x, four faces have 6 and the two ends keep 4, which makes 32. A plane
	// of 2 by 2 cells has 3 x 3 = 9.
	const struct
	{
		const char* call;
		const char* vertices;
		const char* top;
	} cases[] = {
		{"CreateBox(world)", "24", "0.5"},
		{"CreateBox(world, 2)", "24", "1"},
		{"CreateBox(nil, 1, 4, 1)", "24", "2"},
		{"CreateBox(world, 1, 1, 1, 2, 1, 1, 4)", "32", "0.5"},
		{"CreatePlane(world)", "4", "0"},
		{"CreatePlane(world, 4, 4)", "4", "0"},
		{"CreatePlane(world, 4, 4, 2, 2)", "9", "0"},
		{"CreatePlane(world, 4, 4, 2, 2, 4)", "9", "0"},
		{"CreateCone(world)", "52", "0.5"},
		{"CreateCone(world, 1, 4, 8, 1, 0)", "18", "2"},
		{"CreateSphere(world)", "1984", "0.5"},
		{"CreateSphere(world, 2)", "1984", "2"},
		{"CreateSphere(world, 1, 2)", "16", "1"},
		{"CreateCubeSphere(world)", "486", "0.5"},
		{"CreateCubeSphere(world, 2)", "486", "2"},
		{"CreateCubeSphere(world, 1, 1)", "24", "1"},
		{"CreateCubeSphere(world, 1, 1, 4)", "24", "1"},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(Eval(std::string("count(") + c.call + ")"), c.vertices) << c.call;
		EXPECT_EQ(Eval(std::string("top(") + c.call + ")"), c.top) << c.call;
	}
	// Too few segments give nil, not an error: none along a box's side, or one around a sphere.
	EXPECT_EQ(Eval("CreateBox(world, 1, 1, 1, 0, 1, 1, 3)"), "nil");
	EXPECT_EQ(Eval("CreateSphere(world, 1, 1)"), "nil");
}

TEST_F(ModelScriptTest, ScriptsMakeBareSpritesAndClipThem)
{
	ASSERT_EQ(Run("s = Sprite() t = Sprite()"), "");
	EXPECT_EQ(Eval("s ~= t"), "true");
	EXPECT_EQ(Run("s:SetClipRegion(iVec4(1, 2, 30, 40))"), "");
	// A plain number in place of the iVec4 is an error, so the returned text is not empty.
	EXPECT_NE(Run("s:SetClipRegion(1)"), "");
}

// A script saves a model to the file type its extension names, with or without flags.
TEST_F(ModelScriptTest, ScriptsSaveModels)
{
	// mkdtemp writes the final name over the X's, so this must be a writable array.
	char pattern[] = "/tmp/orvex-model-script-XXXXXX";
	ASSERT_NE(mkdtemp(pattern), nullptr);
	const std::string dir = pattern;
	ASSERT_EQ(Run("m = CreateBox(nil)"), "");
	EXPECT_EQ(Eval("m:Save('" + dir + "/box.glb', SAVE_QUIET)"), "true");
	EXPECT_EQ(Eval("m:Save('" + dir + "/box.obj', 4)"), "true");
	// An extension with no known writer makes Save return false without raising a script error.
	EXPECT_EQ(Eval("m:Save('" + dir + "/box.unknown', 4)"), "false");
	std::ifstream glb(dir + "/box.glb", std::ios::binary);
	// Starts zeroed, so if the file cannot be read the comparison with the glTF signature fails.
	char magic[4] = {};
	glb.read(magic, 4);
	EXPECT_EQ(std::string(magic, 4), "glTF");
	EXPECT_TRUE(std::filesystem::exists(dir + "/box.obj"));
	std::filesystem::remove_all(dir);
}
