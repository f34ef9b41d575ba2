#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include <Orvex.h>
#include <Platform/EventPump.h>

#include "../InterfaceGui/WindowShot.h"
#include "../Painting/PaintingTestSupport.h"
#include "Launcher.h"
#include "TestPaths.h"

namespace LauncherTest
{
	using InterfaceGuiTest::SavePng;

	// The launcher window's client area as the X server holds it.
	inline PaintingTest::Image Grab(Orvex::Hub::Launcher& launcher)
	{
		return InterfaceGuiTest::WindowShot(launcher.window);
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

	// The shot beside the test binary as <name>.png, compared with Tests/Data/GUI/<name>.png (or
	// written over it when ORVEX_UPDATE_GOLDEN is 1); fewer than 50 pixels may differ.
	inline void ExpectLooksAsBefore(const PaintingTest::Image& shot, const std::string& name)
	{
		InterfaceGuiTest::ExpectShotLooksAsReference(shot, name, 50u);
	}
}
