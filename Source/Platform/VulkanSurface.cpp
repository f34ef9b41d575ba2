/*
 * Picks the surface kind by whether the backend has a native display: an Xlib surface if it has
 * one, a headless surface if not. Each failure returns 0, the same value as a null surface handle.
 */
#include "VulkanSurface.h"

#include <X11/Xlib.h>

#define VK_USE_PLATFORM_XLIB_KHR
#include <vulkan/vulkan.h>

namespace Orvex::Platform
{
	uint64_t CreateVulkanSurface(DisplayBackend& backend, void* instance, WindowHandle window)
	{
		VkInstance vkinstance = static_cast<VkInstance>(instance);
		// A zero window is refused even on the headless path, which does not otherwise use the
		// window.
		if (vkinstance == VK_NULL_HANDLE || window == 0) return 0;
		VkSurfaceKHR surface = VK_NULL_HANDLE;
		if (::Display* display = static_cast<::Display*>(backend.GetNativeDisplay()))
		{
			// Extension entry points are looked up per instance; null means this instance does not
			// offer the call.
			const auto create = reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(vkGetInstanceProcAddr(vkinstance, "vkCreateXlibSurfaceKHR"));
			if (create == nullptr) return 0;
			VkXlibSurfaceCreateInfoKHR info{VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR};
			info.dpy = display;
			info.window = ::Window(window);
			if (create(vkinstance, &info, nullptr, &surface) != VK_SUCCESS) return 0;
		}
		else
		{
			const auto create = reinterpret_cast<PFN_vkCreateHeadlessSurfaceEXT>(vkGetInstanceProcAddr(vkinstance, "vkCreateHeadlessSurfaceEXT"));
			if (create == nullptr) return 0;
			VkHeadlessSurfaceCreateInfoEXT info{VK_STRUCTURE_TYPE_HEADLESS_SURFACE_CREATE_INFO_EXT};
			if (create(vkinstance, &info, nullptr, &surface) != VK_SUCCESS) return 0;
		}
		return reinterpret_cast<uint64_t>(surface);
	}
}
