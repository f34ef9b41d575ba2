#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <Orvex.h>
#include <Platform/EventPump.h>

#include "../Painting/PaintingTestSupport.h"
#include "WindowShot.h"
#include "XWindowTest.h"
#include "TestPaths.h"

using namespace Orvex;
using namespace std::chrono_literals;

namespace
{
	// List boxes, combo boxes and menus on a real window of the X server; their drop-downs and
	// submenus are windows of their own, so shots are taken of the screen, not of the window.
	class ListsWindowTest : public InterfaceGuiTest::XWindowTest
	{
	protected:
		ListsWindowTest() : XWindowTest(u"Lists", 640, 400) {}

		void ClickScreen(iVec2 at)
		{
			Xdotool("mousemove " + std::to_string(at.x) + " " + std::to_string(at.y));
			Collect();
			Xdotool("click 1");
		}

		iVec2 OnScreen(const std::shared_ptr<Widget>& widget, int32_t x, int32_t y)
		{
			const iVec2 at = widget->GetPosition(true);
			return TransformCoord(at.x + x, at.y + y, window, nullptr);
		}

		// The screen under the window's client area, popups included.
		PaintingTest::Image Screenshot() { return InterfaceGuiTest::ScreenShotOf(window); }

		// Shots until two in a row agree: the server may still be painting a window.
		PaintingTest::Image SettledScreenshot()
		{
			PaintingTest::Image last = Screenshot();
			const auto deadline = std::chrono::steady_clock::now() + 3s;
			while (std::chrono::steady_clock::now() < deadline)
			{
				Collect();
				PaintingTest::Image shot = Screenshot();
				if (shot.pixels == last.pixels) return shot;
				last = shot;
			}
			return last;
		}
	};
}

TEST_F(ListsWindowTest, ListComboAndMenuLookAsBefore)
{
	// A drop-down follows the pointer: it is kept out of the way.
	window->SetMousePosition(630, 390);
	auto bar = CreateMenu(u"", ui->root);
	auto file = CreateMenu(u"File", bar);
	CreateMenu(u"Open", file);
	auto recent = CreateMenu(u"Recent", file);
	CreateMenu(u"first.txt", recent);
	CreateMenu(u"", file);
	CreateMenu(u"Save", file)->Disable();
	CreateMenu(u"Checked", file)->SetState(1);
	CreateMenu(u"Edit", bar);
	auto list = CreateListBox(20, 200, 220, 120, ui->root);
	for (int i = 0; i < 10; ++i) list->AddItem(WString(u"Row ") + WString(char16_t(u'0' + i)));
	list->SelectItem(2);
	auto combo = CreateComboBox(300, 50, 200, 28, ui->root);
	for (const char16_t* text : {u"Stable", u"Beta", u"Nightly"}) combo->AddItem(text);
	combo->SelectItem(1);
	auto tree = CreateTreeView(300, 200, 300, 180, ui->root, TREEVIEW_CHECKBOX);
	auto folder = tree->root->AddNode(u"Folder");
	folder->AddNode(u"Checked")->SetState(1);
	folder->AddNode(u"Undecided")->SetState(-1);
	auto selected = folder->AddNode(u"Selected", ui->checkicon);
	tree->root->AddNode(u"Closed")->AddNode(u"Hidden");
	folder->Expand();
	tree->SelectNode(selected);
	Collect();
	combo->OpenDropDown();
	// The submenu under the bar, its first row hovered.
	bar->MouseMove(5, 5);
	bar->MouseDown(1, 5, 5);
	file->GetPopupPanel()->MouseMove(20, 6);

	const PaintingTest::Image shot = SettledScreenshot();
	ASSERT_EQ(shot.width, 640);
	ASSERT_EQ(shot.height, 400);
	InterfaceGuiTest::ExpectShotLooksAsReference(shot, "window-lists", 80u);
}

TEST_F(ListsWindowTest, ClickingADropDownRowChoosesIt)
{
	if (!Have("xdotool")) GTEST_SKIP() << "xdotool missing";
	auto combo = CreateComboBox(40, 40, 200, 28, ui->root);
	for (const char16_t* text : {u"Stable", u"Beta", u"Nightly", u"Local"}) combo->AddItem(text, text[0] == u'S');
	Collect();
	ClickScreen(OnScreen(combo, 20, 14));
	Collect();
	ASSERT_TRUE(combo->GetOpen());
	auto popup = combo->GetPopupWindow();
	ASSERT_FALSE(popup->GetHidden());
	const int32_t h = combo->GetList()->GetRowHeight();
	const iVec2 corner = TransformCoord(0, 0, popup, nullptr);
	ClickScreen(corner + iVec2(30, 1 + 2 * h + h / 2));
	std::vector<int32_t> selections;
	for (const Event& event : Collect())
	{
		if (event.id == EVENT_WIDGETSELECT && event.source == combo) selections.push_back(event.data);
	}
	EXPECT_EQ(selections, std::vector<int32_t>{2});
	EXPECT_EQ(combo->GetSelectedItem(), 2);
	EXPECT_FALSE(combo->GetOpen());
	EXPECT_TRUE(popup->GetHidden());
}

TEST_F(ListsWindowTest, ClickingASubmenuRowActs)
{
	if (!Have("xdotool")) GTEST_SKIP() << "xdotool missing";
	auto bar = CreateMenu(u"", ui->root);
	auto file = CreateMenu(u"File", bar);
	CreateMenu(u"Open", file);
	auto quit = CreateMenu(u"Quit", file);
	Collect();
	ClickScreen(OnScreen(bar, 10, 10));
	Collect();
	ASSERT_TRUE(bar->GetSubmenuOpen());
	const iVec2 corner = TransformCoord(0, 0, file->GetPopupWindow(), nullptr);
	// Onto the second row, then a click there.
	Xdotool("mousemove " + std::to_string(corner.x + 50) + " " + std::to_string(corner.y + 4 + 24 + 12));
	Collect();
	ClickScreen(corner + iVec2(52, 4 + 24 + 12));
	std::vector<std::shared_ptr<Object>> acted;
	for (const Event& event : Collect())
	{
		if (event.id == EVENT_WIDGETACTION) acted.push_back(event.source);
	}
	EXPECT_EQ(acted, std::vector<std::shared_ptr<Object>>{quit});
	EXPECT_FALSE(bar->GetSubmenuOpen());
	EXPECT_TRUE(file->GetPopupWindow()->GetHidden());
}

TEST_F(ListsWindowTest, ADropDownMadeBeforeItsWindowCameUpOpensAboveIt)
{
	if (!Have("xdotool")) GTEST_SKIP() << "xdotool missing";
	window->SetMousePosition(630, 390);
	auto combo = CreateComboBox(40, 40, 200, 28, ui->root);
	for (const char16_t* text : {u"Stable", u"Beta", u"Nightly"}) combo->AddItem(text, text[0] == u'S');
	// The owner is raised after its drop-down's window exists, as a program's main window is
	// when it shows itself once its pages are built.
	window->Activate();
	Collect();
	const PaintingTest::Image closed = SettledScreenshot();
	ClickScreen(OnScreen(combo, 20, 14));
	Collect();
	ASSERT_TRUE(combo->GetOpen());
	const PaintingTest::Image shot = SettledScreenshot();
	ASSERT_EQ(shot.width, 640);
	ASSERT_EQ(closed.width, 640);
	// The rows show under the combo box where the window's plain background was.
	const int32_t h = combo->GetList()->GetRowHeight();
	const iVec2 at = combo->GetPosition(true);
	int changed = 0;
	for (int y = at.y + 30; y < at.y + 28 + 3 * h; ++y)
		for (int x = at.x; x < at.x + 200; ++x) changed += (shot.At(x, y) & 0xffffff) != (closed.At(x, y) & 0xffffff);
	EXPECT_GT(changed, 200);
	ASSERT_NO_FATAL_FAILURE(InterfaceGuiTest::ExpectShotLooksAsReference(shot, "window-dropdown-above", 80u));
	combo->CloseDropDown();
}
