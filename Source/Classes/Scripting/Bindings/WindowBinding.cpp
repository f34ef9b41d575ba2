/*
 * Registers windows and displays with Lua. Small free functions adapt the C++ members to
 * signatures a script can call, and the two BindClass methods attach them to the script types as
 * methods, properties and overload sets. Window::BindClass also sets the global functions that
 * create, find and cast windows, and the integer constants for window styles. The debug methods
 * build a table of the object's state on the Lua stack, which DebugWindow and DebugDisplay hand
 * back to the script as a result.
 */
#include <lua.hpp>

#include "../../Assets/Framebuffer.h"
#include "../../Window/Display.h"
#include "../../Window/KeyCodes.h"
#include "../../Window/Window.h"
#include "../ObjectBinding.h"
#include "../ScriptBinding.h"

namespace Orvex
{
	namespace
	{
		// Used by the CreateWindow overloads that take no style argument. A script that passes a
		// style replaces this whole combination, so it has to repeat any of these flags it wants
		// to keep.
		constexpr int32_t SCRIPTDEFAULTSTYLE = WINDOW_TITLEBAR | WINDOW_CENTER | WINDOW_CLIENTCOORDS;

		// debug leaves its finished table on top of the stack, and the 1 reports that single value
		// as the result.
		Script::Results DebugWindow(lua_State* L, const Window& window)
		{
			window.debug(L);
			return {1};
		}

		Script::Results DebugDisplay(lua_State* L, const Display& display)
		{
			display.debug(L);
			return {1};
		}

		// Together with the next three functions this splits CreateWindow into separately named
		// ones, because a template argument needs one definite function. The sixth parameter, a
		// display or a parent window, decides which C++ overload is reached.
		std::shared_ptr<Window> CreateOnDisplayStyled(const WString& title, int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Display> display, int32_t style)
		{
			return CreateWindow(title, x, y, width, height, std::move(display), style);
		}

		std::shared_ptr<Window> CreateOnDisplay(const WString& title, int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Display> display)
		{
			return CreateWindow(title, x, y, width, height, std::move(display), SCRIPTDEFAULTSTYLE);
		}

		std::shared_ptr<Window> CreateInParentStyled(const WString& title, int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Window> parent, int32_t style)
		{
			return CreateWindow(title, x, y, width, height, std::move(parent), style);
		}

		std::shared_ptr<Window> CreateInParent(const WString& title, int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Window> parent)
		{
			return CreateWindow(title, x, y, width, height, std::move(parent), SCRIPTDEFAULTSTYLE);
		}

		// Returns the list by value, so the caller gets a copy and changes to it don't reach the
		// display's own modes.
		std::vector<iVec3> GraphicsModes(const Display& display)
		{
			return display.graphicsmodes;
		}

		// Gives an empty pointer when the object is empty or isn't a Window, so a failed cast
		// doesn't raise an error here.
		std::shared_ptr<Window> CastToWindow(std::shared_ptr<Object> object)
		{
			return std::dynamic_pointer_cast<Window>(object);
		}

		void SetShapeScript(Window& window, int32_t x, int32_t y, int32_t width, int32_t height)
		{
			window.SetShape(x, y, width, height);
		}

		void SetMouseXY(Window& window, int32_t x, int32_t y)
		{
			window.SetMousePosition(x, y);
		}

		void SetMouseVector(Window& window, const iVec2& position)
		{
			window.SetMousePosition(position);
		}

		// lua_setglobal pops the pushed integer, which leaves the stack at its former height.
		void WindowSetInteger(lua_State* L, const char* name, int32_t value)
		{
			lua_pushinteger(L, value);
			lua_setglobal(L, name);
		}

		void BindConstants(lua_State* L)
		{
			WindowSetInteger(L, "WINDOW_TITLEBAR", WINDOW_TITLEBAR);
			WindowSetInteger(L, "WINDOW_RESIZABLE", WINDOW_RESIZABLE);
			WindowSetInteger(L, "WINDOW_HIDDEN", WINDOW_HIDDEN);
			WindowSetInteger(L, "WINDOW_ACCEPTFILES", WINDOW_ACCEPTFILES);
			WindowSetInteger(L, "WINDOW_CENTER", WINDOW_CENTER);
			WindowSetInteger(L, "WINDOW_FULLSCREEN", WINDOW_FULLSCREEN);
			WindowSetInteger(L, "WINDOW_CHILD", WINDOW_CHILD);
			WindowSetInteger(L, "WINDOW_CLIENTCOORDS", WINDOW_CLIENTCOORDS);

		}
	}

	void Window::debug(lua_State* L) const
	{
		// Has to run first: it leaves the table that the calls below fill. Each of them pushes a
		// value, which puts the table at -2, and lua_setfield then pops that value, so the table
		// is on top again for the next pair.
		Object::debug(L);
		Script::Push(L, title);
		lua_setfield(L, -2, "text");
		Script::PushShared(L, display);
		lua_setfield(L, -2, "display");
		Script::PushValue(L, position);
		lua_setfield(L, -2, "position");
		Script::PushValue(L, size);
		lua_setfield(L, -2, "size");
		lua_pushinteger(L, style);
		lua_setfield(L, -2, "style");
	}

	void Display::debug(lua_State* L) const
	{
		Object::debug(L);
		Script::PushValue(L, position);
		lua_setfield(L, -2, "position");
		Script::PushValue(L, size);
		lua_setfield(L, -2, "size");
		lua_pushnumber(L, scale);
		lua_setfield(L, -2, "scale");
		Script::Push(L, graphicsmodes);
		lua_setfield(L, -2, "graphicsmodes");
	}

	void Display::BindClass(lua_State* L)
	{
		Script::Usertype<Display> type(L, "Display");
		type.Base<Object>();
		type.Method<&Display::GetPosition>("GetPosition");
		type.Method<&Display::GetSize>("GetSize");
		type.Method<&Display::GetScale>("GetScale");
		type.Method<&DebugDisplay>("debug");
		type.Meta<&ObjectText>("__tostring");
		type.Property<&Display::GetPosition>("position");
		type.Property<&Display::GetSize>("size");
		type.Property<&Display::GetScale>("scale");
		type.Property<&GraphicsModes>("graphicsmodes");
		Script::SetFunction<&GetDisplays>(L, "GetDisplays");
	}

	void Window::BindClass(lua_State* L)
	{
		// The type is named WindowClass because the global Window is the cast function set further
		// down.
		Script::Usertype<Window> type(L, "WindowClass");
		type.Base<Object>();
		type.Method<&Window::KeyHit>("KeyHit");
		type.Method<&Window::KeyDown>("KeyDown");
		type.Method<&Window::Hide>("Hide");
		type.Method<&Window::Show>("Show");
		type.Method<&Window::GetParent>("GetParent");
		type.Method<&Window::GetSize>("GetSize");
		type.Method<&Window::GetPosition>("GetPosition");
		type.Method<&Window::ClientSize>("ClientSize");
		type.Method<&SetShapeScript>("SetShape");
		type.Method<&Window::Closed>("Closed");
		type.Method<&Window::HideMouse>("HideMouse");
		type.Method<&Window::ShowMouse>("ShowMouse");
		type.Method<&Window::MouseDown>("MouseDown");
		type.Method<&Window::MouseHit>("MouseHit");
		type.Method<&Window::GetMousePosition>("GetMousePosition");
		// Accepts either two integers or one iVec2 under the same script name.
		type.Method<&SetMouseXY, &SetMouseVector>("SetMousePosition");
		type.Method<&Window::Activate>("Activate");
		type.Method<&Window::GetFramebuffer>("GetFramebuffer");
		type.Method<&DebugWindow>("debug");
		type.Property<&Window::GetDisplay>("display");
		type.Property<&Window::GetSize>("size");
		type.Property<&Window::GetParent>("parent");
		type.Property<&Window::GetFramebuffer>("framebuffer");
		// Seven arguments fit the styled functions and six fit those that fill in
		// SCRIPTDEFAULTSTYLE. An overload added here needs a parameter list that differs from
		// these four.
		Script::SetFunction<&CreateOnDisplayStyled, &CreateInParentStyled, &CreateOnDisplay, &CreateInParent>(L, "CreateWindow");
		Script::SetFunction<&ActiveWindow>(L, "ActiveWindow");
		Script::SetFunction<&CastToWindow>(L, "Window");
		BindConstants(L);
	}
}
