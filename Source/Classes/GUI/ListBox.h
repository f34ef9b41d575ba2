#pragma once

#include <memory>

#include "Widget.h"

namespace Orvex
{
	class ComboBox;
	class Slider;
	struct Event;

	enum ListBoxStyle : int32_t
	{
		LISTBOX_DEFAULT = 0,
		// Kept in the style; a list still selects one row at a time.
		LISTBOX_MULTISELECT = 1
	};

	// The items as rows of text (with an optional image), one selected item, and a vertical scroll
	// bar kid shown while the rows do not fit. A left click or an arrow key that changes the
	// selection emits EVENT_WIDGETSELECT; a double click or Enter EVENT_WIDGETACTION; the right
	// button EVENT_WIDGETMENU, each with the item's index as data. The list of a combo box's
	// drop-down is one of these with the combo box as owner: it follows the pointer, and a click
	// chooses the row in the combo box and closes the drop-down.
	//
	// The selected index always counts the full item list. While a filter is set the rows are the
	// items containing the filter text, and every row a click, key or move reaches is mapped to
	// its item first.
	class ListBox : public Widget
	{
	public:
		ListBox();
		~ListBox() override;

		void UpdateScale() override;
		bool HandleEnterKey() override;
		void Draw(int32_t x, int32_t y, int32_t width, int32_t height) override;
		void MouseMove(int32_t x, int32_t y) override;
		void MouseEnter(int32_t x, int32_t y) override;
		void MouseLeave(int32_t x, int32_t y) override;
		void MouseDown(int32_t button, int32_t x, int32_t y) override;
		void MouseUp(int32_t button, int32_t x, int32_t y) override;
		void LoseFocus() override;
		void DoubleClick(int32_t button, int32_t x, int32_t y) override;
		void GainFocus() override;
		void KeyDown(int32_t key) override;
		void MouseWheel(int32_t delta, int32_t x, int32_t y) override;
		void SetFilter(const WString& text) override;
		void ModifyItemText(int32_t index, const WString& text) override;
		void SelectItem(int32_t index) override;
		int32_t AddItem(const WString& text, bool selected = false) override;
		void ClearItems() override;
		void RemoveItem(int32_t index) override;
		void UpdateItems() override;
		using Widget::SetShape;
		void SetShape(int32_t x, int32_t y, int32_t width, int32_t height) override;
		void UpdateLayout() override;

		// Shows and sets up the scroll bar when the rows do not fit; hides it (and scrolls back
		// to the top) otherwise.
		virtual void UpdateScrollbar();
		// 1.5 line heights of the list's font, at the interface's scale.
		virtual int32_t GetRowHeight();

		std::shared_ptr<Slider> GetScrollbar() const { return scrollbar; }
		int32_t GetScrollOffset() const { return scrolloffset; }
		// The combo box whose drop-down this list is, or null.
		std::shared_ptr<ComboBox> GetOwner() const { return owner.lock(); }
		void SetOwner(const std::shared_ptr<ComboBox>& combobox) { owner = combobox; }
		// The number of rows shown: the items, or those the filter lets through.
		int32_t CountRows() const;
		// The item a row shows, or -1 for no such row.
		int32_t ItemAtRow(int32_t row) const;
		// The row that shows an item, or -1 when the filter hides it.
		int32_t RowOfItem(int32_t index) const;
		// The row under a local y, which may be no row at all.
		int32_t RowAt(int32_t y);

	private:
		std::weak_ptr<ComboBox> owner;
		std::shared_ptr<Slider> scrollbar;
		int32_t scrollbarthickness;
		int32_t scrolloffset = 0;

		// The scroll bar's width in pixels while it is shown, else 0.
		int32_t ScrollbarWidth() const;
		// A left click or pointer move on a row of a drop-down.
		void ChooseRow(int32_t row, bool emit);

		friend std::shared_ptr<ListBox> CreateListBox(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style);
		static bool ScrollbarAction(const Event& event, std::shared_ptr<Object> extra);
	};

	// Null without a parent.
	std::shared_ptr<ListBox> CreateListBox(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style = LISTBOX_DEFAULT);
}
