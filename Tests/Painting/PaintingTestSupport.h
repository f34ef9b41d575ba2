#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <cairo.h>

#include "Platform/Canvas.h"
#include "TestPaths.h"

namespace PaintingTest
{
	// One pixel of a canvas or picture as straight 8-bit channels.
	struct Px
	{
		int r = 0, g = 0, b = 0, a = 0;
		bool operator==(const Px&) const = default;
	};

	inline std::ostream& operator<<(std::ostream& out, const Px& c)
	{
		return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
	}

	inline Px Unpack(uint32_t p)
	{
		Px c{int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255), int(p >> 24)};
		if (c.a != 0 && c.a != 255)
		{
			c.r = (c.r * 255 + c.a / 2) / c.a;
			c.g = (c.g * 255 + c.a / 2) / c.a;
			c.b = (c.b * 255 + c.a / 2) / c.a;
		}
		return c;
	}

	inline Px Pixel(Orvex::Platform::Canvas& canvas, int x, int y)
	{
		const uint8_t* row = canvas.GetData() + std::size_t(y) * canvas.GetStride();
		return Unpack(reinterpret_cast<const uint32_t*>(row)[x]);
	}

	// A PNG read into premultiplied 0xAARRGGBB words, as the canvas holds them.
	struct Image
	{
		int width = 0;
		int height = 0;
		std::vector<uint32_t> pixels;

		uint32_t At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
	};

	inline bool LoadPng(const std::string& path, Image& image)
	{
		cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
		if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
		{
			cairo_surface_destroy(surface);
			return false;
		}
		// Whatever the file's kind, draw it onto a known layout.
		image.width = cairo_image_surface_get_width(surface);
		image.height = cairo_image_surface_get_height(surface);
		cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
		cairo_t* cr = cairo_create(argb);
		cairo_set_source_surface(cr, surface, 0, 0);
		cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
		cairo_paint(cr);
		cairo_destroy(cr);
		cairo_surface_flush(argb);
		image.pixels.resize(std::size_t(image.width) * image.height);
		const uint8_t* data = cairo_image_surface_get_data(argb);
		const int stride = cairo_image_surface_get_stride(argb);
		for (int y = 0; y < image.height; ++y)
		{
			const uint32_t* row = reinterpret_cast<const uint32_t*>(data + std::size_t(y) * stride);
			for (int x = 0; x < image.width; ++x) image.pixels[std::size_t(y) * image.width + x] = row[x];
		}
		cairo_surface_destroy(argb);
		cairo_surface_destroy(surface);
		return true;
	}

	inline Image CanvasImage(Orvex::Platform::Canvas& canvas)
	{
		Image image;
		image.width = canvas.GetWidth();
		image.height = canvas.GetHeight();
		image.pixels.resize(std::size_t(image.width) * image.height);
		for (int y = 0; y < image.height; ++y)
		{
			const uint32_t* row = reinterpret_cast<const uint32_t*>(canvas.GetData() + std::size_t(y) * canvas.GetStride());
			for (int x = 0; x < image.width; ++x) image.pixels[std::size_t(y) * image.width + x] = row[x];
		}
		return image;
	}

	// The largest difference of any channel of any pixel (straight channels), and how many
	// pixels differ by more than tolerance; sizes must match.
	struct Difference
	{
		int largest = 0;
		std::size_t over = 0;
	};

	inline Difference Compare(const Image& a, const Image& b, int tolerance)
	{
		Difference difference;
		if (a.width != b.width || a.height != b.height) return Difference{255, std::size_t(-1)};
		for (std::size_t i = 0; i < a.pixels.size(); ++i)
		{
			const Px p = Unpack(a.pixels[i]);
			const Px q = Unpack(b.pixels[i]);
			// Colour differences of nearly transparent pixels are invisible; weigh them by alpha.
			const int alpha = std::max(p.a, q.a);
			int d = std::abs(p.a - q.a);
			d = std::max(d, std::abs(p.r - q.r) * alpha / 255);
			d = std::max(d, std::abs(p.g - q.g) * alpha / 255);
			d = std::max(d, std::abs(p.b - q.b) * alpha / 255);
			difference.largest = std::max(difference.largest, d);
			if (d > tolerance) ++difference.over;
		}
		return difference;
	}

	inline std::string GoldenPath(const std::string& name)
	{
		return OrvexTest::SourceDir() + "/Tests/Data/Painting/" + name + ".png";
	}

	// The canvas against Tests/Data/Painting/<name>.png: no channel may differ by more than 2.
	// The drawing is written beside the test binary for a look; ORVEX_UPDATE_GOLDEN=1 writes
	// it over the reference instead.
	inline void ExpectGolden(Orvex::Platform::Canvas& canvas, const std::string& name)
	{
		const std::string actual = OrvexTest::BinaryDir() + "/" + name + ".png";
		canvas.SavePng(actual);
		if (const char* update = std::getenv("ORVEX_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1")
		{
			canvas.SavePng(GoldenPath(name));
			return;
		}
		Image golden;
		ASSERT_TRUE(LoadPng(GoldenPath(name), golden)) << GoldenPath(name);
		const Difference difference = Compare(CanvasImage(canvas), golden, 2);
		EXPECT_EQ(difference.over, 0u) << name << ": largest difference " << difference.largest << ", see " << actual;
	}
}
