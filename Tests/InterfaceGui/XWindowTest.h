/*
 * Gives a test a real X11 window with an interface on it, and ways to drive it and read what
 * arrives. SetUp installs the X11 backend in the engine, makes the window and waits for the focus.
 * A test then causes input, for example through Xdotool, and takes the resulting events from
 * Collect. TearDown releases both objects and empties the queue for the next test.
 */
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <Orvex.h>
#include <Platform/EventPump.h>

namespace InterfaceGuiTest
{
	// An interface on a real window of the X server, focused before the test begins; skipped
	// when no display opens.
	class XWindowTest : public testing::Test
	{
	protected:
		std::shared_ptr<Orvex::Window> window;
		std::shared_ptr<Orvex::Interface> ui;

		XWindowTest(const char16_t* title, int32_t width, int32_t height) : title(title), width(width), height(height) {}

		void SetUp() override
		{
			using namespace std::chrono_literals;
			const char* name = std::getenv("DISPLAY");
			if (name == nullptr || name[0] == 0) GTEST_SKIP() << "no DISPLAY";
			auto backend = Orvex::Platform::CreateX11DisplayBackend();
			if (!backend) GTEST_SKIP() << "the display does not open";
			Orvex::GetGameEngine()->SetDisplayBackend(std::move(backend));
			window = Orvex::CreateWindow(title, 40, 40, width, height, std::shared_ptr<Orvex::Display>(), Orvex::WINDOW_TITLEBAR | Orvex::WINDOW_CLIENTCOORDS);
			ASSERT_NE(window, nullptr);
			ui = Orvex::CreateInterface(window);
			ASSERT_NE(ui, nullptr);
			// The wait ends after 10 seconds with or without the focus, and the test then runs
			// either way.
			const auto deadline = std::chrono::steady_clock::now() + 10s;
			while (Orvex::GetDisplayBackend().GetFocus() != window->GetHandle() && std::chrono::steady_clock::now() < deadline) Orvex::GetGameEngine()->GetPump().Pump(20);
			// Drops the events that opening and focusing made, so a test's first Collect holds
			// just its own.
			Collect();
		}

		void TearDown() override
		{
			ui.reset();
			window.reset();
			Orvex::PeekEvent();
			Orvex::FlushEvents();
		}

		// Every queued event until none arrive for a moment.
		std::vector<Orvex::Event> Collect()
		{
			using namespace std::chrono_literals;
			std::vector<Orvex::Event> events;
			auto quiet = std::chrono::steady_clock::now() + 300ms;
			while (std::chrono::steady_clock::now() < quiet)
			{
				Orvex::GetGameEngine()->GetPump().Pump(20);
				while (!Orvex::GetGameEngine()->events.empty())
				{
					events.push_back(Orvex::WaitEvent());
					// Each event starts the 300 ms again: one arriving after 250 ms moves the end
					// to about 550 ms.
					quiet = std::chrono::steady_clock::now() + 300ms;
				}
			}
			return events;
		}

		static bool Have(const char* tool)
		{
			return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
		}

		static void Xdotool(const std::string& arguments)
		{
			ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
		}

	private:
		// Only the pointer is kept, so the text must outlive the fixture, as a string literal
		// does.
		const char16_t* title;
		int32_t width;
		int32_t height;
	};
}
