/*
 * Drives a real window through xdotool and compares the events and input state that result with
 * exact expected values. The fixture opens an X11 window, waits until it holds the keyboard focus
 * and drains the start-up events before a test body runs. A test then sends input with Xdotool,
 * which waits for the command to end, and calls Collect, which pumps the engine until events stop
 * coming. Queries such as KeyDown follow Collect, because the input has to be pumped before the
 * window can know of it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <lua.hpp>

#include <Orvex.h>
#include <Classes/Scripting/ScriptState.h>
#include <Platform/EventPump.h>

using namespace Orvex;
using namespace std::chrono_literals;

namespace
{
	// Input typed and clicked by xdotool through the X server's test extension, as a user would.
	class X11InputTest : public testing::Test
	{
	protected:
		std::shared_ptr<Window> window;

		void SetUp() override
		{
			const char* name = std::getenv("DISPLAY");
			if (name == nullptr || name[0] == 0) GTEST_SKIP() << "no DISPLAY";
			if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool missing";
			auto backend = Platform::CreateX11DisplayBackend();
			if (!backend) GTEST_SKIP() << "the display does not open";
			GetGameEngine()->SetDisplayBackend(std::move(backend));
			window = CreateWindow(u"Input", 100, 100, 300, 200, std::shared_ptr<Display>(), WINDOW_TITLEBAR);
			ASSERT_NE(window, nullptr);
			// Focus is granted by the display some time after creation, so this pumps until it
			// arrives or ten seconds pass. Keys sent earlier could go to another window.
			const auto deadline = std::chrono::steady_clock::now() + 10s;
			while (GetDisplayBackend().GetFocus() != window->GetHandle() && std::chrono::steady_clock::now() < deadline) GetGameEngine()->GetPump().Pump(20);
			ASSERT_EQ(GetDisplayBackend().GetFocus(), window->GetHandle());
			Collect();
		}

		void TearDown() override
		{
			// Also runs when SetUp skipped, with window still null; reset on a null pointer does
			// nothing.
			window.reset();
			PeekEvent();
			FlushEvents();
		}

		void Xdotool(const std::string& arguments)
		{
			ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
		}

		// The window's events until none arrive for a moment.
		std::vector<Event> Collect()
		{
			std::vector<Event> events;
			// Each event taken restarts the 300 ms, so the list ends only after a full quiet
			// spell. Events of other sources restart it too but are not returned.
			auto quiet = std::chrono::steady_clock::now() + 300ms;
			while (std::chrono::steady_clock::now() < quiet)
			{
				GetGameEngine()->GetPump().Pump(20);
				while (!GetGameEngine()->events.empty())
				{
					Event event = WaitEvent();
					if (event.source == window) events.push_back(event);
					quiet = std::chrono::steady_clock::now() + 300ms;
				}
			}
			return events;
		}

		// Keeps order and duplicates, so a comparison checks sequence as well as content; data
		// picks each event's data instead of its id.
		static std::vector<int32_t> Only(const std::vector<Event>& events, std::initializer_list<int32_t> kinds, bool data = false)
		{
			std::vector<int32_t> out;
			for (const Event& event : events)
			{
				if (std::find(kinds.begin(), kinds.end(), event.id) != kinds.end()) out.push_back(data ? event.data : event.id);
			}
			return out;
		}
	};
}

TEST_F(X11InputTest, ThreeClicksGiveTheDoubleAndTripleClickSequence)
{
	const iVec2 client = TransformCoord(40, 30, window, nullptr);
	Xdotool("mousemove " + std::to_string(client.x) + " " + std::to_string(client.y));
	// Drains the events of the move, so that the next list starts with the clicks.
	Collect();
	Xdotool("click --repeat 3 --delay 60 1");
	const auto events = Collect();
	// The double and triple click events come between their own press and release, in addition to
	// the ordinary press, not in place of it.
	EXPECT_EQ(Only(events, {EVENT_MOUSEDOWN, EVENT_MOUSEUP, EVENT_DOUBLECLICK, EVENT_TRIPLECLICK}),
		(std::vector<int32_t>{EVENT_MOUSEDOWN, EVENT_MOUSEUP, EVENT_MOUSEDOWN, EVENT_DOUBLECLICK, EVENT_MOUSEUP, EVENT_MOUSEDOWN, EVENT_TRIPLECLICK, EVENT_MOUSEUP}));
	for (const Event& event : events)
	{
		if (event.id == EVENT_MOUSEDOWN || event.id == EVENT_TRIPLECLICK) EXPECT_EQ(event.position, iVec2(40, 30));
	}
	EXPECT_TRUE(window->MouseHit(MOUSE_LEFT));
	EXPECT_TRUE(window->KeyHit(KEY_LBUTTON));

	Xdotool("click 3 click 2");
	EXPECT_EQ(Only(Collect(), {EVENT_MOUSEDOWN}, true), (std::vector<int32_t>{MOUSE_RIGHT, MOUSE_MIDDLE}));
	Xdotool("click 5 click 4 click 4");
	// X reports the wheel as buttons: 5 is a notch down and gives 1, 4 is a notch up and gives -1.
	// The sum, 1 - 1 - 1 = -1, is the z expected of GetMousePosition below.
	EXPECT_EQ(Only(Collect(), {EVENT_MOUSEWHEEL}, true), (std::vector<int32_t>{1, -1, -1}));
	EXPECT_EQ(window->GetMousePosition(), iVec3(40, 30, -1));
}

// A script listening for key presses sees the numeric pad's multiply key as its own constant.
TEST_F(X11InputTest, ScriptsSeeKeysAsTheirConstants)
{
	lua_State* L = GetScriptState();
	ASSERT_EQ(luaL_dostring(L, "keys = {} ListenEvent(EVENT_KEYDOWN, nil, function(e) keys[#keys + 1] = e.data end)"), 0) << lua_tostring(L, -1);
	Xdotool("key KP_Multiply");
	Collect();
	// One string carries both checks: the code equals the script's constant, and its number is
	// 106.
	ASSERT_EQ(luaL_dostring(L, "return tostring(keys[1] == KEY_NUMPADMULTIPLY) .. ' ' .. tostring(keys[1])"), 0) << lua_tostring(L, -1);
	EXPECT_STREQ(lua_tostring(L, -1), "true 106");
	lua_pop(L, 1);
	CloseLuaState();
}

TEST_F(X11InputTest, KeysGiveTheirCodesAndCharacters)
{
	Xdotool("key KP_Multiply KP_Divide KP_Add KP_Subtract Tab Return Escape BackSpace a shift+a F5 Left bracketleft");
	const auto events = Collect();
	// Key codes ignore case, so a and shift+a both give 'A', the second after a press of shift
	// itself.
	EXPECT_EQ(Only(events, {EVENT_KEYDOWN}, true), (std::vector<int32_t>{KEY_NUMPADMULTIPLY, KEY_NUMPADDIVIDE, KEY_NUMPADADDITION, KEY_NUMPADSUBTRACT, KEY_TAB, KEY_ENTER, KEY_ESCAPE, KEY_BACKSPACE, 'A', KEY_SHIFT, 'A', KEY_F1 + 4, KEY_LEFT, KEY_OPENBRACKET}));
	// Of the editing keys only BackSpace yields a character, 8; Tab, Return, Escape, F5 and Left
	// yield none.
	EXPECT_EQ(Only(events, {EVENT_KEYCHAR}, true), (std::vector<int32_t>{'*', '/', '+', '-', 8, 'a', 'A', '['}));
	EXPECT_EQ(Only(events, {EVENT_KEYREPEAT}), std::vector<int32_t>{});

	Xdotool("keydown space");
	Collect();
	EXPECT_TRUE(window->KeyDown(KEY_SPACE));
	// KeyHit is used up by reading it, so the second call is false while KeyDown stays true until
	// the release.
	EXPECT_TRUE(window->KeyHit(KEY_SPACE));
	EXPECT_FALSE(window->KeyHit(KEY_SPACE));
	Xdotool("keyup space");
	Collect();
	EXPECT_FALSE(window->KeyDown(KEY_SPACE));
}
