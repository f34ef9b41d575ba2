/*
 * Shows items as rows and keeps them in step with a filter, a selection and a scroll offset in
 * pixels. Draw rebuilds the blocks from that state. Mouse handlers turn a position into a row with
 * RowAt and a row into an item with ItemAtRow; selection changes go through SelectItem. Adding,
 * removing or clearing items, filtering and resizing end in UpdateScrollbar, whose event reaches
 * ScrollbarAction when the rows overflow and puts the offset on a whole row. CreateListBox makes
 * the slider only after Initialize, so the methods here must cope with having none.
 */
#include "ListBox.h"
#include "WidgetColorSlots.h"

#include <algorithm>

#include "../Math/MathFunctions.h"
#include "../Pixmap/Pixmap.h"
#include "../Window/Event.h"
#include "../Window/KeyCodes.h"
#include "../Window/TextAlignment.h"
#include "ComboBox.h"
#include "Interface.h"
#include "Slider.h"

namespace Orvex
{
	namespace
	{
		using namespace WidgetColorSlots;

		float Scale(const std::shared_ptr<Interface>& ui)
		{
			return ui ? ui->scale : 1.0f;
		}

		// Blocks change role as the rows come and go: each starts from nothing, so a former text
		// block never draws its text as the border.
		WidgetBlock& Fresh(WidgetBlock& block)
		{
			block = WidgetBlock();
			return block;
		}
	}

	ListBox::ListBox() : scrollbarthickness(SCROLLBAR_THICKNESS)
	{
		classname = "ListBox";
	}

	ListBox::~ListBox() = default;

	int32_t ListBox::GetRowHeight()
	{
		std::shared_ptr<Interface> owner = ui.lock();
		const int32_t line = owner ? owner->GetLineHeight(font, fontscale, bold ? 1 : 0) : 16;
		// A line height of 16 gives rows of 24 pixels. The minimum of 1 matters because RowAt and
		// UpdateScrollbar divide by this value.
		return std::max(1, int32_t(Round(1.5f * float(line))));
	}

	int32_t ListBox::CountRows() const
	{
		return int32_t(filtertext.empty() ? items.size() : filtereditems.size());
	}

	// With a filter set, this walks the full list and counts matches until it reaches the wanted
	// row. With "apple", "pear" and "grape" filtered by "ap", row 0 is item 0 and row 1 is item 2.
	int32_t ListBox::ItemAtRow(int32_t row) const
	{
		if (row < 0) return -1;
		if (filtertext.empty()) return row < int32_t(items.size()) ? row : -1;
		int32_t seen = 0;
		for (std::size_t i = 0; i < items.size(); ++i)
		{
			if (items[i].text.find(filtertext) == std::u16string::npos) continue;
			if (seen++ == row) return int32_t(i);
		}
		return -1;
	}

	// The inverse of ItemAtRow: an item's row is the number of matching items before it. In a list
	// of "apple", "pear" and "grape" filtered by "ap", item 2 is row 1 and item 1 gives -1. Both
	// methods must use the same match, or clicks and the selection bar would disagree.
	int32_t ListBox::RowOfItem(int32_t index) const
	{
		if (index < 0 || index >= int32_t(items.size())) return -1;
		if (filtertext.empty()) return index;
		if (items[std::size_t(index)].text.find(filtertext) == std::u16string::npos) return -1;
		int32_t row = 0;
		for (int32_t i = 0; i < index; ++i)
		{
			if (items[std::size_t(i)].text.find(filtertext) != std::u16string::npos) ++row;
		}
		return row;
	}

	int32_t ListBox::RowAt(int32_t y)
	{
		// The 1 is the pixel Draw leaves above the first row. With rows of 24 and an offset of 48,
		// a y of 10 gives 57, which is row 2.
		const int32_t offset = y - 1 + scrolloffset;
		// Integer division truncates towards zero, which would give the pixel above the first
		// row to row 0.
		return offset < 0 ? -1 : offset / GetRowHeight();
	}

	int32_t ListBox::ScrollbarWidth() const
	{
		if (!scrollbar || scrollbar->GetHidden(false)) return 0;
		return int32_t(float(scrollbarthickness) * Scale(ui.lock()));
	}

	void ListBox::UpdateScale()
	{
		blocks.clear();
		const int32_t h = GetRowHeight();
		// These three blocks are background, selection and border without any rows; the next Draw
		// replaces them with the full set.
		AddBlock(iVec2(0, 0), size, colors[BACKGROUND], false, 0.0f, 1.0f);
		AddBlock(iVec2(0, selecteditem * h - scrolloffset), iVec2(size.x, h), colors[SELECTION], false, 0.0f, 1.0f);
		if (selecteditem < 0) blocks[1].hidden = true;
		AddBlock(iVec2(0, 0), size, colors[BORDER], true, 0.0f, 1.0f);
		// The scroll bar's arrows follow the scale too, and the row height has changed.
		Widget::UpdateScale();
		if (scrollbar) UpdateScrollbar();
	}

	void ListBox::Draw(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		std::shared_ptr<Interface> owner = ui.lock();
		const float s = Scale(owner);
		const int32_t t = ScrollbarWidth();
		const int32_t h = GetRowHeight();
		const int32_t rows = CountRows();
		// Block 0 is the background, block 1 the selection bar, then come a text and an image
		// block for each row, and the border is last. Three rows make 9 blocks, with row 1 in
		// blocks 4 and 5. ClearItems relies on this order.
		blocks.resize(std::size_t(2 * rows + 3));

		WidgetBlock& back = Fresh(blocks[0]);
		back.color = colors[SUNKEN];
		back.size = iVec2(size.x - t, size.y);
		back.hidden = false;

		const int32_t selectedrow = RowOfItem(selecteditem);
		WidgetBlock& bar = Fresh(blocks[1]);
		bar.color = colors[SELECTION];
		bar.position = iVec2(0, selectedrow * h - scrolloffset);
		bar.size = iVec2(size.x - t, h);
		bar.hidden = selectedrow < 0;

		// Must be the same list that CountRows counted, or the index below would run past its end.
		const std::vector<WidgetItem>& shown = filtertext.empty() ? items : filtereditems;
		const int32_t indent = Round(4.0f * s);
		for (int32_t i = 0; i < rows; ++i)
		{
			const WidgetItem& item = shown[std::size_t(i)];
			const int32_t top = 1 + i * h - scrolloffset;
			const Vec4 color = colors[i == selectedrow ? SELECTEDTEXT : FOREGROUND];
			WidgetBlock& label = Fresh(blocks[std::size_t(2 + 2 * i)]);
			label.color = color;
			label.alignment = TEXT_MIDDLE;
			label.position = iVec2(indent, top);
			label.size = iVec2(size.x - t, h);
			label.SetText(item.text);
			label.hidden = false;
			WidgetBlock& image = Fresh(blocks[std::size_t(3 + 2 * i)]);
			if (item.pixmap)
			{
				image.SetPixmap(item.pixmap, color);
				image.size = iVec2(Round(float(item.pixmap->size.x) * fontscale * s), Round(float(item.pixmap->size.y) * fontscale * s));
				image.position = iVec2(indent, top + Round(float(h) * 0.5f - float(image.size.y) * 0.5f));
				image.hidden = false;
				// The text moves right to make room for the image: an indent of 4 and an image 16
				// wide put it at 4 + 4 + 16 = 24.
				label.position.x += indent + image.size.x;
			}
		}

		WidgetBlock& border = Fresh(blocks.back());
		border.color = colors[BORDER];
		border.wireframe = true;
		border.size = size;
		// The outline stops at the scroll bar's left edge. A width above 0 also means that the
		// scroll bar exists, so no null check is needed.
		if (t > 0) border.size.x = scrollbar->GetPosition().x;
		border.hidden = false;
	}

	void ListBox::UpdateScrollbar()
	{
		if (!scrollbar) return;
		const float s = Scale(ui.lock());
		const int32_t rows = CountRows();
		const int32_t h = GetRowHeight();
		if (size.y < rows * h)
		{
			// The slider counts in rows, not pixels. A height of 100 with five rows of 24
			// overflows, as 120 is more than 100, and the range becomes 4 visible out of 5.
			const int32_t visible = Round(float(size.y) / float(h));
			scrollbar->SetShape(int32_t(float(size.x) - float(scrollbarthickness) * s), 0, int32_t(float(scrollbarthickness) * s), size.y);
			scrollbar->Show();
			scrollbar->SetRange(visible, rows);
			// An offset of 30 with rows of 24 becomes the value 1, which ScrollbarAction turns
			// back into an offset of 24.
			scrollbar->SetValue(Round(float(scrolloffset) / float(h)));
			// Through the listener, which puts the offset on a whole row.
			EmitEvent(EVENT_WIDGETACTION, scrollbar, int32_t(scrollbar->GetValue()));
		}
		else
		{
			scrollbar->Hide();
			scrolloffset = 0;
		}
		Redraw();
	}

	// Being static, the listener has no list of its own and finds it as the parent of the slider
	// that sent the event. It returns true for an event it leaves alone and false once it has
	// handled one. The event's data is a row number, so 3 with rows of 24 scrolls to 72.
	bool ListBox::ScrollbarAction(const Event& event, std::shared_ptr<Object> extra)
	{
		auto bar = std::dynamic_pointer_cast<Slider>(event.source);
		auto list = bar ? std::dynamic_pointer_cast<ListBox>(bar->GetParent()) : nullptr;
		if (!list || list->scrollbar != bar || event.id != EVENT_WIDGETACTION) return true;
		list->scrolloffset = list->GetRowHeight() * event.data;
		list->Redraw();
		return false;
	}

	// An index of -1 clears the selection, and other indices outside the list are ignored. A row
	// that is partly or wholly out of view is scrolled just far enough to show. With rows of 24
	// and a height of 100, row 4 at offset 0 would end at 121, so the offset becomes 120 - 100 + 1
	// = 21 and the row ends at the bottom edge.
	void ListBox::SelectItem(int32_t index)
	{
		if (index < -1 || index >= int32_t(items.size())) return;
		const int32_t row = RowOfItem(index);
		if (row >= 0)
		{
			const int32_t h = GetRowHeight();
			if (row * h - scrolloffset + 1 < 0)
				scrolloffset = row * h + 1;
			else if ((row + 1) * h - scrolloffset + 1 > size.y)
				scrolloffset = (row + 1) * h - size.y + 1;
			if (scrollbar && !scrollbar->GetHidden(false)) scrollbar->SetValue(scrolloffset / h);
		}
		// Choosing the same item again still needs a redraw, because the offset may have changed
		// above.
		if (index == selecteditem)
			Redraw();
		else
			Widget::SelectItem(index);
	}

	int32_t ListBox::AddItem(const WString& itemtext, bool selected)
	{
		const int32_t index = Widget::AddItem(itemtext, selected);
		// The filtered rows must hold the new item before UpdateScrollbar counts them.
		if (!filtertext.empty() && itemtext.find(filtertext) != std::u16string::npos) filtereditems.push_back(items.back());
		UpdateScrollbar();
		return index;
	}

	void ListBox::ClearItems()
	{
		Widget::ClearItems();
		if (blocks.size() > 3)
		{
			// The last block is the border. It is moved to index 2 before the cut, which leaves
			// background, selection and border.
			blocks[2] = blocks.back();
			blocks.resize(3);
		}
		UpdateScrollbar();
	}

	void ListBox::RemoveItem(int32_t index)
	{
		Widget::RemoveItem(index);
		UpdateScrollbar();
	}

	void ListBox::UpdateItems()
	{
		if (!filtertext.empty())
		{
			// The copy is needed because the member is cleared before the same filter is set again
			// over the changed items.
			const WString current = filtertext;
			filtertext.clear();
			Widget::SetFilter(current);
		}
		Widget::UpdateItems();
	}

	void ListBox::SetFilter(const WString& filter)
	{
		LockRedraw();
		Widget::SetFilter(filter);
		UpdateScrollbar();
		UnlockRedraw();
	}

	void ListBox::ModifyItemText(int32_t index, const WString& itemtext)
	{
		if (index >= 0 && index < int32_t(items.size()) && std::size_t(2 + 2 * index) < blocks.size()) blocks[std::size_t(2 + 2 * index)].SetText(itemtext);
		Widget::ModifyItemText(index, itemtext);
	}

	void ListBox::SetShape(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		// The base call comes first, as UpdateScrollbar compares the new size with the height of
		// the rows.
		Widget::SetShape(x, y, width, height);
		UpdateScrollbar();
	}

	void ListBox::UpdateLayout()
	{
		Widget::UpdateLayout();
		UpdateScrollbar();
	}

	void ListBox::ChooseRow(int32_t row, bool click)
	{
		const int32_t item = ItemAtRow(row);
		if (item < 0) return;
		// The event handlers and the closing of the drop-down may release other references to this
		// list, so one is held until the method returns.
		std::shared_ptr<Object> keep = SharedFromThis();
		if (!click)
		{
			SelectItem(item);
			return;
		}
		if (item != selecteditem)
		{
			SelectItem(item);
			EmitWidgetEvent(EVENT_WIDGETSELECT, item, 0, 0);
		}
		// The pointer has usually selected the row in a drop-down already, so the combo box is
		// asked whether it changes, not the list.
		if (std::shared_ptr<ComboBox> combobox = owner.lock())
		{
			// The list can hold more items than the combo box, so the index is checked against the
			// combo box too.
			if (combobox->GetSelectedItem() != item && item < combobox->CountItems())
			{
				combobox->SelectItem(item);
				EmitEvent(EVENT_WIDGETSELECT, combobox, item);
			}
			combobox->CloseDropDown();
		}
	}

	void ListBox::MouseDown(int32_t button, int32_t x, int32_t y)
	{
		if (button != 1 && button != 2) return;
		if (x < 0 || y < 0 || x >= size.x || y >= size.y) return;
		const int32_t row = RowAt(y);
		if (row < 0 || row >= CountRows()) return;
		// The right button reports the row under the pointer without selecting it.
		if (button == 2)
			EmitWidgetEvent(EVENT_WIDGETMENU, ItemAtRow(row), 0, 0);
		else
			ChooseRow(row, true);
	}

	void ListBox::DoubleClick(int32_t button, int32_t x, int32_t y)
	{
		if (button != 1 || x < 0 || y < 0 || x >= size.x || y >= size.y) return;
		const int32_t row = RowAt(y);
		if (row < 0 || row >= CountRows()) return;
		EmitWidgetEvent(EVENT_WIDGETACTION, ItemAtRow(row), 0, 0);
	}

	void ListBox::MouseMove(int32_t x, int32_t y)
	{
		if (owner.expired()) return;
		if (scrollbar && scrollbar->GetDragging()) return;
		const int32_t t = ScrollbarWidth();
		// Leaves out the outline's pixels and the scroll bar, so moving onto the bar does not
		// change the selection.
		if (x <= 0 || x >= size.x - t - 1 || y <= 1 || y >= size.y - 1) return;
		const int32_t row = RowAt(y);
		if (row >= 0 && row < CountRows()) ChooseRow(row, false);
	}

	void ListBox::MouseWheel(int32_t delta, int32_t x, int32_t y)
	{
		if (!scrollbar || scrollbar->GetHidden(false)) return;
		scrollbar->MouseWheel(delta, x, y);
		// The wheel may have moved the rows under a still pointer, so a drop-down selects the row
		// that is there now.
		MouseMove(x, y);
	}

	void ListBox::MouseEnter(int32_t x, int32_t y)
	{
		Redraw();
	}

	void ListBox::MouseLeave(int32_t x, int32_t y)
	{
		Redraw();
	}

	void ListBox::MouseUp(int32_t button, int32_t x, int32_t y)
	{
	}

	void ListBox::GainFocus()
	{
	}

	void ListBox::LoseFocus()
	{
	}

	void ListBox::KeyDown(int32_t key)
	{
		const bool next = key == KEY_DOWN || key == KEY_RIGHT;
		const bool previous = key == KEY_UP || key == KEY_LEFT;
		// With nothing selected, or the selected item hidden by the filter, the row is -1: a next
		// key then picks row 0 and a previous key does nothing. A target left at -1 gives item -1,
		// which means no move.
		const int32_t row = RowOfItem(selecteditem);
		int32_t target = -1;
		if (next && row + 1 < CountRows()) target = row + 1;
		if (previous && row - 1 >= 0) target = row - 1;
		const int32_t item = ItemAtRow(target);
		// A drop-down moves its selection quietly: the combo box takes it on Enter.
		if (!owner.expired())
		{
			if (item >= 0) SelectItem(item);
			return;
		}
		if (item >= 0)
		{
			SelectItem(item);
			EmitWidgetEvent(EVENT_WIDGETSELECT, item, 0, 0);
		}
		Widget::KeyDown(key);
	}

	bool ListBox::HandleEnterKey()
	{
		if (selecteditem < 0) return false;
		EmitWidgetEvent(EVENT_WIDGETACTION, selecteditem, 0, 0);
		return true;
	}

	std::shared_ptr<ListBox> CreateListBox(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style)
	{
		auto list = std::make_shared<ListBox>();
		if (!list->Initialize(WString(), x, y, width, height, parent, style)) return nullptr;
		list->MarkDirty(false);
		std::shared_ptr<Interface> owner = list->GetInterface();
		const float s = Scale(owner);
		const int32_t thickness = int32_t(float(list->scrollbarthickness) * s);
		list->scrollbar = CreateSlider(int32_t(float(width) - float(list->scrollbarthickness) * s), 0, thickness, height, list, SLIDER_SCROLLBAR | SLIDER_VERTICAL);
		if (list->scrollbar)
		{
			// A new list starts with the bar hidden; UpdateScrollbar shows it once the rows no
			// longer fit.
			list->scrollbar->Hide();
			// Without this listener the slider would move but the scroll offset would not follow
			// it.
			ListenEvent(EVENT_WIDGETACTION, list->scrollbar, &ListBox::ScrollbarAction);
		}
		if (owner)
		{
			const iVec2 at = list->GetPosition(true);
			owner->Redraw(at.x, at.y, width, height);
		}
		return list;
	}
}
