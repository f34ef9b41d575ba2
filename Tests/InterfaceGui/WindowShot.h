#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <Orvex.h>
#include <Platform/XConnection.h>
#include <Platform/EventPump.h>

#include "../Painting/PaintingTestSupport.h"
#include "TestPaths.h"

// Shots of what the X server shows, for the window suites' reference images.
namespace InterfaceGuiTest
{
	// A rectangle of a drawable as 0xAARRGGBB words; empty when the server cannot be read.
	inline PaintingTest::Image ReadDrawable(bool root, ::Window drawable, int x, int y, int width, int height)
	{
		PaintingTest::Image shot;
		::Display* reader = nullptr;
		{
			// The render thread may be making its device, which can open a connection too.
			Orvex::Platform::XConnectionGuard guard;
			reader = XOpenDisplay(nullptr);
		}
		if (reader == nullptr) return shot;
		XImage* image = XGetImage(reader, root ? DefaultRootWindow(reader) : drawable, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
		if (image != nullptr)
		{
			shot.width = width;
			shot.height = height;
			shot.pixels.resize(std::size_t(width) * height);
			for (int row = 0; row < height; ++row)
			{
				for (int column = 0; column < width; ++column) shot.pixels[std::size_t(row) * width + column] = 0xff000000u | (uint32_t(XGetPixel(image, column, row)) & 0xffffff);
			}
			XDestroyImage(image);
		}
		XCloseDisplay(reader);
		return shot;
	}

	// What the server shows of the window's client area.
	inline PaintingTest::Image WindowShot(const std::shared_ptr<Orvex::Window>& window)
	{
		const Orvex::iVec2 client = window->ClientSize();
		return ReadDrawable(false, ::Window(window->GetHandle()), 0, 0, client.x, client.y);
	}

	// The screen under the window's client area, windows of its popups included.
	inline PaintingTest::Image ScreenShotOf(const std::shared_ptr<Orvex::Window>& window)
	{
		const Orvex::iVec2 client = window->ClientSize();
		const Orvex::iVec2 corner = Orvex::TransformCoord(0, 0, window, nullptr);
		return ReadDrawable(true, 0, corner.x, corner.y, client.x, client.y);
	}

	// The client area once the server shows the window's back buffer (it may still be exposing
	// the window), or the last shot when it never does.
	inline PaintingTest::Image SettledWindowShot(const std::shared_ptr<Orvex::Window>& window)
	{
		using namespace std::chrono_literals;
		PaintingTest::Image shot;
		Orvex::Platform::Canvas& canvas = window->GetPainter().GetCanvas();
		const Orvex::iVec2 client = window->ClientSize();
		const auto deadline = std::chrono::steady_clock::now() + 3s;
		do
		{
			Orvex::GetGameEngine()->GetPump().Pump(20);
			shot = WindowShot(window);
			if (shot.width != client.x || shot.height != client.y) break;
			PaintingTest::Image buffer = PaintingTest::CanvasImage(canvas);
			bool same = buffer.width >= client.x && buffer.height >= client.y;
			for (int y = 0; same && y < client.y; ++y)
			{
				for (int x = 0; same && x < client.x; ++x) same = (buffer.At(x, y) & 0xffffff) == (shot.At(x, y) & 0xffffff);
			}
			if (same) break;
		} while (std::chrono::steady_clock::now() < deadline);
		return shot;
	}

	inline void SavePng(const PaintingTest::Image& image, const std::string& path)
	{
		cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
		uint8_t* data = cairo_image_surface_get_data(surface);
		const int stride = cairo_image_surface_get_stride(surface);
		for (int y = 0; y < image.height; ++y) std::copy_n(&image.pixels[std::size_t(y) * image.width], image.width, reinterpret_cast<uint32_t*>(data + y * stride));
		cairo_surface_mark_dirty(surface);
		cairo_surface_write_to_png(surface, path.c_str());
		cairo_surface_destroy(surface);
	}

	// The shot as <name>.png beside the test binaries, compared with Tests/Data/GUI/<name>.png:
	// fewer than allowedOver pixels may differ by more than 8 in a channel, as text edges move by a
	// shade between FreeType builds and shapes may not. ORVEX_UPDATE_GOLDEN=1 writes the shot over
	// the reference instead.
	inline void ExpectShotLooksAsReference(const PaintingTest::Image& shot, const std::string& name, uint32_t allowedOver)
	{
		const std::string actual = OrvexTest::BinaryDir() + "/" + name + ".png";
		const std::string golden = OrvexTest::SourceDir() + "/Tests/Data/GUI/" + name + ".png";
		SavePng(shot, actual);
		if (const char* update = std::getenv("ORVEX_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1")
		{
			SavePng(shot, golden);
			return;
		}
		PaintingTest::Image expected;
		ASSERT_TRUE(PaintingTest::LoadPng(golden, expected)) << golden;
		const PaintingTest::Difference difference = PaintingTest::Compare(shot, expected, 8);
		EXPECT_LT(difference.over, allowedOver) << "largest difference " << difference.largest << ", see " << actual;
	}
}
