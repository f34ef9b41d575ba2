#include <gtest/gtest.h>

#include <cstdlib>

#include <Orvex.h>
#include <Classes/Core/RendererSettings.h>
#include <Classes/Rendering/Vulkan/GPUBuffer.h>
#include <Classes/Rendering/Vulkan/GPUDevice.h>

using namespace Orvex;
using namespace Orvex::Render;

TEST(GPUDeviceX11Test, DeviceOnAnXWindow)
{
	const char* name = std::getenv("DISPLAY");
	if (name == nullptr || name[0] == 0) GTEST_SKIP() << "no DISPLAY";
	auto backend = Platform::CreateX11DisplayBackend();
	if (!backend) GTEST_SKIP() << "the display does not open";
	GetGameEngine()->SetDisplayBackend(std::move(backend));
	Core::GetRendererSettings().validationlayers = {"VK_LAYER_KHRONOS_validation"};

	auto window = CreateWindow(u"Vulkan", 0, 0, 320, 240);
	auto manager = std::make_shared<RenderingThreadManager>();
	auto device = std::make_shared<GPUDevice>(manager);
	ASSERT_TRUE(device->Initialize(window->GetHandle(), true));
	EXPECT_NE(device->surface, VK_NULL_HANDLE);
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
	EXPECT_EQ(vkGetPhysicalDeviceSurfaceSupportKHR(device->physicaldevice, device->graphicsfamily, surface, &supported), VK_SUCCESS);
	EXPECT_TRUE(supported);
	vkDestroySurfaceKHR(device->instance, surface, nullptr);

	device->Shutdown();
	EXPECT_EQ(device->validationerrors.load(), 0);
}
