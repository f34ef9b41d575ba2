#pragma once

#include <cstdint>

namespace Orvex
{
	// Key codes delivered as the data of key events and used to index the key tables.
	// Letters and digits are their upper-case ASCII codes: 'A' (65) to 'Z' (90), '0' (48) to '9' (57).
	enum KeyCode : int32_t
	{
		KEY_LBUTTON = 1,
		KEY_RBUTTON = 2,
		KEY_MBUTTON = 4,
		KEY_BACKSPACE = 8,
		KEY_TAB = 9,
		KEY_ENTER = 13,
		KEY_SHIFT = 16,
		KEY_CONTROL = 17,
		KEY_ALT = 18,
		KEY_PAUSE = 19,
		KEY_CAPSLOCK = 20,
		KEY_ESCAPE = 27,
		KEY_SPACE = 32,
		KEY_PAGEUP = 33,
		KEY_PAGEDOWN = 34,
		KEY_END = 35,
		KEY_HOME = 36,
		KEY_LEFT = 37,
		KEY_UP = 38,
		KEY_RIGHT = 39,
		KEY_DOWN = 40,
		KEY_PRINTSCREEN = 44,
		KEY_INSERT = 45,
		KEY_DELETE = 46,
		KEY_D0 = 48,
		KEY_D9 = 57,
		KEY_A = 65,
		KEY_Z = 90,
		KEY_LWIN = 91,
		KEY_RWIN = 92,
		KEY_MENU = 93,
		KEY_NUMPAD0 = 96,
		KEY_NUMPAD9 = 105,
		KEY_NUMPADMULTIPLY = 106,
		KEY_NUMPADADDITION = 107,
		KEY_NUMPADSEPARATOR = 108,
		KEY_NUMPADSUBTRACT = 109,
		KEY_NUMPADPERIOD = 110,
		KEY_NUMPADDIVIDE = 111,
		KEY_F1 = 112,
		KEY_F12 = 123,
		KEY_F24 = 135,
		KEY_NUMLOCK = 144,
		KEY_SCROLLLOCK = 145,
		KEY_SEMICOLON = 186,
		KEY_EQUALS = 187,
		KEY_COMMA = 188,
		KEY_SUBTRACT = 189,
		KEY_PERIOD = 190,
		KEY_SLASH = 191,
		KEY_TILDE = 192,
		KEY_OPENBRACKET = 219,
		KEY_BACKSLASH = 220,
		KEY_CLOSEBRACKET = 221,
		KEY_QUOTES = 222,
		KEY_OEM102 = 226 // the extra key beside left Shift on European keyboards
	};

	enum MouseButton : int32_t
	{
		MOUSE_LEFT = 1,
		MOUSE_RIGHT = 2,
		MOUSE_MIDDLE = 4,
		MOUSE_XBUTTON2 = 5, // the second extra button (forward)
		MOUSE_XBUTTON1 = 6 // the first extra button (back)
	};
}
