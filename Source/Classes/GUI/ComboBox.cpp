/*
 * Shows the selected item's text in a closed box and offers all items in a list box that lives in
 * a popup window with an interface of its own. The widget's own items and selecteditem are the
 * master copy; the list is a mirror that UpdateScale builds from them and that the item methods
 * keep in step. Opening places the popup and copies the selection into the list. Moving through
 * the open list with the arrow keys leaves selecteditem alone until Enter takes the choice over
 * and emits the select event.
 */
#include "ComboBox.h"
#include "WidgetColorSlots.h"

#include <algorithm>

#include "../Pixmap/Icon.h"
#include "../Pixmap/Pixmap.h"
#include "../Window/Display.h"
#include "../Window/Event.h"
#include "../Window/KeyCodes.h"
#include "../Window/TextAlignment.h"
#include "../Window/Window.h"
#include "Interface.h"
#include "ListBox.h"
#include "Panel.h"
#include "PopupWindow.h"
#include "Slider.h"

namespace Orvex
{
	namespace
	{
		using namespace WidgetColorSlots;

		// Size in pixels of the drop-down arrow at the interface's scale; zero when there is no
		// interface, icon or raster, which lets the caller's placement arithmetic go on unchanged.
		iVec2 IconSize(const std::shared_ptr<Interface>& ui)
		{
			if (!ui || !ui->dropdownicon) return iVec2(0, 0);
			std::shared_ptr<Pixmap> raster = ui->dropdownicon->Rasterize(ui->scale);
			return raster ? raster->size : iVec2(0, 0);
		}
	}

	ComboBox::ComboBox()
	{
		classname = "ComboBox";
	}

	ComboBox::~ComboBox()
	{
		ReleaseDropDown();
	}

	// Lets go of the list before the window and interface that carry it. Afterwards list is null,
	// and the item methods then work on the widget's own items alone.
	void ComboBox::ReleaseDropDown()
	{
		list.reset();
		ReleasePopupWindow(popupwindow, popupinterface);
	}

	std::shared_ptr<ListBox> ComboBox::GetList() const
	{
		// The unchecked cast holds because UpdateScale stores a ListBox here; a null list gives a
		// null result, which callers test for.
		return std::static_pointer_cast<ListBox>(list);
	}

	void ComboBox::UpdateScale()
	{
		blocks.clear();
		// A new scale makes the drop-down anew; the old window goes with its interface.
		ReleaseDropDown();
		open = false;
		std::shared_ptr<Interface> owner = ui.lock();
		std::shared_ptr<Window> ownerwindow = owner ? owner->GetWindow() : nullptr;
		// The height of 100 is provisional, since OpenDropDown sets the real shape before showing
		// the window.
		popupwindow = CreatePopupWindow(ownerwindow, size.x, 100, 0);
		if (popupwindow) popupinterface = CreateInterface(popupwindow);
		if (popupinterface)
		{
			popupinterface->colors = owner->colors;
			popupinterface->SetScale(owner->scale);
			const iVec2 client = popupwindow->ClientSize();
			std::shared_ptr<Panel> panel = CreatePanel(0, 0, client.x, client.y, popupinterface->root, PANEL_BORDER);
			panel->SetLayout(1, 1, 1, 1);
			std::shared_ptr<ListBox> dropdown = CreateListBox(-1, -1, client.x - 1, client.y, panel, LISTBOX_DEFAULT);
			for (int32_t i = 0; i < WIDGETCOLORS; ++i) dropdown->SetSchemeColor(i, colors[std::size_t(i)]);
			// Has to follow the loop, which would otherwise put the plain SUNKEN colour back over
			// the popup's.
			dropdown->SetSchemeColor(SUNKEN, colors[POPUP]);
			dropdown->SetFontBold(bold);
			dropdown->SetFontScale(fontscale);
			dropdown->SetLayout(1, 1, 1, 1);
			dropdown->SetOwner(std::static_pointer_cast<ComboBox>(SharedFromThis()));
			// Refills the new list from the master items in their order, so an index means the
			// same item in both. The selection is not copied here; OpenDropDown does that.
			for (const WidgetItem& item : items)
			{
				const int32_t at = dropdown->AddItem(item.text);
				dropdown->SetItemIcon(at, item.icon, item.iconscale);
				dropdown->SetItemPixmap(at, item.pixmap);
				dropdown->SetItemExtra(at, item.extra);
			}
			if (!filtertext.empty()) dropdown->SetFilter(filtertext);
			list = dropdown;
		}
		// Draw finds these blocks by index, so the order counts: 0 face, 1 border, 2 caption, 3
		// arrow.
		AddBlock(iVec2(0, 0), size, colors[BACKGROUND], false, float(GetCornerRadius()), 1.0f);
		AddBlock(iVec2(0, 0), size, colors[BORDER], true, float(GetCornerRadius()), 1.0f);
		AddBlock(WString(), iVec2(textindent, 0), size, colors[FOREGROUND], TEXT_MIDDLE);
		const iVec2 arrow = IconSize(owner);
		// Centres the arrow in a square as wide as the box is high, at its right end. For a box of
		// 200 by 28 and an arrow of 12, x is 200 - (12 + 28) / 2 = 180, so the arrow covers 180 to
		// 192 in the square from 172 to 200.
		AddBlock(owner ? owner->dropdownicon : nullptr, iVec2(size.x - (arrow.x + size.y) / 2, (size.y - arrow.y) / 2), 1.0f, Vec4(1, 1, 1, 1));
		Widget::UpdateScale();
	}

	void ComboBox::Draw(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		// Until UpdateScale has built the four blocks there is nothing to fill in.
		if (blocks.size() < 4) return;
		std::shared_ptr<Interface> owner = ui.lock();
		for (std::size_t i = 0; i < 3; ++i) blocks[i].size = size;
		WidgetBlock& caption = blocks[2];
		// A selection of -1, or one past the end after items went away, shows no caption instead
		// of reading outside the items.
		if (selecteditem < 0 || selecteditem >= int32_t(items.size()))
		{
			caption.hidden = true;
		}
		else
		{
			caption.SetText(items[std::size_t(selecteditem)].text);
			caption.hidden = caption.text.empty();
		}
		blocks[1].color = colors[BORDER];
		caption.color = colors[FOREGROUND];
		WidgetBlock& face = blocks[0];
		if (open)
		{
			const Vec4 background = colors[BACKGROUND];
			face.color = Vec4(background.x * 0.75f, background.y * 0.75f, background.z * 0.75f, background.w);
			face.opacity = 1.0f;
		}
		else
		{
			face.color = colors[BACKGROUND];
			face.opacity = 0.75f;
		}
		WidgetBlock& arrow = blocks[3];
		arrow.SetIcon(owner, owner ? owner->dropdownicon : nullptr, 1.0f, colors[FOREGROUND]);
		arrow.position = iVec2(size.x - (arrow.size.x + size.y) / 2, (size.y - arrow.size.y) / 2);
	}

	// Works in screen coordinates: it measures the full list, shortens or flips it where the work
	// area ends, then shapes, fills and shows the popup in that order, so it appears in its final
	// place.
	void ComboBox::OpenDropDown()
	{
		open = true;
		std::shared_ptr<ListBox> dropdown = GetList();
		std::shared_ptr<Interface> owner = ui.lock();
		std::shared_ptr<Window> ownerwindow = owner ? owner->GetWindow() : nullptr;
		if (popupwindow && dropdown && ownerwindow)
		{
			const int32_t rowheight = dropdown->GetRowHeight();
			const int32_t full = rowheight * int32_t(items.size());
			int32_t length = full;
			iVec2 lowest = GetPosition(true);
			// The box's last pixel row, so screen.y is where a downward list begins.
			lowest.y += size.y - 1;
			const iVec2 screen = TransformCoord(lowest, ownerwindow, nullptr);
			bool upwards = false;
			GetDisplays();
			if (std::shared_ptr<Display> display = GetDisplayAtPoint(screen.x, screen.y))
			{
				const iVec4 area = display->GetWorkArea();
				if (screen.y + length > area.y + area.w)
				{
					// Room is cut down to a multiple of itemheight so that no row is shown in
					// part. With 100 pixels left and rows of 20, a list of 200 becomes 100 here.
					int32_t below = area.y + area.w - screen.y;
					below -= below % itemheight;
					length = std::min(length, below);
					// length is already trimmed at this point. The list flips when that much fits
					// above, or when the middle of the box lies below the middle of the work area.
					if (screen.y - length > area.y || screen.y - size.y / 2 > area.y + area.w / 2)
					{
						upwards = true;
						int32_t above = screen.y - size.y - area.y;
						above -= above % itemheight;
						// Starts again from the full length, as there may be more room above. With
						// screen.y 900, a box height of 24 and a work area from 0, above is 876,
						// cut to 860 for rows of 20, and a list of 200 fits whole.
						length = std::min(full, above);
					}
				}
			}
			// A list with no room (or no items) still opens as one empty row, so the window
			// keeps a size the desktop accepts.
			length = std::max(length, 1);
			iVec2 under = GetPosition(true);
			under.y += size.y;
			const iVec2 corner = TransformCoord(under, ownerwindow, nullptr);
			// Both directions overlap the box by one pixel. In the example above corner.y is 901:
			// downwards the list starts at 900, the box's last row; upwards it starts at 901 - 24
			// - 200 + 1 = 678 and ends on row 877, the box's first.
			popupwindow->SetShape(corner.x, upwards ? corner.y - size.y - length + 1 : corner.y - 1, size.x, length);
			if (std::shared_ptr<Slider> bar = dropdown->GetScrollbar()) bar->ResetPointer();
			// The list's own selection may have wandered during an earlier opening that was closed
			// without Enter, so it is set back to the real one.
			dropdown->SelectItem(selecteditem);
			popupwindow->SetHidden(false);
			dropdown->Activate();
		}
		Redraw();
	}

	// Hides the popup without reading the list's selection; whoever wants the choice must take it
	// before calling this, as the Enter key does.
	void ComboBox::CloseDropDown()
	{
		if (!open) return;
		open = false;
		if (popupwindow) popupwindow->SetHidden(true);
		Redraw();
	}

	void ComboBox::ApplySchemeToDropDown()
	{
		std::shared_ptr<Interface> owner = ui.lock();
		if (!owner) return;
		// The popup's interface holds its own colours, so a scheme change in the owner has to be
		// carried over to it, to the list and to the list's scrollbar.
		if (popupinterface) popupinterface->colors = owner->colors;
		if (std::shared_ptr<ListBox> dropdown = GetList())
		{
			for (int32_t i = 0; i < WIDGETCOLORS; ++i) dropdown->SetSchemeColor(i, owner->colors[std::size_t(i)]);
			if (std::shared_ptr<Slider> bar = dropdown->GetScrollbar())
			{
				for (int32_t i = 0; i < WIDGETCOLORS; ++i) bar->SetSchemeColor(i, owner->colors[std::size_t(i)]);
			}
			dropdown->SetSchemeColor(SUNKEN, dropdown->GetColor(POPUP));
			dropdown->Redraw();
		}
		ApplySchemeColors(-1);
	}

	void ComboBox::SetColor(const Vec4& color, int32_t index, int32_t time)
	{
		Widget::SetColor(color.x, color.y, color.z, color.w, index, time);
	}

	void ComboBox::SetColor(float r, float g, float b, float a, int32_t index)
	{
		// The Widget:: qualifier calls the base version directly and passes by any override in
		// ListBox.
		if (list) list->Widget::SetColor(r, g, b, a, index, 0);
		Widget::SetColor(r, g, b, a, index, 0);
	}

	void ComboBox::ClosePopup()
	{
		CloseDropDown();
	}

	// This and the next two handlers are empty to keep the base class's handling from running; the
	// box reacts to the press alone.
	void ComboBox::MouseEnter(int32_t x, int32_t y)
	{
	}

	void ComboBox::MouseLeave(int32_t x, int32_t y)
	{
	}

	void ComboBox::MouseUp(int32_t button, int32_t x, int32_t y)
	{
	}

	void ComboBox::MouseDown(int32_t button, int32_t x, int32_t y)
	{
		if (button != 1) return;
		if (open)
			CloseDropDown();
		else
			OpenDropDown();
	}

	void ComboBox::LoseFocus()
	{
		// The drop-down taking the pointer must not close it; anything else that takes the
		// focus does.
		std::shared_ptr<Window> active = ActiveWindow();
		// Null is tested first because a missing popup window would otherwise compare equal to a
		// missing active window.
		if (!active || active != popupwindow) CloseDropDown();
	}

	void ComboBox::GainFocus()
	{
		Redraw();
	}

	void ComboBox::KeyDown(int32_t key)
	{
		std::shared_ptr<ListBox> dropdown = GetList();
		const int32_t count = int32_t(items.size());
		switch (key)
		{
		case KEY_RIGHT:
		case KEY_DOWN:
			if (open)
			{
				// While open, the arrows move the list's selection only and the key goes no
				// further; no select event is emitted from here.
				if (dropdown) dropdown->KeyDown(key);
				return;
			}
			// Closed, each key press commits at once. From -1, no selection, the first step lands
			// on item 0.
			if (selecteditem + 1 < count)
			{
				SelectItem(selecteditem + 1);
				EmitWidgetEvent(EVENT_WIDGETSELECT, selecteditem, 0, 0);
			}
			break;
		case KEY_LEFT:
		case KEY_UP:
			if (open)
			{
				if (dropdown) dropdown->KeyDown(key);
				return;
			}
			if (selecteditem - 1 >= 0 && selecteditem - 1 < count)
			{
				SelectItem(selecteditem - 1);
				EmitWidgetEvent(EVENT_WIDGETSELECT, selecteditem, 0, 0);
			}
			break;
		case KEY_ESCAPE:
			CloseDropDown();
			break;
		case KEY_ENTER:
			if (open)
			{
				// The list's choice is taken over only if it differs and lies within the items,
				// with -1 allowed for none. Picking the current item again just closes the list.
				const int32_t chosen = dropdown ? dropdown->GetSelectedItem() : selecteditem;
				if (chosen != selecteditem && chosen >= -1 && chosen < count)
				{
					SelectItem(chosen);
					EmitWidgetEvent(EVENT_WIDGETSELECT, chosen, 0, 0);
				}
				CloseDropDown();
			}
			break;
		default:
			break;
		}
		Widget::KeyDown(key);
	}

	void ComboBox::MouseWheel(int32_t delta, int32_t x, int32_t y)
	{
		const int32_t count = int32_t(items.size());
		if (open || count < 2) return;
		// Stops at both ends: with 5 items and item 3 selected, a delta of 2 gives 5, clamped to
		// 4. From no selection, a delta of -1 gives -2 and selects item 0.
		const int32_t target = std::clamp(int32_t(int64_t(selecteditem) + delta), 0, count - 1);
		if (target == selecteditem) return;
		SelectItem(target);
		EmitWidgetEvent(EVENT_WIDGETSELECT, target, 0, 0);
	}

	int32_t ComboBox::AddItem(const WString& itemtext, bool selected)
	{
		// The master copy goes first and supplies the returned index; appending to both in the
		// same order keeps their indices equal.
		const int32_t index = Widget::AddItem(itemtext, selected);
		if (list) list->AddItem(itemtext, selected);
		return index;
	}

	void ComboBox::ClearItems()
	{
		Widget::ClearItems();
		if (list) list->ClearItems();
	}

	void ComboBox::RemoveItem(int32_t index)
	{
		Widget::RemoveItem(index);
		// The list is bounded by its own count, as it is a separate copy; an index past its end is
		// not passed on.
		if (list && index < list->CountItems()) list->RemoveItem(index);
		Redraw();
	}

	// This setter and the four after it change the widget's own item first, then the mirrored row
	// if the list has one. Without the second step an open list would keep the old content until
	// UpdateScale builds it anew.
	void ComboBox::SetItemText(int32_t index, const WString& itemtext)
	{
		Widget::SetItemText(index, itemtext);
		if (list && index < list->CountItems()) list->SetItemText(index, itemtext);
	}

	void ComboBox::ModifyItemText(int32_t index, const WString& itemtext)
	{
		Widget::ModifyItemText(index, itemtext);
		if (list && index < list->CountItems()) list->ModifyItemText(index, itemtext);
	}

	void ComboBox::SetItemIcon(int32_t index, std::shared_ptr<Icon> itemicon, float scale)
	{
		Widget::SetItemIcon(index, itemicon, scale);
		if (list && index < list->CountItems()) list->SetItemIcon(index, itemicon, scale);
	}

	void ComboBox::SetItemPixmap(int32_t index, std::shared_ptr<Pixmap> itempixmap)
	{
		Widget::SetItemPixmap(index, itempixmap);
		if (list && index < list->CountItems()) list->SetItemPixmap(index, itempixmap);
	}

	void ComboBox::SetItemExtra(int32_t index, std::shared_ptr<Object> itemextra)
	{
		Widget::SetItemExtra(index, itemextra);
		if (list && index < list->CountItems()) list->SetItemExtra(index, itemextra);
	}

	void ComboBox::SetFilter(const WString& filter)
	{
		Widget::SetFilter(filter);
		// Reaches the list that exists now; one built later gets filtertext from UpdateScale.
		if (list) list->SetFilter(filter);
	}

	void ComboBox::SetFontScale(float scale)
	{
		if (list) list->SetFontScale(scale);
		Widget::SetFontScale(scale);
	}

	std::shared_ptr<ComboBox> CreateComboBox(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent)
	{
		auto combobox = std::make_shared<ComboBox>();
		// Initialize runs on an object a shared_ptr already owns, which UpdateScale relies on when
		// it hands itself to the list as owner. A failure returns null and the box is destroyed
		// with its last reference.
		if (!combobox->Initialize(WString(), x, y, width, height, parent, 0)) return nullptr;
		combobox->MarkDirty(false);
		if (std::shared_ptr<Interface> owner = combobox->GetInterface())
		{
			const iVec2 at = combobox->GetPosition(true);
			owner->Redraw(at.x, at.y, width, height);
		}
		return combobox;
	}
}
