#pragma once

// Texts the math types raise, each kept once here.

namespace Orvex::MathMessages
{
	inline constexpr char16_t IndexOutOfRange[] = u"Index out of range.";
	inline constexpr char16_t AssertFailed[] = u"Assert failed.";
	inline constexpr char16_t FaceIndexOutOfRange[] = u"Face index out of range.";
}

namespace Orvex::Core
{
	// RuntimeError with IndexOutOfRange; out of line so the vector headers stay free of the text classes.
	[[noreturn]] void RaiseIndexOutOfRange();
}
