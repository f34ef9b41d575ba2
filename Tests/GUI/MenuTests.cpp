#include "GuiFixture.h"

#include <Classes/GUI/Menu.h>
#include <Classes/GUI/MenuPanel.h>

using namespace Orvex;

namespace
{
	class MenuTest : public GuiFixture
	{
	protected:
		std::shared_ptr<Menu> bar, file, edit, help, open, recent, first, second, save, quit;

		// File (Open, Recent > first.txt second.txt, a separator, Save disabled, Quit), Edit
		// (Undo), Help (no entries).
		void Build()
		{
			bar = CreateMenu(u"", Root());
			file = CreateMenu(u"File", bar);
			edit = CreateMenu(u"Edit", bar);
			help = CreateMenu(u"Help", bar);
			open = CreateMenu(u"Open", file);
			recent = CreateMenu(u"Recent", file);
			first = CreateMenu(u"first.txt", recent);
			second = CreateMenu(u"second.txt", recent);
			CreateMenu(u"", file);
			save = CreateMenu(u"Save", file);
			save->Disable();
			quit = CreateMenu(u"Quit", file);
			CreateMenu(u"Undo", edit);
			Drain();
		}

		int32_t Width(const WString& text)
		{
			return ui->GetTextWidth(nullptr, 1.0f, text, 0);
		}

		// Points the bar at a title's first pixel column and presses there.
		void ClickTitle(const std::shared_ptr<Menu>& title)
		{
			for (const Menu::TitleSpan& span : bar->GetTitleSpans())
			{
				if (span.title != title) continue;
				bar->MouseMove(span.left + 2, 5);
				bar->MouseDown(1, span.left + 2, 5);
			}
		}

		std::vector<Event> Actions()
		{
			std::vector<Event> actions;
			for (const Event& event : Drain())
			{
				if (event.id == EVENT_WIDGETACTION) actions.push_back(event);
			}
			return actions;
		}
	};
}

TEST_F(MenuTest, TitlesSitSideBySideWithTheirHotRanges)
{
	EXPECT_EQ(CreateMenu(u"x", nullptr), nullptr);
	Build();
	EXPECT_EQ(bar->GetSize(), iVec2(800, 24));
	EXPECT_TRUE(bar->IsBar());
	EXPECT_FALSE(file->IsBar());
	const int32_t w1 = Width(u"File");
	const int32_t w2 = Width(u"Edit");
	bar->Draw(0, 0, 800, 24);
	ASSERT_GE(bar->GetBlocks().size(), 5u);
	EXPECT_EQ(bar->GetBlocks()[2].text, u"File");
	EXPECT_EQ(bar->GetBlocks()[2].position.x, 18);
	EXPECT_EQ(bar->GetBlocks()[3].position.x, 18 + 36 + w1);
	EXPECT_EQ(bar->GetBlocks()[4].position.x, 18 + 36 + w1 + 36 + w2);
	EXPECT_TRUE(bar->GetBlocks()[1].hidden);
	// Each title is hot over its text and the padding on both sides.
	for (const auto& [x, hot] : std::vector<std::pair<int32_t, std::shared_ptr<Menu>>>{{0, file}, {36 + w1 - 1, file}, {36 + w1, edit}, {36 + w1 + 36 + w2 - 1, edit}, {36 + w1 + 36 + w2, help}})
	{
		bar->MouseMove(x, 5);
		EXPECT_EQ(bar->GetHotTitle(), hot) << "x " << x;
	}
	bar->MouseMove(5, 30);
	EXPECT_EQ(bar->GetHotTitle(), nullptr);
	bar->MouseMove(5, 5);
	bar->Draw(0, 0, 800, 24);
	EXPECT_FALSE(bar->GetBlocks()[1].hidden);
	EXPECT_EQ(bar->GetBlocks()[1].position.x, 0);
	EXPECT_EQ(bar->GetBlocks()[1].size.x, w1 + 36);
	bar->MouseLeave(5, 5);
	EXPECT_EQ(bar->GetHotTitle(), nullptr);
}

TEST_F(MenuTest, SubmenuIsSizedFromItsRowsAndPlacedUnderItsTitle)
{
	window->SetShape(100, 50, 800, 600);
	Build();
	ClickTitle(file);
	ASSERT_TRUE(bar->GetSubmenuOpen());
	EXPECT_EQ(bar->GetOpenSubmenu(), file);
	auto popup = file->GetPopupWindow();
	ASSERT_NE(popup, nullptr);
	EXPECT_FALSE(popup->GetHidden());
	EXPECT_FALSE(file->GetPopupInterface()->GetHidden());
	// Four rows and a separator between margins of 4; as wide as the widest text allows.
	EXPECT_EQ(popup->GetSize().y, 2 * 4 + 4 * 24 + 9);
	EXPECT_EQ(popup->GetSize().x, std::max(164, Width(u"first.txt") + 52));
	EXPECT_EQ(popup->GetPosition(), iVec2(100 - 1, 50 + 24));
	EXPECT_EQ(file->GetPopupPanel()->GetSize(), popup->ClientSize());
	EXPECT_EQ(file->GetPopupPanel()->CountItems(), 5);

	// A long entry widens it by the text and icon columns.
	const WString longtext = u"A rather long entry that needs room";
	CreateMenu(longtext, edit);
	// Sliding to the next title carries the open submenu there.
	bar->MouseMove(36 + Width(u"File") + 3, 5);
	ASSERT_EQ(bar->GetOpenSubmenu(), edit);
	EXPECT_TRUE(popup->GetHidden());
	EXPECT_EQ(edit->GetPopupWindow()->GetSize(), iVec2(std::max(164, Width(longtext) + 40 + 12), 2 * 4 + 2 * 24));
	// The entry added after the popup was made is listed too.
	EXPECT_EQ(edit->GetPopupPanel()->CountItems(), 2);
}

TEST_F(MenuTest, ScaledSubmenuRowsAndMargins)
{
	ui->SetScale(1.5f);
	Build();
	EXPECT_EQ(bar->GetSize().y, 36);
	ClickTitle(file);
	ASSERT_NE(file->GetPopupWindow(), nullptr);
	// Rows of 36, margins of 6, a separator of round(13.5) = 14.
	EXPECT_EQ(file->GetPopupWindow()->GetSize().y, 2 * 6 + 4 * 36 + 14);
	EXPECT_EQ(file->GetPopupWindow()->GetSize().x, std::max(int32_t(164 * 1.5f), Width(u"first.txt") + 60 + 18));
	auto panel = file->GetPopupPanel();
	// Hovering the second row: it starts below the first row and its margin.
	panel->MouseMove(20, 6 + 36 + 2);
	EXPECT_EQ(panel->GetHoveredRow(), 1);
	panel->Draw(0, 0, panel->GetSize().x, panel->GetSize().y);
	EXPECT_FALSE(panel->GetBlocks()[2].hidden);
	EXPECT_EQ(panel->GetBlocks()[2].position.y, 6 + 36);
	EXPECT_EQ(panel->GetBlocks()[2].size.y, 36);
}

TEST_F(MenuTest, SecondLevelClickClosesEverythingAndActsOnce)
{
	window->SetShape(100, 50, 800, 600);
	Build();
	ClickTitle(file);
	auto panel = file->GetPopupPanel();
	// The first row takes in the top margin; hovering Recent opens its submenu to the right.
	panel->MouseMove(20, 2);
	EXPECT_EQ(panel->GetHoveredRow(), 0);
	EXPECT_FALSE(file->GetSubmenuOpen());
	panel->MouseMove(20, 4 + 24 + 5);
	EXPECT_EQ(panel->GetHoveredRow(), 1);
	ASSERT_TRUE(file->GetSubmenuOpen());
	EXPECT_EQ(file->GetOpenSubmenu(), recent);
	auto inner = recent->GetPopupWindow();
	ASSERT_NE(inner, nullptr);
	EXPECT_FALSE(inner->GetHidden());
	const iVec2 outer = file->GetPopupWindow()->GetPosition();
	EXPECT_EQ(inner->GetPosition(), iVec2(outer.x + file->GetPopupWindow()->GetSize().x - 1, outer.y + 24));
	// Leaving the panel for the submenu keeps the row lit.
	panel->MouseLeave(-1, -1);
	EXPECT_EQ(panel->GetHoveredRow(), 1);

	auto innerpanel = recent->GetPopupPanel();
	innerpanel->MouseMove(20, 4 + 24 + 5);
	innerpanel->MouseUp(1, 20, 4 + 24 + 5);
	std::vector<Event> actions = Actions();
	ASSERT_EQ(actions.size(), 1u);
	EXPECT_EQ(actions[0].source, second);
	EXPECT_EQ(actions[0].data, 0);
	EXPECT_FALSE(bar->GetSubmenuOpen());
	EXPECT_FALSE(file->GetSubmenuOpen());
	EXPECT_TRUE(inner->GetHidden());
	EXPECT_TRUE(file->GetPopupWindow()->GetHidden());
	EXPECT_TRUE(file->GetPopupInterface()->GetHidden());
}

TEST_F(MenuTest, DisabledEntriesSeparatorsAndEmptyTitles)
{
	Build();
	ClickTitle(file);
	auto panel = file->GetPopupPanel();
	// Open, Recent, separator (9 high, never hovered), Save (disabled), Quit.
	const int32_t separator = 4 + 2 * 24;
	panel->MouseMove(20, separator + 4);
	EXPECT_EQ(panel->GetHoveredRow(), -1);
	panel->MouseMove(20, separator + 9 + 5);
	EXPECT_EQ(panel->GetHoveredRow(), 3);
	panel->MouseUp(1, 20, separator + 9 + 5);
	EXPECT_TRUE(Actions().empty());
	EXPECT_TRUE(bar->GetSubmenuOpen());
	EXPECT_FALSE(file->GetPopupWindow()->GetHidden());
	// The disabled row is dimmed halfway to the popup colour.
	panel->Draw(0, 0, panel->GetSize().x, panel->GetSize().y);
	bool dimmed = false;
	for (const WidgetBlock& block : panel->GetBlocks())
	{
		if (block.istext && block.text == u"Save") dimmed = block.color == save->GetColor(4) * 0.5f + save->GetColor(12) * 0.5f;
	}
	EXPECT_TRUE(dimmed);

	// A second click on the open title closes it; a title without entries opens nothing.
	ClickTitle(file);
	EXPECT_FALSE(bar->GetSubmenuOpen());
	EXPECT_TRUE(file->GetPopupWindow()->GetHidden());
	ClickTitle(help);
	EXPECT_FALSE(bar->GetSubmenuOpen());
	EXPECT_EQ(help->GetPopupWindow(), nullptr);
	EXPECT_TRUE(Actions().empty());
}

TEST_F(MenuTest, SlidingAlongTheBarAndLosingFocusClose)
{
	Build();
	ClickTitle(file);
	ASSERT_EQ(bar->GetOpenSubmenu(), file);
	const int32_t w1 = Width(u"File");
	bar->MouseMove(36 + w1 + 3, 5);
	EXPECT_EQ(bar->GetOpenSubmenu(), edit);
	EXPECT_TRUE(file->GetPopupWindow()->GetHidden());
	EXPECT_FALSE(edit->GetPopupWindow()->GetHidden());
	bar->LoseFocus();
	EXPECT_FALSE(bar->GetSubmenuOpen());
	EXPECT_TRUE(edit->GetPopupWindow()->GetHidden());
	ClickTitle(file);
	ui->ProcessEvent(EVENT_WINDOWDRAGBEGIN, window, 0, 0, 0, 0, 0);
	// The drag reaches the focused widget: the bar took the focus with the click.
	ui->SetFocus(bar);
	bar->ClosePopup();
	EXPECT_FALSE(bar->GetSubmenuOpen());
}

TEST_F(MenuTest, CheckMarkWinsOverTheIcon)
{
	Build();
	open->SetIcon(ui->uparrowicon);
	open->SetState(1);
	ClickTitle(file);
	auto panel = file->GetPopupPanel();
	// The marks come from the popup's own interface.
	auto popupui = file->GetPopupInterface();
	panel->Draw(0, 0, panel->GetSize().x, panel->GetSize().y);
	int32_t checks = 0, icons = 0, arrows = 0;
	for (const WidgetBlock& block : panel->GetBlocks())
	{
		if (block.icon == popupui->checkicon) ++checks;
		if (block.icon == ui->uparrowicon) ++icons;
		if (block.icon == popupui->rightarrowicon) ++arrows;
	}
	EXPECT_EQ(checks, 1);
	EXPECT_EQ(icons, 0);
	EXPECT_EQ(arrows, 1);
	open->SetState(0);
	panel->Draw(0, 0, panel->GetSize().x, panel->GetSize().y);
	icons = 0;
	for (const WidgetBlock& block : panel->GetBlocks()) icons += block.icon == ui->uparrowicon ? 1 : 0;
	EXPECT_EQ(icons, 1);
}
