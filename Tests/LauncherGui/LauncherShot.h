#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <Orvex.h>
#include <Platform/EventPump.h>

#include "../Painting/PaintingTestSupport.h"
#include "Launcher.h"
#include "TestPaths.h"

namespace LauncherTest
{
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

	// The launcher window's client area as the X server holds it.
	inline PaintingTest::Image Grab(Orvex::Hub::Launcher& launcher)
	{
		PaintingTest::Image shot;
		::Display* reader = XOpenDisplay(nullptr);
		if (reader == nullptr) return shot;
		const Orvex::iVec2 client = launcher.window->ClientSize();
		XImage* image = XGetImage(reader, ::Window(launcher.window->GetHandle()), 0, 0, unsigned(client.x), unsigned(client.y), AllPlanes, ZPixmap);
		if (image != nullptr)
		{
			shot.width = client.x;
			shot.height = client.y;
			shot.pixels.resize(std::size_t(client.x) * client.y);
			for (int y = 0; y < client.y; ++y)
			{
				for (int x = 0; x < client.x; ++x) shot.pixels[std::size_t(y) * client.x + x] = 0xff000000u | (uint32_t(XGetPixel(image, x, y)) & 0xffffff);
			}
			XDestroyImage(image);
		}
		XCloseDisplay(reader);
		return shot;
	}

	// What the server shows of the client area once it matches the window's back buffer, the
	// launcher's loop running meanwhile.
	inline PaintingTest::Image Shot(Orvex::Hub::Launcher& launcher)
	{
		using namespace std::chrono_literals;
		PaintingTest::Image shot;
		const auto deadline = std::chrono::steady_clock::now() + 3s;
		Orvex::Platform::Canvas& canvas = launcher.window->GetPainter().GetCanvas();
		do
		{
			Orvex::GetGameEngine()->GetPump().Pump(20);
			while (Orvex::PeekEvent()) launcher.Dispatch(Orvex::WaitEvent());
			shot = Grab(launcher);
			if (shot.width == 0) return shot;
			const PaintingTest::Image buffer = PaintingTest::CanvasImage(canvas);
			bool same = buffer.width >= shot.width && buffer.height >= shot.height;
			for (int y = 0; same && y < shot.height; ++y)
			{
				for (int x = 0; same && x < shot.width; ++x) same = (buffer.At(x, y) & 0xffffff) == (shot.At(x, y) & 0xffffff);
			}
			if (same) break;
		} while (std::chrono::steady_clock::now() < deadline);
		return shot;
	}

	// The shot beside the test binary, compared with the reference of that name (written instead
	// when ORVEX_UPDATE_GOLDEN is 1).
	inline void ExpectLooksAsBefore(const PaintingTest::Image& shot, const std::string& name)
	{
		const std::string actual = OrvexTest::BinaryDir() + "/" + name;
		const std::string golden = OrvexTest::SourceDir() + "/Tests/Data/GUI/" + name;
		SavePng(shot, actual);
		if (const char* update = std::getenv("ORVEX_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1")
		{
			SavePng(shot, golden);
			return;
		}
		PaintingTest::Image expected;
		ASSERT_TRUE(PaintingTest::LoadPng(golden, expected)) << golden;
		const PaintingTest::Difference difference = PaintingTest::Compare(shot, expected, 8);
		// Text edges may move by a shade between FreeType builds; shapes may not.
		EXPECT_LT(difference.over, 50u) << "largest difference " << difference.largest << ", see " << actual;
	}
}
