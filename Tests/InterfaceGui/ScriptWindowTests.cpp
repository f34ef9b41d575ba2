#include <gtest/gtest.h>

#include <lua.hpp>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <Orvex.h>
#include <Classes/Scripting/ScriptConvert.h>
#include <Classes/Scripting/ScriptFunction.h>
#include <Classes/Scripting/ScriptState.h>
#include <Platform/EventPump.h>

#include "../Painting/PaintingTestSupport.h"
#include "WindowShot.h"
#include "TestPaths.h"

using namespace Orvex;

namespace
{
	// The script type a value carries, read past the __metatable guard that hides it from scripts.
	int TypeName(lua_State* L)
	{
		if (!lua_getmetatable(L, 1)) return 0;
		lua_getfield(L, -1, "__name");
		return 1;
	}

	// Scripts drive a real window of the X server: the script face of windows, widgets, events
	// and pixmaps as a game's script meets it.
	class ScriptWindowTest : public testing::Test
	{
	protected:
		lua_State* L = nullptr;
		std::filesystem::path dir;

		void SetUp() override
		{
			const char* name = std::getenv("DISPLAY");
			if (name == nullptr || name[0] == 0) GTEST_SKIP() << "no DISPLAY";
			auto backend = Platform::CreateX11DisplayBackend();
			if (!backend) GTEST_SKIP() << "the display does not open";
			GetGameEngine()->SetDisplayBackend(std::move(backend));
			// The pointer away from where the window opens: a hover fading in would repaint while the
			// script watches for paints.
			if (Have("xdotool")) std::system("xdotool mousemove 0 0");
			InitLuaState();
			L = GetScriptState();
			lua_pushcfunction(L, &TypeName);
			lua_setglobal(L, "TypeName");
			dir = std::filesystem::temp_directory_path() / ("orvex-script-window-" + std::to_string(getpid()));
			std::filesystem::create_directories(dir);
			lua_pushstring(L, dir.string().c_str());
			lua_setglobal(L, "outdir");
		}

		void TearDown() override
		{
			if (L != nullptr) CloseLuaState();
			PeekEvent();
			FlushEvents();
			std::error_code ignored;
			std::filesystem::remove_all(dir, ignored);
		}

		// Runs a chunk or file; the error with its traceback, or empty text.
		std::string Run(const std::string& code, bool file = false)
		{
			const int status = file ? luaL_loadfile(L, code.c_str()) : luaL_loadstring(L, code.c_str());
			if (status != 0)
			{
				std::string error = lua_tostring(L, -1);
				lua_pop(L, 1);
				return error;
			}
			std::string error;
			Script::ProtectedCall(L, 0, 0, &error);
			return error;
		}

		template <typename T>
		std::shared_ptr<T> Global(const char* name)
		{
			lua_getglobal(L, name);
			auto object = Script::ObjectShared<T>(L, -1);
			lua_pop(L, 1);
			return object;
		}

		static bool Have(const char* tool)
		{
			return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
		}

		// The title other programs read: _NET_WM_NAME, in UTF-8.
		static std::string TitleOnServer(const std::shared_ptr<Orvex::Window>& window)
		{
			::Display* reader = XOpenDisplay(nullptr);
			if (reader == nullptr) return "";
			Atom type = 0;
			int format = 0;
			unsigned long count = 0, after = 0;
			unsigned char* data = nullptr;
			std::string title;
			if (XGetWindowProperty(reader, ::Window(window->GetHandle()), XInternAtom(reader, "_NET_WM_NAME", False), 0, 1024, False,
					XInternAtom(reader, "UTF8_STRING", False), &type, &format, &count, &after, &data) == Success && data != nullptr)
				title.assign(reinterpret_cast<const char*>(data), count);
			if (data != nullptr) XFree(data);
			XCloseDisplay(reader);
			return title;
		}

	};
}

TEST_F(ScriptWindowTest, ScriptBuildsAndChecksEveryWidgetKindOnARealWindow)
{
	ASSERT_EQ(Run(OrvexTest::SourceDir() + "/Tests/InterfaceGui/ScriptWindow.lua", true), "");
	auto window = Global<Orvex::Window>("win");
	ASSERT_NE(window, nullptr);
	EXPECT_EQ(TitleOnServer(window), "Widgets from a script Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80");

	// Script-made widgets with script-set UTF-8 text, as the server shows them.
	const PaintingTest::Image shot = InterfaceGuiTest::SettledWindowShot(window);
	ASSERT_EQ(shot.width, 720);
	ASSERT_EQ(shot.height, 480);
	ASSERT_NO_FATAL_FAILURE(InterfaceGuiTest::ExpectShotLooksAsReference(shot, "window-script", 80u));

	if (!Have("xdotool")) GTEST_SKIP() << "xdotool missing: the click on the button is not tried";
	auto button = Global<Button>("button");
	ASSERT_NE(button, nullptr);
	const iVec2 at = button->GetPosition(true);
	const iVec2 screen = TransformCoord(at.x + 60, at.y + 16, window, nullptr);
	ASSERT_EQ(Run("pump(200)"), "");
	ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y)).c_str()), 0);
	ASSERT_EQ(Run("pump(200)"), "");
	ASSERT_EQ(std::system("xdotool click 1"), 0);
	ASSERT_EQ(Run("pump(300) assert(table.concat(actions, ' ') == 'button:true:true', table.concat(actions, ' '))"), "");
}
