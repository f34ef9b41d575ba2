#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <Orvex.h>
#include <Classes/Core/RendererSettings.h>
#include <Classes/Rendering/Vulkan/GPUDevice.h>
#include <Platform/HeadlessDisplay.h>

// A device on lavapipe with the validation layer, made for a headless window of a fresh simulated
// desktop. Any validation error fails the test; the renderer settings the device may lower come
// back afterwards.
class VulkanFixture : public testing::Test
{
protected:
	Orvex::Core::RendererSettings saved;
	std::shared_ptr<Orvex::Window> window;
	std::shared_ptr<Orvex::Render::RenderingThreadManager> manager;
	std::shared_ptr<Orvex::Render::GPUDevice> device;

	void SetUp() override
	{
		saved = Orvex::Core::GetRendererSettings();
		Orvex::Core::GetRendererSettings().validationlayers = {"VK_LAYER_KHRONOS_validation"};
		Orvex::GetGameEngine()->SetDisplayBackend(Orvex::Platform::CreateHeadlessDisplayBackend());
		window = Orvex::CreateWindow(u"Vulkan", 0, 0, 320, 240, std::shared_ptr<Orvex::Display>(), Orvex::WINDOW_TITLEBAR);
		manager = MakeManager();
		device = std::make_shared<Orvex::Render::GPUDevice>(manager);
	}

	void TearDown() override
	{
		if (manager)
		{
			manager->Finish();
			manager->device.reset();
		}
		if (device) device->Shutdown();
		if (device) EXPECT_EQ(device->validationerrors.load(), 0);
		device.reset();
		manager.reset();
		window.reset();
		Orvex::Core::GetRendererSettings() = saved;
		Orvex::PeekEvent();
		Orvex::FlushEvents();
	}

	// The manager the device belongs to; a suite may hand in one of its own kind.
	virtual std::shared_ptr<Orvex::Render::RenderingThreadManager> MakeManager()
	{
		return std::make_shared<Orvex::Render::RenderingThreadManager>();
	}

	bool Initialize()
	{
		return device->Initialize(window->GetHandle(), true);
	}

	// The message of the RuntimeError the call raises; empty when it raises none.
	template <typename Call>
	static std::string Raised(Call&& call)
	{
		try
		{
			call();
		}
		catch (const Orvex::RuntimeErrorException& error)
		{
			return error.what();
		}
		return std::string();
	}
};
