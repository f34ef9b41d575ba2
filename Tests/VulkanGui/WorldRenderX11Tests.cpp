#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>

#include <Orvex.h>
#include "WorldWindow.h"
#include <Classes/Assets/Material.h>
#include <Classes/Assets/ShaderFamily.h>
#include <Classes/Entities/World.h>
#include <Classes/Loaders/Plugin.h>
#include <Classes/Models/LoadModel.h>
#include <Classes/Models/Mesh.h>
#include <Classes/Models/Model.h>
#include <Classes/Rendering/Culling/CullingThreadManager.h>
#include <Classes/SceneObjects/Camera.h>

#include "MatteModel.h"
#include "TestPaths.h"

#include <X11/Xlib.h>

using namespace Orvex;

using WorldRenderX11Test = VulkanX11::WorldWindowTest;

// The first frame of a world as a game makes it: a world, a camera and an unlit cube model five
// units ahead, drawn by the world's render call into a window's framebuffer on the engine's own
// render thread, and read back from the X server as the reference image shows it.
TEST_F(WorldRenderX11Test, UnlitCubeModelReachesTheWindowAsTheReferenceShows)
{
	ASSERT_NO_FATAL_FAILURE(OpenWorldWindow(u"World", 320, 240));
	const auto model = VulkanX11::AddUnlitCube(world);

	ExpectWorldShowsReference("unlit-cube");
}

namespace
{
	struct WorldRenderX11Case
	{
		int32_t width;
		int32_t height;
		bool vsync;
		// Loaded once the window has shown the empty world's clear colour.
		bool loadLate;
	};

	std::string WorldRenderX11CaseName(const WorldRenderX11Case& test)
	{
		return std::to_string(test.width) + "x" + std::to_string(test.height) + (test.vsync ? "Sync" : "NoSync") + (test.loadLate ? "LoadedLate" : "LoadedFirst");
	}

	void PrintTo(const WorldRenderX11Case& test, std::ostream* out)
	{
		*out << WorldRenderX11CaseName(test);
	}
}

class WorldRenderSyncX11Test : public VulkanX11::WorldWindowTest, public ::testing::WithParamInterface<WorldRenderX11Case>
{
};

// A textured model file in a new window as a first program draws it, presenting with vertical
// sync and without, the model there before the first frame or loaded after the window shows the
// clear colour: every way ends on the same image.
TEST_P(WorldRenderSyncX11Test, TexturedBoxShowsWithAndWithoutVerticalSync)
{
	const WorldRenderX11Case& test = GetParam();
	const Vec4 magenta(1.0f, 0.0f, 1.0f, 1.0f);
	ASSERT_NO_FATAL_FAILURE(OpenWorldWindow(u"Sync", test.width, test.height, magenta));
	world->SetAmbientLight(1.0f, 1.0f, 1.0f);
	camera->SetFOV(60.0f);
	camera->SetPosition(1.1f, 0.9f, -2.8f);
	camera->Point(Vec3(0.0f, 0.0f, 0.0f));
	const auto plugin = LoadPlugin(WString(OrvexTest::TestPath("ORVEX_PLUGIN_DIR") + "/FITextureLoader"), LOAD_QUIET);
	ASSERT_TRUE(plugin);
	const std::string path = OrvexTest::TestDataDir() + "/gltf/BoxTextured/BoxTextured.gltf";
	std::shared_ptr<Model> model;
	const auto load = [&] {
		model = LoadModel(world, WString(path.c_str()));
		ASSERT_TRUE(model) << path;
		OrvexTest::MakeMatte(model);
	};
	const auto frame = [&] {
		world->Render(framebuffer, test.vsync, 0);
		window->PollEvents();
	};
	if (!test.loadLate) ASSERT_NO_FATAL_FAILURE(load());
	else
	{
		const uint32_t shown = VulkanX11::WaitForWindowColour(window, 0xffff00ffu, frame);
		ASSERT_EQ(shown, 0xffff00ffu);
		ASSERT_NO_FATAL_FAILURE(load());
	}
	const std::string name = "sync-box-" + std::to_string(test.width) + "x" + std::to_string(test.height);
	VulkanX11::ExpectWindowShowsReference(window, width, height, name, frame);
}

INSTANTIATE_TEST_SUITE_P(Windows, WorldRenderSyncX11Test,
	::testing::Values(WorldRenderX11Case{640, 480, true, false}, WorldRenderX11Case{640, 480, false, false}, WorldRenderX11Case{640, 480, true, true},
		WorldRenderX11Case{640, 480, false, true}, WorldRenderX11Case{480, 360, true, false}, WorldRenderX11Case{480, 360, false, false},
		WorldRenderX11Case{480, 360, true, true}, WorldRenderX11Case{480, 360, false, true}),
	[](const ::testing::TestParamInfo<WorldRenderX11Case>& info) { return WorldRenderX11CaseName(info.param); });

namespace
{
	// X errors of every connection of the process, counted before the engine's own handler (which
	// keeps them quiet) sees them.
	std::atomic<int32_t> WorldRenderX11Errors{0};
	XErrorHandler WorldRenderX11PreviousHandler = nullptr;

	int WorldRenderX11CountError(::Display* display, XErrorEvent* error)
	{
		++WorldRenderX11Errors;
		return WorldRenderX11PreviousHandler != nullptr ? WorldRenderX11PreviousHandler(display, error) : 0;
	}
}

// The render thread presents on the X connection the main thread pumps: for a few seconds a second
// connection (the user, through the desktop) moves the pointer over the window and resizes it
// every few frames, the main thread pumps the events and switches vertical sync now and then
// (swap chains made again), and the render thread presents every frame. No X error, no validation
// error, the pointer's last move arrives, and the window ends showing the scene at its first size.
TEST_F(WorldRenderX11Test, RenderThreadPresentsWhileTheWindowIsPumpedAndResized)
{
	ASSERT_NO_FATAL_FAILURE(OpenWorldWindow(u"Stress", 320, 240));
	const auto model = VulkanX11::AddUnlitCube(world);
	::Display* user = XOpenDisplay(nullptr);
	ASSERT_NE(user, nullptr);
	const ::Window handle = ::Window(window->GetHandle());

	WorldRenderX11Errors = 0;
	WorldRenderX11PreviousHandler = XSetErrorHandler(WorldRenderX11CountError);
	const iVec2 sizes[] = {{400, 300}, {160, 120}, {480, 200}, {240, 320}, {320, 240}};
	iVec2 pointer;
	int32_t frames = 0;
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
	while (std::chrono::steady_clock::now() < end)
	{
		world->Render(framebuffer, (frames / 40) % 2 == 0, 0);
		pointer = iVec2(frames * 7 % 150, frames * 5 % 110);
		XWarpPointer(user, None, handle, 0, 0, 0, 0, pointer.x, pointer.y);
		if (frames % 6 == 0)
		{
			const iVec2& size = sizes[size_t(frames / 6) % std::size(sizes)];
			XResizeWindow(user, handle, unsigned(size.x), unsigned(size.y));
		}
		XFlush(user);
		window->PollEvents();
		++frames;
	}
	XResizeWindow(user, handle, 320, 240);
	XSync(user, False);
	// The last move reaches the window's input state through the pump.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	iVec3 seen = window->GetMousePosition();
	while ((seen.x != pointer.x || seen.y != pointer.y) && std::chrono::steady_clock::now() < deadline)
	{
		window->PollEvents();
		seen = window->GetMousePosition();
	}
	EXPECT_EQ(iVec2(seen.x, seen.y), pointer);

	ExpectWorldShowsReference("unlit-cube");
	XSetErrorHandler(WorldRenderX11PreviousHandler);
	XCloseDisplay(user);
	EXPECT_EQ(WorldRenderX11Errors.load(), 0);
	EXPECT_GT(frames, 0);
}

// Before the world's first visibility list the window already shows what its camera clears to,
// not black: the culling thread is held on a command of the test until the window shows the
// clear colour, and the scene follows once it is let go.
TEST_F(WorldRenderX11Test, WindowShowsItsCameraClearColourBeforeTheFirstList)
{
	ASSERT_NO_FATAL_FAILURE(OpenWorldWindow(u"Waiting", 320, 240, Vec4(0.0f, 1.0f, 1.0f, 1.0f)));
	const auto model = VulkanX11::AddUnlitCube(world);
	std::promise<void> release;
	std::shared_future<void> released = release.get_future().share();
	engine->cullingmanager->AddCommand([released] { released.wait(); });
	engine->cullingmanager->Submit();

	const uint32_t shown = VulkanX11::WaitForWindowColour(window, 0xff00ffffu, [this] { world->Render(framebuffer, true, 0); });
	InterfaceGuiTest::SavePng(InterfaceGuiTest::WindowShot(window), OrvexTest::BinaryDir() + "/waiting-clear-x11.png");
	release.set_value();
	EXPECT_EQ(shown, 0xff00ffffu);
	camera->SetClearColor(0.2f, 0.3f, 0.4f, 1.0f);
	ExpectWorldShowsReference("unlit-cube");
}
