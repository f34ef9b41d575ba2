#pragma once

#include <cstdint>

namespace Orvex
{
	// How drawn text sits in its rectangle (bit flags; left and top are the defaults).
	enum TextAlignment : int32_t
	{
		TEXT_LEFT = 0,
		TEXT_CENTER = 1,
		TEXT_RIGHT = 2,
		TEXT_TOP = 0,
		TEXT_MIDDLE = 4,
		// Drawn text ignores it: it stays at the top.
		TEXT_BOTTOM = 64
	};

	// Breaks lines between words to fit the rectangle's width (no script name).
	inline constexpr int32_t TEXT_WORDBREAK = 16;
}
