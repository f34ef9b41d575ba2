/*
 * Turns and moves a camera with real pointer and key input on an X server. SetUp opens a window,
 * waits until it is active and attaches the controls to an actor; the test then alternates xdotool
 * input, pumping and hand-made updates. Without a display or xdotool the test is skipped.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include <Orvex.h>
#include <Platform/EventPump.h>

using namespace Orvex;
using namespace std::chrono_literals;

namespace
{
	// A free-look camera on a real X server, driven by pointer motion and keys that xdotool sends
	// through the server's test extension.
	class CameraControlsX11Test : public testing::Test
	{
	protected:
		std::shared_ptr<Window> window;
		std::shared_ptr<Pivot> camera;
		std::shared_ptr<Actor> actor;
		std::shared_ptr<CameraControls> controls;

		void SetUp() override
		{
			const char* name = std::getenv("DISPLAY");
			if (name == nullptr || name[0] == 0) GTEST_SKIP() << "no DISPLAY";
			if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool missing";
			auto backend = Platform::CreateX11DisplayBackend();
			if (!backend) GTEST_SKIP() << "the display does not open";
			GetGameEngine()->SetDisplayBackend(std::move(backend));
			window = CreateWindow(u"Camera", 100, 100, 300, 200, std::shared_ptr<Display>(), WINDOW_TITLEBAR);
			ASSERT_NE(window, nullptr);
			// Keys go to the active window, so nothing is sent before activation; ten seconds
			// bound the wait.
			const auto deadline = std::chrono::steady_clock::now() + 10s;
			while (ActiveWindow() != window && std::chrono::steady_clock::now() < deadline) GetGameEngine()->GetPump().Pump(20);
			ASSERT_EQ(ActiveWindow(), window);
			camera = CreatePivot(nullptr);
			actor = CreateActor(camera);
			controls = std::make_shared<CameraControls>();
			actor->AddComponent(controls);
			Settle();
		}

		void TearDown() override
		{
			// Also runs after a skipped SetUp, when these pointers are still null and resetting
			// them does nothing.
			actor.reset();
			window.reset();
			PeekEvent();
			FlushEvents();
		}

		void Xdotool(const std::string& arguments)
		{
			ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
		}

		// Lets the server's input arrive.
		void Settle()
		{
			const auto until = std::chrono::steady_clock::now() + 300ms;
			while (std::chrono::steady_clock::now() < until) GetGameEngine()->GetPump().Pump(20);
		}
	};
}

TEST_F(CameraControlsX11Test, PointerMotionTurnsAndShiftWMovesFast)
{
	// The first update starts free look, so the motion that follows is measured from here.
	actor->Update();
	ASSERT_TRUE(controls->freelookstarted);
	Xdotool("mousemove_relative -- 10 0");
	Settle();
	actor->Update();
	// Ten pixels to the right turn the camera by one degree, 0.1 degree a pixel, with no pitch.
	EXPECT_NEAR(camera->GetRotation(true).y, 1.0f, 1e-3f);
	EXPECT_NEAR(camera->GetRotation(true).x, 0.0f, 1e-3f);

	Xdotool("keydown shift keydown w");
	Settle();
	actor->Update();
	// Released before the check, so a failure does not leave keys held down on the server.
	Xdotool("keyup w keyup shift");
	Settle();
	// Forward along the camera's own axis, turned one degree.
	EXPECT_NEAR(camera->GetPosition().Length(), controls->movespeed * 10.0f / 60.0f, 1e-4f);
}
