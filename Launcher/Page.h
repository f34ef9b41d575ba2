#pragma once

#include <cstdint>
#include <memory>

#include "UIElement.h"

namespace Orvex
{
	class Panel;
	class Widget;
}

namespace Orvex::Hub
{
	class Launcher;

	// A page of the launcher window. main makes each page once (the constructor only sets
	// members; no widget exists yet) and calls Build once, except for the mods page, which is
	// never built. A page is shown when its root panel is.
	class Page : public UIElement
	{
	public:
		explicit Page(Launcher& launcher);
		~Page() override;

		// Makes the page's widgets under parent, at (x, y) in the parent's client area, in pixels
		// before the interface's scale. The base makes only the root panel, hidden, so the
		// content area keeps one child per page in the order the pages are built.
		virtual void Build(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent);

		// The page's root panel, made by Build.
		std::shared_ptr<Panel> panel;

	protected:
		// The launcher-wide objects: window, interface, frame panels, files, the other pages.
		// It outlives every use a page makes of it, but not the page itself (the listener table
		// keeps pages until the process ends): a page's destructor must not touch it.
		Launcher& launcher;
	};
}
