#include "GuiFixture.h"

#include <algorithm>
#include <string>

#include <Classes/Math/MathFunctions.h>

using namespace Orvex;

namespace
{
	class ListBoxTest : public GuiFixture
	{
	protected:
		// What the list emitted, as (id, data) pairs in order.
		std::vector<std::pair<int32_t, int32_t>> Emitted(const std::shared_ptr<Widget>& source)
		{
			std::vector<std::pair<int32_t, int32_t>> seen;
			for (const Event& event : Drain())
			{
				if (event.source == source) seen.emplace_back(event.id, event.data);
			}
			return seen;
		}

		std::shared_ptr<ListBox> MakeList(int32_t rows, int32_t height)
		{
			auto list = CreateListBox(10, 10, 200, height, Root());
			for (int32_t i = 0; i < rows; ++i) list->AddItem(u"Item " + Utf16(std::to_string(i)));
			Drain();
			return list;
		}

		static WString Utf16(const std::string& text)
		{
			WString wide;
			for (char c : text) wide += char16_t(c);
			return wide;
		}
	};
}

TEST_F(ListBoxTest, ScrollBarAppearsWhenRowsDoNotFit)
{
	EXPECT_EQ(CreateListBox(0, 0, 10, 10, nullptr), nullptr);
	auto probe = CreateListBox(0, 0, 10, 10, Root());
	const int32_t h = probe->GetRowHeight();
	ASSERT_GT(h, 10);
	EXPECT_EQ(probe->classname, "ListBox");
	// Four rows fit and five do not: the list is as high as 4.5 rows.
	const int32_t height = 4 * h + h / 2;
	auto list = MakeList(4, height);
	ASSERT_NE(list->GetScrollbar(), nullptr);
	EXPECT_TRUE(list->GetScrollbar()->GetHidden());
	list->Draw(0, 0, 200, height);
	ASSERT_EQ(list->GetBlocks().size(), 2u * 4 + 3);
	EXPECT_EQ(list->GetBlocks()[0].size, iVec2(200, height));
	EXPECT_EQ(list->GetBlocks().back().size, iVec2(200, height));

	list->AddItem(u"Item 4");
	EXPECT_FALSE(list->GetScrollbar()->GetHidden());
	EXPECT_EQ(list->GetScrollbar()->GetRange(), dVec2(Round(float(height) / float(h)), 5));
	EXPECT_EQ(list->GetScrollbar()->GetPosition(), iVec2(200 - SCROLLBAR_THICKNESS, 0));
	EXPECT_EQ(list->GetScrollbar()->GetSize(), iVec2(SCROLLBAR_THICKNESS, height));
	list->Draw(0, 0, 200, height);
	ASSERT_EQ(list->GetBlocks().size(), 2u * 5 + 3);
	// The rows and the border stop at the scroll bar.
	EXPECT_EQ(list->GetBlocks()[0].size.x, 200 - SCROLLBAR_THICKNESS);
	EXPECT_EQ(list->GetBlocks()[2].size.x, 200 - SCROLLBAR_THICKNESS);
	EXPECT_EQ(list->GetBlocks().back().size.x, 200 - SCROLLBAR_THICKNESS);
	EXPECT_TRUE(list->GetBlocks().back().wireframe);
	EXPECT_FALSE(list->GetBlocks().back().istext);

	// Rows start one pixel down: y 1 and y h are row 0, y h + 1 row 1, y 0 is the border.
	for (const auto& [y, row] : std::vector<std::pair<int32_t, int32_t>>{{1, 0}, {h, 0}, {h + 1, 1}, {0, -1}})
	{
		list->SelectItem(-1);
		list->MouseDown(1, 20, y);
		EXPECT_EQ(list->GetSelectedItem(), row) << "y " << y;
	}

	list->ClearItems();
	EXPECT_TRUE(list->GetScrollbar()->GetHidden());
	EXPECT_EQ(list->GetScrollOffset(), 0);
	list->Draw(0, 0, 200, height);
	ASSERT_EQ(list->GetBlocks().size(), 3u);
	EXPECT_TRUE(list->GetBlocks()[2].wireframe);
	EXPECT_FALSE(list->GetBlocks()[2].istext);
}

TEST_F(ListBoxTest, SelectingScrollsTheRowIntoView)
{
	auto probe = CreateListBox(0, 0, 10, 10, Root());
	const int32_t h = probe->GetRowHeight();
	const int32_t height = 4 * h + h / 2;
	auto list = MakeList(10, height);
	auto bar = list->GetScrollbar();
	list->SelectItem(9);
	// The last row's bottom is the list's bottom edge.
	EXPECT_EQ(list->GetScrollOffset(), 10 * h - height + 1);
	EXPECT_EQ(bar->GetValue(), double((10 * h - height + 1) / h));
	EXPECT_TRUE(Emitted(list).empty());
	EXPECT_TRUE(Emitted(bar).empty());
	// The scroll bar's own action puts the offset on a whole row again, consumed by the list.
	bar->MouseWheel(-1, 5, 5);
	EXPECT_EQ(list->GetScrollOffset() % h, 0);
	EXPECT_EQ(list->GetScrollOffset(), int32_t(bar->GetValue()) * h);
	EXPECT_TRUE(Emitted(bar).empty());
	// Back to the first row: it is scrolled to the top.
	list->SelectItem(0);
	EXPECT_EQ(list->GetScrollOffset(), 1);

	list->SelectItem(-1);
	list->Draw(0, 0, 200, height);
	EXPECT_TRUE(list->GetBlocks()[1].hidden);
	list->SelectItem(10);
	list->SelectItem(-2);
	EXPECT_EQ(list->GetSelectedItem(), -1);
}

TEST_F(ListBoxTest, KeysAndClicksEmitAsUsersExpect)
{
	auto list = MakeList(3, 200);
	const int32_t h = list->GetRowHeight();
	list->KeyDown(KEY_DOWN);
	EXPECT_EQ(Emitted(list), (std::vector<std::pair<int32_t, int32_t>>{{EVENT_WIDGETSELECT, 0}, {EVENT_KEYDOWN, KEY_DOWN}}));
	list->KeyDown(KEY_RIGHT);
	list->KeyDown(KEY_DOWN);
	Drain();
	EXPECT_EQ(list->GetSelectedItem(), 2);
	list->KeyDown(KEY_DOWN);
	EXPECT_EQ(Emitted(list), (std::vector<std::pair<int32_t, int32_t>>{{EVENT_KEYDOWN, KEY_DOWN}}));
	list->KeyDown(KEY_UP);
	EXPECT_EQ(Emitted(list), (std::vector<std::pair<int32_t, int32_t>>{{EVENT_WIDGETSELECT, 1}, {EVENT_KEYDOWN, KEY_UP}}));

	// A left click on the selected row: nothing. The right button: the menu, selection kept.
	list->MouseDown(1, 20, 1 + h + 2);
	EXPECT_TRUE(Emitted(list).empty());
	list->MouseDown(2, 20, 1 + 2 * h + 2);
	EXPECT_EQ(Emitted(list), (std::vector<std::pair<int32_t, int32_t>>{{EVENT_WIDGETMENU, 2}}));
	EXPECT_EQ(list->GetSelectedItem(), 1);
	// A double click: the selection from its first press, then the action; the list emits no
	// mouse events of its own.
	list->MouseDown(1, 20, 5);
	list->MouseUp(1, 20, 5);
	list->DoubleClick(1, 20, 5);
	list->MouseMove(30, 30);
	EXPECT_EQ(Emitted(list), (std::vector<std::pair<int32_t, int32_t>>{{EVENT_WIDGETSELECT, 0}, {EVENT_WIDGETACTION, 0}}));
	// Below the last row, nothing.
	list->MouseDown(1, 20, 1 + 3 * h + 2);
	list->DoubleClick(1, 20, 1 + 3 * h + 2);
	EXPECT_TRUE(Emitted(list).empty());
	EXPECT_EQ(list->GetSelectedItem(), 0);

	// Multi-select lists still choose one row.
	auto multi = CreateListBox(300, 10, 200, 200, Root(), LISTBOX_MULTISELECT);
	multi->AddItem(u"a");
	multi->AddItem(u"b");
	multi->MouseDown(1, 10, 5);
	multi->MouseDown(1, 10, h + 5);
	EXPECT_EQ(multi->GetSelectedItem(), 1);
}

TEST_F(ListBoxTest, EnterActsOnTheSelectionOrFallsToTheOkButton)
{
	auto list = MakeList(3, 200);
	auto ok = CreateButton(u"OK", 300, 10, 80, 30, Root(), BUTTON_OK);
	Drain();
	list->Activate();
	ui->ProcessEvent(EVENT_KEYDOWN, window, KEY_ENTER, 0, 0, 0, 0);
	std::vector<Event> events = Drain();
	EXPECT_EQ(std::count_if(events.begin(), events.end(), [&](const Event& e) { return e.id == EVENT_WIDGETACTION && e.source == ok; }), 1);
	EXPECT_EQ(std::count_if(events.begin(), events.end(), [&](const Event& e) { return e.id == EVENT_WIDGETACTION && e.source == list; }), 0);
	list->SelectItem(2);
	ui->ProcessEvent(EVENT_KEYDOWN, window, KEY_ENTER, 0, 0, 0, 0);
	EXPECT_EQ(Emitted(list), (std::vector<std::pair<int32_t, int32_t>>{{EVENT_WIDGETACTION, 2}}));
}

TEST_F(ListBoxTest, FilteredRowsStandForTheirItems)
{
	auto list = CreateListBox(10, 10, 200, 200, Root());
	for (const char16_t* text : {u"apple", u"banana", u"cherry", u"blueberry"}) list->AddItem(text);
	list->SetFilter(u"b");
	Drain();
	EXPECT_EQ(list->CountRows(), 2);
	const int32_t h = list->GetRowHeight();
	// Row 1 of the filtered rows is item 3.
	list->MouseDown(1, 20, 1 + h + 2);
	EXPECT_EQ(list->GetSelectedItem(), 3);
	list->MouseDown(2, 20, 5);
	list->KeyDown(KEY_UP);
	EXPECT_EQ(Emitted(list), (std::vector<std::pair<int32_t, int32_t>>{{EVENT_WIDGETSELECT, 3}, {EVENT_WIDGETMENU, 1}, {EVENT_WIDGETSELECT, 1}, {EVENT_KEYDOWN, KEY_UP}}));
	list->Draw(0, 0, 200, 200);
	ASSERT_EQ(list->GetBlocks().size(), 2u * 2 + 3);
	EXPECT_EQ(list->GetBlocks()[2].text, u"banana");
	EXPECT_FALSE(list->GetBlocks()[1].hidden);
	// A selection the filter hides has no bar.
	list->SelectItem(0);
	list->Draw(0, 0, 200, 200);
	EXPECT_TRUE(list->GetBlocks()[1].hidden);
	list->AddItem(u"bean");
	EXPECT_EQ(list->CountRows(), 3);
	list->SetFilter(u"");
	EXPECT_EQ(list->CountRows(), 5);
}
