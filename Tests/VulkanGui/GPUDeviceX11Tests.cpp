/*
 * Brings up a Vulkan device on a real X window, checks the properties it settled on, makes a
 * surface for a second window and shuts the device down. It needs an X display and is skipped
 * without one.
 */
#include <gtest/gtest.h>

#include <Orvex.h>
#include "VulkanX11.h"
#include <Classes/Core/RendererSettings.h>
#include <Classes/Rendering/Vulkan/GPUBuffer.h>
#include <Classes/Rendering/Vulkan/GPUDevice.h>

using namespace Orvex;
using namespace Orvex::Render;

TEST(GPUDeviceX11Test, DeviceOnAnXWindow)
{
	if (!VulkanX11::UseXServer()) GTEST_SKIP() << "no X display";

	auto window = CreateWindow(u"Vulkan", 0, 0, 320, 240);
	auto manager = std::make_shared<RenderingThreadManager>();
	auto device = std::make_shared<GPUDevice>(manager);
	ASSERT_TRUE(device->Initialize(window->GetHandle(), true));
	EXPECT_NE(device->surface, VK_NULL_HANDLE);
	// llvmpipe is Mesa's software rasteriser, so the test expects to run on that driver and fails
	// on a hardware one.
	EXPECT_NE(device->devicename.ToString().find("llvmpipe"), std::string::npos);
	EXPECT_TRUE(device->fullpath);
	EXPECT_EQ(device->depthformat, VK_FORMAT_D32_SFLOAT);
	EXPECT_EQ(device->buffers[7]->allocatedsize, 44000000u);
	// An X window offers the usual 8-bit formats; the template takes B8G8R8A8_UNORM.
	EXPECT_EQ(device->swapchaintemplate.imageFormat, VK_FORMAT_B8G8R8A8_UNORM);

	// Later windows get surfaces of their own.
	auto second = CreateWindow(u"Second", 0, 0, 160, 120);
	VkSurfaceKHR surface = device->CreateSurface(second->GetHandle());
	ASSERT_NE(surface, VK_NULL_HANDLE);
	VkBool32 supported = VK_FALSE;
	// VK_SUCCESS only says that the query worked; whether the graphics family can present to this
	// surface is in supported.
	EXPECT_EQ(vkGetPhysicalDeviceSurfaceSupportKHR(device->physicaldevice, device->graphicsfamily, surface, &supported), VK_SUCCESS);
	EXPECT_TRUE(supported);
	// The surface is a child of the instance, so it has to go before the device is shut down.
	vkDestroySurfaceKHR(device->instance, surface, nullptr);

	device->Shutdown();
	// Read after Shutdown, so errors reported during teardown count too.
	EXPECT_EQ(device->validationerrors.load(), 0);
}
