#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include <Orvex.h>
#include "VulkanX11.h"
#include <Classes/Assets/Framebuffer.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Rendering/Render/RenderWorld.h>
#include <Classes/Rendering/Vulkan/GPUDevice.h>
#include <Classes/Rendering/Vulkan/RenderBuffer.h>
#include <Classes/Rendering/Vulkan/RenderingThreadManager.h>

#include "../InterfaceGui/WindowShot.h"
#include <cairo.h>

using namespace Orvex;

// A framebuffer on an X window, rendered by the engine's own render thread: the window shows
// what the render thread presents, and no paint of the window covers it.
TEST(FramebufferX11Test, TheRenderThreadPresentsIntoAFramebufferWindow)
{
	if (!VulkanX11::UseXServer()) GTEST_SKIP() << "no X display";
	Core::GameEngine* engine = GetGameEngine();
	ASSERT_TRUE(engine->multithreaded);
	const auto manager = engine->renderingmanager;

	auto window = CreateWindow(u"Framebuffer", 40, 40, 320, 200, std::shared_ptr<Orvex::Display>(), WINDOW_TITLEBAR | WINDOW_CLIENTCOORDS);
	ASSERT_TRUE(window);
	auto framebuffer = CreateFramebuffer(window);
	ASSERT_TRUE(framebuffer);
	const auto target = framebuffer->GetRenderBuffer();
	manager->AddCommand([target] { target->SetClearColor(Vec4(0.2f, 0.6f, 0.4f, 1.0f)); });
	auto world = std::make_shared<Render::RenderWorld>();

	// Frames come from the render thread; the paints in between (what an expose would start) must
	// not cover them.
	bool shown = false;
	uint32_t seen = 0;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	for (uint64_t frame = 1; !shown && std::chrono::steady_clock::now() < deadline; ++frame)
	{
		manager->QueueRender(world, target, 0, frame, false);
		window->Paint(0, 0, 320, 200);
		PeekEvent();
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
		if (frame % 10 != 0) continue;
		const auto shot = InterfaceGuiTest::WindowShot(window);
		if (shot.pixels.empty()) continue;
		seen = shot.pixels[shot.pixels.size() / 2];
		shown = seen != 0xff000000u && std::all_of(shot.pixels.begin(), shot.pixels.end(), [&](uint32_t pixel) { return pixel == seen; });
	}
	EXPECT_TRUE(shown) << std::hex << seen;
	if (const char* path = std::getenv("ORVEX_FRAMEBUFFER_SHOT"))
	{
		// For looking at by eye.
		auto shot = InterfaceGuiTest::WindowShot(window);
		cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(shot.pixels.data()), CAIRO_FORMAT_ARGB32, shot.width, shot.height, shot.width * 4);
		cairo_surface_write_to_png(surface, path);
		cairo_surface_destroy(surface);
	}

	// Stop drawing, then let the framebuffer go: the swap chain goes on the render thread.
	manager->QueueRender(nullptr, nullptr, 0, 0, false);
	framebuffer.reset();
	EXPECT_EQ(window->GetFramebuffer(), nullptr);
	// The default material and its shader family (kept alive by the asset cache) post their
	// releases to the render thread, so they go before it finishes, while the device exists.
	engine->defaultmaterial.reset();
	ClearKeepAlive();
	manager->QueueRender(nullptr, nullptr, 0, 0, false);
	manager->Finish();
	manager->DeliverResults();
	manager->defaultMaterial.reset();
	manager->currentVisibilityList.reset();
	world.reset();
	if (auto device = std::move(manager->device))
	{
		// The clear colour as the surface stores it: encoded for an sRGB surface, as is otherwise.
		const bool srgb = device->swapchaintemplate.imageFormat == VK_FORMAT_B8G8R8A8_SRGB || device->swapchaintemplate.imageFormat == VK_FORMAT_R8G8B8A8_SRGB;
		const auto channel = [srgb](float linear) {
			const float encoded = srgb ? (linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f) : linear;
			return int(std::lround(encoded * 255.0f));
		};
		EXPECT_NEAR(int(seen >> 16 & 0xff), channel(0.2f), 2) << std::hex << seen;
		EXPECT_NEAR(int(seen >> 8 & 0xff), channel(0.6f), 2) << std::hex << seen;
		EXPECT_NEAR(int(seen & 0xff), channel(0.4f), 2) << std::hex << seen;
		device->WaitIdle();
		device->Shutdown();
		EXPECT_EQ(device->validationerrors.load(), 0);
	}
}
