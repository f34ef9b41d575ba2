/*
 * Checks a combo box together with its drop-down, a list box in a popup window with an interface
 * of its own. The combo box holds the chosen item and the list mirrors its items; while the
 * drop-down is open the list's selection may run ahead, and only Enter or a click carries it back.
 * The tests cover where the popup opens, which events each input queues, what closes it and how it
 * is rebuilt for a new scale.
 */
#include "GuiFixture.h"

#include <algorithm>

#include <Classes/GUI/ListBox.h>

using namespace Orvex;

namespace
{
	class ComboBoxTest : public GuiFixture
	{
	protected:
		// Returns id and data in the order queued. Focus events are left out, as they come with
		// opening and clicking and would clutter the exact comparisons. Events of other sources
		// are taken off the queue and lost.
		std::vector<std::pair<int32_t, int32_t>> Emitted(const std::shared_ptr<Widget>& source)
		{
			std::vector<std::pair<int32_t, int32_t>> seen;
			for (const Event& event : Drain())
			{
				if (event.source == source && event.id != EVENT_WIDGETGAINFOCUS && event.id != EVENT_WIDGETLOSEFOCUS) seen.emplace_back(event.id, event.data);
			}
			return seen;
		}

		std::shared_ptr<ComboBox> MakeCombo(int32_t y, int32_t count)
		{
			// Always 24 high at x = 20, which the placement sums below rely on. No item is
			// selected at first.
			auto combo = CreateComboBox(20, y, 200, 24, Root());
			for (int32_t i = 0; i < count; ++i) combo->AddItem(WString(u"Choice ") + WString(char16_t(u'A' + i)));
			Drain();
			return combo;
		}

		void SetScreen(int32_t height)
		{
			// Replaces the displays with a single one at the origin whose work area is the whole
			// screen, so the free space below a box is just the height minus its lowest row.
			Platform::Monitor monitor;
			monitor.handle = 1;
			monitor.name = "screen";
			monitor.rect = {0, 0, 1280, height};
			monitor.workarea = {0, 0, 1280, height};
			monitor.primary = true;
			desktop->SetMonitors({monitor});
		}
	};
}

TEST_F(ComboBoxTest, DropDownOpensBelowOrAboveInWholeRows)
{
	EXPECT_EQ(CreateComboBox(0, 0, 10, 10, nullptr), nullptr);
	window->SetShape(0, 200, 800, 600);
	// The row height is known only to a list, so a combo box with one item is made to ask it.
	const int32_t h = MakeCombo(0, 1)->GetList()->GetRowHeight();
	const int32_t full = 10 * h;
	struct Case
	{
		int32_t screen;
		int32_t lowest; // the box's lowest pixel row on the screen
		bool upwards;
		int32_t length;
	};
	const std::vector<Case> cases = {
		// 100 free below: upwards, as many whole rows of 22 as fit above.
		{800, 700, true, std::min(full, (700 - 24) / 22 * 22)},
		{300, 200, true, std::min(full, (200 - 24) / 22 * 22)},
		// Room for every row below: downwards at full height.
		{800, 800 - full - 10, false, full},
	};
	for (const Case& c : cases)
	{
		SetScreen(c.screen);
		// Solves for the box's place in a window whose top is at 200: its 24 rows end at 200 + y +
		// 23. For a lowest row of 700, y is 477 and the box covers 677 to 700.
		auto combo = MakeCombo(c.lowest - 200 - 23, 10);
		combo->MouseDown(1, 5, 5);
		ASSERT_TRUE(combo->GetOpen());
		auto popup = combo->GetPopupWindow();
		ASSERT_NE(popup, nullptr);
		EXPECT_FALSE(popup->GetHidden());
		// With rows of 22, ten need 220. The first case has room above for all of them; the second
		// has 200 - 24 = 176, which is exactly 8 rows.
		EXPECT_EQ(popup->GetSize(), iVec2(200, c.length)) << c.lowest;
		// Downwards the popup's top covers the box's lowest row; upwards its lowest row the box's top.
		const int32_t top = c.upwards ? c.lowest + 1 - 24 - c.length + 1 : c.lowest;
		EXPECT_EQ(popup->GetPosition(), iVec2(20, top)) << c.lowest;
		// The list follows the window's client area.
		EXPECT_EQ(combo->GetList()->GetSize().y, c.length);
		combo->MouseDown(1, 5, 5);
		EXPECT_FALSE(combo->GetOpen());
		// Closing hides the popup window and does not destroy it.
		EXPECT_TRUE(popup->GetHidden());
	}

	// No display holds the box: downwards at full height.
	window->SetShape(5000, 200, 800, 600);
	// At x = 5000 the window lies beyond the 1280 wide display.
	auto away = MakeCombo(100, 10);
	away->OpenDropDown();
	EXPECT_EQ(away->GetPopupWindow()->GetSize(), iVec2(200, full));
	EXPECT_EQ(away->GetPopupWindow()->GetPosition(), iVec2(5020, 200 + 100 + 24 - 1));
}

TEST_F(ComboBoxTest, KeysAndWheelMoveTheSelection)
{
	auto combo = MakeCombo(10, 3);
	combo->KeyDown(KEY_DOWN);
	// With nothing selected, Down takes the first item, and the selection is reported before the
	// key.
	EXPECT_EQ(Emitted(combo), (std::vector<std::pair<int32_t, int32_t>>{{EVENT_WIDGETSELECT, 0}, {EVENT_KEYDOWN, KEY_DOWN}}));
	// Three steps from item 0 would pass the end, so the selection stops at item 2.
	combo->MouseWheel(3, 5, 5);
	EXPECT_EQ(combo->GetSelectedItem(), 2);
	// At the last item the key only goes on as a key.
	combo->KeyDown(KEY_DOWN);
	// The selection of item 2 is left over from the wheel above, which was not drained; the key
	// adds only its own event.
	EXPECT_EQ(Emitted(combo), (std::vector<std::pair<int32_t, int32_t>>{{EVENT_WIDGETSELECT, 2}, {EVENT_KEYDOWN, KEY_DOWN}}));
	combo->MouseWheel(-1, 5, 5);
	EXPECT_EQ(Emitted(combo), (std::vector<std::pair<int32_t, int32_t>>{{EVENT_WIDGETSELECT, 1}}));
	auto single = MakeCombo(50, 1);
	single->MouseWheel(1, 5, 5);
	// With nothing selected in a list of one, the wheel does not select the item.
	EXPECT_EQ(single->GetSelectedItem(), -1);

	// While open the arrows move the drop-down's selection quietly; Enter takes it.
	combo->OpenDropDown();
	Drain();
	combo->KeyDown(KEY_DOWN);
	EXPECT_EQ(combo->GetSelectedItem(), 1);
	EXPECT_EQ(combo->GetList()->GetSelectedItem(), 2);
	// Not even the key event is passed on while the arrows move inside the open list.
	EXPECT_TRUE(Emitted(combo).empty());
	combo->KeyDown(KEY_ENTER);
	EXPECT_EQ(Emitted(combo), (std::vector<std::pair<int32_t, int32_t>>{{EVENT_WIDGETSELECT, 2}, {EVENT_KEYDOWN, KEY_ENTER}}));
	EXPECT_FALSE(combo->GetOpen());
	combo->OpenDropDown();
	combo->KeyDown(KEY_ESCAPE);
	EXPECT_FALSE(combo->GetOpen());
}

TEST_F(ComboBoxTest, ListMirrorsTheItemsAndAClickChooses)
{
	auto combo = MakeCombo(10, 3);
	auto list = combo->GetList();
	ASSERT_NE(list, nullptr);
	EXPECT_EQ(list->GetOwner(), combo);
	// The second argument selects the new item, in the combo box and in the list alike.
	combo->AddItem(u"Picked", true);
	EXPECT_EQ(combo->GetSelectedItem(), 3);
	EXPECT_EQ(list->GetSelectedItem(), 3);
	combo->Draw(0, 0, 200, 24);
	EXPECT_EQ(combo->GetBlocks()[2].text, u"Picked");
	EXPECT_FALSE(combo->GetBlocks()[2].hidden);

	// Indices shift in both: A, B, C, Picked becomes B, C, Picked, and then B is renamed.
	combo->RemoveItem(0);
	combo->SetItemText(0, u"Renamed");
	ASSERT_EQ(list->CountItems(), 3);
	EXPECT_EQ(list->GetItemText(0), u"Renamed");
	EXPECT_EQ(list->GetItemText(2), u"Picked");

	// The pointer moves the list's selection without events; the click chooses and closes.
	combo->OpenDropDown();
	Drain();
	const int32_t h = list->GetRowHeight();
	// Rows start at y = 1, so this point is 3 pixels into the second row, which is item 1.
	list->MouseMove(20, 1 + h + 3);
	EXPECT_EQ(list->GetSelectedItem(), 1);
	EXPECT_TRUE(Emitted(combo).empty());
	list->MouseDown(1, 20, 1 + h + 3);
	EXPECT_EQ(Emitted(combo), (std::vector<std::pair<int32_t, int32_t>>{{EVENT_WIDGETSELECT, 1}}));
	EXPECT_EQ(combo->GetSelectedItem(), 1);
	EXPECT_FALSE(combo->GetOpen());
	EXPECT_TRUE(combo->GetPopupWindow()->GetHidden());

	combo->ClearItems();
	EXPECT_EQ(list->CountItems(), 0);
	// Clearing drops the selection and reports it as item -1.
	EXPECT_EQ(Emitted(combo), (std::vector<std::pair<int32_t, int32_t>>{{EVENT_WIDGETSELECT, -1}}));
	combo->Draw(0, 0, 200, 24);
	EXPECT_TRUE(combo->GetBlocks()[2].hidden);
}

TEST_F(ComboBoxTest, OtherWidgetsAndWindowDragsCloseTheList)
{
	auto combo = MakeCombo(10, 3);
	auto other = CreateButton(u"Other", 300, 10, 80, 30, Root());
	// Sent through the interface, so that the press finds its widget and moves the focus. (30, 20)
	// lies in the combo box and (320, 20) in the button.
	ui->ProcessEvent(EVENT_MOUSEDOWN, window, 1, 30, 20, 0, 0);
	ASSERT_TRUE(combo->GetOpen());
	EXPECT_EQ(ui->GetFocus(), combo);
	ui->ProcessEvent(EVENT_MOUSEDOWN, window, 1, 320, 20, 0, 0);
	EXPECT_FALSE(combo->GetOpen());
	ui->ProcessEvent(EVENT_MOUSEDOWN, window, 1, 30, 20, 0, 0);
	ASSERT_TRUE(combo->GetOpen());
	ui->ProcessEvent(EVENT_WINDOWDRAGBEGIN, window, 0, 0, 0, 0, 0);
	EXPECT_FALSE(combo->GetOpen());
}

TEST_F(ComboBoxTest, ColoursAndScaleReachTheDropDown)
{
	auto combo = MakeCombo(10, 3);
	// The combo box hands this colour on to its list as well.
	combo->SetColor(1, 0, 0, 1, 4);
	EXPECT_EQ(combo->GetList()->GetColor(4), Vec4(1, 0, 0, 1));
	EXPECT_EQ(combo->GetColor(4), Vec4(1, 0, 0, 1));
	// Called through Widget with a sixth argument, the colour reaches the combo box alone and the
	// list keeps its red.
	std::static_pointer_cast<Widget>(combo)->SetColor(0, 1, 0, 1, 4, 0);
	EXPECT_EQ(combo->GetColor(4), Vec4(0, 1, 0, 1));
	EXPECT_EQ(combo->GetList()->GetColor(4), Vec4(1, 0, 0, 1));

	// A new scale makes a new drop-down; the old window and interface go.
	std::weak_ptr<Orvex::Window> oldwindow = combo->GetPopupWindow();
	std::weak_ptr<Interface> oldinterface = combo->GetPopupInterface();
	const std::size_t windows = desktop->GetWindowCount();
	ui->SetScale(1.5f);
	Drain();
	EXPECT_TRUE(oldwindow.expired());
	EXPECT_TRUE(oldinterface.expired());
	// One window went and one came, so the count must not change.
	EXPECT_EQ(desktop->GetWindowCount(), windows);
	ASSERT_NE(combo->GetPopupInterface(), nullptr);
	EXPECT_EQ(combo->GetPopupInterface()->GetScale(), 1.5f);
	// The new list is filled again from the combo box's own items.
	EXPECT_EQ(combo->GetList()->CountItems(), 3);
	EXPECT_EQ(window->kids.size(), 1u);
}
