#include <gtest/gtest.h>

#include <chrono>
#include <atomic>
#include <thread>

#include <Orvex.h>
#include "VulkanX11.h"
#include <Classes/Core/RendererSettings.h>
#include <Classes/Math/Vec4.h>
#include <Classes/Rendering/Vulkan/GPUDevice.h>
#include <Classes/Rendering/Vulkan/RenderContext.h>
#include <Classes/Rendering/Vulkan/RenderingThreadManager.h>

#include "../InterfaceGui/WindowShot.h"

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	// Waits for the server to show the colour over the whole window (the present may land a
	// little after the queue is idle); returns how many pixels differ at the end.
	size_t ShownOtherThan(const std::shared_ptr<Orvex::Window>& window, uint32_t colour)
	{
		size_t wrong = 0;
		for (int attempt = 0; attempt < 100; ++attempt)
		{
			const auto shot = InterfaceGuiTest::WindowShot(window);
			wrong = shot.pixels.empty() ? size_t(-1) : size_t(std::count_if(shot.pixels.begin(), shot.pixels.end(), [&](uint32_t pixel) { return pixel != colour; }));
			if (wrong == 0) break;
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		return wrong;
	}
}

TEST(RenderContextX11Test, FramesPresentedInAnXWindowShowTheirClearColours)
{
	if (!VulkanX11::UseXServer()) GTEST_SKIP() << "no X display";

	auto window = CreateWindow(u"Frames", 0, 0, 320, 240);
	auto manager = std::make_shared<RenderingThreadManager>();
	auto context = std::make_shared<RenderContext>(manager);
	// The first context makes the device, on its window's surface.
	context->InitializeSurface(window, 0, 320, 240, false);
	ASSERT_TRUE(manager->device);
	ASSERT_TRUE(context->ready);
	EXPECT_EQ(context->surface, manager->device->surface);

	const std::array<Vec4, 2> colours = {Vec4(1.0f, 0.0f, 0.0f, 1.0f), Vec4(0.0f, 0.0f, 1.0f, 1.0f)};
	const std::array<uint32_t, 2> shown = {0xffff0000u, 0xff0000ffu};
	for (int32_t i = 0; i < 120; ++i)
	{
		EXPECT_EQ(context->frameindex, uint64_t(i % 2));
		context->SetClearColor(colours[size_t(i % 2)]);
		ASSERT_TRUE(context->SubmitFrame(false)) << i;
		context->Present();
		if (i % 20 != 0 && i != 119) continue;
		manager->device->WaitIdle();
		EXPECT_EQ(ShownOtherThan(window, shown[size_t(i % 2)]), 0u) << i;
	}

	auto device = manager->device;
	context->Release();
	context.reset();
	manager->device.reset();
	device->Shutdown();
	EXPECT_EQ(device->validationerrors.load(), 0);
}

TEST(RenderContextX11Test, ARenderThreadPresentsWhileTheMainThreadPumpsEvents)
{
	if (!VulkanX11::UseXServer()) GTEST_SKIP() << "no X display";

	auto window = CreateWindow(u"Threads", 0, 0, 320, 240);
	auto manager = std::make_shared<RenderingThreadManager>();
	std::atomic<int32_t> presented{0};
	std::atomic<bool> failed{false};
	// The surface, the swap chain and every present go through the backend's X connection from
	// this thread while the main thread keeps reading events from it.
	std::thread render([&] {
		try
		{
			auto context = std::make_shared<RenderContext>(manager);
			context->InitializeSurface(window, 0, 320, 240, false);
			if (!context->ready) failed = true;
			for (int32_t i = 0; i < 200 && !failed; ++i)
			{
				context->SetClearColor(i % 2 == 0 ? Vec4(1.0f, 0.0f, 0.0f, 1.0f) : Vec4(0.0f, 1.0f, 0.0f, 1.0f));
				if (!context->SubmitFrame(false)) failed = true;
				context->Present();
				++presented;
			}
			manager->device->WaitIdle();
			context->Release();
		}
		catch (...)
		{
			failed = true;
		}
	});
	while (presented < 200 && !failed)
	{
		window->SetText(WString(u"Frame ") + WString(int32_t(presented)));
		PeekEvent();
	}
	render.join();
	EXPECT_FALSE(failed);
	EXPECT_EQ(presented.load(), 200);
	auto device = manager->device;
	manager->device.reset();
	device->Shutdown();
	EXPECT_EQ(device->validationerrors.load(), 0);
}
