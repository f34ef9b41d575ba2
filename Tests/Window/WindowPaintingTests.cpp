/*
 * Checks the way from a paint request to the pixels on the simulated desktop. A posted Paint
 * message or a direct Paint call emits EVENT_WINDOWPAINT, listeners draw into the window's back
 * buffer, and the result is presented to the desktop. The tests compare the presented pixels with
 * the buffer or with known colours. The fixture's listener draws the same picture each time, which
 * gives them a fixed background and plate to look for.
 */
#include "HeadlessDesktop.h"

#include <cstring>

using namespace Orvex;
using Orvex::Platform::MessageKind;

namespace
{
	class WindowPaintTest : public HeadlessDesktop
	{
	protected:
		std::shared_ptr<Orvex::Window> window;
		int paints = 0;
		iVec4 painted;

		void SetUp() override
		{
			HeadlessDesktop::SetUp();
			window = CreateWindow(u"Paint", 0, 0, 120, 80, std::shared_ptr<Orvex::Display>(), WINDOW_CLIENTCOORDS);
			ASSERT_NE(window, nullptr);
			// Drops the events of the window's creation before the listener exists, so the paint
			// count starts at 0.
			Drain();
			// What an interface does when asked to paint: draw into the window.
			ListenEvent(EVENT_WINDOWPAINT, window, [this](const Event& event) {
				++paints;
				painted = iVec4(event.position, event.size);
				window->SetColor(30, 60, 90, 0);
				window->Clear();
				window->SetColor(250, 200, 0, 0);
				window->DrawRect(10, 10, 50, 30, 0, 6);
				window->DrawText(WString(u"Hi"), 0, 0, 120, 80, TEXT_CENTER | TEXT_MIDDLE);
				return true;
			});
		}

		void TearDown() override
		{
			// The window goes before the base class flushes the queue, so events caused by its end
			// are flushed as well.
			window.reset();
			HeadlessDesktop::TearDown();
		}

		uint32_t Presented(int x, int y)
		{
			const auto* state = desktop->GetWindow(window->GetHandle());
			// Presented rows follow each other without padding, so the index is counted in pixels:
			// y times the width plus x.
			return state->presented[std::size_t(y) * state->presentedwidth + x];
		}

		uint32_t Buffer(int x, int y)
		{
			Platform::Canvas& canvas = window->GetPainter().GetCanvas();
			// Back buffer rows are a stride apart, counted in bytes. The row offset is therefore
			// added before the cast and x after it.
			return reinterpret_cast<const uint32_t*>(canvas.GetData() + std::size_t(y) * canvas.GetStride())[x];
		}
	};
}

TEST_F(WindowPaintTest, PaintDrawsThroughTheEventAndPresentsTheBackBuffer)
{
	desktop->Post({MessageKind::Paint, window->GetHandle(), 0, 0, 0, 120, 80});
	Drain();
	ASSERT_EQ(paints, 1);
	EXPECT_EQ(painted, iVec4(0, 0, 120, 80));
	const auto* state = desktop->GetWindow(window->GetHandle());
	ASSERT_EQ(state->presentedwidth, 120);
	ASSERT_EQ(state->presentedheight, 80);
	// Counting the differences gives one failure with a number instead of up to 9600 separate
	// messages.
	int differ = 0;
	for (int y = 0; y < 80; ++y)
	{
		for (int x = 0; x < 120; ++x) differ += Presented(x, y) != Buffer(x, y);
	}
	EXPECT_EQ(differ, 0);
	// The mask leaves out the top byte, so only red, green and blue are compared: 30, 60, 90 is
	// 0x1e3c5a.
	EXPECT_EQ(Presented(0, 0) & 0xffffff, 0x1e3c5au) << "the cleared background";
	EXPECT_EQ(Presented(30, 20) & 0xffffff, 0xfac800u) << "the rounded plate";
}

TEST_F(WindowPaintTest, APartialPaintDrawsAndShowsOnlyItsRectangle)
{
	// A full paint first, so that the pixels outside the later rectangle have a known colour.
	window->Paint(0, 0, 120, 80);
	// The next paint paints another colour, but only the rectangle asked for may change.
	ListenEvent(EVENT_WINDOWPAINT, window, [this](const Event&) {
		// The fixture's listener still runs before this one and passes the event on. Red then
		// covers the whole window as far as the drawing code is concerned, and only the limit to
		// the requested rectangle keeps it in.
		window->SetColor(255, 0, 0, 0);
		window->DrawRect(0, 0, 120, 80, 0, 0);
		return true;
	});
	window->Paint(80, 50, 20, 10);
	EXPECT_EQ(Presented(80, 50) & 0xffffff, 0xff0000u);
	EXPECT_EQ(Presented(99, 59) & 0xffffff, 0xff0000u);
	// The rectangle covers x 80 to 99 and y 50 to 59. These points lie one pixel beyond each of
	// its four sides, where the background must still show.
	for (const iVec2& outside : {iVec2(79, 55), iVec2(100, 55), iVec2(90, 49), iVec2(90, 60)})
	{
		EXPECT_EQ(Presented(outside.x, outside.y) & 0xffffff, 0x1e3c5au) << outside.x << ", " << outside.y;
		EXPECT_EQ(Buffer(outside.x, outside.y) & 0xffffff, 0x1e3c5au) << "the back buffer outside the rectangle is kept";
	}
}

TEST_F(WindowPaintTest, DrawingStateAndTheScaleChange)
{
	window->SetClipRect(iVec4(1, 2, 3, 4));
	EXPECT_EQ(window->GetClipRect(), iVec4(1, 2, 3, 4));
	// Setting the rectangle does not switch clipping on; that is a separate state.
	EXPECT_FALSE(window->GetClipping());
	window->SetClipping(true);
	EXPECT_TRUE(window->GetClipping());
	window->SetDoubleBuffered(true);
	EXPECT_TRUE(window->GetDoubleBuffered());

	// Measured widths are kept until the display's density changes.
	const int width = window->GetTextWidth(nullptr, u"Scaled", 1.0f, 0);
	EXPECT_EQ(window->GetTextWidth(nullptr, u"Scaled", 1.0f, 0), width);
	// Two calls but one measurement: the second answer came from the stored widths.
	EXPECT_EQ(window->GetPainter().GetMeasureCount(), 1u);
	desktop->Post({MessageKind::DpiChanged, window->GetHandle(), 144, 0, 0, 180, 120});
	Drain();
	EXPECT_EQ(window->GetTextWidth(nullptr, u"Scaled", 1.0f, 0), width);
	// The width is the same as before, so only the count shows that the stored value was dropped
	// and the text measured again.
	EXPECT_EQ(window->GetPainter().GetMeasureCount(), 2u);
}
