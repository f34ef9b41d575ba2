/*
 * Runs script chunks against a world and compares the results as text. Run gives a chunk's error
 * message, empty on success, and Eval gives an expression's value as a string. Globals set by one
 * call stay visible to the next, so each test builds its world first and then queries it.
 */
#include <gtest/gtest.h>

#include "../Scripting/ScriptTestSupport.h"

using Orvex::Testing::ScriptTest;

using WorldScriptTest = ScriptTest;

TEST_F(WorldScriptTest, ScriptsMakeWorldsAndReachTheirSettings)
{
	ASSERT_EQ(Run("world = CreateWorld()"), "");
	// The float nearest to -9.81, widened to a double and printed, shows its rounding error.
	EXPECT_EQ(Eval("world:GetGravity().y"), "-9.8100004196167");
	ASSERT_EQ(Run("world:SetGravity(0, -1.5, 2)"), "");
	EXPECT_EQ(Eval("world:GetGravity().z"), "2");
	ASSERT_EQ(Run("world:SetAmbientLight(0.5, 0.25, 1) world:SetAmbientLight(Vec3(1, 2, 3))"), "");
	ASSERT_EQ(Run("world:Pause() world:Resume()"), "");
	EXPECT_EQ(Eval("world:GetTime()"), "0");
	EXPECT_EQ(Eval("world.renderstats.polygons"), "0");
	EXPECT_EQ(Eval("world.physicsstats ~= nil and world.animationstats ~= nil"), "true");
}

TEST_F(WorldScriptTest, AreaWalksSeePivotsAndMayWalkAgain)
{
	ASSERT_EQ(Run("world = CreateWorld() a = CreatePivot(world) b = CreatePivot(world) c = a:Copy()"), "");
	// The two created pivots and the copy all lie at the origin; the copy joins its original's
	// world.
	EXPECT_EQ(Eval("#world:GetEntitiesInArea(Aabb(-1, -1, -1, 1, 1, 1))"), "3");
	EXPECT_EQ(Eval("#world:GetEntitiesInArea(Aabb(5, 5, 5, 6, 6, 6))"), "0");
	// Each callback starts a walk of its own.
	ASSERT_EQ(Run("n = 0 world:ForEachEntityInArea(Aabb(-1, -1, -1, 1, 1, 1), function(e) "
				  "world:ForEachEntityInArea(Aabb(-1, -1, -1, 1, 1, 1), function(f) n = n + 1 end) end)"),
		"");
	// Three outer calls each walk the same three pivots: 3 * 3 = 9.
	EXPECT_EQ(Eval("n"), "9");
	EXPECT_EQ(Eval("CreatePivot(nil):Instantiate() ~= nil"), "true");
}

TEST_F(WorldScriptTest, AnAreaWalkSurvivesItsCallbackResizingTheWorld)
{
	// Spread over many cells, so the walk is deep inside the octree when the first call frees it.
	ASSERT_EQ(Run("world = CreateWorld() pivots = {} for i = 0, 299 do pivots[i] = CreatePivot(world) "
				  "pivots[i]:SetPosition((i % 20) * 40 - 400, 0, math.floor(i / 20) * 40 - 300) end"),
		"");
	ASSERT_EQ(Run("n = 0 world:ForEachEntityInArea(Aabb(-1000, -100, -1000, 1000, 100, 1000), function(e) "
				  "n = n + 1 if n == 1 then world:SetSize(4096) end end)"),
		"");
	// Fifteen rows of twenty, x from -400 to 360 and z from -300 to 260, all lie in the area. Each
	// pivot must be reported once although the first call replaced the tree.
	EXPECT_EQ(Eval("n"), "300");
	EXPECT_EQ(Eval("#world:GetEntitiesInArea(Aabb(-1000, -100, -1000, 1000, 100, 1000))"), "300");
}

TEST_F(WorldScriptTest, ScriptsSeeTheEnvironmentAndTheDebugTable)
{
	ASSERT_EQ(Run("world = CreateWorld() d = world:debug()"), "");
	EXPECT_EQ(Eval("d.gravity.y"), "-9.8100004196167");
	EXPECT_EQ(Eval("type(d.skybox) == 'table' and d.skybox[1] == nil and d.skybox[2] == nil"), "true");
	EXPECT_EQ(Eval("d.renderstats ~= nil and d.physicsstats ~= nil and d.animationstats ~= nil"), "true");
	EXPECT_EQ(Eval("world:GetEnvironmentMap(4) == nil"), "true");
	// Index 4 is accepted and gives nil, while 8 is past the end and raises an error.
	EXPECT_NE(Run("world:GetEnvironmentMap(8)").find("Index out of range"), std::string::npos);
	ASSERT_EQ(Run("world:SetShadowQuality(2) world:SetRenderParameter(0.7) world:RecordStats(true)"), "");
	EXPECT_EQ(Eval("world:GetShadowQuality()"), "2");
	EXPECT_EQ(Eval("world:GetAmbientLight().x"), "0.25");
}
