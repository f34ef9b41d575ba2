#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <Orvex.h>
#include "WorldWindow.h"
#include <Classes/Assets/Font.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Entities/World.h>
#include <Classes/Models/Sprite.h>
#include <Classes/SceneObjects/Camera.h>
#include <Platform/FontFace.h>

#include "../InterfaceGui/WindowShot.h"
#include "TestPaths.h"

using namespace Orvex;

class InterfaceFrameX11Test : public VulkanX11::WorldWindowTest
{
protected:
	// An interface drawn into a world as a game's menu is: 320 x 240 interface pixels seen one to
	// one by an orthographic camera over the same rectangle, its widgets' blocks drawn as sprites
	// by the world's render call on the engine's render thread, later widgets over earlier ones,
	// and every block kept inside its widget's visible part (the list's rows stop at its edge).
	// The fallback path reads each material's own texture set and must show the same image.
	void MatchesTheReference(bool fallback, const std::string& shown)
	{
		// More textures than any device binds at once: the device takes the fallback path.
		if (fallback) Core::GetRendererSettings().maxtextures = 1 << 30;
		ASSERT_NO_FATAL_FAILURE(OpenWindowAndWorld(u"Interface", 320, 240));
		camera = CreateCamera(world, PROJECTION_ORTHOGRAPHIC);
		ASSERT_TRUE(camera);
		camera->SetZoom(1.0f);
		camera->SetRange(0.0f, 10.0f);
		camera->SetPosition(width * 0.5f, height * 0.5f, 0.0f);
		camera->SetClearColor(0.5f, 0.0f, 0.5f, 1.0f);

		auto font = LoadFont(WString(String(Platform::DEFAULT_FONT_PATH)));
		ASSERT_TRUE(font);
		auto ui = CreateInterface(world, font, iVec2(width, height));
		ASSERT_TRUE(ui);
		auto panel = CreatePanel(10, 10, 140, 100, ui->root, PANEL_BORDER);
		panel->SetColor(0.25f, 0.3f, 0.45f, 1.0f);
		auto title = CreateLabel(u"Orvex", 10, 10, 120, 20, panel);
		auto clipped = CreateLabel(u"Cut at the edge", 70, 60, 120, 20, panel);
		auto button = CreateButton(u"Start", 10, 120, 140, 30, ui->root);
		auto bar = CreateProgressBar(10, 160, 140, 16, ui->root);
		bar->SetProgress(0.6);
		auto list = CreateListBox(170, 10, 140, 100, ui->root);
		for (const char16_t* item : {u"First", u"Second", u"Third", u"Fourth", u"Fifth", u"Sixth", u"Seventh", u"Eighth"}) list->AddItem(item);
		list->SelectItem(1);
		// A sprite of the game's own in front of the interface, unlit, cut to its left half by its
		// clip region (y down, as the interface's).
		auto plain = CreateSprite(world, 100, 60);
		plain->SetColor(1.0f, 0.5f, 0.0f, 1.0f);
		plain->SetPosition(190.0f, 20.0f, 0.5f);
		plain->SetClipRegion(iVec4(190, 160, 50, 60));

		const std::string golden = OrvexTest::SourceDir() + "/Tests/Data/Render/interface-sprites.png";
		PaintingTest::Image expected;
		const bool haveGolden = PaintingTest::LoadPng(golden, expected);
		PaintingTest::Image shot;
		PaintingTest::Difference difference{};
		bool matched = false;
		const auto start = std::chrono::steady_clock::now();
		for (int frame = 1; !matched && std::chrono::steady_clock::now() - start < std::chrono::seconds(60); ++frame)
		{
			world->Render(framebuffer, false, 0);
			PeekEvent();
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
			if (frame % 10 != 0) continue;
			shot = InterfaceGuiTest::WindowShot(window);
			// Without a reference, the shot after a few seconds is kept for a look.
			if (!haveGolden && std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) break;
			if (shot.width != width || shot.height != height || !haveGolden) continue;
			difference = PaintingTest::Compare(shot, expected, 2);
			matched = difference.over == 0;
		}
		// Set once when the render thread made the device, before the first frame it drew.
		ASSERT_TRUE(engine->renderingmanager->device);
		EXPECT_EQ(engine->renderingmanager->device->fullpath, !fallback);
		const std::string actual = OrvexTest::BinaryDir() + "/" + shown + ".png";
		if (!shot.pixels.empty()) InterfaceGuiTest::SavePng(shot, actual);
		EXPECT_TRUE(haveGolden) << golden << ", see " << actual;
		EXPECT_TRUE(matched) << "largest difference " << difference.largest << ", see " << actual;
	}
};

TEST_F(InterfaceFrameX11Test, InterfaceSpritesReachTheWindowAsTheReferenceShows)
{
	MatchesTheReference(false, "interface-sprites-x11");
}

TEST_F(InterfaceFrameX11Test, TheFallbackPathDrawsTheSameInterface)
{
	MatchesTheReference(true, "interface-sprites-fallback-x11");
}
