/*
 * These tests present frames through a RenderContext into real X windows and check what arrives,
 * two of them by reading pixels back from the server. Each test skips without an X display, opens
 * a 320 x 240 window and lets InitializeSurface create the device that the manager then holds.
 * Frames go out as SubmitFrame followed by Present, with a wait for the idle device before a
 * screenshot is judged. Teardown runs in a fixed order: release the context, drop the manager's
 * reference to the device, shut the device down, and only then expect a validation error count of
 * zero.
 */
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
#include <Classes/Rendering/Vulkan/GPUBuffer.h>
#include <Classes/Rendering/Vulkan/GPUCommandBuffer.h>
#include <Classes/Rendering/Vulkan/RenderPipeline.h>
#include <Classes/Rendering/Vulkan/RenderPipelineSettings.h>
#include <Classes/Rendering/Vulkan/RenderShader.h>
#include <Classes/Rendering/Vulkan/RenderShaderModule.h>
#include <Classes/Rendering/Vulkan/RenderTexture.h>
#include <Classes/Rendering/Vulkan/RenderTextureCore.h>
#include <Classes/Files/Buffer.h>
#include <Classes/Files/BuiltinFiles.h>
#include <Classes/Files/Stream.h>

#include "../InterfaceGui/WindowShot.h"
#include "TestPaths.h"

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	// Waits for the server to show the colour over the whole window (the present may land a
	// little after the queue is idle); returns how many pixels differ at the end.
	size_t ShownOtherThan(const std::shared_ptr<Orvex::Window>& window, uint32_t colour)
	{
		size_t wrong = 0;
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (std::chrono::steady_clock::now() < deadline)
		{
			const auto shot = InterfaceGuiTest::WindowShot(window);
			// An empty shot would count zero differing pixels and pass as a match, so it is given
			// the largest size_t instead and the loop tries again.
			wrong = shot.pixels.empty() ? size_t(-1) : size_t(std::count_if(shot.pixels.begin(), shot.pixels.end(), [&](uint32_t pixel) { return pixel != colour; }));
			if (wrong == 0) break;
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
		}
		return wrong;
	}

	// Loads a SPIR-V file from the built-in test shaders into a buffer of exactly the stream's
	// size and hands it to a module for the given stage. The result is null when the file cannot
	// be opened.
	std::shared_ptr<RenderShaderModule> TestModule(const std::shared_ptr<RenderingThreadManager>& manager, const std::u16string& source, int32_t stage)
	{
		auto stream = ReadBuiltinFile(WString(u"Shaders/Test/" + source + u".spv"));
		if (!stream) return nullptr;
		auto code = CreateBuffer(stream->GetSize());
		stream->Read(code->GetData(), code->GetSize());
		auto module = std::make_shared<RenderShaderModule>(manager);
		module->SetCode(code, stage);
		return module;
	}
}

// Two clear colours alternate with the frame index, so a frame shown late, twice or from the wrong
// image leaves the other colour in the window.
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
		// Read before the submit, the index has to alternate 0, 1, 0, 1, which shows that two
		// frame slots are used in turn.
		EXPECT_EQ(context->frameindex, uint64_t(i % 2));
		context->SetClearColor(colours[size_t(i % 2)]);
		ASSERT_TRUE(context->SubmitFrame(false)) << i;
		context->Present();
		// The window is read back at frames 0, 20, 40, 60, 80 and 100, which are all even and so
		// red, and at frame 119, which is odd and the only look at blue.
		if (i % 20 != 0 && i != 119) continue;
		manager->device->WaitIdle();
		EXPECT_EQ(ShownOtherThan(window, shown[size_t(i % 2)]), 0u) << i;
	}

	// The local reference keeps the device alive after the manager lets go of it, so Shutdown can
	// run once the context is gone and the error count can still be read afterwards.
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
			// The context lives and dies inside this thread; only the manager, the window and the
			// two atomics are shared with the main thread.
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
			// An exception leaving a thread's function would end the whole process. Setting the
			// flag instead also stops the main thread's loop, which would otherwise wait for 200
			// frames that never come.
			failed = true;
		}
	});
	while (presented < 200 && !failed)
	{
		window->SetText(WString(u"Frame ") + WString(int32_t(presented)));
		PeekEvent();
	}
	// The loop above can end while the render thread is still waiting for the device or releasing
	// its context, so the device is not touched here before the join.
	render.join();
	EXPECT_FALSE(failed);
	EXPECT_EQ(presented.load(), 200);
	auto device = manager->device;
	manager->device.reset();
	device->Shutdown();
	EXPECT_EQ(device->validationerrors.load(), 0);
}

TEST(RenderContextX11Test, AWindowShowsATexturesIndexAsTheDefaultUntilItsUploadAndItsTexelsAfter)
{
	if (!VulkanX11::UseXServer()) GTEST_SKIP() << "no X display";

	auto window = CreateWindow(u"Texture", 0, 0, 320, 240);
	auto manager = std::make_shared<RenderingThreadManager>();
	auto context = std::make_shared<RenderContext>(manager);
	context->InitializeSurface(window, 0, 320, 240, false);
	ASSERT_TRUE(context->ready);
	auto device = manager->device;
	ASSERT_NE(device->globalset, VK_NULL_HANDLE);

	auto shader = std::make_shared<RenderShader>(manager);
	shader->SetModule(TestModule(manager, u"Fullscreen.vert", RenderShaderModule::STAGE_VERTEX), RenderShaderModule::STAGE_VERTEX);
	shader->SetModule(TestModule(manager, u"SampleTexture.frag", RenderShaderModule::STAGE_FRAGMENT), RenderShaderModule::STAGE_FRAGMENT);
	RenderPipelineSettings settings;
	// With dynamic rendering the pipeline's colour format has to equal that of the attachment it
	// draws into, so it is taken from the swap chain.
	settings.colorFormats[0] = uint32_t(context->swapchaininfo.imageFormat);
	settings.depthTest = false;
	settings.depthWrite = false;
	settings.cullBackFaces = false;
	auto pipeline = shader->GetPipeline(settings);
	ASSERT_TRUE(pipeline);

	// Four texels, one colour each, drawn over the window with nearest filtering.
	auto texture = std::make_shared<RenderTexture>(manager);
	ASSERT_TRUE(texture->Initialize(TEXTURE_2D, VK_FORMAT_R8G8B8A8_UNORM, 2, 2, 1, 0, false, 1, RenderTexture::FLAG_CLAMPU | RenderTexture::FLAG_CLAMPV, VK_FILTER_NEAREST));
	// The slot is valid as soon as Initialize returns, before there are any texels. Both halves of
	// the test draw with this same index, and only what lies behind it changes.
	const uint32_t index = uint32_t(texture->core->slot);
	ASSERT_LT(index, 16u);
	// The recorder captures the pipeline, device and index by reference, so it must not run after
	// those locals are released.
	context->framerecorder = [&](RenderContext& target, GPUCommandBuffer& commands, uint32_t frame) {
		const auto& buffer = target.imagebuffers[frame];
		buffer->PrepareAttachments(target.rendercommands[frame], 0, 1);
		VkRenderingAttachmentInfo color = buffer->colorattachments[0];
		color.imageView = buffer->colorviews[0];
		color.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
		// The old contents may be undefined because the draw covers every pixel; the result must
		// be stored, since it is what gets presented.
		color.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
		color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
		VkRenderingInfo rendering{VK_STRUCTURE_TYPE_RENDERING_INFO};
		rendering.renderArea = {{0, 0}, {uint32_t(target.size.x), uint32_t(target.size.y)}};
		rendering.layerCount = 1;
		rendering.colorAttachmentCount = 1;
		rendering.pColorAttachments = &color;
		const VkCommandBuffer handle = commands.GetHandle();
		device->vkCmdBeginRenderingKHR(handle, &rendering);
		vkCmdBindPipeline(handle, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->pipeline);
		vkCmdBindDescriptorSets(handle, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->layout, 0, 1, &device->globalset, 0, nullptr);
		// 32 words make 128 bytes, the smallest push constant space Vulkan guarantees. The
		// texture's index goes in the first word and the rest stay zero.
		std::array<uint32_t, 32> push{};
		push[0] = index;
		vkCmdPushConstants(handle, pipeline->layout, VK_SHADER_STAGE_ALL, 0, sizeof(push), push.data());
		const VkViewport viewport{0.0f, 0.0f, float(target.size.x), float(target.size.y), 0.0f, 1.0f};
		vkCmdSetViewport(handle, 0, 1, &viewport);
		vkCmdSetScissor(handle, 0, 1, &rendering.renderArea);
		vkCmdSetDepthBias(handle, 0.0f, 0.0f, 0.0f);
		// Every pipeline reads the engine's vertex; the shader leaves it unread.
		const VkBuffer vertices = device->buffers[7]->buffer;
		const VkDeviceSize offset = 0;
		vkCmdBindVertexBuffers(handle, 0, 1, &vertices, &offset);
		vkCmdDraw(handle, 3, 1, 0, 0);
		device->vkCmdEndRenderingKHR(handle);
	};
	// A failed ASSERT_TRUE leaves only this lambda, not the test around it.
	auto frame = [&] {
		ASSERT_TRUE(context->SubmitFrame(false));
		context->Present();
		device->WaitIdle();
	};
	frame();
	EXPECT_EQ(ShownOtherThan(window, 0xffff00ffu), 0u) << "no data yet: magenta";
	InterfaceGuiTest::SavePng(InterfaceGuiTest::WindowShot(window), OrvexTest::BinaryDir() + "/texture-index-default.png");

	// Row by row from the top: red and green, then blue and white.
	const std::vector<uint8_t> texels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
	auto data = CreateBuffer(texels.size());
	std::memcpy(data->GetData(), texels.data(), texels.size());
	texture->SetPixels(data, 0, 0);
	// Two frames, so that both frame slots have been recorded since the texels were set.
	frame();
	frame();
	// The present may reach the server a little after the queue is idle.
	PaintingTest::Image shot = InterfaceGuiTest::WindowShot(window);
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	// The top left pixel was magenta before the upload and turns red with the first texel. After
	// ten seconds the last shot goes on to the checks below.
	while ((shot.pixels.empty() || shot.pixels[0] != 0xffff0000u) && std::chrono::steady_clock::now() < deadline)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		shot = InterfaceGuiTest::WindowShot(window);
	}
	InterfaceGuiTest::SavePng(shot, OrvexTest::BinaryDir() + "/texture-index-uploaded.png");
	ASSERT_EQ(shot.width, window->ClientSize().x);
	auto at = [&](int x, int y) { return shot.pixels[size_t(y) * size_t(shot.width) + size_t(x)]; };
	const int w = shot.width, h = shot.height;
	// Each texel fills a quarter of the window, and these points are the quarters' centres: in a
	// 320 x 240 shot, x is 80 or 240 and y is 60 or 180.
	EXPECT_EQ(at(w / 4, h / 4), 0xffff0000u);
	EXPECT_EQ(at(3 * w / 4, h / 4), 0xff00ff00u);
	EXPECT_EQ(at(w / 4, 3 * h / 4), 0xff0000ffu);
	EXPECT_EQ(at(3 * w / 4, 3 * h / 4), 0xffffffffu);
	PaintingTest::Image expected;
	const std::string golden = OrvexTest::SourceDir() + "/Tests/Data/Vulkan/texture-index-uploaded.png";
	ASSERT_TRUE(PaintingTest::LoadPng(golden, expected)) << golden;
	// The reference image also covers the edges between the quarters, which the four points miss.
	EXPECT_EQ(PaintingTest::Compare(shot, expected, 2).over, 0u);

	// The recorder goes first because it refers to the pipeline; the objects made on the device
	// follow, then the context, and the device last.
	context->framerecorder = nullptr;
	pipeline.reset();
	shader.reset();
	texture.reset();
	context->Release();
	context.reset();
	manager->device.reset();
	device->Shutdown();
	EXPECT_EQ(device->validationerrors.load(), 0);
}
