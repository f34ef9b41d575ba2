#pragma once

#include <cstdint>

namespace Orvex::Platform
{
	// The engine's key code (the numbering of Window's key tables) for an X KeySym; 0 for keys
	// the engine has no code for. Letters map to their upper-case code whatever the case.
	int32_t KeySymToKeyCode(uint32_t keysym);

	// The character a KeySym types (a Unicode code point), 0 for none. Covers Latin-1, the
	// KeySyms that carry a code point directly, and the keys that type control characters.
	int32_t KeySymToCharacter(uint32_t keysym);

	// Whether a KeySym belongs to the numeric keypad (whose meaning follows Num Lock).
	bool IsKeypadKeySym(uint32_t keysym);
}
