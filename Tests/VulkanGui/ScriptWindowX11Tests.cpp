#include <gtest/gtest.h>
#include <lua.hpp>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <Orvex.h>
#include "VulkanX11.h"
#include "WindowGolden.h"
#include <Classes/Assets/Framebuffer.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Core/Unicode.h>
#include <Classes/Entities/World.h>
#include <Classes/Files/Print.h>
#include <Classes/Models/Model.h>
#include <Classes/SceneObjects/DirectionalLight.h>
#include <Classes/Scripting/RunScript.h>
#include <Classes/Scripting/ScriptConvert.h>
#include <Classes/Entities/Scene.h>
#include <Classes/Scripting/ScriptState.h>

using namespace Orvex;

namespace
{
	// The whole frame of a game written as one script: its window, framebuffer, world and camera,
	// the sun from a scene file, and a box that a component script moves at every update.
	constexpr const char* ScriptWindowX11Main = R"(
		window = CreateWindow("Script", 40, 40, 320, 240, nil, WINDOW_TITLEBAR + WINDOW_CLIENTCOORDS)
		framebuffer = CreateFramebuffer(window)
		world = CreateWorld()
		world:SetAmbientLight(0.15, 0.15, 0.15)
		camera = CreateCamera(world)
		camera:SetClearColor(0.2, 0.3, 0.4, 1)
		camera:SetFOV(50)
		camera:SetPosition(1, 1.5, -3.5)
		camera:SetRotation(20, 0, 0)
		scene = LoadScene(world, sunpath)
		box = CreateBox(world)
		box:SetColor(0.9, 0.6, 0.3)
		started = box:AddComponent(moverpath)
		for n = 1, 3 do world:Update() end
		world:Render(framebuffer)
	)";

	// Turned once when it starts, then carried half a unit to the right at every update.
	constexpr const char* ScriptWindowX11Mover = R"(
		function entity:Start() self:Turn(0, 30, 0) end
		function entity:Update() self:Translate(0.5, 0, 0, true) end
	)";

	template <typename T>
	std::shared_ptr<T> ScriptWindowX11Global(lua_State* L, const char* name)
	{
		lua_getglobal(L, name);
		auto object = Script::ObjectShared<T>(L, -1);
		lua_pop(L, 1);
		return object;
	}

	void ScriptWindowX11Write(const std::filesystem::path& path, const std::string& text)
	{
		std::ofstream(path) << text;
	}
}

TEST(ScriptWindowX11Test, AScriptMakesItsWorldMovesABoxAndTheWindowShowsItLit)
{
	if (!VulkanX11::UseXServer()) GTEST_SKIP() << "no X display";
	Core::GameEngine* engine = GetGameEngine();
	ASSERT_TRUE(engine->multithreaded);
	SetPrintEnabled(false);
	char folderName[] = "/tmp/orvex-scriptwindow-XXXXXX";
	ASSERT_NE(mkdtemp(folderName), nullptr);
	const std::filesystem::path folder = folderName;

	// The sun, saved by the engine's own scene writer: a directional light from above, behind the camera.
	{
		auto stage = CreateWorld();
		auto sun = CreateDirectionalLight(stage);
		ASSERT_TRUE(sun);
		sun->SetRotation(40.0f, 25.0f, 0.0f);
		sun->SetShadows(false);
		ASSERT_TRUE(sun->SaveScene(Utf8ToUtf16((folder / "sun.scene").string())));
	}
	ScriptWindowX11Write(folder / "mover.lua", ScriptWindowX11Mover);
	ScriptWindowX11Write(folder / "main.lua", ScriptWindowX11Main);

	InitLuaState();
	lua_State* L = GetScriptState();
	lua_pushstring(L, (folder / "sun.scene").c_str());
	lua_setglobal(L, "sunpath");
	lua_pushstring(L, (folder / "mover.lua").c_str());
	lua_setglobal(L, "moverpath");
	ASSERT_TRUE(RunScript(Utf8ToUtf16((folder / "main.lua").string())));

	lua_getglobal(L, "started");
	EXPECT_TRUE(lua_toboolean(L, -1));
	lua_pop(L, 1);
	auto window = ScriptWindowX11Global<Orvex::Window>(L, "window");
	auto world = ScriptWindowX11Global<World>(L, "world");
	auto box = ScriptWindowX11Global<Model>(L, "box");
	ASSERT_TRUE(window && world && box);
	EXPECT_EQ(box->GetPosition(true), Vec3(1.5f, 0.0f, 0.0f));
	EXPECT_FLOAT_EQ(box->GetRotation().y, 30.0f);
	auto scene = ScriptWindowX11Global<Scene>(L, "scene");
	ASSERT_TRUE(scene);
	ASSERT_EQ(scene->entities.size(), 1u);
	EXPECT_TRUE(std::dynamic_pointer_cast<DirectionalLight>(scene->entities[0]));

	// The first frames may come before the render thread has built the pipelines; the script's
	// frame is drawn again, without updates, until the window shows it.
	VulkanX11::ExpectWindowShowsReference(window, 320, 240, "script-world", [&] {
		ASSERT_TRUE(RunScriptText("world:Render(framebuffer)"));
	});

	// Stop drawing, then let the script's objects go while the device exists.
	world->Render(std::make_shared<Framebuffer>(), false, 0);
	window.reset();
	world.reset();
	box.reset();
	scene.reset();
	CloseLuaState();
	std::filesystem::remove_all(folder);
	VulkanX11::StopEngineRendering(*engine);
}
