/*
 * Drives windows and displays from Lua on the simulated desktop. Each test gets a fresh script
 * state; Run executes statements and Eval turns one expression into text for comparison. Script
 * variables made by one chunk are read by later ones, so the order of the lines matters.
 */
#include <lua.hpp>

#include "HeadlessDesktop.h"

using namespace Orvex;

namespace
{
	// The script face of windows and displays, on the simulated desktop.
	class WindowScriptTest : public HeadlessDesktop
	{
	protected:
		lua_State* L = nullptr;

		void SetUp() override
		{
			HeadlessDesktop::SetUp();
			InitLuaState();
			L = GetScriptState();
		}

		void TearDown() override
		{
			// The script state goes first, while the desktop that its windows live on still
			// exists.
			CloseLuaState();
			HeadlessDesktop::TearDown();
		}

		std::string Eval(const std::string& code)
		{
			if (luaL_dostring(L, ("return tostring(" + code + ")").c_str()) != 0)
			{
				// Copied before the pop, since the characters belong to the Lua value on the
				// stack.
				std::string error = lua_tostring(L, -1);
				lua_pop(L, 1);
				return "error: " + error;
			}
			std::string value = lua_tostring(L, -1);
			lua_pop(L, 1);
			return value;
		}

		void Run(const std::string& code)
		{
			ASSERT_EQ(luaL_dostring(L, code.c_str()), 0) << lua_tostring(L, -1);
		}
	};
}

TEST_F(WindowScriptTest, ScriptsMakeAndQueryWindows)
{
	EXPECT_EQ(Eval("WINDOW_TITLEBAR + WINDOW_CENTER + WINDOW_CLIENTCOORDS"), "33281");
	EXPECT_EQ(Eval("KEY_NUMPADMULTIPLY .. ',' .. KEY_NUMPADDIVIDE .. ',' .. KEY_F12 .. ',' .. KEY_D7 .. ',' .. KEY_QUOTES .. ',' .. MOUSE_MIDDLE"), "106,111,123,55,222,4");
	// No style is passed: the 33281 read back below is the default, title bar, centre and client
	// coordinates together.
	Run("displays = GetDisplays() win = CreateWindow('Caf\xc3\xa9', 0, 0, 640, 480, displays[1])");
	EXPECT_EQ(Eval("#displays"), "1");
	EXPECT_EQ(Eval("displays[1].scale"), "1");
	EXPECT_EQ(Eval("win:ClientSize().x .. 'x' .. win:ClientSize().y"), "640x480");
	EXPECT_EQ(Eval("win.display == displays[1]"), "true");
	EXPECT_EQ(Eval("Window(win) ~= nil"), "true");
	EXPECT_EQ(Eval("Window(displays[1]) == nil"), "true");
	EXPECT_EQ(Eval("win:KeyDown(KEY_SPACE)"), "false");
	EXPECT_EQ(Eval("win:Closed()"), "false");
	Run("kid = CreateWindow('kid', 1, 2, 30, 40, win, WINDOW_CHILD)");
	EXPECT_EQ(Eval("kid.parent == win"), "true");
	EXPECT_EQ(Eval("kid:GetMousePosition().z"), "0");
	Run("win:SetShape(10, 20, 300, 200) win:Hide()");
	EXPECT_EQ(Eval("win.size.x"), "300");
	EXPECT_EQ(Eval("win:debug().style"), "33281");
	EXPECT_EQ(Eval("win:debug().text"), "Caf\xc3\xa9");
	// Clearing the globals lets the collector release the script's window references.
	Run("win = nil kid = nil collectgarbage()");
}
