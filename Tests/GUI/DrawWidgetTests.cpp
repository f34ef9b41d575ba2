/*
 * Paints coloured blocks of widgets into a window and compares single canvas pixels with the
 * colours expected there. A test builds its widgets under the root panel, adds blocks or changes
 * them, calls a paint and then samples points chosen just inside or just outside an edge. Changing
 * a block does not alter the canvas by itself, so a sample shows the state at the last paint that
 * reached that pixel.
 */
#include "GuiFixture.h"

#include <Classes/Window/Painter.h>

#include "../Painting/PaintingTestSupport.h"

using namespace Orvex;
using PaintingTest::Px;

namespace
{
	// A widget that keeps the blocks a test gives it.
	class Blocks : public Widget
	{
	};

	class DrawWidgetTest : public GuiFixture
	{
	protected:
		std::shared_ptr<Blocks> Make(const std::shared_ptr<Widget>& parent, int32_t x, int32_t y, int32_t width, int32_t height)
		{
			auto widget = std::make_shared<Blocks>();
			// Not an ASSERT, because GoogleTest's fatal checks need a function that returns void.
			EXPECT_TRUE(widget->Initialize(u"", x, y, width, height, parent, 0));
			return widget;
		}

		// Takes window pixels, not widget ones: a point 60,10 inside a widget at 100,100 is read
		// as 160,110.
		Px At(int32_t x, int32_t y)
		{
			return PaintingTest::Pixel(window->GetPainter().GetCanvas(), x, y);
		}

		void PaintAll()
		{
			window->Paint(0, 0, 800, 600);
		}

		const Px background{51, 51, 51, 255};
	};
}

TEST_F(DrawWidgetTest, BlocksAreDrawnInOrderWhereVisible)
{
	auto widget = Make(Root(), 100, 100, 200, 100);
	widget->AddBlock(iVec2(0, 0), iVec2(200, 100), Vec4(1, 0, 0, 1), false, 0, 1);
	widget->AddBlock(iVec2(50, 0), iVec2(50, 50), Vec4(0, 0, 1, 1), false, 0, 1);
	// Never drawn: no alpha (whatever the opacity), hidden, or wholly outside the widget.
	widget->AddBlock(iVec2(0, 50), iVec2(50, 50), Vec4(0, 1, 0, 0), false, 0, 2);
	// The returned number is the block's index in GetBlocks(), which is how a test reaches it
	// again.
	const int32_t hidden = widget->AddBlock(iVec2(150, 50), iVec2(50, 50), Vec4(0, 1, 0, 1), false, 0, 1);
	widget->GetBlocks()[hidden].hidden = true;
	widget->AddBlock(iVec2(-60, 0), iVec2(50, 50), Vec4(0, 1, 0, 1), false, 0, 1);
	// A block reaching past the widget is cut at its edge.
	widget->AddBlock(iVec2(190, 90), iVec2(50, 50), Vec4(1, 1, 0, 1), false, 0, 1);
	PaintAll();
	EXPECT_EQ(At(110, 110), (Px{255, 0, 0, 255}));
	EXPECT_EQ(At(160, 110), (Px{0, 0, 255, 255}));
	EXPECT_EQ(At(110, 160), (Px{255, 0, 0, 255}));
	EXPECT_EQ(At(260, 160), (Px{255, 0, 0, 255}));
	// The block at -60 would cover x from 40 to 90 in the window, so a missing clip at the left
	// edge would show green here.
	EXPECT_EQ(At(45, 110), background);
	EXPECT_EQ(At(295, 195), (Px{255, 255, 0, 255}));
	// The yellow block runs from 290,190 to 340,240, but the widget ends at 300,200. This point
	// and the next lie past the right and the bottom edge.
	EXPECT_EQ(At(305, 195), background);
	EXPECT_EQ(At(295, 205), background);
}

TEST_F(DrawWidgetTest, KidsStayInsideTheirParentsClientArea)
{
	auto parent = CreatePanel(100, 100, 200, 100, Root());
	// The client area shrinks to 110..290 by 110..190 in the window, and kids are placed from its
	// corner: half starts at 100 + 10 + 150 = 260.
	parent->SetPadding(10, 10, 10, 10);
	parent->SetColor(Vec4(0, 0, 1, 1), 0);
	// Half inside the client area, and one wholly in the padding with a kid of its own.
	auto half = Make(parent, 150, 40, 100, 100);
	half->AddBlock(iVec2(0, 0), iVec2(100, 100), Vec4(1, 0, 0, 1), false, 0, 1);
	auto outside = Make(parent, 185, 0, 50, 50);
	outside->AddBlock(iVec2(0, 0), iVec2(50, 50), Vec4(0, 1, 0, 1), false, 0, 1);
	auto grandkid = Make(outside, 0, 0, 20, 20);
	grandkid->AddBlock(iVec2(0, 0), iVec2(20, 20), Vec4(1, 1, 1, 1), false, 0, 1);
	PaintAll();
	EXPECT_EQ(At(270, 160), (Px{255, 0, 0, 255}));
	EXPECT_EQ(At(289, 185), (Px{255, 0, 0, 255}));
	// The padding is the parent's own.
	EXPECT_EQ(At(292, 160), (Px{0, 0, 255, 255}));
	EXPECT_EQ(At(270, 195), (Px{0, 0, 255, 255}));
	// The widget named outside starts at 110 + 185 = 295, past the client edge at 290, so neither
	// it nor its grandkid may cover the parent's blue.
	EXPECT_EQ(At(295, 115), (Px{0, 0, 255, 255}));
	EXPECT_EQ(At(305, 160), background);
	// Hidden kids and their kids are not drawn.
	half->Hide();
	PaintAll();
	EXPECT_EQ(At(270, 160), (Px{0, 0, 255, 255}));
}

TEST_F(DrawWidgetTest, PaintsAreHeldToTheirRectangleAndSkippedWhileLocked)
{
	auto widget = Make(Root(), 0, 0, 400, 300);
	const int32_t block = widget->AddBlock(iVec2(0, 0), iVec2(400, 300), Vec4(1, 0, 0, 1), false, 0, 1);
	PaintAll();
	widget->GetBlocks()[block].color = Vec4(0, 1, 0, 1);
	window->Paint(0, 0, 100, 100);
	EXPECT_EQ(At(50, 50), (Px{0, 255, 0, 255}));
	// Outside the 100 x 100 rectangle just painted, so the red of the full paint remains although
	// the block is green by now.
	EXPECT_EQ(At(150, 50), (Px{255, 0, 0, 255}));
	widget->GetBlocks()[block].color = Vec4(0, 0, 1, 1);
	ui->LockRedraw();
	PaintAll();
	EXPECT_EQ(At(150, 50), (Px{255, 0, 0, 255}));
	// The paint event is sent once while locked and once after unlocking. Neither it nor the
	// unlocking brings up the blue; the full paint below does.
	ui->ProcessEvent(EVENT_WINDOWPAINT, window, 0, 0, 0, 0, 600);
	ui->UnlockRedraw();
	ui->ProcessEvent(EVENT_WINDOWPAINT, window, 0, 0, 0, 0, 600);
	EXPECT_EQ(At(150, 50), (Px{255, 0, 0, 255}));
	PaintAll();
	EXPECT_EQ(At(150, 50), (Px{0, 0, 255, 255}));
	EXPECT_FALSE(window->GetClipping());
}
