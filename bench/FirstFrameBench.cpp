// How long a game waits for its first frame: a new window on the X server, a world with a camera
// and one textured model file, rendered by the world's render call with vertical sync until the
// server shows the frame. Timed from the window's creation to the first frame on screen (anything
// but black at the window's centre) and, as a counter, to the first frame with the model there.
// The device is made once per process, so each run is one iteration of a fresh process: run the
// program several times.
//
// Needs DISPLAY (a real or virtual X server); skipped without one.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <Orvex.h>
#include "Classes/Assets/Framebuffer.h"
#include "Classes/Assets/Material.h"
#include "Classes/Core/GameEngine.h"
#include "Classes/Entities/World.h"
#include "Classes/Loaders/Plugin.h"
#include "Classes/Models/LoadModel.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/Model.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"
#include "Classes/SceneObjects/Camera.h"
#include "Platform/Display.h"
#include "MatteModel.h"
#include "TestPaths.h"

using namespace Orvex;

namespace
{
	using Clock = std::chrono::steady_clock;

	// The pixel the server shows at a point of the window, 0xRRGGBB; black when it cannot be read.
	uint32_t FirstFramePixel(::Display* reader, const std::shared_ptr<Orvex::Window>& window, int x, int y)
	{
		XImage* image = XGetImage(reader, ::Window(window->GetHandle()), x, y, 1, 1, AllPlanes, ZPixmap);
		if (image == nullptr) return 0;
		const uint32_t pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xffffff;
		XDestroyImage(image);
		return pixel;
	}

	void BM_TimeToFirstFrame(benchmark::State& state)
	{
		const char* name = std::getenv("DISPLAY");
		if (name == nullptr || name[0] == 0)
		{
			state.SkipWithError("no X display");
			return;
		}
		Core::GameEngine* engine = GetGameEngine();
		engine->SetDisplayBackend(Platform::CreateX11DisplayBackend());
		const auto plugin = LoadPlugin(WString(OrvexTest::TestPath("ORVEX_PLUGIN_DIR") + "/FITextureLoader"), LOAD_QUIET);
		const std::string path = OrvexTest::TestDataDir() + "/gltf/BoxTextured/BoxTextured.gltf";
		::Display* reader = XOpenDisplay(nullptr);
		if (!plugin || reader == nullptr)
		{
			state.SkipWithError("no texture plug-in or X connection");
			return;
		}
		constexpr int WIDTH = 640;
		constexpr int HEIGHT = 480;
		constexpr uint32_t MAGENTA = 0xff00ff;
		for (auto _ : state)
		{
			const Clock::time_point start = Clock::now();
			auto window = CreateWindow(u"First frame", 0, 0, WIDTH, HEIGHT, std::shared_ptr<Orvex::Display>(), WINDOW_TITLEBAR | WINDOW_CLIENTCOORDS);
			auto framebuffer = CreateFramebuffer(window);
			auto world = CreateWorld();
			world->SetAmbientLight(1.0f, 1.0f, 1.0f);
			auto camera = CreateCamera(world);
			camera->SetClearColor(1.0f, 0.0f, 1.0f, 1.0f);
			camera->SetFOV(60.0f);
			camera->SetPosition(1.1f, 0.9f, -2.8f);
			camera->Point(Vec3(0.0f, 0.0f, 0.0f));
			auto model = LoadModel(world, WString(path.c_str()));
			if (!model)
			{
				state.SkipWithError("model not loaded");
				break;
			}
			OrvexTest::MakeMatte(model);
			const Clock::time_point loaded = Clock::now();

			// The window's centre: black until the first frame, then the clear colour until the box.
			double shown = 0.0;
			double drawn = 0.0;
			int64_t frames = 0;
			const Clock::time_point deadline = start + std::chrono::seconds(60);
			while (Clock::now() < deadline)
			{
				world->Render(framebuffer, true, 0);
				window->PollEvents();
				++frames;
				const uint32_t centre = FirstFramePixel(reader, window, WIDTH / 2, HEIGHT / 2);
				const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
				if (centre != 0 && shown == 0.0) shown = elapsed;
				if (centre != MAGENTA && centre != 0)
				{
					drawn = elapsed;
					break;
				}
			}
			state.SetIterationTime(shown);
			state.counters["load_s"] = std::chrono::duration<double>(loaded - start).count();
			state.counters["first_frame_s"] = shown;
			state.counters["model_shown_s"] = drawn;
			state.counters["frames"] = double(frames);
		}
		XCloseDisplay(reader);
	}
	BENCHMARK(BM_TimeToFirstFrame)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}
