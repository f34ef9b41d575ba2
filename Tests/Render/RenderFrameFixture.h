#pragma once

#include "RenderFixture.h"

#include <cstring>
#include <vector>

#include <Classes/Files/Buffer.h>
#include <Classes/Rendering/Vulkan/GPUBuffer.h>
#include <Classes/Rendering/Vulkan/GPUDevice.h>
#include <Classes/Rendering/Vulkan/RenderContext.h>
#include <Platform/HeadlessDisplay.h>

// A window's render context on lavapipe, drawn by single-threaded render calls on this thread.
class RenderFrameFixture : public RenderFixture
{
protected:
	std::shared_ptr<Orvex::Window> window;
	std::shared_ptr<Orvex::Render::RenderContext> context;

	void SetUp() override
	{
		RenderFixture::SetUp();
		Orvex::GetGameEngine()->SetDisplayBackend(Orvex::Platform::CreateHeadlessDisplayBackend());
		window = Orvex::CreateWindow(u"Render", 0, 0, 320, 240, std::shared_ptr<Orvex::Display>(), Orvex::WINDOW_TITLEBAR);
		context = std::make_shared<Orvex::Render::RenderContext>(manager);
		context->InitializeSurface(window, 0, 320, 240, false);
		ASSERT_TRUE(context->ready);
		ASSERT_NE(manager->device, nullptr);
	}

	void TearDown() override
	{
		if (manager->device)
		{
			manager->device->WaitIdle();
			EXPECT_EQ(manager->device->validationerrors.load(), 0);
		}
		context->Release();
		context.reset();
		// The device goes with the test, not at exit: what holds it goes first.
		manager->Finish();
		manager->dataTextures = {};
		manager->currentTarget.reset();
		manager->currentContext.reset();
		manager->currentVisibilityList.reset();
		if (auto device = std::move(manager->device)) device->Shutdown();
		RenderFixture::TearDown();
	}

	Orvex::Render::GPUBuffer& InstanceBuffer()
	{
		return *manager->device->buffers[Orvex::Render::RenderingThreadManager::INSTANCEBUFFER];
	}

	// Bytes of one of the device's shared buffers as the last frame sent them.
	std::vector<uint8_t> BufferBytes(int32_t index, uint64_t offset, uint64_t count)
	{
		std::vector<uint8_t> bytes(count);
		manager->device->buffers[std::size_t(index)]->cpucopy->PeekMem(offset, bytes.data(), count);
		return bytes;
	}

	std::vector<uint8_t> InstanceBytes(uint64_t offset, uint64_t count)
	{
		return BufferBytes(Orvex::Render::RenderingThreadManager::INSTANCEBUFFER, offset, count);
	}
};
