#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <Orvex.h>

#include "../InterfaceGui/WindowShot.h"
#include "SanitizerBuild.h"
#include "TestPaths.h"

namespace VulkanX11
{
	// Draws frames until every pixel of the window is the colour (0xAARRGGBB) or a minute has
	// passed (longer in sanitizer builds); the centre pixel of the last shot comes back.
	inline uint32_t WaitForWindowColour(const std::shared_ptr<Orvex::Window>& window, uint32_t colour, const std::function<void()>& drawFrame)
	{
		uint32_t centre = 0;
		const auto deadline = OrvexTest::DeadlineAfter(60);
		while (std::chrono::steady_clock::now() < deadline)
		{
			drawFrame();
			const auto shot = InterfaceGuiTest::WindowShot(window);
			if (shot.pixels.empty()) continue;
			centre = shot.At(shot.width / 2, shot.height / 2);
			if (std::all_of(shot.pixels.begin(), shot.pixels.end(), [colour](uint32_t pixel) { return pixel == colour; })) break;
		}
		return centre;
	}

	// Draws frames until the window shows the reference image Tests/Data/Render/<name>.png (2 per
	// channel) or a minute has passed (longer in sanitizer builds): the first frames wait on the
	// render thread building the families' pipelines, which takes seconds on a busy two-core machine.
	// The last shot is kept as <name>-x11.png beside the test binaries for a failure to point at,
	// and returned.
	inline PaintingTest::Image ExpectWindowShowsReference(const std::shared_ptr<Orvex::Window>& window, int32_t width, int32_t height, const std::string& name, const std::function<void()>& drawFrame)
	{
		const std::string golden = OrvexTest::SourceDir() + "/Tests/Data/Render/" + name + ".png";
		PaintingTest::Image expected;
		const bool haveGolden = PaintingTest::LoadPng(golden, expected);
		PaintingTest::Image shot;
		PaintingTest::Difference difference{};
		bool matched = false;
		const auto deadline = OrvexTest::DeadlineAfter(60);
		for (int frame = 1; !matched && std::chrono::steady_clock::now() < deadline; ++frame)
		{
			drawFrame();
			Orvex::PeekEvent();
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
			if (frame % 10 != 0) continue;
			shot = InterfaceGuiTest::WindowShot(window);
			if (shot.width != width || shot.height != height || !haveGolden) continue;
			difference = PaintingTest::Compare(shot, expected, 2);
			matched = difference.over == 0;
		}
		const std::string actual = OrvexTest::BinaryDir() + "/" + name + "-x11.png";
		if (!shot.pixels.empty()) InterfaceGuiTest::SavePng(shot, actual);
		EXPECT_TRUE(haveGolden) << golden << ", see " << actual;
		EXPECT_TRUE(matched) << "largest difference " << difference.largest << ", see " << actual;
		return shot;
	}
}
