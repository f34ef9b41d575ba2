/*
 * Drives a camera from Lua and checks the results both as script text and through a C++ pointer to
 * the same object. Run executes statements and is expected to give back an empty string, while
 * Eval returns an expression's value as text. The globals world, cam and flat from the first Run
 * serve the later steps, so that call must come first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "../Scripting/ScriptTestSupport.h"
#include "Classes/Scripting/ScriptConvert.h"
#include "Classes/SceneObjects/Camera.h"

using Orvex::Testing::ScriptTest;

using CameraScriptTest = ScriptTest;

TEST_F(CameraScriptTest, ScriptsMakeCamerasAndReachTheirSettings)
{
	ASSERT_EQ(Run("world = CreateWorld() cam = CreateCamera(world) flat = CreateCamera(world, 1)"), "");
	EXPECT_EQ(Eval("cam.fov"), "90");
	EXPECT_EQ(Eval("flat:debug().range.x"), "-1");
	EXPECT_EQ(Eval("CreateCamera(world, 0)"), "nil");
	// One number checks both constants: 1 + 2 * 10 = 21.
	EXPECT_EQ(Eval("CLEAR_COLOR + CLEAR_DEPTH * 10"), "21");

	ASSERT_EQ(Run("cam.fov = 60"), "");
	// Zoom is derived from the field of view as 1 / tan(fov / 2), so 60 degrees gives 1 / tan(30°)
	// = 1.732051.
	EXPECT_EQ(Eval("string.format('%.6f', cam.zoom)"), "1.732051");
	ASSERT_EQ(Run("cam.zoom = 2 cam.gamma = 1.5"), "");
	EXPECT_EQ(Eval("cam:GetGamma()"), "1.5");
	EXPECT_EQ(Eval("cam:debug().zoom"), "2");

	lua_getglobal(L, "cam");
	const auto camera = Orvex::Script::Get<std::shared_ptr<Orvex::Camera>>(L, -1);
	// Get reads the stack without popping, so the global is removed here to keep the stack
	// balanced for later calls.
	lua_pop(L, 1);
	ASSERT_NE(camera, nullptr);
	EXPECT_EQ(Eval("Camera(cam) == cam"), "true");

	// The clear colour's four script forms; one number sets alpha too.
	const std::pair<const char*, Orvex::Vec4> forms[] = {
		{"cam:SetClearColor(0.5)", Orvex::Vec4(0.5f, 0.5f, 0.5f, 0.5f)},
		{"cam:SetClearColor(1, 0, 0)", Orvex::Vec4(1, 0, 0, 1)},
		{"cam:SetClearColor(0, 1, 0, 0.25)", Orvex::Vec4(0, 1, 0, 0.25f)},
		{"cam:SetClearColor(Vec4(0, 0, 1, 0.75))", Orvex::Vec4(0, 0, 1, 0.75f)},
	};
	for (const auto& [code, expected] : forms)
	{
		ASSERT_EQ(Run(code), "") << code;
		EXPECT_EQ(camera->GetClearColor(), expected) << code;
	}

	// "debug" keeps the last viewport while none is in force.
	ASSERT_EQ(Run("cam:SetViewport(10, 20, 300, 200) cam:SetViewport(0, 0, 0, 0)"), "");
	EXPECT_EQ(Eval("cam:debug().viewport.z"), "300");
	EXPECT_EQ(Eval("cam:debug().fogrange.y .. ' ' .. cam:debug().fogangle.y .. ' ' .. tostring(cam:debug().fogmode)"), "100 35 false");

	EXPECT_EQ(Eval("Camera(CreatePivot(world))"), "nil");
	// pcall returns false and then the message, so select(2, ...) keeps the message alone.
	EXPECT_EQ(Eval("select(2, pcall(function() return cam:AddPostEffect(nil) end))"), "PostEffect is null.");
	ASSERT_EQ(Run("cam:SetRange(1, 10) cam:SetRealtime(false) cam:Render() cam:SetWireframe(true) cam:SetTessellation(4) "
				  "cam:SetRefraction(false) cam:SetDepthPrepass(true) cam:SetClearMode(CLEAR_DEPTH) cam:SetProjectionMode(2) "
				  "cam:ClearPostEffects() cam:SetRenderTarget(nil)"),
		"");
	EXPECT_EQ(Eval("cam:debug().range.y"), "10");
	EXPECT_EQ(camera->GetClearMode(), 2);
	EXPECT_FALSE(camera->GetRealtime());
}
