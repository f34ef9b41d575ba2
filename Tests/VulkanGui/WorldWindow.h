#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include <Orvex.h>
#include <Classes/Assets/Framebuffer.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Entities/World.h>
#include <Classes/SceneObjects/Camera.h>

#include "VulkanX11.h"
#include "WindowGolden.h"

namespace VulkanX11
{
	// A reference-image test of one world: the engine on the X server with the validation layer on
	// (skipped without a display), then, once the test opens it, a window with its framebuffer, a
	// world and a camera. Whatever the test itself made is gone by TearDown, which stops the drawing,
	// lets the window's objects go and shuts the engine's rendering down while the device exists.
	class WorldWindowTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			if (!UseXServer()) GTEST_SKIP() << "no X display";
			engine = Orvex::GetGameEngine();
			ASSERT_TRUE(engine->multithreaded);
		}

		// A window of width x height at (40, 40) with a title bar, its framebuffer, a world and a
		// perspective camera clearing to clearColour; call it under ASSERT_NO_FATAL_FAILURE.
		void OpenWorldWindow(const Orvex::WString& title, int32_t windowWidth, int32_t windowHeight, const Orvex::Vec4& clearColour = Orvex::Vec4(0.2f, 0.3f, 0.4f, 1.0f))
		{
			width = windowWidth;
			height = windowHeight;
			window = Orvex::CreateWindow(title, 40, 40, width, height, std::shared_ptr<Orvex::Display>(), Orvex::WINDOW_TITLEBAR | Orvex::WINDOW_CLIENTCOORDS);
			ASSERT_TRUE(window);
			framebuffer = Orvex::CreateFramebuffer(window);
			ASSERT_TRUE(framebuffer);
			world = Orvex::CreateWorld();
			camera = Orvex::CreateCamera(world);
			ASSERT_TRUE(camera);
			camera->SetClearColor(clearColour.x, clearColour.y, clearColour.z, clearColour.w);
		}

		// Renders the world into the window until it shows Tests/Data/Render/<name>.png; the last
		// shot comes back.
		PaintingTest::Image ExpectWorldShowsReference(const std::string& name)
		{
			return ExpectWindowShowsReference(window, width, height, name, [this] { world->Render(framebuffer, false, 0); });
		}

		void TearDown() override
		{
			if (!framebuffer) return;
			world->Render(std::make_shared<Orvex::Framebuffer>(), false, 0);
			framebuffer.reset();
			camera.reset();
			world.reset();
			StopEngineRendering(*engine);
		}

		Orvex::Core::GameEngine* engine = nullptr;
		int32_t width = 0;
		int32_t height = 0;
		std::shared_ptr<Orvex::Window> window;
		std::shared_ptr<Orvex::Framebuffer> framebuffer;
		std::shared_ptr<Orvex::World> world;
		std::shared_ptr<Orvex::Camera> camera;
	};
}
