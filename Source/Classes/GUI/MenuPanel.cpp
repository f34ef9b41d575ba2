/*
 * Draws the rows of a submenu and turns pointer events into hovering, nested submenus and the
 * chosen entry's action. Rows come from items, whose extra object is the Menu entry behind them;
 * the owner is held weakly and locked before use. MouseMove sets hoveredrow and opens or closes
 * submenus through the owner, Draw reads it for the highlight, and MouseUp acts on it. Draw and
 * MouseMove walk the rows with the same metrics, so a change to one needs the same change in the
 * other.
 */
#include "MenuPanel.h"
#include "WidgetColorSlots.h"

#include "../Math/MathFunctions.h"
#include "../Pixmap/Pixmap.h"
#include "../Window/Event.h"
#include "../Window/TextAlignment.h"
#include "../Window/Window.h"
#include "Interface.h"
#include "Menu.h"

namespace Orvex
{
	namespace
	{
		using namespace WidgetColorSlots;

		float MenuPanelScale(const std::shared_ptr<Interface>& ui)
		{
			return ui ? ui->scale : 1.0f;
		}
	}

	MenuPanel::MenuPanel()
	{
		classname = "MenuPanel";
	}

	MenuPanel::~MenuPanel() = default;

	std::shared_ptr<Menu> MenuPanel::EntryAt(int32_t index) const
	{
		// hoveredrow is -1 when no row is under the pointer, so callers may pass it straight in
		// and get null.
		if (index < 0 || index >= int32_t(items.size())) return nullptr;
		return std::dynamic_pointer_cast<Menu>(items[std::size_t(index)].extra);
	}

	void MenuPanel::Draw(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		std::shared_ptr<Menu> entry = owner.lock();
		if (!entry) return;
		std::shared_ptr<Interface> interface = ui.lock();
		const float s = MenuPanelScale(interface);
		blocks.assign(3, WidgetBlock());
		WidgetBlock& back = blocks[0];
		back.size = size;
		back.color = colors[POPUP];
		back.color.w = 1.0f;
		back.hidden = false;
		WidgetBlock& outline = blocks[1];
		// Starting one pixel higher and being one taller puts the top edge outside the panel,
		// while the bottom edge still falls on the panel's own.
		outline.position = iVec2(0, -1);
		outline.size = iVec2(size.x, size.y + 1);
		outline.color = colors[MENUBORDER];
		outline.wireframe = true;
		outline.hidden = false;
		WidgetBlock& hover = blocks[2];
		hover.position = iVec2(1, 0);
		hover.size = iVec2(size.x - 2, 24);
		hover.color = entry->GetColor(HIGHLIGHT);

		int32_t top = Round(float(Menu::POPUPMARGIN) * s);
		const int32_t a = Round(float(Menu::ICONCOLUMN) * s);
		const int32_t t = Round(float(Menu::TEXTCOLUMN) * s);
		// An icon block centred in the row that starts at rowtop.
		auto centred = [&](std::shared_ptr<Icon> image, int32_t x, int32_t rowtop, int32_t rowheight, float scale, const Vec4& color)
		{
			// The size is read back once AddBlock has made the block: an icon 16 high in a row of
			// 24 moves down by 4.
			const int32_t index = AddBlock(std::move(image), iVec2(x, rowtop), scale, color);
			WidgetBlock& block = blocks[std::size_t(index)];
			block.position.y = rowtop + Round(float(rowheight - block.size.y) * 0.5f);
			return index;
		};
		for (int32_t i = 0; i < int32_t(items.size()); ++i)
		{
			std::shared_ptr<Menu> row = EntryAt(i);
			if (!row) continue;
			const WString& label = items[std::size_t(i)].text;
			if (label.empty())
			{
				const int32_t gap = Round(float(Menu::SEPARATORHEIGHT) * s);
				AddBlock(iVec2(t, top + gap / 2), iVec2(size.x - t - 2, 1), row->GetColor(MENUBORDER), false, 0.0f, 1.0f);
				top += gap;
				continue;
			}
			const int32_t r = int32_t(float(Menu::ROWHEIGHT) * s);
			if (i == hoveredrow)
			{
				// AddBlock grows blocks and can move its storage, which would leave the hover
				// reference dangling; the block is therefore reached by index here.
				blocks[2].position.y = top;
				blocks[2].size.y = r;
				blocks[2].hidden = false;
			}
			Vec4 color = row->GetColor(FOREGROUND);
			if (row->GetOwnDisabled()) color = color * 0.5f + row->GetColor(POPUP) * 0.5f;
			AddBlock(label, iVec2(t, top), iVec2(size.x - t, r), color, TEXT_MIDDLE);
			if (row->GetState() == 1)
				centred(interface ? interface->checkicon : nullptr, a, top, r, 0.8f, colors[FOREGROUND]);
			else if (row->GetIcon())
				centred(row->GetIcon(), a, top, r, 1.0f, Vec4(1, 1, 1, 1));
			if (!row->GetEntries().empty())
			{
				const bool open = entry->GetSubmenuOpen() && entry->GetOpenSubmenu() == row;
				const Vec4 arrow = open ? colors[SELECTION] : (colors[MENUBORDER] + colors[FOREGROUND]) * 0.5f;
				centred(interface ? interface->rightarrowicon : nullptr, int32_t(float(size.x - a) - float(Menu::ARROWINSET) * s), top, r, 0.8f, arrow);
			}
			top += Round(float(Menu::ROWHEIGHT) * s);
		}
	}

	void MenuPanel::MouseMove(int32_t x, int32_t y)
	{
		// Keeps the panel alive if closing or opening menus below drops the last other handle to
		// it.
		std::shared_ptr<Object> keep = SharedFromThis();
		const int32_t previous = hoveredrow;
		hoveredrow = -1;
		const float s = MenuPanelScale(ui.lock());
		const int32_t m = Round(float(Menu::POPUPMARGIN) * s);
		const int32_t count = int32_t(items.size());
		// Where the hovered row is drawn, for placing its submenu.
		int32_t hoveredtop = 0;
		if (x >= 0 && x < size.x && y >= 0 && y < size.y)
		{
			// top follows the hit areas, drawn the painted rows. At scale 1 the first of several
			// rows is painted at 4 but hit from 0 to 27; a second row starts at 28 in both.
			int32_t top = 0;
			int32_t drawn = m;
			for (int32_t i = 0; i < count; ++i)
			{
				const bool separator = items[std::size_t(i)].text.empty();
				const int32_t row = int32_t(float(Menu::ROWHEIGHT) * s);
				// The first and the last row take in the margin beside them.
				const int32_t span = separator ? Round(float(Menu::SEPARATORHEIGHT) * s) : (i == 0 || i == count - 1) ? int32_t(float(m) + float(row)) : row;
				if (!separator && y >= top && y < top + span)
				{
					hoveredrow = i;
					hoveredtop = drawn;
					break;
				}
				const int32_t step = separator ? Round(float(Menu::SEPARATORHEIGHT) * s) : Round(float(Menu::ROWHEIGHT) * s);
				top += step;
				drawn += step;
				if (i == 0) top += m;
			}
		}
		if (hoveredrow == previous) return;
		std::shared_ptr<Menu> entry = owner.lock();
		const int32_t now = hoveredrow;
		// The new row is kept in a local and written back afterwards, so it stands whatever
		// CloseMenus does to hoveredrow.
		if (previous != -1 && entry) entry->CloseMenus();
		hoveredrow = now;
		Redraw();
		if (hoveredrow == -1 || !entry) return;
		std::shared_ptr<Menu> row = EntryAt(hoveredrow);
		if (!row || row->GetEntries().empty())
		{
			entry->CloseMenus();
			hoveredrow = now;
			return;
		}
		std::shared_ptr<Interface> interface = ui.lock();
		std::shared_ptr<Window> popup = interface ? interface->GetWindow() : nullptr;
		if (!popup) return;
		// Raised by the margin so that the submenu's first row lines up with this one: a row drawn
		// at 52 gives 48, and 48 plus the margin of 4 is 52 again.
		const iVec2 screen = TransformCoord(popup->GetSize().x, hoveredtop - m, popup, nullptr);
		entry->OpenSubmenu(row, screen.x, screen.y);
	}

	void MenuPanel::MouseLeave(int32_t x, int32_t y)
	{
		std::shared_ptr<Menu> entry = owner.lock();
		// With a submenu open the pointer may just be on its way there, so its row stays
		// highlighted.
		if (hoveredrow != -1 && entry && entry->GetOpenSubmenu()) return;
		hoveredrow = -1;
		Redraw();
	}

	void MenuPanel::MouseDown(int32_t button, int32_t x, int32_t y)
	{
	}

	void MenuPanel::MouseUp(int32_t button, int32_t x, int32_t y)
	{
		std::shared_ptr<Menu> row = EntryAt(hoveredrow);
		if (!row || row->GetOwnDisabled()) return;
		std::shared_ptr<Object> keep = SharedFromThis();
		if (std::shared_ptr<Menu> entry = owner.lock())
		{
			if (auto up = std::dynamic_pointer_cast<Menu>(entry->GetParent())) up->CloseMenus();
		}
		// Climbs from the row's parent until a parent is not a Menu, closing each level before the
		// action goes out; row itself is held by the local handle.
		for (std::shared_ptr<Menu> at = std::dynamic_pointer_cast<Menu>(row->GetParent()); at; at = std::dynamic_pointer_cast<Menu>(at->GetParent())) at->CloseMenus();
		EmitEvent(EVENT_WIDGETACTION, row, 0);
	}
}
