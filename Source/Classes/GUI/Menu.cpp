/*
 * Runs a menu bar and its submenus with a single class: a menu whose parent is no menu is the bar,
 * and the others are entries held as kids. The bar draws its entries as titles and keeps the one
 * under the pointer in hottitle. A click goes through OpenSubmenu, which has BuildSubmenus make a
 * missing popup window, interface and panel, fills the panel with SyncPanel and shows it.
 * submenuopen and opensubmenu record the open popup until CloseMenus hides it. An entry keeps its
 * popup for reuse until ReleasePopup.
 */
#include "Menu.h"
#include "WidgetColorSlots.h"

#include <algorithm>

#include "../Math/MathFunctions.h"
#include "../Window/Event.h"
#include "../Window/TextAlignment.h"
#include "../Window/Window.h"
#include "Interface.h"
#include "MenuPanel.h"
#include "PopupWindow.h"

namespace Orvex
{
	namespace
	{
		using namespace WidgetColorSlots;

		float MenuScale(const std::shared_ptr<Interface>& ui)
		{
			return ui ? ui->scale : 1.0f;
		}
	}

	Menu::Menu()
	{
		classname = "Menu";
	}

	Menu::~Menu()
	{
		ReleasePopup();
	}

	void Menu::ReleasePopup()
	{
		popuppanel.reset();
		ReleasePopupWindow(popupwindow, popupinterface);
	}

	bool Menu::IsBar() const
	{
		return std::dynamic_pointer_cast<Menu>(GetParent()) == nullptr;
	}

	std::vector<std::shared_ptr<Menu>> Menu::GetEntries() const
	{
		std::vector<std::shared_ptr<Menu>> entries;
		for (const auto& kid : kids)
		{
			if (auto entry = std::dynamic_pointer_cast<Menu>(kid)) entries.push_back(entry);
		}
		return entries;
	}

	// Each title takes its text width plus 36 scaled pixels. At scale 1, texts 30 and 40 wide
	// start at 0 and 66. MouseMove and Draw use the same 36, so a change here must be made there
	// too.
	std::vector<Menu::TitleSpan> Menu::GetTitleSpans() const
	{
		std::vector<TitleSpan> spans;
		std::shared_ptr<Interface> owner = ui.lock();
		const float s = MenuScale(owner);
		int32_t left = 0;
		for (const auto& title : GetEntries())
		{
			const int32_t w = owner ? owner->GetTextWidth(font, fontscale, title->text, bold ? 1 : 0) : 0;
			spans.push_back({title, left, w});
			left = int32_t(36.0f * s + float(w) + float(left));
		}
		return spans;
	}

	void Menu::UpdateScale()
	{
		// The popup's interface got its scale when it was made, so the popup is released first.
		// BuildSubmenus skips entries that still have an interface, and the parent can then make a
		// new one at the current scale.
		ReleasePopup();
		if (auto up = std::dynamic_pointer_cast<Menu>(GetParent())) up->BuildSubmenus();
		Widget::UpdateScale();
	}

	void Menu::BuildSubmenus()
	{
		std::shared_ptr<Interface> owner = ui.lock();
		std::shared_ptr<Window> ownerwindow = owner ? owner->GetWindow() : nullptr;
		if (!ownerwindow) return;
		for (const auto& entry : GetEntries())
		{
			if (entry->GetEntries().empty()) continue;
			// The size of 100 by 100 is only a start, as OpenSubmenu sizes the window each time it
			// shows it.
			if (!entry->popupwindow) entry->popupwindow = CreatePopupWindow(ownerwindow, 100, 100, WINDOW_CLIENTCOORDS);
			// An entry that already has its interface is left alone, so repeated calls only add
			// what is lacking.
			if (!entry->popupwindow || entry->popupinterface) continue;
			entry->popupinterface = CreateInterface(entry->popupwindow);
			if (!entry->popupinterface) continue;
			entry->popupinterface->colors = owner->colors;
			entry->popupinterface->SetScale(owner->scale);
			entry->popupinterface->SetHidden(true);
			const iVec2 client = entry->popupwindow->ClientSize();
			auto panel = std::make_shared<MenuPanel>();
			panel->owner = entry;
			panel->Initialize(WString(), 0, 0, client.x, client.y, entry->popupinterface->root, 0);
			panel->colors = entry->popupinterface->colors;
			panel->SetLayout(1, 1, 1, 1);
			entry->popuppanel = panel;
			entry->SyncPanel();
		}
	}

	// Rebuilds the panel's rows in the order of the entries, so that row i stands for entry i.
	// Each row also carries its entry in extra. A hovered row that no longer exists is reset to
	// -1.
	void Menu::SyncPanel()
	{
		if (!popuppanel) return;
		popuppanel->items.clear();
		for (const auto& entry : GetEntries())
		{
			popuppanel->items.emplace_back(entry->text);
			popuppanel->items.back().extra = entry;
		}
		if (popuppanel->hoveredrow >= int32_t(popuppanel->items.size())) popuppanel->hoveredrow = -1;
		popuppanel->Redraw();
	}

	// Expects item to be an entry of this menu, as BuildSubmenus only makes popups for those, and
	// x and y in screen coordinates. An item without entries closes what is open instead. The
	// popup is as high as its rows plus two margins and as wide as its widest text plus the two
	// columns, but never narrower than the scaled minimum.
	void Menu::OpenSubmenu(std::shared_ptr<Menu> item, int32_t x, int32_t y)
	{
		if (!item) return;
		const std::vector<std::shared_ptr<Menu>> entries = item->GetEntries();
		if (entries.empty())
		{
			CloseMenus();
			return;
		}
		std::shared_ptr<Interface> owner = ui.lock();
		const float s = MenuScale(owner);
		const int32_t m = Round(float(POPUPMARGIN) * s);
		int32_t height = 2 * m;
		int32_t width = int32_t(float(MINIMUMWIDTH) * s);
		for (const auto& entry : entries)
		{
			// An entry with empty text is a separator and has its own height.
			height += entry->text.empty() ? Round(float(SEPARATORHEIGHT) * s) : Round(float(ROWHEIGHT) * s);
			const int32_t textwidth = owner ? owner->GetTextWidth(nullptr, 1.0f, entry->text, 0) : 0;
			width = std::max(width, textwidth + Round(float(TEXTCOLUMN) * s) + Round(float(ICONCOLUMN) * s));
		}
		if (!item->popupwindow) BuildSubmenus();
		if (!item->popupwindow || !item->popuppanel) return;
		// Entries added since the popup was made show too.
		item->SyncPanel();
		// The window takes its size first, because the root and the panel are then fitted to its
		// client area.
		item->popupwindow->SetShape(x - 1, y, width, height);
		const iVec2 client = item->popupwindow->ClientSize();
		// A hidden interface does not follow its window's size: its root is brought along here.
		item->popupinterface->root->SetShape(0, 0, client.x, client.y);
		item->popuppanel->SetShape(0, 0, client.x, client.y);
		item->popupinterface->SetHidden(false);
		item->popuppanel->Redraw();
		item->popupwindow->SetHidden(false);
		// Set only once the popup is showing, so the early returns above leave the open state as
		// it was.
		submenuopen = true;
		opensubmenu = item;
	}

	// Hides the popup this menu has open, then calls itself on every entry, which closes submenus
	// nested at any depth. The state is reset and the bar redrawn only if a submenu was open.
	void Menu::CloseMenus()
	{
		std::shared_ptr<Menu> open = opensubmenu.lock();
		if (open && open->popupwindow) open->popupwindow->SetHidden(true);
		if (submenuopen)
		{
			if (popuppanel) popuppanel->hoveredrow = -1;
			if (open && open->popupinterface) open->popupinterface->SetHidden(true);
			submenuopen = false;
			opensubmenu.reset();
			for (const auto& entry : GetEntries())
			{
				if (entry->popuppanel) entry->popuppanel->hoveredrow = -1;
			}
			Redraw();
		}
		for (const auto& entry : GetEntries()) entry->CloseMenus();
	}

	void Menu::ApplySchemeToPopups()
	{
		std::shared_ptr<Interface> owner = ui.lock();
		if (popuppanel && owner)
		{
			// The popup has an interface of its own, so a change of the owner's colours must be
			// copied to it and to its panel.
			if (popupinterface) popupinterface->colors = owner->colors;
			for (int32_t i = 0; i < WIDGETCOLORS; ++i) popuppanel->SetSchemeColor(i, owner->colors[std::size_t(i)]);
		}
		ApplySchemeColors(-1);
	}

	void Menu::Draw(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		// Entries draw nothing themselves; their text appears as a title on the bar or as a row in
		// their parent's panel.
		if (!IsBar()) return;
		std::shared_ptr<Interface> owner = ui.lock();
		const float s = MenuScale(owner);
		const int32_t padding = int32_t(float(TITLEPADDING) * s);
		// Cutting back to two blocks drops the titles and outlines that the last Draw appended.
		blocks.resize(2);
		WidgetBlock& back = blocks[0];
		back = WidgetBlock();
		back.color = colors[BACKGROUND];
		back.size = size;
		back.radius = float(GetCornerRadius());
		back.hidden = false;
		blocks[1] = WidgetBlock();
		blocks[1].color = colors[HIGHLIGHT];
		std::shared_ptr<Menu> hot = hottitle.lock();
		// With the pointer off the titles, the one whose submenu is open stays lit.
		if (!hot) hot = opensubmenu.lock();
		for (const TitleSpan& span : GetTitleSpans())
		{
			const int32_t textx = int32_t(float(TITLEPADDING) * s + float(span.left));
			AddBlock(span.title->text, iVec2(textx, 0), iVec2(span.textwidth, size.y), colors[FOREGROUND], TEXT_MIDDLE);
			if (span.title == hot)
			{
				WidgetBlock& light = blocks[1];
				if (span.title->popupwindow && !span.title->popupwindow->GetHidden()) light.color = colors[POPUP];
				light.position = iVec2(textx - padding, 0);
				light.size = iVec2(int32_t(float(span.textwidth) + 36.0f * s), size.y);
				light.hidden = false;
				if (submenuopen)
				{
					// The open title joins its popup: a line along the bottom from the outline's
					// right edge on, then the outline itself, a pixel taller.
					const iVec2 at = light.position;
					// Position and extent are copies because AddBlock can move the blocks, after
					// which the reference light must not be used.
					const iVec2 extent = light.size;
					const int32_t popupwidth = span.title->popupwindow ? span.title->popupwindow->ClientSize().x : 0;
					AddBlock(iVec2(at.x + extent.x - 1, at.y + extent.y - 1), iVec2(popupwidth - extent.x, 1), colors[MENUBORDER], false, 0.0f, 1.0f);
					AddBlock(at, iVec2(extent.x, extent.y + 1), colors[MENUBORDER], true, 0.0f, 1.0f);
				}
			}
			span.title->position = iVec2(textx - padding, 26);
		}
	}

	void Menu::MouseMove(int32_t x, int32_t y)
	{
		if (!IsBar()) return;
		std::shared_ptr<Object> keep = SharedFromThis();
		std::shared_ptr<Menu> previous = hottitle.lock();
		hottitle.reset();
		const float s = MenuScale(ui.lock());
		if (y >= 0 && y < size.y)
		{
			for (const TitleSpan& span : GetTitleSpans())
			{
				if (x >= span.left && float(x) < float(span.left) + float(span.textwidth) + 36.0f * s)
				{
					hottitle = span.title;
					std::shared_ptr<Menu> open = opensubmenu.lock();
					if (span.title != previous && submenuopen && span.title != open)
					{
						// Sliding along the bar carries the open submenu to the new title.
						opensubmenu.reset();
						// MouseDown would close the menus if this were still set. Once cleared,
						// the call opens the submenu of the title that has just become hot.
						submenuopen = false;
						MouseDown(1, x, y);
						if (open)
						{
							// opensubmenu no longer names the old title, so its window is hidden
							// here and its nested submenus are closed through it.
							if (open->popupwindow) open->popupwindow->SetHidden(true);
							open->CloseMenus();
						}
					}
					break;
				}
			}
		}
		// Redraws only when the hot title has changed, not on each move.
		if (hottitle.lock() != previous) Redraw();
	}

	// Works from hottitle rather than from the coordinates, so MouseMove must have run first. A
	// press on no title closes the menus, and so does a press while a submenu is open, which makes
	// a second click on a title shut it.
	void Menu::MouseDown(int32_t button, int32_t x, int32_t y)
	{
		if (!IsBar()) return;
		std::shared_ptr<Menu> hot = hottitle.lock();
		std::shared_ptr<Interface> owner = ui.lock();
		std::shared_ptr<Window> ownerwindow = owner ? owner->GetWindow() : nullptr;
		if (!hot)
		{
			CloseMenus();
			return;
		}
		if (!ownerwindow) return;
		if (submenuopen)
		{
			CloseMenus();
			return;
		}
		const float s = MenuScale(owner);
		int32_t left = 0;
		for (const TitleSpan& span : GetTitleSpans())
		{
			// Rounded in the same way as the highlight in Draw, so that both start from the same
			// left edge.
			if (span.title == hot) left = int32_t(float(TITLEPADDING) * s + float(span.left)) - int32_t(float(TITLEPADDING) * s);
		}
		const iVec2 at = GetPosition(true);
		// The popup hangs from the bar's bottom edge, and its window needs that point in screen
		// coordinates.
		const iVec2 screen = TransformCoord(at.x + left, at.y + size.y, ownerwindow, nullptr);
		OpenSubmenu(hot, screen.x, screen.y);
		Redraw();
	}

	void Menu::MouseLeave(int32_t x, int32_t y)
	{
		if (hottitle.expired()) return;
		hottitle.reset();
		Redraw();
	}

	void Menu::LoseFocus()
	{
		CloseMenus();
	}

	void Menu::ClosePopup()
	{
		CloseMenus();
	}

	// A pointer that comes in and clicks without moving again still finds its title hot.
	void Menu::MouseEnter(int32_t x, int32_t y)
	{
		MouseMove(x, y);
	}

	void Menu::MouseUp(int32_t button, int32_t x, int32_t y)
	{
	}

	void Menu::DoubleClick(int32_t button, int32_t x, int32_t y)
	{
	}

	void Menu::TripleClick(int32_t button, int32_t x, int32_t y)
	{
	}

	void Menu::GainFocus()
	{
	}

	void Menu::KeyDown(int32_t key)
	{
	}

	void Menu::KeyChar(int32_t character)
	{
	}

	std::shared_ptr<Menu> CreateMenu(const WString& text, std::shared_ptr<Widget> parent, int32_t style)
	{
		// The parent is used below before Initialize could refuse it, so null is turned away here.
		if (!parent) return nullptr;
		auto menu = std::make_shared<Menu>();
		std::shared_ptr<Interface> owner = parent->GetInterface();
		const bool entry = std::dynamic_pointer_cast<Menu>(parent) != nullptr;
		// An entry sits just past its parent's right edge, where nothing hits or draws it.
		const iVec2 at = entry ? iVec2(parent->GetSize().x, 0) : iVec2(0, 0);
		const iVec2 extent = entry ? iVec2(20, 20) : iVec2(parent->ClientSize().x, int32_t(float(Menu::BARHEIGHT) * MenuScale(owner)));
		if (!menu->Initialize(text, at.x, at.y, extent.x, extent.y, parent, style)) return nullptr;
		if (entry)
			menu->SetLayout(1, 0, 1, 0);
		else
			menu->SetLayout(1, 1, 1, 0);
		if (owner) menu->colors = owner->colors;
		menu->MarkDirty(false);
		parent->Redraw();
		return menu;
	}
}
