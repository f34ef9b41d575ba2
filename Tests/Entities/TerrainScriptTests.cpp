/*
 * Drives terrains from Lua: one made in C++ is pushed as a global, edited by script text and read
 * back through the C++ object, while others are made by the script and checked inside Lua.
 */
#include <gtest/gtest.h>

#include "../Scripting/ScriptTestSupport.h"
#include "Classes/Core/GameEngine.h"
#include "Classes/Entities/World.h"
#include "Classes/Rendering/Culling/CullingThreadManager.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"
#include "Classes/SceneObjects/Terrain.h"
#include "Classes/Scripting/ScriptConvert.h"

using Orvex::Testing::ScriptTest;

using TerrainScriptTest = ScriptTest;

TEST_F(TerrainScriptTest, ScriptsMakeTerrainsAndSetTheirHeights)
{
	// Both managers are switched to single-threaded before the first world is made.
	Orvex::GetGameEngine()->renderingmanager->singlethreaded = true;
	Orvex::GetGameEngine()->cullingmanager->singlethreaded = true;
	auto terrain = Orvex::CreateTerrain(Orvex::CreateWorld(), 128, 64);
	Orvex::Script::PushShared<Orvex::Terrain>(L, terrain);
	lua_setglobal(L, "terrain");
	ASSERT_EQ(Run("terrain:SetHeight(3, 4, 0.5)"), "");
	EXPECT_NEAR(terrain->GetHeight(3, 4), 0.5f, 1e-4f);
	EXPECT_EQ(Eval("terrain:LoadHeightmap('missing.r16')"), "false");
	// 100 is not a power of two, so the script gets nil, not an error.
	EXPECT_EQ(Eval("CreateTerrain(CreateWorld(), 100, 64)"), "nil");
	ASSERT_EQ(Run("made = CreateTerrain(CreateWorld(), 64, 256) made:SetHeight(0, 255, 1)"), "");
	EXPECT_EQ(Eval("made ~= nil"), "true");
	// The entity's face serves the rest.
	ASSERT_EQ(Run("terrain:SetPosition(0, 2, 0) terrain.name = 'ground'"), "");
	EXPECT_EQ(terrain->GetPosition().y, 2.0f);
	EXPECT_EQ(terrain->name, u"ground");
}
