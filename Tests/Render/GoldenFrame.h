#pragma once

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../Painting/PaintingTestSupport.h"
#include "TestPaths.h"

// Frames read back from the device compared with the reference images under Tests/Data/Render.
namespace GoldenFrame
{
	// RGBA rows as the comparison's premultiplied ARGB words (every pixel is opaque).
	inline PaintingTest::Image Image(const std::vector<uint8_t>& rgba, int width, int height)
	{
		PaintingTest::Image image;
		image.width = width;
		image.height = height;
		for (size_t i = 0; i + 3 < rgba.size(); i += 4) image.pixels.push_back(0xff000000u | uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 | uint32_t(rgba[i + 2]));
		return image;
	}

	inline void SavePng(const PaintingTest::Image& image, const std::string& path)
	{
		cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
		uint8_t* data = cairo_image_surface_get_data(surface);
		const int stride = cairo_image_surface_get_stride(surface);
		for (int y = 0; y < image.height; ++y) std::copy_n(&image.pixels[size_t(y) * size_t(image.width)], image.width, reinterpret_cast<uint32_t*>(data + y * stride));
		cairo_surface_mark_dirty(surface);
		cairo_surface_write_to_png(surface, path.c_str());
		cairo_surface_destroy(surface);
	}

	// The frame against Tests/Data/Render/<name>.png within 2 per channel; the frame is written
	// beside the test binary as <shown>.png for a look, and over the reference with
	// ORVEX_UPDATE_GOLDEN=1.
	inline void ExpectMatches(const PaintingTest::Image& frame, const std::string& name, const std::string& shown)
	{
		const std::string golden = OrvexTest::SourceDir() + "/Tests/Data/Render/" + name + ".png";
		const std::string actual = OrvexTest::BinaryDir() + "/" + shown + ".png";
		SavePng(frame, actual);
		if (const char* update = std::getenv("ORVEX_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1") SavePng(frame, golden);
		PaintingTest::Image expected;
		ASSERT_TRUE(PaintingTest::LoadPng(golden, expected)) << golden;
		const PaintingTest::Difference difference = PaintingTest::Compare(frame, expected, 2);
		EXPECT_EQ(difference.over, 0u) << name << ": largest difference " << difference.largest << ", see " << actual;
	}

	inline void ExpectMatches(const PaintingTest::Image& frame, const std::string& name)
	{
		ExpectMatches(frame, name, name);
	}
}
