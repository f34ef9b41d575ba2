/*
 * Translates X KeySyms into the engine's key codes and into Unicode characters. The two
 * translations are independent: one names the key, with shifted and unshifted symbols often
 * sharing a code, the other names what the key types. Both try contiguous ranges by arithmetic and
 * fall back on single cases, and 0 means no match. The functions keep no state.
 */
#include "KeyMap.h"

#include <X11/keysym.h>

namespace Orvex::Platform
{
	namespace
	{
		// One KeySym and its key code. Several KeySyms may share a code, such as XK_semicolon and
		// XK_colon at 186, so the table cannot be read backwards to a single KeySym.
		struct Entry
		{
			uint32_t keysym;
			int32_t key;
		};

		// Everything but letters, digits and function keys, which follow ranges.
		constexpr Entry TABLE[] = {
			{XK_BackSpace, 8}, {XK_Tab, 9}, {XK_ISO_Left_Tab, 9}, {XK_Clear, 12}, {XK_KP_Begin, 12}, {XK_Return, 13}, {XK_KP_Enter, 13},
			{XK_Shift_L, 16}, {XK_Shift_R, 16}, {XK_Control_L, 17}, {XK_Control_R, 17}, {XK_Alt_L, 18}, {XK_Alt_R, 18},
			{XK_Meta_L, 18}, {XK_Meta_R, 18}, {XK_ISO_Level3_Shift, 18}, {XK_Mode_switch, 18},
			{XK_Pause, 19}, {XK_Caps_Lock, 20}, {XK_Escape, 27}, {XK_space, 32}, {XK_KP_Space, 32},
			{XK_Prior, 33}, {XK_KP_Prior, 33}, {XK_Next, 34}, {XK_KP_Next, 34}, {XK_End, 35}, {XK_KP_End, 35},
			{XK_Home, 36}, {XK_KP_Home, 36}, {XK_Left, 37}, {XK_KP_Left, 37}, {XK_Up, 38}, {XK_KP_Up, 38},
			{XK_Right, 39}, {XK_KP_Right, 39}, {XK_Down, 40}, {XK_KP_Down, 40}, {XK_Select, 41}, {XK_Print, 44},
			{XK_Execute, 43}, {XK_Insert, 45}, {XK_KP_Insert, 45}, {XK_Delete, 46}, {XK_KP_Delete, 46}, {XK_Help, 47},
			{XK_Super_L, 91}, {XK_Super_R, 92}, {XK_Menu, 93},
			{XK_KP_Multiply, 106}, {XK_KP_Add, 107}, {XK_KP_Separator, 108}, {XK_KP_Subtract, 109},
			{XK_KP_Decimal, 110}, {XK_KP_Divide, 111}, {XK_Num_Lock, 144}, {XK_Scroll_Lock, 145},
			{XK_semicolon, 186}, {XK_colon, 186}, {XK_equal, 187}, {XK_plus, 187}, {XK_comma, 188},
			{XK_minus, 189}, {XK_underscore, 189}, {XK_period, 190}, {XK_greater, 190}, {XK_slash, 191}, {XK_question, 191},
			{XK_grave, 192}, {XK_asciitilde, 192}, {XK_bracketleft, 219}, {XK_braceleft, 219}, {XK_backslash, 220},
			{XK_bar, 220}, {XK_bracketright, 221}, {XK_braceright, 221}, {XK_apostrophe, 222}, {XK_quotedbl, 222},
			{XK_less, 226}};
	}

	// Relies on the keypad KeySyms being one contiguous block in X's numbering, with digits,
	// operators and the cursor names all inside it.
	bool IsKeypadKeySym(uint32_t keysym)
	{
		return keysym >= XK_KP_Space && keysym <= XK_KP_Equal;
	}

	int32_t KeySymToKeyCode(uint32_t keysym)
	{
		// Both cases land on the capital's code: XK_c is 2 past XK_a, giving 'A' + 2 = 67, the
		// same as XK_C.
		if (keysym >= XK_a && keysym <= XK_z) return int32_t(keysym - XK_a) + 'A';
		if (keysym >= XK_A && keysym <= XK_Z) return int32_t(keysym - XK_A) + 'A';
		if (keysym >= XK_0 && keysym <= XK_9) return int32_t(keysym - XK_0) + '0';
		// Keypad digits get codes apart from the main row: XK_KP_5 gives 101, XK_5 gives 53. With
		// Num Lock off the keys send names such as XK_KP_Insert, which the table maps to 45.
		if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return int32_t(keysym - XK_KP_0) + 96;
		// XK_F5 gives 4 + 112 = 116.
		if (keysym >= XK_F1 && keysym <= XK_F24) return int32_t(keysym - XK_F1) + 112;
		for (const Entry& entry : TABLE)
		{
			if (entry.keysym == keysym) return entry.key;
		}
		return 0;
	}

	int32_t KeySymToCharacter(uint32_t keysym)
	{
		// In these two ranges a KeySym equals its Latin-1 code point. The gap from 0x7f to 0x9f
		// holds control codes and is left out.
		if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff)) return int32_t(keysym);
		// KeySyms 0x01000100 and up carry their code point.
		if ((keysym & 0xff000000) == 0x01000000) return int32_t(keysym & 0x00ffffff);
		switch (keysym)
		{
		case XK_BackSpace: return 8;
		case XK_Tab:
		case XK_ISO_Left_Tab:
		case XK_KP_Tab: return 9;
		case XK_Return:
		case XK_KP_Enter: return 13;
		case XK_Escape: return 27;
		case XK_KP_Space: return ' ';
		case XK_KP_Multiply: return '*';
		case XK_KP_Add: return '+';
		case XK_KP_Separator: return ',';
		case XK_KP_Subtract: return '-';
		case XK_KP_Decimal: return '.';
		case XK_KP_Divide: return '/';
		case XK_KP_Equal: return '=';
		// This KeySym lies outside the ranges that carry a code point, so it needs a case of its
		// own.
		case XK_EuroSign: return 0x20ac;
		default: break;
		}
		// Here keypad digits type the same characters as the main row: XK_KP_7 gives '7'.
		if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return int32_t(keysym - XK_KP_0) + '0';
		return 0;
	}
}
