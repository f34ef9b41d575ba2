/*
 * Checks the X11 backend against a real server, using command line tools and second Xlib
 * connections as outside witnesses. The fixture installs the backend, or skips the test when no
 * display opens, and empties the event queue before and after. The server answers in its own time,
 * so tests wait with PumpUntil for a state or with Settle for the events to stop. Tests that need
 * an optional tool ask for it first.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <sys/resource.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <Orvex.h>
#include <Platform/EventPump.h>

using namespace Orvex;
using namespace std::chrono_literals;

namespace
{
	// Gives the command's standard output only. A pipe that fails to open gives an empty string
	// and the exit status is dropped, so callers look for expected text in the result.
	std::string Shell(const std::string& command)
	{
		std::string output;
		FILE* pipe = popen(command.c_str(), "r");
		if (pipe == nullptr) return output;
		char buffer[4096];
		std::size_t n = 0;
		while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
		pclose(pipe);
		return output;
	}

	bool Has(const char* tool)
	{
		// The shell's own lookup exits with 0 when the tool is on the path; its output is thrown
		// away.
		return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
	}

	// The real desktop of the X server in DISPLAY, through the engine's X11 backend.
	class X11Desktop : public testing::Test
	{
	protected:
		void SetUp() override
		{
			const char* name = std::getenv("DISPLAY");
			if (name == nullptr || name[0] == 0) GTEST_SKIP() << "no DISPLAY";
			auto backend = Platform::CreateX11DisplayBackend();
			if (!backend) GTEST_SKIP() << "the display does not open";
			GetGameEngine()->SetDisplayBackend(std::move(backend));
			ASSERT_STREQ(GetDisplayBackend().GetName(), "x11");
			// Leaves no events from an earlier test in the queue.
			PeekEvent();
			FlushEvents();
		}

		void TearDown() override
		{
			PeekEvent();
			FlushEvents();
		}

		// Pumps until the condition holds; false after ten seconds.
		static bool PumpUntil(const std::function<bool()>& condition)
		{
			const auto deadline = std::chrono::steady_clock::now() + 10s;
			while (std::chrono::steady_clock::now() < deadline)
			{
				GetGameEngine()->GetPump().Pump(20);
				if (condition()) return true;
			}
			return condition();
		}

		// Queued events with the window as source, pumping until none come for a moment.
		static std::vector<Event> Settle(const std::shared_ptr<Orvex::Window>& window)
		{
			std::vector<Event> events;
			auto quiet = std::chrono::steady_clock::now() + 300ms;
			while (std::chrono::steady_clock::now() < quiet)
			{
				GetGameEngine()->GetPump().Pump(20);
				// WaitEvent would block on an empty queue, so it is called only while something is
				// queued.
				while (!GetGameEngine()->events.empty())
				{
					Event event = WaitEvent();
					if (event.source == window) events.push_back(event);
					// Events from other sources are dropped but still restart the 300 ms, so the
					// wait ends only when the whole queue is quiet.
					quiet = std::chrono::steady_clock::now() + 300ms;
				}
			}
			return events;
		}

		static std::vector<int32_t> Ids(const std::vector<Event>& events, std::initializer_list<int32_t> kinds)
		{
			std::vector<int32_t> ids;
			for (const Event& event : events)
			{
				// Order and repeats are kept, so comparing with a one-element list proves that an
				// event came exactly once.
				if (std::find(kinds.begin(), kinds.end(), event.id) != kinds.end()) ids.push_back(event.id);
			}
			return ids;
		}

		static std::string Id(const std::shared_ptr<Orvex::Window>& window)
		{
			// The handle is the X window id, which the tools accept in decimal.
			return std::to_string(window->GetHandle());
		}
	};

	class X11WindowTest : public X11Desktop
	{
	};
}

TEST_F(X11WindowTest, HiddenLauncherWindowIsCentredUnmappedThenShown)
{
	if (!Has("xwininfo") || !Has("xprop")) GTEST_SKIP() << "x11-utils missing";
	const auto displays = GetDisplays();
	ASSERT_FALSE(displays.empty());
	const iVec2 screen = displays[0]->GetSize();
	auto window = CreateWindow(u"Orvex Launcher", 0, 0, 960, 600, std::shared_ptr<Orvex::Display>(), WINDOW_TITLEBAR | WINDOW_RESIZABLE | WINDOW_HIDDEN | WINDOW_CENTER);
	ASSERT_NE(window, nullptr);
	GetGameEngine()->GetPump().Pump(50);

	std::string info = Shell("xwininfo -id " + Id(window));
	EXPECT_NE(info.find("Map State: IsUnMapped"), std::string::npos) << info;
	EXPECT_NE(info.find("Width: 960"), std::string::npos) << info;
	EXPECT_NE(info.find("Height: 600"), std::string::npos) << info;
	// The two spaces after the colon match the output of xwininfo. On a screen 1920 wide the
	// expected value is (1920 - 960) / 2 = 480.
	EXPECT_NE(info.find("Absolute upper-left X:  " + std::to_string((screen.x - 960) / 2)), std::string::npos) << info;
	EXPECT_NE(info.find("Absolute upper-left Y:  " + std::to_string((screen.y - 600) / 2)), std::string::npos) << info;

	const std::string props = Shell("xprop -id " + Id(window) + " WM_CLASS _NET_WM_NAME WM_NAME WM_PROTOCOLS");
	EXPECT_NE(props.find("WM_CLASS(STRING) = \"ORVEX_WINDOW_CLASS\", \"ORVEX_WINDOW_CLASS\""), std::string::npos) << props;
	EXPECT_NE(props.find("_NET_WM_NAME(UTF8_STRING) = \"Orvex Launcher\""), std::string::npos) << props;
	// Naming this protocol makes a window manager ask for a close by message instead of cutting
	// the connection.
	EXPECT_NE(props.find("WM_DELETE_WINDOW"), std::string::npos) << props;

	window->Show();
	// Mapping happens on the server some time after the call, so the state is polled.
	ASSERT_TRUE(PumpUntil([&] { return Shell("xwininfo -id " + Id(window)).find("IsViewable") != std::string::npos; }));
	EXPECT_EQ(window->ClientSize(), iVec2(960, 600));
	window->Hide();
	EXPECT_TRUE(PumpUntil([&] { return Shell("xwininfo -id " + Id(window)).find("IsUnMapped") != std::string::npos; }));
}

TEST_F(X11WindowTest, MonitorsSetWithXrandrComeBackPrimaryFirst)
{
	if (!Has("xrandr")) GTEST_SKIP() << "x11-xserver-utils missing";
	const iVec2 screen = GetDisplays().front()->GetSize();
	const int half = screen.x / 2;
	// The server forgets monitors when its last client leaves; this process stays connected.
	ASSERT_EQ(std::system(("xrandr --setmonitor orvex-left " + std::to_string(half) + "/100x" + std::to_string(screen.y) + "/100+0+0 none").c_str()), 0);
	// The star makes this monitor primary and is quoted to keep the shell from expanding it. Each
	// pixel size is followed by a size in millimetres. Subtracting half keeps odd widths whole:
	// 1281 splits into 640 and 641.
	ASSERT_EQ(std::system(("xrandr --setmonitor '*orvex-right' " + std::to_string(screen.x - half) + "/100x" + std::to_string(screen.y) + "/100+" + std::to_string(half) + "+0 none").c_str()), 0);
	const auto first = GetDisplays();
	// Removed before the first assertion, so a failing one does not leave the extra monitors on
	// the server.
	std::system("xrandr --delmonitor orvex-left >/dev/null 2>&1; xrandr --delmonitor orvex-right >/dev/null 2>&1");
	ASSERT_GE(first.size(), 2u);
	// Created second but listed first, because it is the primary one.
	EXPECT_EQ(first[0]->name, "orvex-right");
	EXPECT_TRUE(first[0]->primary);
	EXPECT_EQ(first[0]->GetPosition(), iVec2(half, 0));
	EXPECT_EQ(first[0]->GetSize(), iVec2(screen.x - half, screen.y));
	auto left = std::find_if(first.begin(), first.end(), [](const auto& d) { return d->name == "orvex-left"; });
	ASSERT_NE(left, first.end());
	EXPECT_EQ((*left)->GetSize(), iVec2(half, screen.y));
	// The shared edge belongs to the right monitor: column half is inside it, half - 1 is not.
	EXPECT_EQ(GetDisplayAtPoint(half, 10), first[0]);
	EXPECT_NE(GetDisplayAtPoint(half - 1, 10), first[0]);

	// Gone from the desktop: gone from the list; the objects of the monitors that stay are kept.
	const auto second = GetDisplays();
	for (const auto& display : second) EXPECT_TRUE(display->name != "orvex-left" && display->name != "orvex-right");
	// Compares pointers, not names: the remaining monitor must be the very same object as before.
	EXPECT_NE(std::find(first.begin(), first.end(), second.front()), first.end());
}

TEST_F(X11WindowTest, PresentedPixelsReachTheScreen)
{
	auto window = CreateWindow(u"Present", 10, 10, 64, 48, std::shared_ptr<Orvex::Display>(), 0);
	ASSERT_NE(window, nullptr);
	ASSERT_TRUE(PumpUntil([&] { return Shell("xwininfo -id " + Id(window)).find("IsViewable") != std::string::npos; }));
	std::vector<uint32_t> pixels(64 * 48);
	for (int y = 0; y < 48; ++y)
	{
		// Red follows the column and green the row, so shifted or swapped pixels show up. Both
		// stay within a byte, at most 252 and 235. Pixel (10, 20) is 0xff286440: red 40, green
		// 100, blue 64.
		for (int x = 0; x < 64; ++x) pixels[y * 64 + x] = 0xff000000u | uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 | 0x40u;
	}
	GetDisplayBackend().Present(window->GetHandle(), pixels.data(), 64, 48, 64 * 4, {});

	::Display* reader = XOpenDisplay(nullptr);
	ASSERT_NE(reader, nullptr);
	// Window ids hold for every connection to the server, so the second one can read the first
	// one's window.
	XImage* image = XGetImage(reader, ::Window(window->GetHandle()), 0, 0, 64, 48, AllPlanes, ZPixmap);
	ASSERT_NE(image, nullptr);
	int wrong = 0;
	for (int y = 0; y < 48; ++y)
	{
		// The top byte is left out, since the server need not keep the alpha written there.
		for (int x = 0; x < 64; ++x) wrong += (XGetPixel(image, x, y) & 0xffffff) != (pixels[y * 64 + x] & 0xffffff);
	}
	EXPECT_EQ(wrong, 0);
	XDestroyImage(image);
	XCloseDisplay(reader);
}

TEST_F(X11WindowTest, CloseFromTheDesktopClosesOnce)
{
	auto window = CreateWindow(u"Close me", 0, 0, 200, 100, std::shared_ptr<Orvex::Display>(), WINDOW_TITLEBAR);
	ASSERT_NE(window, nullptr);
	// Takes the events of opening the window out of the way, so what follows comes from the close
	// message.
	Settle(window);
	::Display* other = XOpenDisplay(nullptr);
	ASSERT_NE(other, nullptr);
	XEvent event{};
	// The same message a window manager sends for its close button: 32-bit items, the protocol
	// atom first and a time second.
	event.xclient.type = ClientMessage;
	event.xclient.window = ::Window(window->GetHandle());
	event.xclient.message_type = XInternAtom(other, "WM_PROTOCOLS", False);
	event.xclient.format = 32;
	event.xclient.data.l[0] = long(XInternAtom(other, "WM_DELETE_WINDOW", False));
	event.xclient.data.l[1] = CurrentTime;
	// With an empty event mask the server delivers the event to the client that created the
	// window, here the engine.
	XSendEvent(other, ::Window(window->GetHandle()), False, NoEventMask, &event);
	// Closing the connection also sends what is still buffered, so no separate flush is needed.
	XCloseDisplay(other);

	const auto events = Settle(window);
	EXPECT_EQ(Ids(events, {EVENT_WINDOWCLOSE}), std::vector<int32_t>{EVENT_WINDOWCLOSE});
	EXPECT_TRUE(window->Closed());
	EXPECT_FALSE(window->Closed());
	// A close request is only news for the program; the window must still be on screen.
	EXPECT_NE(Shell("xwininfo -id " + Id(window)).find("IsViewable"), std::string::npos);
}

TEST_F(X11WindowTest, WaitingWithAWindowOpenSleepsAndWakesForInput)
{
	if (!Has("xdotool")) GTEST_SKIP() << "xdotool missing";
	auto window = CreateWindow(u"Idle", 0, 0, 200, 100, std::shared_ptr<Orvex::Display>(), WINDOW_TITLEBAR);
	ASSERT_NE(window, nullptr);
	Settle(window);

	// Idle for two seconds in WaitEvent: the process must sleep, not spin.
	const int32_t done = AllocEventId();
	// The timer's event is what ends the wait, and the idle stretch is its two seconds.
	const uint64_t timer = GetGameEngine()->GetPump().AddTimer(2000, [done] { EmitEvent(done); });
	rusage before{};
	getrusage(RUSAGE_SELF, &before);
	const Event woke = WaitEvent();
	rusage after{};
	getrusage(RUSAGE_SELF, &after);
	GetGameEngine()->GetPump().RemoveTimer(timer);
	// Another event ending the wait early would make the CPU measurement meaningless.
	EXPECT_EQ(woke.id, done);
	// User and system time in seconds. The microsecond difference may be negative and still adds
	// up: from 1.95 to 2.01 is 1 - 0.94 = 0.06.
	const double cpu = double(after.ru_utime.tv_sec - before.ru_utime.tv_sec) + double(after.ru_utime.tv_usec - before.ru_utime.tv_usec) / 1e6 + double(after.ru_stime.tv_sec - before.ru_stime.tv_sec) + double(after.ru_stime.tv_usec - before.ru_stime.tv_usec) / 1e6;
	// A tenth of a second in two is five percent of one core; a spinning loop would use far more.
	EXPECT_LT(cpu, 0.1) << "CPU seconds used while waiting";

	// A key pressed by another client ends the wait without a timer.
	window->Activate();
	// The server sends keys to the focused window, so the focus has to arrive before the typist
	// starts.
	ASSERT_TRUE(PumpUntil([&] { return GetDisplayBackend().GetFocus() == window->GetHandle(); }));
	FlushEvents();
	// The delay gives the main thread time to be asleep in WaitEvent when the key comes.
	std::thread typist([] { std::this_thread::sleep_for(200ms); std::system("xdotool key space"); });
	const int32_t giveup = AllocEventId();
	// If the key never arrives, this event ends the loop after five seconds and the check on the
	// id fails instead of the test hanging.
	const uint64_t guard = GetGameEngine()->GetPump().AddTimer(5000, [giveup] { EmitEvent(giveup); });
	Event event;
	// Other events, such as late focus changes, are passed over.
	do
		event = WaitEvent();
	while (event.id != EVENT_KEYDOWN && event.id != giveup);
	GetGameEngine()->GetPump().RemoveTimer(guard);
	// Joined before the function ends, since destroying a running std::thread object terminates
	// the program.
	typist.join();
	EXPECT_EQ(event.id, EVENT_KEYDOWN);
	EXPECT_EQ(event.data, KEY_SPACE);
}

TEST_F(X11WindowTest, FullscreenTakesAModeOfTheDisplayOnly)
{
	const auto display = GetDisplays().front();
	ASSERT_FALSE(display->graphicsmodes.empty());
	// Taken from the display's own list, so the request fits whatever server runs the test; x and
	// y are width and height.
	const iVec3 mode = display->graphicsmodes.back();
	// A size taken not to be on that list must give no window.
	EXPECT_EQ(CreateWindow(u"No such mode", 0, 0, 1001, 701, std::shared_ptr<Orvex::Display>(), WINDOW_FULLSCREEN), nullptr);
	auto window = CreateWindow(u"Fullscreen", 0, 0, mode.x, mode.y, std::shared_ptr<Orvex::Display>(), WINDOW_FULLSCREEN);
	ASSERT_NE(window, nullptr);
	ASSERT_TRUE(PumpUntil([&] { return Shell("xwininfo -id " + Id(window)).find("IsViewable") != std::string::npos; }));
	EXPECT_EQ(window->GetPosition(), display->GetPosition());
	EXPECT_EQ(window->ClientSize(), iVec2(mode.x, mode.y));
	// The state property shows that the window is fullscreen to the desktop as well, not just as
	// large as the screen.
	EXPECT_NE(Shell("xprop -id " + Id(window) + " _NET_WM_STATE").find("_NET_WM_STATE_FULLSCREEN"), std::string::npos);
}

TEST_F(X11WindowTest, DesktopDensityChangeReachesTheWindow)
{
	if (!Has("xrdb")) GTEST_SKIP() << "x11-xserver-utils missing";
	auto window = CreateWindow(u"Density", 0, 0, 200, 100, std::shared_ptr<Orvex::Display>(), WINDOW_TITLEBAR);
	ASSERT_NE(window, nullptr);
	Settle(window);
	// The whole resource database is saved, because loading it back later replaces everything.
	const std::string saved = Shell("xrdb -query");
	// Merging changes this one entry and leaves the others alone.
	ASSERT_EQ(std::system("echo 'Xft.dpi: 144' | xrdb -merge"), 0);
	const auto events = Settle(window);
	// Put the server's resources back as they were before anything can fail.
	FILE* restore = popen("xrdb -load", "w");
	ASSERT_NE(restore, nullptr);
	fwrite(saved.data(), 1, saved.size(), restore);
	// Waits for xrdb to finish, so the old resources are in place before the last Settle.
	pclose(restore);
	auto changed = std::find_if(events.begin(), events.end(), [](const Event& e) { return e.id == EVENT_WINDOWDPICHANGED; });
	ASSERT_NE(changed, events.end());
	// The event carries the scale in percent: 144 / 96 = 1.5, which is 150.
	EXPECT_EQ(changed->data, 150);
	// Nothing has been pumped since the restore, so the display still has the raised scale.
	EXPECT_FLOAT_EQ(window->GetDisplay()->scale, 1.5f);
	// Pumping now brings in the restored resources, and the scale goes back to 1.
	Settle(window);
	EXPECT_FLOAT_EQ(window->GetDisplay()->GetScale(), 1.0f);
}
