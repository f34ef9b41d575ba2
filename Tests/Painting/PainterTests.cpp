#include <gtest/gtest.h>

#include <algorithm>

#include "Classes/Assets/Font.h"
#include "Classes/Pixmap/Pixmap.h"
#include "Classes/Window/Painter.h"
#include "PaintingTestSupport.h"
#include "Platform/Bitmap.h"
#include "Platform/FontFace.h"
#include "TestPaths.h"

using namespace Orvex;
using namespace PaintingTest;

namespace
{
	constexpr Px BLACK{0, 0, 0, 255};

	// A painter with a black back buffer of the given size, painting all of it.
	struct Board
	{
		Painter painter;

		Board(int width, int height)
		{
			EXPECT_TRUE(painter.BeginPaint(0, 0, width, height, width, height));
			painter.SetColor(0, 0);
			painter.Clear();
		}

		Px At(int x, int y) { return Pixel(painter.GetCanvas(), x, y); }
		Platform::Canvas& Canvas() { return painter.GetCanvas(); }
	};

	// The smallest rectangle holding every pixel that is not black.
	struct Ink
	{
		int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
		bool Empty() const { return right < 0; }
		double CentreX() const { return (left + right + 1) / 2.0; }
		double CentreY() const { return (top + bottom + 1) / 2.0; }
	};

	Ink InkOf(Board& board, int x0, int y0, int x1, int y1)
	{
		Ink ink;
		for (int y = y0; y < y1; ++y)
		{
			for (int x = x0; x < x1; ++x)
			{
				if (board.At(x, y) == BLACK) continue;
				ink.left = std::min(ink.left, x);
				ink.right = std::max(ink.right, x);
				ink.top = std::min(ink.top, y);
				ink.bottom = std::max(ink.bottom, y);
			}
		}
		return ink;
	}

	bool SameRegion(Board& a, Board& b, int width, int height)
	{
		for (int y = 0; y < height; ++y)
		{
			for (int x = 0; x < width; ++x)
			{
				if (!(a.At(x, y) == b.At(x, y))) return false;
			}
		}
		return true;
	}
}

TEST(PainterTest, RoundedCornersAreLimitedToHalfTheSmallerSide)
{
	// Radius 20 on 30 x 10 draws corners of radius 5, exactly as asking for 5 does.
	for (int kind : {0, 1, 2})
	{
		Board asked(40, 20), five(40, 20), four(40, 20);
		for (Board* board : {&asked, &five, &four})
		{
			board->painter.SetColor(200, 120, 40, 0);
			board->painter.SetColor(20, 60, 220, 1);
		}
		asked.painter.DrawRect(5, 5, 30, 10, kind, 20);
		five.painter.DrawRect(5, 5, 30, 10, kind, 5);
		four.painter.DrawRect(5, 5, 30, 10, kind, 4);
		EXPECT_TRUE(SameRegion(asked, five, 40, 20)) << "kind " << kind;
		EXPECT_FALSE(SameRegion(asked, four, 40, 20)) << "kind " << kind;
	}
}

TEST(PainterTest, PlainRectanglesCoverWholePixels)
{
	Board board(20, 20);
	board.painter.SetColor(255, 0, 0, 0);
	board.painter.DrawRect(2, 3, 5, 4, 0, 0);
	EXPECT_EQ(board.At(2, 3), (Px{255, 0, 0, 255}));
	EXPECT_EQ(board.At(6, 6), (Px{255, 0, 0, 255}));
	EXPECT_EQ(board.At(7, 6), BLACK);
	EXPECT_EQ(board.At(6, 7), BLACK);
	EXPECT_EQ(board.At(1, 3), BLACK);

	// A filled rectangle blends colour 1's alpha; the outline is opaque.
	board.painter.SetColor(255, 255, 255, 0);
	board.painter.SetAlpha(128, 0);
	board.painter.DrawRect(10, 10, 4, 4, 0, 0);
	EXPECT_NEAR(board.At(11, 11).r, 128, 1);
	board.painter.DrawRect(10, 2, 5, 5, 1, 0);
	EXPECT_EQ(board.At(10, 2), (Px{255, 255, 255, 255}));
	EXPECT_EQ(board.At(14, 6), (Px{255, 255, 255, 255}));
	EXPECT_EQ(board.At(12, 4), BLACK) << "the outline leaves the inside alone";
	EXPECT_EQ(board.At(15, 4), BLACK);

	// Zero and negative sizes draw nothing.
	Board empty(10, 10);
	empty.painter.SetColor(255, 0);
	for (int kind : {0, 1, 2})
	{
		empty.painter.DrawRect(2, 2, 0, 5, kind, 0);
		empty.painter.DrawRect(2, 2, -4, 5, kind, 2);
		empty.painter.DrawRect(2, 2, 5, -1, kind, 0);
	}
	EXPECT_TRUE(InkOf(empty, 0, 0, 10, 10).Empty());
}

TEST(PainterTest, GradientsRunFromColourOneToColourTwo)
{
	Board board(20, 50);
	board.painter.SetColor(200, 100, 0, 0);
	board.painter.SetColor(0, 100, 200, 1);
	board.painter.DrawRect(0, 0, 10, 40, 2, 0);
	// Row i takes colour 1 + (colour 2 - colour 1) x i / height, opaque.
	EXPECT_EQ(board.At(5, 0), (Px{200, 100, 0, 255}));
	for (int row : {10, 20, 39})
	{
		const Px c = board.At(5, row);
		EXPECT_NEAR(c.r, 200 - 200 * row / 40.0, 1.5) << row;
		EXPECT_NEAR(c.b, 200 * row / 40.0, 1.5) << row;
		EXPECT_EQ(c.a, 255);
	}
	EXPECT_EQ(board.At(5, 40), BLACK);

	// A rectangle drawn at half opacity is a ramp from its colour to half its colour, the
	// alphas ignored without a radius.
	Board half(10, 20);
	half.painter.SetColor(200, 80, 40, 0);
	half.painter.SetAlpha(128, 0);
	half.painter.SetColor(100, 40, 20, 1);
	half.painter.SetAlpha(128, 1);
	half.painter.DrawRect(0, 0, 10, 20, 2, 0);
	EXPECT_EQ(half.At(3, 0), (Px{200, 80, 40, 255}));
	EXPECT_NEAR(half.At(3, 19).r, 105, 1.5);

	// Filled and rounded with gradient fill on: the same ramp inside the corners, opaque.
	Board round(20, 50);
	round.painter.SetColor(200, 100, 0, 0);
	round.painter.SetColor(0, 100, 200, 1);
	round.painter.SetAlpha(0, 1);
	round.painter.SetGradientFill(true);
	round.painter.DrawRect(0, 0, 20, 40, 0, 4);
	EXPECT_NEAR(round.At(10, 20).r, 100, 2);
	EXPECT_NEAR(round.At(10, 20).b, 100, 2);
	EXPECT_EQ(round.At(10, 20).a, 255);
}

TEST(PainterTest, AxisAlignedLinesAreCrispAndDiagonalsSmooth)
{
	Board board(40, 40);
	board.painter.SetColor(255, 255, 0, 0);
	board.painter.SetAlpha(10, 0); // lines are always opaque
	board.painter.DrawLine(20, 5, 10, 5);
	for (int x = 10; x <= 20; ++x) EXPECT_EQ(board.At(x, 5), (Px{255, 255, 0, 255})) << x;
	EXPECT_EQ(board.At(9, 5), BLACK);
	EXPECT_EQ(board.At(21, 5), BLACK);
	EXPECT_EQ(board.At(15, 4), BLACK);
	EXPECT_EQ(board.At(15, 6), BLACK);

	board.painter.DrawLine(3, 10, 3, 30);
	for (int y = 10; y <= 30; ++y) EXPECT_EQ(board.At(3, y), (Px{255, 255, 0, 255})) << y;
	EXPECT_EQ(board.At(2, 20), BLACK);
	EXPECT_EQ(board.At(4, 20), BLACK);

	// A diagonal covers some pixels in part.
	board.painter.DrawLine(10, 10, 30, 37);
	int partial = 0;
	for (int y = 10; y <= 37; ++y)
	{
		for (int x = 10; x <= 30; ++x)
		{
			const int r = board.At(x, y).r;
			if (r > 20 && r < 235) ++partial;
		}
	}
	EXPECT_GT(partial, 10);
}

TEST(PainterTest, ClipKeepsDrawingInside)
{
	Board board(30, 30);
	board.painter.SetColor(255, 0);
	board.painter.SetClipRect(iVec4(5, 5, 10, 10));
	EXPECT_EQ(board.painter.GetClipRect(), iVec4(5, 5, 10, 10));
	board.painter.DrawRect(0, 0, 30, 30, 0, 0);
	EXPECT_EQ(board.At(0, 0), (Px{255, 255, 255, 255})) << "clipping is off";

	board.painter.SetColor(0, 0);
	board.painter.Clear();
	board.painter.SetClipping(true);
	board.painter.SetColor(255, 0);
	board.painter.DrawRect(0, 0, 30, 30, 0, 0);
	Ink ink = InkOf(board, 0, 0, 30, 30);
	EXPECT_EQ(ink.left, 5);
	EXPECT_EQ(ink.top, 5);
	EXPECT_EQ(ink.right, 14);
	EXPECT_EQ(ink.bottom, 14);

	// Clear stays inside the clip as well.
	board.painter.SetColor(0, 0, 255, 0);
	board.painter.Clear();
	EXPECT_EQ(board.At(5, 5), (Px{0, 0, 255, 255}));
	EXPECT_EQ(board.At(20, 20), BLACK);
}

TEST(PainterTest, PaintingStaysInThePaintedRectangle)
{
	Painter painter;
	ASSERT_TRUE(painter.BeginPaint(0, 0, 50, 40, 50, 40));
	painter.SetColor(0, 0);
	painter.Clear();
	painter.EndPaint();

	// Without clipping the paint rectangle is the clip, and text is held inside its own box too.
	ASSERT_TRUE(painter.BeginPaint(10, 10, 20, 20, 50, 40));
	painter.SetColor(255, 0);
	painter.DrawRect(0, 0, 50, 40, 0, 0);
	painter.EndPaint();
	EXPECT_EQ(Pixel(painter.GetCanvas(), 9, 10), BLACK);
	EXPECT_EQ(Pixel(painter.GetCanvas(), 10, 10), (Px{255, 255, 255, 255}));
	EXPECT_EQ(Pixel(painter.GetCanvas(), 29, 29), (Px{255, 255, 255, 255}));
	EXPECT_EQ(Pixel(painter.GetCanvas(), 30, 29), BLACK);

	// The back buffer grows with the client area and never shrinks.
	ASSERT_TRUE(painter.BeginPaint(0, 0, 80, 20, 80, 20));
	painter.EndPaint();
	EXPECT_EQ(painter.GetCanvas().GetWidth(), 80);
	EXPECT_EQ(painter.GetCanvas().GetHeight(), 40);
	EXPECT_FALSE(painter.BeginPaint(0, 0, 10, 10, 40000, 10)) << "a side the canvas cannot hold";
}

TEST(PainterTest, PrimitivesGolden)
{
	Board board(160, 100);
	Painter& p = board.painter;
	p.SetColor(40, 0);
	p.Clear();
	// Rounded corners limited to half the height, filled, outlined and as a ramp.
	p.SetColor(230, 140, 40, 0);
	p.DrawRect(5, 5, 30, 10, 0, 20);
	p.DrawRect(5, 20, 30, 10, 1, 20);
	p.SetColor(20, 90, 220, 1);
	p.DrawRect(5, 35, 30, 30, 2, 8);
	p.SetGradientFill(true);
	p.DrawRect(40, 35, 30, 30, 0, 8);
	p.SetGradientFill(false);
	// Plain ramp, plain frame, translucent plate.
	p.DrawRect(40, 5, 30, 25, 2, 0);
	p.SetColor(255, 255, 255, 0);
	p.DrawRect(75, 5, 20, 20, 1, 0);
	p.SetAlpha(100, 0);
	p.DrawRect(80, 10, 20, 20, 0, 0);
	p.SetAlpha(255, 0);
	// Crisp and smooth lines, a filled and an outlined triangle.
	p.SetColor(120, 255, 120, 0);
	p.DrawLine(105, 5, 155, 5);
	p.DrawLine(105, 5, 105, 45);
	p.DrawLine(105, 45, 155, 10);
	p.DrawPolygon({Vec2(80, 40), Vec2(100, 90), Vec2(60, 90)}, false);
	p.DrawPolygon({Vec2(110, 55), Vec2(150, 60), Vec2(130, 95)}, true);
	ExpectGolden(board.Canvas(), "primitives");
}

TEST(PainterTest, TextIsPlacedByItsAlignmentFlags)
{
	Board board(300, 200);
	Painter& p = board.painter;
	p.SetColor(255, 0);
	p.SelectFont(nullptr, 1.0f, 0);
	const WString word = u"Middle";
	const int width = p.GetTextWidth(nullptr, word, 1.0f, 0);
	const int height = p.GetTextHeight(nullptr, 1.0f, 0);
	ASSERT_GT(width, 20);
	ASSERT_GT(height, 10);

	// Centred both ways in 100 x 40: the line box sits at ((100 - w) / 2, (40 - h) / 2).
	p.DrawText(word, 10, 10, 100, 40, TEXT_CENTER | TEXT_MIDDLE);
	Ink ink = InkOf(board, 0, 0, 150, 60);
	ASSERT_FALSE(ink.Empty());
	EXPECT_NEAR(ink.CentreX(), 10 + 50, 1.5);
	const int linetop = 10 + (40 - height) / 2;
	EXPECT_GE(ink.top, linetop);
	EXPECT_LE(ink.bottom, linetop + height);

	// TEXT_BOTTOM has no effect: the text stays at the top; right alignment ends at the edge.
	p.DrawText(word, 160, 10, 100, 40, TEXT_BOTTOM | TEXT_RIGHT);
	ink = InkOf(board, 150, 0, 300, 60);
	ASSERT_FALSE(ink.Empty());
	EXPECT_LE(ink.top, 10 + height / 2);
	EXPECT_NEAR(ink.right + 1, 260, 2.0);
	EXPECT_GE(ink.left, 260 - width - 1);

	// Word break makes lines of the rectangle's width; without it the line runs on, clipped.
	p.DrawText(WString(u"one two three four"), 10, 80, 60, 100, TEXT_WORDBREAK);
	ink = InkOf(board, 0, 70, 150, 200);
	EXPECT_GT(ink.bottom - ink.top, height) << "more than one line";
	EXPECT_LE(ink.right, 70);
	p.DrawText(WString(u"one two three four"), 160, 80, 60, 100, TEXT_LEFT);
	ink = InkOf(board, 150, 70, 300, 200);
	EXPECT_LT(ink.bottom - ink.top, height);
	EXPECT_EQ(ink.right, 219) << "cut at the rectangle";

	// Nothing for a rectangle without area.
	Board none(50, 50);
	none.painter.SetColor(255, 0);
	none.painter.SelectFont(nullptr, 1.0f, 0);
	none.painter.DrawText(WString(u"x"), 5, 5, 0, 30, 0);
	none.painter.DrawText(WString(u"x"), 5, 5, 30, -1, 0);
	EXPECT_TRUE(InkOf(none, 0, 0, 50, 50).Empty());
}

TEST(PainterTest, TextGolden)
{
	Board board(220, 120);
	Painter& p = board.painter;
	p.SetColor(250, 250, 250, 0);
	p.SelectFont(nullptr, 1.0f, 0);
	p.DrawText(WString(u"Left top"), 4, 4, 100, 30, TEXT_LEFT);
	p.DrawText(WString(u"Centre"), 110, 4, 100, 30, TEXT_CENTER | TEXT_MIDDLE);
	p.SetColor(255, 200, 80, 0);
	p.SelectFont(nullptr, 1.5f, 1);
	p.DrawText(WString(u"Bold 1.5"), 4, 40, 210, 30, TEXT_RIGHT);
	p.SetColor(120, 200, 255, 0);
	p.SelectFont(nullptr, 1.0f, 0);
	p.DrawText(WString(u"a\tb\tc\r\nWrapped words in a box"), 4, 72, 130, 48, TEXT_WORDBREAK);
	ExpectGolden(board.Canvas(), "text");
}

TEST(PainterTest, TextWidthsAreMeasuredOncePerFontSizeAndWeight)
{
	Painter painter;
	const WString text = u"Measure me";
	const int width = painter.GetTextWidth(nullptr, text, 1.0f, 0);
	EXPECT_GT(width, 0);
	EXPECT_EQ(painter.GetMeasureCount(), 1u);
	EXPECT_EQ(painter.GetTextWidth(nullptr, text, 1.0f, 0), width);
	EXPECT_EQ(painter.GetMeasureCount(), 1u);

	// Another size or weight is another measurement; so is a new display scale.
	EXPECT_GT(painter.GetTextWidth(nullptr, text, 2.0f, 0), width);
	EXPECT_GT(painter.GetTextWidth(nullptr, text, 1.0f, 1), width);
	EXPECT_EQ(painter.GetMeasureCount(), 3u);
	painter.ScaleChanged();
	EXPECT_EQ(painter.GetTextWidth(nullptr, text, 1.0f, 0), width);
	EXPECT_EQ(painter.GetMeasureCount(), 4u);

	// A font of its own never answers from the default face's entries.
	std::shared_ptr<Font> mono = LoadFont(WString("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
	ASSERT_NE(mono, nullptr);
	const int monowidth = painter.GetTextWidth(mono, text, 12.0f, 0);
	EXPECT_EQ(monowidth, mono->GetTextWidth(text, 12));
	EXPECT_NE(monowidth, width);

	// The widest line counts; tabs move to the next stop.
	EXPECT_EQ(painter.GetTextWidth(nullptr, u"Measure me\nab", 1.0f, 0), width);
	EXPECT_GT(painter.GetTextWidth(nullptr, u"a\tb", 1.0f, 0), painter.GetTextWidth(nullptr, u"ab", 1.0f, 0) + 20);

	// The cache is bounded and its answers never change.
	for (int i = 0; i < int(Painter::TEXTWIDTHCACHESIZE) + 10; ++i) painter.GetTextWidth(nullptr, WString(u"w") + i, 1.0f, 0);
	EXPECT_EQ(painter.GetTextWidth(nullptr, text, 1.0f, 0), width);
	EXPECT_EQ(painter.GetTextWidth(nullptr, u"w5", 1.0f, 0), painter.GetTextWidth(nullptr, u"w6", 1.0f, 0));
}

TEST(PainterTest, TextHeightsComeFromTheFace)
{
	Painter painter;
	const int height = painter.GetTextHeight(nullptr, 1.0f, 0);
	EXPECT_GE(height, 12);
	EXPECT_LE(height, 17);
	EXPECT_GE(painter.GetLineHeight(nullptr, 1.0f, 0), height);
	EXPECT_NEAR(painter.GetTextHeight(nullptr, 2.0f, 0), 2 * height, 2);
	EXPECT_EQ(painter.GetTextHeight(nullptr, 0.0f, 0), 0);
	EXPECT_EQ(painter.GetTextWidth(nullptr, u"abc", -1.0f, 0), 0);
}

TEST(FontTest, MeasuresItsFace)
{
	std::shared_ptr<Font> mono = LoadFont(WString("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"));
	ASSERT_NE(mono, nullptr);
	EXPECT_EQ(mono->GetTextWidth(u"iiii", 20), mono->GetTextWidth(u"MMMM", 20));
	EXPECT_NEAR(mono->GetTextWidth(u"MMMMMMMMMM", 20), 10 * 12, 10);
	// A line over 96 rather than 64: one and a half of it make the face's line.
	EXPECT_GT(mono->GetHeight(20) * 1.5f, 20.0f);
	testing::internal::CaptureStdout();
	EXPECT_EQ(mono->GetHeight(0), 0.0f);
	EXPECT_EQ(mono->GetTextWidth(u"abc", 0), 0);
	testing::internal::GetCapturedStdout();

	const FontHandle handle = mono->GetFontHandle(16);
	EXPECT_TRUE(handle.Valid());
	EXPECT_EQ(handle.pixelsize, 16);
	EXPECT_EQ(mono->GetFontHandle(16).face, handle.face);
	EXPECT_FALSE(mono->GetFontHandle(0).Valid());

	// A file that is not a font, and no file at all.
	EXPECT_EQ(LoadFont(WString(OrvexTest::SourceDir() + "/CMakeLists.txt")), nullptr);
	EXPECT_EQ(LoadFont(WString("/nonexistent/font.ttf")), nullptr);
}

TEST(FontFaceTest, MalformedTextNeitherFailsNorSpoilsTheFace)
{
	std::shared_ptr<Platform::FontFace> face = Platform::FontFace::Load(Platform::DEFAULT_FONT_PATH);
	ASSERT_NE(face, nullptr);
	EXPECT_EQ(face->GetFamilyName(), "DejaVu Sans");
	const double before = face->MeasureText("abc", 12);
	EXPECT_GT(face->MeasureText("a\xff\xfe" "b", 12), 0);
	EXPECT_GT(face->MeasureText(std::string("a\0b", 3), 12), 0);
	EXPECT_EQ(face->MeasureText("abc", 12), before);
}

TEST(PainterTest, PixmapsAreDrawnThroughTheirCanvasCopy)
{
	// Red, green / blue, half-transparent white, scaled ten times.
	std::shared_ptr<Pixmap> pixmap = CreatePixmap(2, 2, TEXTURE_RGBA);
	ASSERT_NE(pixmap, nullptr);
	pixmap->WritePixel(0, 0, Orvex::Rgba(255, 0, 0, 255));
	pixmap->WritePixel(1, 0, Orvex::Rgba(0, 255, 0, 255));
	pixmap->WritePixel(0, 1, Orvex::Rgba(0, 0, 255, 255));
	pixmap->WritePixel(1, 1, Orvex::Rgba(255, 255, 255, 128));
	std::shared_ptr<Platform::Bitmap> bitmap = pixmap->GetBitmap();
	ASSERT_NE(bitmap, nullptr);

	Board board(60, 30);
	const float white[4] = {1, 1, 1, 1};
	board.painter.DrawImage(*bitmap, 0, 0, 20, 20, white, true, 0);
	EXPECT_EQ(board.At(0, 0), (Px{255, 0, 0, 255}));
	EXPECT_EQ(board.At(9, 9), (Px{255, 0, 0, 255}));
	EXPECT_EQ(board.At(10, 0), (Px{0, 255, 0, 255}));
	EXPECT_EQ(board.At(5, 15), (Px{0, 0, 255, 255}));
	EXPECT_NEAR(board.At(15, 15).r, 128, 1);
	EXPECT_EQ(board.At(20, 5), BLACK) << "nothing beyond the rectangle";

	// The block colour tints each channel; its alpha fades the whole picture.
	const float tint[4] = {1, 0.5f, 1, 0.5f};
	board.painter.DrawImage(*bitmap, 30, 0, 20, 20, tint, true, 0);
	EXPECT_NEAR(board.At(30, 0).r, 128, 1);
	EXPECT_NEAR(board.At(40, 0).g, 64, 1);
	EXPECT_EQ(board.At(40, 0).r, 0);

	// A radius cuts the corners; smooth sampling blends neighbours.
	Board round(30, 30);
	round.painter.DrawImage(*bitmap, 0, 0, 30, 30, white, false, 10);
	EXPECT_EQ(round.At(0, 0), BLACK);
	EXPECT_EQ(round.At(29, 0), BLACK);
	const Px middle = round.At(15, 7);
	EXPECT_GT(middle.r, 40);
	EXPECT_GT(middle.g, 40);
}
