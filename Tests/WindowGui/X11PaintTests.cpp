/*
 * Paints a window through its event listener and compares the server's pixels with the back
 * buffer. The fixture installs the X11 backend and clears the event queue around the test. A
 * second connection to the server reads the window back, so the comparison sees what has really
 * arrived there. The last image is also saved as a PNG.
 */
#include <gtest/gtest.h>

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
#include "TestPaths.h"

using namespace Orvex;
using namespace std::chrono_literals;

namespace
{
	class X11PaintTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			const char* name = std::getenv("DISPLAY");
			if (name == nullptr || name[0] == 0) GTEST_SKIP() << "no DISPLAY";
			auto backend = Platform::CreateX11DisplayBackend();
			if (!backend) GTEST_SKIP() << "the display does not open";
			GetGameEngine()->SetDisplayBackend(std::move(backend));
			PeekEvent();
			FlushEvents();
		}

		void TearDown() override
		{
			PeekEvent();
			FlushEvents();
		}

		static bool PumpUntil(const std::function<bool()>& condition)
		{
			const auto deadline = std::chrono::steady_clock::now() + 3s;
			while (std::chrono::steady_clock::now() < deadline)
			{
				GetGameEngine()->GetPump().Pump(20);
				PeekEvent();
				if (condition()) return true;
			}
			// The condition may run many times and once more after the deadline, so one with side
			// effects has to clean up after its previous run.
			return condition();
		}
	};

	// The XGetImage pixels as a PNG, for a look at what the server shows.
	void SaveScreenshot(XImage* image, int width, int height, const std::string& path)
	{
		cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
		uint8_t* data = cairo_image_surface_get_data(surface);
		const int stride = cairo_image_surface_get_stride(surface);
		for (int y = 0; y < height; ++y)
		{
			// The stride is in bytes and may be wider than the row, so the row is found before the
			// cast to 32-bit pixels. The mask clears the byte that this format leaves unused.
			for (int x = 0; x < width; ++x) reinterpret_cast<uint32_t*>(data + y * stride)[x] = uint32_t(XGetPixel(image, x, y)) & 0xffffff;
		}
		// Cairo must be told that the pixels were written directly, before it uses the surface
		// again.
		cairo_surface_mark_dirty(surface);
		cairo_surface_write_to_png(surface, path.c_str());
		cairo_surface_destroy(surface);
	}
}

TEST_F(X11PaintTest, ThePaintedWindowShowsTheBackBufferExactly)
{
	// Qualified because Xlib declares a Display of its own in the global namespace.
	auto window = CreateWindow(u"Painted", 20, 20, 240, 160, std::shared_ptr<Orvex::Display>(), WINDOW_TITLEBAR | WINDOW_CLIENTCOORDS);
	ASSERT_NE(window, nullptr);
	int paints = 0;
	ListenEvent(EVENT_WINDOWPAINT, window, [&](const Event&) {
		++paints;
		window->SetColor(235, 238, 242, 0);
		window->Clear();
		window->SetColor(60, 120, 220, 0);
		window->SetColor(20, 60, 140, 1);
		window->DrawRect(10, 10, 100, 40, 2, 8);
		window->SetColor(255, 255, 255, 0);
		window->DrawText(WString(u"Button"), 10, 10, 100, 40, TEXT_CENTER | TEXT_MIDDLE);
		window->SetColor(200, 60, 40, 0);
		window->DrawRect(130, 10, 100, 40, 1, 0);
		window->DrawLine(130, 70, 230, 150);
		window->DrawPolygon({Vec2(20, 150), Vec2(60, 70), Vec2(100, 150)}, false);
		window->SetColor(40, 40, 40, 0);
		window->DrawText(WString(u"Painted with cairo,\nshown by XPutImage."), 130, 60, 100, 90, TEXT_WORDBREAK);
		return true;
	});
	// Mapping may already have painted before the listener came: ask the server again.
	window->Invalidate(0, 0, 240, 160);
	ASSERT_TRUE(PumpUntil([&] { return paints > 0; }));
	const iVec2 client = window->ClientSize();
	// The repaint request and the comparison both count on a client area of exactly the requested
	// size.
	ASSERT_EQ(client, iVec2(240, 160));

	::Display* reader = XOpenDisplay(nullptr);
	ASSERT_NE(reader, nullptr);
	XImage* image = nullptr;
	Platform::Canvas& canvas = window->GetPainter().GetCanvas();
	// Keep pumping until what the server shows is the last paint (a window manager-free server
	// may send more than one expose while mapping).
	int differ = -1;
	// The count starts at -1, so the final check cannot pass if no image was ever fetched.
	PumpUntil([&] {
		// Each round frees the image of the one before; the last one is kept for the screenshot.
		if (image != nullptr) XDestroyImage(image);
		image = XGetImage(reader, ::Window(window->GetHandle()), 0, 0, unsigned(client.x), unsigned(client.y), AllPlanes, ZPixmap);
		if (image == nullptr) return false;
		differ = 0;
		for (int y = 0; y < client.y; ++y)
		{
			// The row is read from the canvas afresh in each round, so a repaint in between is
			// compared with its own pixels.
			const uint32_t* row = reinterpret_cast<const uint32_t*>(canvas.GetData() + std::size_t(y) * canvas.GetStride());
			// Only the three colour bytes count; the top byte carries no visible colour.
			for (int x = 0; x < client.x; ++x) differ += (uint32_t(XGetPixel(image, x, y)) & 0xffffff) != (row[x] & 0xffffff);
		}
		return differ == 0;
	});
	ASSERT_NE(image, nullptr);
	EXPECT_EQ(differ, 0) << "pixels on screen that differ from the back buffer";
	// The check above does not end the test, so a mismatch still leaves a picture to look at.
	SaveScreenshot(image, client.x, client.y, OrvexTest::BinaryDir() + "/painted-window.png");
	XDestroyImage(image);
	XCloseDisplay(reader);
}
