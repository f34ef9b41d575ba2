/*
 * Checks how a panel's style, text and pixmap turn into padding and drawn blocks. The tests create
 * panels under the root, call Draw, then inspect the blocks by index, so the fixed order of the
 * panel's first five blocks is part of what they rely on. Unused blocks stay in the list but
 * hidden, which keeps those indices stable.
 */
#include "GuiFixture.h"

using namespace Orvex;

namespace
{
	class PanelTest : public GuiFixture
	{
	};
}

TEST_F(PanelTest, StylesSetPaddingAndBlocks)
{
	auto plain = CreatePanel(0, 0, 100, 60, Root());
	ASSERT_NE(plain, nullptr);
	EXPECT_EQ(plain->GetPadding(), iVec4(0, 0, 0, 0));
	// Draw is given zeros, yet the background is still expected at 100 by 60, so the sizes come
	// from the panel and not from these arguments.
	plain->Draw(0, 0, 0, 0);
	ASSERT_EQ(plain->GetBlocks().size(), 5u);
	EXPECT_FALSE(plain->GetBlocks()[0].hidden);
	EXPECT_EQ(plain->GetBlocks()[0].size, iVec2(100, 60));
	for (int i = 1; i < 5; ++i) EXPECT_TRUE(plain->GetBlocks()[i].hidden) << i;

	plain->SetText(u"Centre");
	plain->Draw(0, 0, 0, 0);
	const WidgetBlock& text = plain->GetBlocks()[4];
	EXPECT_FALSE(text.hidden);
	EXPECT_TRUE(text.istext);
	EXPECT_EQ(text.alignment, 5);
	EXPECT_EQ(text.position, iVec2(0, 0));
	EXPECT_EQ(text.size, iVec2(100, 60));

	auto border = CreatePanel(0, 0, 100, 60, Root(), PANEL_BORDER);
	EXPECT_EQ(border->GetPadding(), iVec4(1, 1, 1, 1));
	border->Draw(0, 0, 0, 0);
	EXPECT_FALSE(border->GetBlocks()[2].hidden);
	EXPECT_TRUE(border->GetBlocks()[2].wireframe);
	EXPECT_EQ(border->GetBlocks()[2].color, border->GetColor(3));

	auto group = CreatePanel(0, 0, 100, 60, Root(), PANEL_GROUP);
	EXPECT_EQ(group->GetPadding(), iVec4(20, 20, 20, 20));
	EXPECT_EQ(group->GetColor(3), Vec4(0.9f, 0.9f, 0.9f, 1));
	group->AddBlock(iVec2(0, 0), iVec2(1, 1), Vec4(1), false, 0, 1);
	group->Draw(0, 0, 0, 0);
	ASSERT_EQ(group->GetBlocks().size(), 5u); // the added block is gone
	EXPECT_EQ(group->GetBlocks()[2].position, iVec2(8, 8));
	// The group frame is inset by 8 on every side: 100 - 16 = 84 and 60 - 16 = 44.
	EXPECT_EQ(group->GetBlocks()[2].size, iVec2(84, 44));
	EXPECT_EQ(group->GetBlocks()[3].position.x, 14); // the gap starts 2 left of the caption
	// A scheme change replaces the group's frame colour: it was never the panel's own.
	ui->SetColor(Vec4(0.3f, 0.3f, 0.3f, 1), 3);
	EXPECT_EQ(group->GetColor(3), Vec4(0.3f, 0.3f, 0.3f, 1));

	// With both styles the group's padding wins, but the frame sits at the panel's edge as for a
	// plain border, and the centred text block stays hidden.
	auto both = CreatePanel(0, 0, 100, 60, Root(), PANEL_BORDER | PANEL_GROUP);
	EXPECT_EQ(both->GetPadding(), iVec4(20, 20, 20, 20));
	both->SetText(u"x");
	both->Draw(0, 0, 0, 0);
	EXPECT_FALSE(both->GetBlocks()[2].hidden);
	EXPECT_EQ(both->GetBlocks()[2].position, iVec2(0, 0));
	EXPECT_TRUE(both->GetBlocks()[4].hidden);

	// Unlike on a group, an added block survives drawing here: it follows the five built-in ones
	// as the sixth, but hidden.
	auto plainadded = CreatePanel(0, 0, 10, 10, Root());
	plainadded->AddBlock(iVec2(0, 0), iVec2(1, 1), Vec4(1), false, 0, 1);
	plainadded->Draw(0, 0, 0, 0);
	ASSERT_EQ(plainadded->GetBlocks().size(), 6u);
	EXPECT_TRUE(plainadded->GetBlocks()[5].hidden);

	EXPECT_EQ(CreatePanel(0, 0, 1, 1, nullptr), nullptr);
}

TEST_F(PanelTest, PixmapAlignment)
{
	auto panel = CreatePanel(0, 0, 100, 50, Root());
	auto wide = CreatePixmap(iVec2(200, 100));
	ASSERT_NE(wide, nullptr);
	struct Case
	{
		int32_t alignment;
		iVec2 position;
		iVec2 size;
	};
	// Alignment 0 keeps the pixmap's size and centres it: (100 - 200) / 2 = -50 and (50 - 100) / 2
	// = -25. The others give the same result here because the pixmap and the panel share the ratio
	// 2:1.
	const Case cases[] = {{0, {-50, -25}, {200, 100}}, {2, {0, 0}, {100, 50}}, {3, {0, 0}, {100, 50}}, {4, {0, 0}, {100, 50}}};
	for (const Case& c : cases)
	{
		panel->SetPixmap(wide, c.alignment);
		panel->Draw(0, 0, 0, 0);
		const WidgetBlock& block = panel->GetBlocks()[1];
		EXPECT_FALSE(block.hidden);
		EXPECT_EQ(block.position, c.position) << c.alignment;
		EXPECT_EQ(block.size, c.size) << c.alignment;
	}
	// A different ratio separates the modes. Mode 4 fits the whole pixmap inside: scale 0.5 gives
	// 25 by 50, and x is 37.5, expected as 38. Mode 2 matches the width: scale 2 gives 100 by 200,
	// centred at y = (50 - 200) / 2 = -75.
	auto tall = CreatePixmap(iVec2(50, 100));
	panel->SetPixmap(tall, 4);
	panel->Draw(0, 0, 0, 0);
	EXPECT_EQ(panel->GetBlocks()[1].size, iVec2(25, 50));
	EXPECT_EQ(panel->GetBlocks()[1].position, iVec2(38, 0));
	panel->SetPixmap(tall, 2);
	panel->Draw(0, 0, 0, 0);
	EXPECT_EQ(panel->GetBlocks()[1].size, iVec2(100, 200));
	EXPECT_EQ(panel->GetBlocks()[1].position, iVec2(0, -75));
}
