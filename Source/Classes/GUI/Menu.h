#pragma once

#include <memory>
#include <vector>

#include "Widget.h"

namespace Orvex
{
	class Interface;
	class MenuPanel;
	class Window;

	enum MenuStyle : int32_t
	{
		MENU_DEFAULT = 0
	};

	// One class for every level of a menu: a Menu made under any other widget is a menu bar
	// whose Menu kids are its titles; a Menu made under a Menu is an entry of it. An entry with
	// entries of its own opens a submenu: a hidden popup window (with its own interface and a
	// MenuPanel listing the entries) placed next to it on the screen. Clicking an enabled row
	// closes every open menu and emits EVENT_WIDGETACTION from the entry, data 0. An entry with
	// an empty text is a separator; state 1 shows a check mark; a disabled entry is dimmed and
	// does nothing. Entries are never hit or drawn as widgets of their own.
	class Menu : public Widget
	{
	public:
		// Unscaled metrics, in pixels.
		static constexpr int32_t TITLEPADDING = 18;
		static constexpr int32_t BARHEIGHT = 24;
		static constexpr int32_t ROWHEIGHT = 24;
		static constexpr int32_t SEPARATORHEIGHT = 9;
		static constexpr int32_t POPUPMARGIN = 4;
		static constexpr int32_t MINIMUMWIDTH = 164;
		static constexpr int32_t TEXTCOLUMN = 40;
		static constexpr int32_t ICONCOLUMN = 12;
		static constexpr int32_t ARROWINSET = 14;

		Menu();
		~Menu() override;

		void UpdateScale() override;
		void Draw(int32_t x, int32_t y, int32_t width, int32_t height) override;
		void ClosePopup() override;
		void MouseMove(int32_t x, int32_t y) override;
		void MouseEnter(int32_t x, int32_t y) override;
		void MouseLeave(int32_t x, int32_t y) override;
		void MouseDown(int32_t button, int32_t x, int32_t y) override;
		void MouseUp(int32_t button, int32_t x, int32_t y) override;
		void LoseFocus() override;
		void DoubleClick(int32_t button, int32_t x, int32_t y) override;
		void TripleClick(int32_t button, int32_t x, int32_t y) override;
		void GainFocus() override;
		void KeyDown(int32_t key) override;
		void KeyChar(int32_t character) override;

		// Gives every entry with entries of its own a popup window, interface and panel.
		virtual void BuildSubmenus();
		virtual void ApplySchemeToPopups();
		// Closes the submenu opened from this menu and everything below this menu.
		virtual void CloseMenus();
		// Shows the entry's submenu with its top left corner at a screen point.
		virtual void OpenSubmenu(std::shared_ptr<Menu> item, int32_t x, int32_t y);

		// The Menu kids, in kid order.
		std::vector<std::shared_ptr<Menu>> GetEntries() const;
		bool IsBar() const;
		std::shared_ptr<Menu> GetHotTitle() const { return hottitle.lock(); }
		bool GetSubmenuOpen() const { return submenuopen; }
		std::shared_ptr<Menu> GetOpenSubmenu() const { return opensubmenu.lock(); }
		std::shared_ptr<Window> GetPopupWindow() const { return popupwindow; }
		std::shared_ptr<Interface> GetPopupInterface() const { return popupinterface; }
		std::shared_ptr<MenuPanel> GetPopupPanel() const { return popuppanel; }
		// Left edge and text width of each title of a bar, in bar coordinates.
		struct TitleSpan
		{
			std::shared_ptr<Menu> title;
			int32_t left = 0;
			int32_t textwidth = 0;
		};
		std::vector<TitleSpan> GetTitleSpans() const;

	private:
		std::weak_ptr<Menu> hottitle;
		std::shared_ptr<Window> popupwindow;
		bool submenuopen = false;
		std::weak_ptr<Menu> opensubmenu;
		std::shared_ptr<Interface> popupinterface;
		std::shared_ptr<MenuPanel> popuppanel;

		void ReleasePopup();
		// The panel's rows made again from the entries as they are now.
		void SyncPanel();

		friend class MenuPanel;
		friend std::shared_ptr<Menu> CreateMenu(const WString& text, std::shared_ptr<Widget> parent, int32_t style);
	};

	// Null without a parent.
	std::shared_ptr<Menu> CreateMenu(const WString& text, std::shared_ptr<Widget> parent, int32_t style = MENU_DEFAULT);
}
