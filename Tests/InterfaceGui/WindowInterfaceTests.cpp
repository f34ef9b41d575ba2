#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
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
	// An interface on a real window of the X server: painted by the server's expose requests,
	// fed by pointer input that xdotool makes as a user would.
	class WindowInterfaceTest : public InterfaceGuiTest::XWindowTest
	{
	protected:
		WindowInterfaceTest() : XWindowTest(u"Interface", 960, 600) {}

		void MoveTo(int32_t x, int32_t y)
		{
			const iVec2 screen = TransformCoord(x, y, window, nullptr);
			Xdotool("mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y));
		}

		// What the server shows of the client area.
		PaintingTest::Image Screenshot() { return InterfaceGuiTest::WindowShot(window); }
	};

	// Widget events of the given widgets, as "name event".
	std::vector<std::string> WidgetEvents(const std::vector<Event>& events, const std::vector<std::pair<std::shared_ptr<Widget>, std::string>>& names)
	{
		std::vector<std::string> out;
		for (const Event& event : events)
		{
			const char* kind = nullptr;
			switch (event.id)
			{
			case EVENT_MOUSEENTER: kind = "enter"; break;
			case EVENT_MOUSELEAVE: kind = "leave"; break;
			case EVENT_MOUSEDOWN: kind = "down"; break;
			case EVENT_MOUSEUP: kind = "up"; break;
			case EVENT_WIDGETGAINFOCUS: kind = "focus"; break;
			case EVENT_WIDGETLOSEFOCUS: kind = "blur"; break;
			default: break;
			}
			if (kind == nullptr) continue;
			for (const auto& [widget, name] : names)
			{
				if (event.source == widget) out.push_back(name + " " + kind);
			}
		}
		return out;
	}
}

TEST_F(WindowInterfaceTest, PanelsLabelsAndProgressBarLookAsBefore)
{
	auto frame = CreatePanel(20, 20, 920, 560, ui->root, PANEL_BORDER);
	frame->SetColor(Vec4(0.23f, 0.25f, 0.3f, 1), 0);
	auto group = CreatePanel(20, 20, 420, 240, frame, PANEL_GROUP);
	group->SetText(u"Nested group");
	auto inner = CreatePanel(10, 10, 200, 120, group, PANEL_BORDER);
	inner->SetColor(Vec4(0.1f, 0.3f, 0.5f, 1), 0);
	inner->SetCornerRadius(8);
	CreateLabel(u"Centred in a border", 0, 0, 198, 118, inner, LABEL_CENTER | LABEL_MIDDLE);
	// Only part of it lies in the inner panel's client area; the rest is cut.
	auto spill = CreatePanel(150, 90, 120, 60, inner);
	spill->SetColor(Vec4(0.9f, 0.5f, 0.1f, 1), 0);
	// Wholly outside its parent's client area: nothing of it shows.
	auto outside = CreatePanel(300, 10, 40, 40, inner);
	outside->SetColor(Vec4(1, 0, 0, 1), 0);
	// No alpha: the panel's fill is not drawn, its text is.
	auto clear = CreatePanel(230, 10, 150, 40, group);
	clear->SetColor(Vec4(1, 0, 0, 0), 0);
	clear->SetText(u"see-through");

	CreateLabel(u"Left and top", 480, 30, 200, 24, frame);
	CreateLabel(u"Right, middle, bordered", 480, 70, 300, 40, frame, LABEL_RIGHT | LABEL_MIDDLE | LABEL_BORDER);
	CreateLabel(u"This caption is far too long for its label and ends in dots", 480, 130, 220, 24, frame, LABEL_ELLIPSIS | LABEL_BORDER);
	auto big = CreateLabel(u"Bold and larger", 480, 170, 300, 40, frame, LABEL_CENTER | LABEL_MIDDLE);
	big->SetFontScale(1.5f);
	big->SetFontBold(true);
	auto bar = CreateProgressBar(20, 300, 420, 24, frame);
	bar->SetProgress(0.5);
	auto full = CreateProgressBar(20, 340, 420, 12, frame);
	full->SetProgress(1.0);

	Collect();
	PaintingTest::Image shot;
	// The server may still be exposing the window: take shots until it shows the back buffer.
	Platform::Canvas& canvas = window->GetPainter().GetCanvas();
	const auto deadline = std::chrono::steady_clock::now() + 3s;
	do
	{
		GetGameEngine()->GetPump().Pump(20);
		shot = Screenshot();
		ASSERT_EQ(shot.width, 960);
		ASSERT_EQ(shot.height, 600);
		PaintingTest::Image buffer = PaintingTest::CanvasImage(canvas);
		bool same = buffer.width >= 960 && buffer.height >= 600;
		for (int y = 0; same && y < 600; ++y)
		{
			for (int x = 0; same && x < 960; ++x) same = (buffer.At(x, y) & 0xffffff) == (shot.At(x, y) & 0xffffff);
		}
		if (same) break;
	} while (std::chrono::steady_clock::now() < deadline);
	ASSERT_NO_FATAL_FAILURE(InterfaceGuiTest::ExpectShotLooksAsReference(shot, "window-interface", 50u));

	// Spot checks that hold whatever the fonts: the bar is filled to half its inside.
	const iVec2 barat = bar->GetPosition(true);
	const PaintingTest::Px filled = PaintingTest::Unpack(shot.At(barat.x + 100, barat.y + 12));
	const PaintingTest::Px empty = PaintingTest::Unpack(shot.At(barat.x + 320, barat.y + 12));
	EXPECT_GT(filled.b, 150);
	EXPECT_LT(empty.b, 60);
	const iVec2 outsideat = outside->GetPosition(true);
	EXPECT_NE(PaintingTest::Unpack(shot.At(outsideat.x + 20, outsideat.y + 20)), (PaintingTest::Px{255, 0, 0, 255}));
}

TEST_F(WindowInterfaceTest, PointerInputReachesTheWidgetsInOrder)
{
	if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "xdotool missing";
	// The root covers part of the window, so the rest is a place with no widget at all.
	ui->root->SetLayout(1, 0, 1, 0);
	ui->root->SetShape(0, 0, 600, 400);
	auto a = CreatePanel(50, 50, 200, 100, ui->root);
	auto b = CreatePanel(300, 50, 200, 100, ui->root);
	const std::vector<std::pair<std::shared_ptr<Widget>, std::string>> names{{a, "a"}, {b, "b"}, {ui->root, "root"}};
	MoveTo(100, 100);
	Collect();
	MoveTo(400, 100);
	EXPECT_EQ(WidgetEvents(Collect(), names), (std::vector<std::string>{"a leave", "b enter"}));

	// Pressed in a and released over b: the release goes to a.
	MoveTo(100, 100);
	Collect();
	Xdotool("mousedown 1");
	Collect();
	MoveTo(400, 100);
	Xdotool("mouseup 1");
	EXPECT_EQ(WidgetEvents(Collect(), names), (std::vector<std::string>{"a leave", "b enter", "a up"}));
	EXPECT_EQ(ui->GetFocus(), a);

	// A click where no widget is presses nothing and keeps the focus; the release still goes
	// to the focus, as every release does.
	MoveTo(800, 500);
	Collect();
	Xdotool("click 1");
	EXPECT_EQ(WidgetEvents(Collect(), names), std::vector<std::string>{"a up"});
	EXPECT_EQ(ui->GetFocus(), a);
	EXPECT_EQ(ui->GetHoverWidget(), nullptr);

	MoveTo(400, 100);
	Xdotool("click 1");
	EXPECT_EQ(WidgetEvents(Collect(), names), (std::vector<std::string>{"b enter", "b down", "a blur", "b focus", "b up"}));
}

TEST_F(WindowInterfaceTest, PaintsQueuedWhileAWidgetIsDrawnWaitForThatPaintToEnd)
{
	// A tree whose scroll bar goes away on its next draw: hiding the bar sets the cursor, which
	// polls the window's messages in the middle of the tree's paint. A repaint of another
	// widget is waiting then, and must neither cut the tree's paint short nor be lost.
	auto tree = CreateTreeView(20, 20, 300, 160, ui->root);
	for (int i = 0; i < 30; ++i) tree->root->AddNode(WString(String("Row " + std::to_string(i))));
	auto other = CreatePanel(500, 300, 200, 100, ui->root, PANEL_BORDER);
	Collect();
	tree->root->ClearNodes();
	other->SetColor(Vec4(0.1f, 0.5f, 0.2f, 1), 0);
	Collect();

	// The screen shows the back buffer, and the back buffer is what a whole paint draws.
	Platform::Canvas& canvas = window->GetPainter().GetCanvas();
	auto differing = [](const PaintingTest::Image& a, const PaintingTest::Image& b) {
		std::size_t differ = 0;
		for (int y = 0; y < 600; ++y)
		{
			for (int x = 0; x < 960; ++x) differ += (a.At(x, y) & 0xffffff) != (b.At(x, y) & 0xffffff);
		}
		return differ;
	};
	PaintingTest::Image shot;
	std::size_t differ = 0;
	const auto deadline = std::chrono::steady_clock::now() + 3s;
	do
	{
		GetGameEngine()->GetPump().Pump(20);
		shot = Screenshot();
		ASSERT_EQ(shot.width, 960);
		ASSERT_EQ(shot.height, 600);
		differ = differing(PaintingTest::CanvasImage(canvas), shot);
	} while (differ != 0 && std::chrono::steady_clock::now() < deadline);
	EXPECT_EQ(differ, 0u) << "pixels where the back buffer and the screen differ";
	window->Paint(0, 0, 960, 600);
	EXPECT_EQ(differing(PaintingTest::CanvasImage(canvas), shot), 0u) << "pixels where the screen differs from a whole paint";
	const PaintingTest::Px fill = PaintingTest::Unpack(shot.At(600, 350));
	EXPECT_EQ(fill, (PaintingTest::Px{26, 128, 51, 255}));
}
