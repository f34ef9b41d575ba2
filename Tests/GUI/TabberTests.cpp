/*
 * Checks a tabber from two sides: the blocks it lays out for its body and tabs, and the events it
 * emits when clicked or sent keys. One fixture helper draws the widget at its full size and hands
 * out its blocks. The other drains the event queue and turns the tabber's events into short
 * strings, so that a whole sequence is compared at once, order included. Draining consumes the
 * events, so each comparison covers just what happened since the last drain.
 */
#include "GuiFixture.h"

#include <string>

using namespace Orvex;

namespace
{
	class TabberTest : public GuiFixture
	{
	protected:
		// "select i", "menu i" and "key k" of one tabber, in order.
		std::vector<std::string> Seen(const std::shared_ptr<Widget>& source)
		{
			std::vector<std::string> seen;
			for (const Event& event : Drain())
			{
				if (event.source != source) continue;
				if (event.id == EVENT_WIDGETSELECT) seen.push_back("select " + std::to_string(event.data));
				if (event.id == EVENT_WIDGETMENU) seen.push_back("menu " + std::to_string(event.data));
				if (event.id == EVENT_KEYDOWN) seen.push_back("key " + std::to_string(event.data));
				// Mouse events get an entry as well, so a tabber that let one through would break
				// the expected lists, none of which contains "mouse".
				if (event.id == EVENT_MOUSEDOWN || event.id == EVENT_MOUSEMOVE) seen.push_back("mouse");
			}
			return seen;
		}

		// The reference leads into the widget's own list; the tests copy it with plain auto, so
		// their values stay put when the tabber changes later.
		static const std::vector<WidgetBlock>& Drawn(const std::shared_ptr<Widget>& widget)
		{
			widget->Draw(0, 0, widget->GetSize().x, widget->GetSize().y);
			return widget->GetBlocks();
		}
	};
}

TEST_F(TabberTest, GeometryFollowsCaptionsAndScale)
{
	EXPECT_EQ(CreateTabber(0, 0, 10, 10, nullptr), nullptr);
	auto tabber = CreateTabber(10, 10, 400, 300, Root());
	ASSERT_NE(tabber, nullptr);
	EXPECT_EQ(tabber->classname, "Tabber");
	EXPECT_EQ(tabber->GetPadding(), iVec4(1, 1, 28, 1));
	// No tabs: the body and its inner fill only.
	auto blocks = Drawn(tabber);
	ASSERT_EQ(blocks.size(), 4u);
	EXPECT_EQ(blocks[0].position, iVec2(0, 27));
	EXPECT_EQ(blocks[0].size, iVec2(400, 273));
	EXPECT_TRUE(blocks[1].wireframe);
	EXPECT_TRUE(blocks[2].hidden);
	EXPECT_EQ(blocks[3].position, iVec2(1, 28));
	EXPECT_EQ(blocks[3].size, iVec2(398, 271));

	tabber->AddItem(u"General");
	tabber->AddItem(u"Graphics", true);
	tabber->AddItem(u"Sound");
	blocks = Drawn(tabber);
	// Three blocks for the body, four per tab and one inner fill: 3 + 4 * 3 + 1 = 16. The tabs
	// therefore start at blocks 3, 7 and 11.
	ASSERT_EQ(blocks.size(), 16u);
	const int32_t general = ui->GetTextWidth(nullptr, 1.0f, u"General", 0);
	const int32_t graphics = ui->GetTextWidth(nullptr, 1.0f, u"Graphics", 0);
	// A closed tab: 28 wider than its caption, 2 down.
	EXPECT_EQ(blocks[3].position, iVec2(0, 2));
	EXPECT_EQ(blocks[3].size, iVec2(general + 28, 8));
	EXPECT_EQ(blocks[4].position, iVec2(0, 6));
	// This part starts at 6 and is 27 - 4 - 2 = 21 high, so it ends at 27, just where the body
	// begins.
	EXPECT_EQ(blocks[4].size, iVec2(general + 28, 27 - 4 - 2));
	EXPECT_EQ(blocks[5].size, iVec2(general + 28, 27 + 8));
	EXPECT_TRUE(blocks[6].istext);
	EXPECT_EQ(blocks[6].text, u"General");
	EXPECT_EQ(blocks[6].alignment, TEXT_CENTER | TEXT_MIDDLE);
	// The open tab: raised by 2, 2 wider, one pixel left to share the neighbour's column.
	const int32_t second = general + 28 - 1;
	// Starting one pixel further left and being 2 wider, the open tab sticks out by one pixel on
	// either side of its closed outline.
	EXPECT_EQ(blocks[7].position, iVec2(second - 1, 0));
	EXPECT_EQ(blocks[7].size, iVec2(graphics + 28 + 2, 10));
	EXPECT_EQ(blocks[8].size, iVec2(graphics + 28 + 2, 21 + 3));
	EXPECT_EQ(blocks[9].size, iVec2(graphics + 28 + 2, 35 + 2));
	EXPECT_EQ(blocks[10].size.x, graphics + 28 - 2);
	EXPECT_EQ(blocks[7].color, tabber->GetColor(0));
	EXPECT_EQ(blocks[3].color, Vec4(tabber->GetColor(0).x - 0.05f, tabber->GetColor(0).y - 0.05f, tabber->GetColor(0).z - 0.05f, 1));
	EXPECT_EQ(blocks[11].position.x, blocks[9].position.x + blocks[9].size.x - 1);

	ui->SetScale(1.5f);
	// 28 * 1.5 = 42, and the body again starts one pixel above the padding, at 41.
	EXPECT_EQ(tabber->GetPadding().z, 42);
	blocks = Drawn(tabber);
	EXPECT_EQ(blocks[0].position.y, 41);
	EXPECT_EQ(blocks[3].position.y, 3);
	EXPECT_EQ(blocks[3].size.y, 12);
	const int32_t wide = ui->GetTextWidth(nullptr, 1.0f, u"General", 0);
	// The caption is measured anew after the scale change, so only the 28 is multiplied here; the
	// sum is then cut to a whole number.
	EXPECT_EQ(blocks[3].size.x, int32_t(28 * 1.5f + float(wide)));
	EXPECT_EQ(blocks[3].radius, 6);
}

TEST_F(TabberTest, ClicksAndKeysSelectTabs)
{
	auto tabber = CreateTabber(10, 10, 400, 300, Root());
	Drain();
	tabber->MouseDown(1, 10, 10);
	tabber->KeyDown(KEY_TAB);
	// Without tabs neither the click nor the key selects anything, but the key itself is still
	// reported.
	EXPECT_EQ(Seen(tabber), std::vector<std::string>{"key 9"});
	tabber->AddItem(u"One");
	tabber->AddItem(u"Two");
	tabber->AddItem(u"Three");
	// Adding tabs selects none unless AddItem is told to. From -1, Left and Right both go to tab
	// 0.
	EXPECT_EQ(tabber->GetSelectedItem(), -1);
	tabber->KeyDown(KEY_LEFT);
	EXPECT_EQ(tabber->GetSelectedItem(), 0);
	tabber->SelectItem(-1);
	tabber->KeyDown(KEY_RIGHT);
	EXPECT_EQ(tabber->GetSelectedItem(), 0);
	tabber->KeyDown(KEY_LEFT);
	tabber->KeyDown(KEY_DOWN);
	tabber->KeyDown(KEY_TAB);
	tabber->KeyDown(KEY_TAB);
	EXPECT_EQ(tabber->GetSelectedItem(), 2);
	// A selection comes before the key that caused it. Left on tab 0 and Tab on the last tab
	// select nothing and leave the key alone: the selection does not wrap around.
	EXPECT_EQ(Seen(tabber), (std::vector<std::string>{"select 0", "key 37", "select 0", "key 39", "key 37", "select 1", "key 40", "select 2", "key 9", "key 9"}));

	auto blocks = Drawn(tabber);
	// Tab 2 is open at this point, so both copies hold closed outlines, and second.position.x is
	// also the last column of the first tab.
	const WidgetBlock first = blocks[3];
	const WidgetBlock second = blocks[7];
	// A click on the open tab selects it again; the shared column belongs to the lower index.
	tabber->MouseDown(1, first.position.x + 5, 10);
	tabber->MouseDown(1, first.position.x + 5, 10);
	tabber->MouseDown(1, second.position.x, 10);
	EXPECT_EQ(Seen(tabber), (std::vector<std::string>{"select 0", "select 0", "select 0"}));
	tabber->MouseDown(2, second.position.x + 5, 10);
	// Button 2 reports the tab under the pointer but leaves the selection where it was.
	EXPECT_EQ(tabber->GetSelectedItem(), 0);
	EXPECT_EQ(Seen(tabber), std::vector<std::string>{"menu 1"});
	// Outside the strip, on its first column or row, or with the middle button: nothing.
	tabber->MouseDown(1, 0, 10);
	tabber->MouseDown(1, second.position.x + 5, 0);
	tabber->MouseDown(1, second.position.x + 5, 27);
	tabber->MouseDown(4, second.position.x + 5, 10);
	// This is the last column of the 400 wide widget, to the right of the third tab.
	tabber->MouseDown(1, 399, 10);
	tabber->MouseMove(20, 10);
	EXPECT_EQ(Seen(tabber), std::vector<std::string>{});
	EXPECT_EQ(tabber->GetSelectedItem(), 0);
	// The program's selection emits nothing.
	tabber->SelectItem(2);
	EXPECT_EQ(Seen(tabber), std::vector<std::string>{});
}
