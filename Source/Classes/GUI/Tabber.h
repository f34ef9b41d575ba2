#pragma once

#include <memory>

#include "Widget.h"

namespace Orvex
{
	inline constexpr int32_t TABBER_DEFAULT = 0;

	// A strip of tabs over a body panel. The tabs are the items, the open tab the selected item.
	// Clicks and arrow keys select and emit EVENT_WIDGETSELECT (a right click EVENT_WIDGETMENU)
	// with the tab's index; which widgets show for a tab is the listeners' business. Kids are
	// laid out inside the body, under the strip.
	class Tabber : public Widget
	{
	public:
		Tabber();
		~Tabber() override;

		void UpdateScale() override;
		void Draw(int32_t x, int32_t y, int32_t width, int32_t height) override;
		void MouseMove(int32_t x, int32_t y) override;
		void MouseDown(int32_t button, int32_t x, int32_t y) override;
		void KeyDown(int32_t key) override;
		int32_t AddItem(const WString& text, bool selected = false) override;

		// The strip's height before scaling.
		int32_t GetTabHeight() const { return tabheight; }

	private:
		int32_t tabheight = 27;
	};

	// Null without a parent.
	std::shared_ptr<Tabber> CreateTabber(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style = TABBER_DEFAULT);
}
