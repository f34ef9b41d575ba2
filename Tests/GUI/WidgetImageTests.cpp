/*
 * Checks icons, text metrics and clipping against the fixture's window and interface. Icons are
 * rasterized and judged by size and pixel alpha, then set on a panel and followed through a change
 * of interface scale. Text is measured before and after the same change. A recording widget put
 * into the tree captures the clip rectangle in force while DrawRegion runs.
 */
#include "GuiFixture.h"

#include <Classes/Window/Painter.h>

using namespace Orvex;

namespace
{
	class WidgetImageTest : public GuiFixture
	{
	};

	// Records the window's clip rectangle each time it rebuilds its blocks.
	class ClipRecorder : public Widget
	{
	public:
		std::vector<iVec4> clips;

		void Draw(int32_t x, int32_t y, int32_t width, int32_t height) override
		{
			clips.push_back(GetInterface()->GetWindow()->GetClipRect());
		}
	};

	int32_t OpaquePixels(const std::shared_ptr<Pixmap>& pixmap)
	{
		int32_t count = 0;
		for (int32_t y = 0; y < pixmap->size.y; ++y)
		{
			// The comparison adds 0 or 1, so faint antialiased edge pixels stay out of the count.
			for (int32_t x = 0; x < pixmap->size.x; ++x) count += Alpha(pixmap->ReadPixel(x, y)) > 128;
		}
		return count;
	}
}

TEST_F(WidgetImageTest, BuiltinIconsHaveTheirViewBoxSizes)
{
	const std::pair<std::shared_ptr<Icon>, iVec2> expected[] = {
		{ui->checkicon, iVec2(16, 16)}, {ui->dropdownicon, iVec2(13, 10)}, {ui->rightarrowicon, iVec2(10, 13)},
		{ui->leftarrowicon, iVec2(10, 13)}, {ui->uparrowicon, iVec2(13, 10)}, {ui->downarrowicon, iVec2(13, 10)},
		{ui->expandedicon, iVec2(13, 13)}, {ui->collapsedicon, iVec2(10, 13)}, {ui->verticalknobicon, iVec2(18, 9)},
		{ui->horizontalknobicon, iVec2(9, 18)}};
	for (const auto& [icon, size] : expected)
	{
		ASSERT_NE(icon, nullptr);
		EXPECT_EQ(icon->size, size);
		auto raster = icon->Rasterize(1.0f);
		ASSERT_NE(raster, nullptr);
		EXPECT_GT(OpaquePixels(raster), 10) << size.x << "x" << size.y;
	}
	// Up and down are mirror images: the down arrow's wide edge is at the top.
	auto down = ui->downarrowicon->Rasterize(1.0f);
	auto up = ui->uparrowicon->Rasterize(1.0f);
	EXPECT_GT(Alpha(down->ReadPixel(6, 3)), 200);
	// In the 13x10 raster, (3, 7) lies left of the down arrow's narrowing tip but inside the up
	// arrow's wide base, so this one pixel tells the two apart.
	EXPECT_LT(Alpha(down->ReadPixel(3, 7)), 50);
	EXPECT_GT(Alpha(up->ReadPixel(3, 7)), 200);
}

TEST_F(WidgetImageTest, IconFollowsTheInterfaceScale)
{
	auto panel = CreatePanel(0, 0, 40, 40, Root());
	panel->SetIcon(ui->checkicon, 0, 1.5f);
	ASSERT_NE(panel->GetPixmap(), nullptr);
	EXPECT_EQ(panel->GetPixmap()->size, iVec2(24, 24));
	EXPECT_EQ(panel->GetImageFilter(), 0);
	EXPECT_EQ(panel->GetIcon(), ui->checkicon);
	// The block has its own scale of 1.0, so the panel's 1.5 must not enlarge its 10x13.
	const int32_t block = panel->AddBlock(ui->rightarrowicon, iVec2(2, 2), 1.0f, Vec4(1));
	EXPECT_EQ(panel->GetBlocks()[block].size, iVec2(10, 13));

	// The same icon, alignment and scale change nothing; a new pixmap drops the icon.
	auto raster = panel->GetPixmap();
	panel->SetIcon(ui->checkicon, 0, 1.5f);
	// Compares pointers, not pixels: a repeated call must keep the raster instead of building an
	// equal one.
	EXPECT_EQ(panel->GetPixmap(), raster);

	// Both scales multiply: 16 * 1.5 * 2 = 48 for the panel's icon, and 10x13 * 1.0 * 2 = 20x26
	// for the block.
	ui->SetScale(2.0f);
	EXPECT_EQ(panel->GetPixmap()->size, iVec2(48, 48));
	EXPECT_EQ(panel->GetIcon(), ui->checkicon);
	EXPECT_EQ(panel->GetBlocks()[block].size, iVec2(20, 26));
	EXPECT_EQ(panel->GetBlocks()[block].rasterscale, 2.0f);

	panel->SetIcon(nullptr);
	EXPECT_EQ(panel->GetPixmap(), nullptr);
	EXPECT_EQ(panel->GetIcon(), nullptr);
}

TEST_F(WidgetImageTest, TextMetricsComeFromTheWindowAtTheInterfaceScale)
{
	const int32_t width = ui->GetTextWidth(nullptr, 1.0f, u"Measured text", 0);
	const int32_t height = ui->GetTextHeight(nullptr, 1.0f, 0);
	EXPECT_GT(width, 40);
	EXPECT_GT(height, 8);
	EXPECT_GE(ui->GetLineHeight(nullptr, 1.0f, 0), height);
	EXPECT_EQ(ui->MeasureText(nullptr, 1.0f, u"Measured text", false), iVec2(width, height));
	EXPECT_GT(ui->GetTextWidth(nullptr, 1.0f, u"Measured text", 1), width - 1);
	ui->SetScale(2.0f);
	// The width at scale 1 is already a whole number of pixels, so doubling it needs some slack.
	EXPECT_NEAR(ui->GetTextWidth(nullptr, 1.0f, u"Measured text", 0), 2 * width, 4);
	EXPECT_NEAR(ui->GetTextHeight(nullptr, 1.0f, 0), 2 * height, 2);
	EXPECT_EQ(ui->GetTextWidth(nullptr, 1.0f, u"", 0), 0);
}

TEST_F(WidgetImageTest, DrawRegionHoldsTheWindowClipToTheOverlap)
{
	auto parent = CreatePanel(100, 100, 200, 100, Root());
	parent->SetPadding(10, 10, 10, 10);
	auto kid = std::make_shared<ClipRecorder>();
	ASSERT_TRUE(kid->Initialize(u"", 150, 20, 100, 50, parent, 0));
	// An unusual rectangle, so that the last check can tell a restored clip from a reset one.
	window->SetClipRect(1, 2, 3, 4);
	ui->root->DrawRegion(0, 0, 800, 600);
	ASSERT_EQ(kid->clips.size(), 1u);
	// The kid at (260, 130) is cut at its parent's client edge, x 290.
	EXPECT_EQ(kid->clips[0], iVec4(260, 130, 30, 50));
	EXPECT_EQ(window->GetClipRect(), iVec4(1, 2, 3, 4));
}
