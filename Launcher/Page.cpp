/*
 * Gives a page its launcher reference and its root panel, which starts hidden until something
 * shows the page.
 */
#include "Page.h"

#include "Classes/GUI/Panel.h"

namespace Orvex::Hub
{
	Page::Page(Launcher& launcher) : launcher(launcher) {}

	Page::~Page() = default;

	void Page::Build(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent)
	{
		panel = CreatePanel(x, y, width, height, parent);
		if (panel) panel->SetHidden(true);
	}
}
