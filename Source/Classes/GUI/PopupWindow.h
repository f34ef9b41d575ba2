#pragma once

#include <cstdint>
#include <memory>

namespace Orvex
{
	class Interface;
	class Window;

	// Drop-down lists and submenus draw in windows of their own: borderless kids of the owner's
	// window that float above it (override-redirect on X) and start hidden.
	std::shared_ptr<Window> CreatePopupWindow(const std::shared_ptr<Window>& owner, int32_t width, int32_t height, int32_t style);
	// The parent holds its kid windows and a window holds its interfaces, so dropping the last
	// handle of a popup is not enough to let it go: it is hidden, loses its interfaces and is
	// taken out of its parent's kids. Both pointers end up null.
	void ReleasePopupWindow(std::shared_ptr<Window>& window, std::shared_ptr<Interface>& ui);
}
