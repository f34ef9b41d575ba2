/*
 * Holds fixed UTF-16 message texts for display, framebuffer, raw input and controller failures; as
 * inline constexpr arrays they can be included by several source files and still have one
 * definition each.
 */
#pragma once

// Texts the window subsystem raises or prints, each kept once here.

namespace Orvex::WindowMessages
{
	inline constexpr char16_t DisplayRequired[] = u"A display is required.";
	inline constexpr char16_t FramebufferResize[] = u"Cannot change the size of a window that has a framebuffer in a multithreaded application.";
	inline constexpr char16_t RawInputFailed[] = u"Error: Failed to register raw input devices.";
	inline constexpr char16_t ControllerIndexOutOfRange[] = u"Controller index out of range.";
	inline constexpr char16_t ButtonIndexOutOfRange[] = u"Button index out of range.";
	inline constexpr char16_t AxisIndexOutOfRange[] = u"Axis index out of range.";
}
