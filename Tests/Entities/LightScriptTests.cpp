/*
 * Drives a spot light from Lua and reads the results back through the C++ pointer. The light is
 * pushed as its base type Light, so the script has to cast it with Light(entity) before it can set
 * ranges and sizes. The global light made by the first chunk is reused by the later ones.
 */
#include <gtest/gtest.h>

#include "../Scripting/ScriptTestSupport.h"
#include "Classes/Core/GameEngine.h"
#include "Classes/Entities/World.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"
#include "Classes/Scripting/ScriptConvert.h"
#include "Classes/SceneObjects/SpotLight.h"

using Orvex::Testing::ScriptTest;

using LightScriptTest = ScriptTest;

TEST_F(LightScriptTest, ScriptsSetRangesAndMapSizesThroughTheLightCast)
{
	Orvex::GetGameEngine()->renderingmanager->singlethreaded = true;
	auto spot = Orvex::CreateSpotLight(Orvex::CreateWorld());
	Orvex::Script::PushShared<Orvex::Light>(L, spot);
	lua_setglobal(L, "entity");
	ASSERT_EQ(Run("light = Light(entity) light:SetRange(20)"), "");
	EXPECT_FLOAT_EQ(spot->GetRange().x, 0.2f);
	EXPECT_EQ(spot->GetRange().y, 20.0f);
	ASSERT_EQ(Run("light:SetRange(1, 7) light:SetShadowMapSize(2048)"), "");
	EXPECT_EQ(spot->GetRange(), Orvex::Vec2(1.0f, 7.0f));
	EXPECT_EQ(spot->GetShadowMapSize(), 2048);
	// pcall returns false and then the message, so select(2, ...) keeps the message alone.
	EXPECT_EQ(Eval("select(2, pcall(function() light:SetShadowMapSize(1000) end))"), "Shadow map size 1000 not allowed.");
	EXPECT_EQ(Eval("Light(CreatePivot(CreateWorld()))"), "nil");
}
