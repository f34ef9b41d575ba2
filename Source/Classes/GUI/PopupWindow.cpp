/*
 * Creates hidden popup windows and takes them apart again, undoing the links that would keep a
 * window alive.
 */
#include "PopupWindow.h"

#include <algorithm>

#include "../Window/Window.h"
#include "Interface.h"

namespace Orvex
{
	std::shared_ptr<Window> CreatePopupWindow(const std::shared_ptr<Window>& owner, int32_t width, int32_t height, int32_t style)
	{
		if (!owner) return nullptr;
		return CreateWindow(WString(), 0, 0, width, height, owner, style | WINDOW_HIDDEN);
	}

	void ReleasePopupWindow(std::shared_ptr<Window>& window, std::shared_ptr<Interface>& ui)
	{
		if (window)
		{
			window->Hide();
			// The local holds the interfaces until the block ends, so this handle outlasts the
			// window's removal from its parent's kids.
			const std::vector<std::shared_ptr<Interface>> attached = std::move(window->interfaces);
			window->interfaces.clear();
			if (std::shared_ptr<Window> up = window->GetParent())
			{
				auto found = std::find(up->kids.begin(), up->kids.end(), window);
				if (found != up->kids.end()) up->kids.erase(found);
			}
			window.reset();
		}
		ui.reset();
	}
}
