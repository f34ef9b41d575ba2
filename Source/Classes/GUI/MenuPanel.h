#pragma once

#include <memory>

#include "Widget.h"

namespace Orvex
{
	class Menu;

	// The rows of a submenu, on the submenu's popup window: one item per entry of the owner,
	// with the entry as the item's extra object. Hovering a row with entries opens its submenu
	// to the right at once; releasing a button on an enabled row chooses it.
	class MenuPanel : public Widget
	{
	public:
		MenuPanel();
		~MenuPanel() override;

		void Draw(int32_t x, int32_t y, int32_t width, int32_t height) override;
		void MouseMove(int32_t x, int32_t y) override;
		void MouseLeave(int32_t x, int32_t y) override;
		void MouseDown(int32_t button, int32_t x, int32_t y) override;
		void MouseUp(int32_t button, int32_t x, int32_t y) override;

		std::shared_ptr<Menu> GetOwner() const { return owner.lock(); }
		int32_t GetHoveredRow() const { return hoveredrow; }

	private:
		std::weak_ptr<Menu> owner;
		int32_t hoveredrow = -1;

		std::shared_ptr<Menu> EntryAt(int32_t index) const;

		friend class Menu;
	};
}
