#include <lua.hpp>

#include "../../Assets/Framebuffer.h"
#include "../../Window/Display.h"
#include "../../Window/KeyCodes.h"
#include "../../Window/Window.h"
#include "../ScriptBinding.h"

namespace Orvex
{
	namespace
	{
		constexpr int32_t SCRIPTDEFAULTSTYLE = WINDOW_TITLEBAR | WINDOW_CENTER | WINDOW_CLIENTCOORDS;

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

		std::vector<iVec3> GraphicsModes(const Display& display)
		{
			return display.graphicsmodes;
		}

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

			char name[16];
			for (int32_t letter = 0; letter < 26; ++letter)
			{
				std::snprintf(name, sizeof(name), "KEY_%c", char('A' + letter));
				WindowSetInteger(L, name, KEY_A + letter);
			}
			for (int32_t digit = 0; digit < 10; ++digit)
			{
				std::snprintf(name, sizeof(name), "KEY_D%d", digit);
				WindowSetInteger(L, name, KEY_D0 + digit);
				std::snprintf(name, sizeof(name), "KEY_NUMPAD%d", digit);
				WindowSetInteger(L, name, KEY_NUMPAD0 + digit);
			}
			for (int32_t f = 1; f <= 12; ++f)
			{
				std::snprintf(name, sizeof(name), "KEY_F%d", f);
				WindowSetInteger(L, name, KEY_F1 + f - 1);
			}
			static constexpr struct
			{
				const char* name;
				int32_t value;
			} OTHERS[] = {
				{"KEY_LBUTTON", KEY_LBUTTON}, {"KEY_RBUTTON", KEY_RBUTTON}, {"KEY_MBUTTON", KEY_MBUTTON}, {"KEY_BACKSPACE", KEY_BACKSPACE},
				{"KEY_TAB", KEY_TAB}, {"KEY_ENTER", KEY_ENTER}, {"KEY_SHIFT", KEY_SHIFT}, {"KEY_CONTROL", KEY_CONTROL}, {"KEY_ALT", KEY_ALT},
				{"KEY_CAPSLOCK", KEY_CAPSLOCK}, {"KEY_ESCAPE", KEY_ESCAPE}, {"KEY_SPACE", KEY_SPACE}, {"KEY_PAGEUP", KEY_PAGEUP},
				{"KEY_PAGEDOWN", KEY_PAGEDOWN}, {"KEY_END", KEY_END}, {"KEY_HOME", KEY_HOME}, {"KEY_LEFT", KEY_LEFT}, {"KEY_UP", KEY_UP},
				{"KEY_RIGHT", KEY_RIGHT}, {"KEY_DOWN", KEY_DOWN}, {"KEY_INSERT", KEY_INSERT}, {"KEY_DELETE", KEY_DELETE},
				{"KEY_NUMPADMULTIPLY", KEY_NUMPADMULTIPLY}, {"KEY_NUMPADADDITION", KEY_NUMPADADDITION}, {"KEY_NUMPADSUBTRACT", KEY_NUMPADSUBTRACT},
				{"KEY_NUMPADPERIOD", KEY_NUMPADPERIOD}, {"KEY_NUMPADDIVIDE", KEY_NUMPADDIVIDE}, {"KEY_NUMLOCK", KEY_NUMLOCK},
				{"KEY_SEMICOLON", KEY_SEMICOLON}, {"KEY_EQUALS", KEY_EQUALS}, {"KEY_COMMA", KEY_COMMA}, {"KEY_SUBTRACT", KEY_SUBTRACT},
				{"KEY_PERIOD", KEY_PERIOD}, {"KEY_SLASH", KEY_SLASH}, {"KEY_TILDE", KEY_TILDE}, {"KEY_OPENBRACKET", KEY_OPENBRACKET},
				{"KEY_BACKSLASH", KEY_BACKSLASH}, {"KEY_CLOSEBRACKET", KEY_CLOSEBRACKET}, {"KEY_QUOTES", KEY_QUOTES},
				{"MOUSE_LEFT", MOUSE_LEFT}, {"MOUSE_RIGHT", MOUSE_RIGHT}, {"MOUSE_MIDDLE", MOUSE_MIDDLE}};
			for (const auto& constant : OTHERS) WindowSetInteger(L, constant.name, constant.value);
		}
	}

	void Window::debug(lua_State* L) const
	{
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
		type.Property<&Display::GetPosition>("position");
		type.Property<&Display::GetSize>("size");
		type.Property<&Display::GetScale>("scale");
		type.Property<&GraphicsModes>("graphicsmodes");
		Script::SetFunction<&GetDisplays>(L, "GetDisplays");
	}

	void Window::BindClass(lua_State* L)
	{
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
		type.Method<&SetMouseXY, &SetMouseVector>("SetMousePosition");
		type.Method<&Window::Activate>("Activate");
		type.Method<&Window::GetFramebuffer>("GetFramebuffer");
		type.Method<&DebugWindow>("debug");
		type.Property<&Window::GetDisplay>("display");
		type.Property<&Window::GetSize>("size");
		type.Property<&Window::GetParent>("parent");
		type.Property<&Window::GetFramebuffer>("framebuffer");
		Script::SetFunction<&CreateOnDisplayStyled, &CreateInParentStyled, &CreateOnDisplay, &CreateInParent>(L, "CreateWindow");
		Script::SetFunction<&ActiveWindow>(L, "ActiveWindow");
		Script::SetFunction<&CastToWindow>(L, "Window");
		BindConstants(L);
	}
}
