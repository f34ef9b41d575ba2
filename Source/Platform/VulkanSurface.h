#pragma once

#include <cstdint>

#include "Display.h"

// Vulkan surfaces for the windows of a display backend. The X11 backend's windows get an Xlib
// surface on the backend's own connection; a backend without a connection (headless) gets a
// headless surface, which presents nowhere but lets the device layer run without a display.
namespace Orvex::Platform
{
	// instance is a VkInstance with the surface extension of the backend enabled (the engine
	// enables every instance extension the loader offers). The VkSurfaceKHR as a 64-bit value, 0
	// when it cannot be made.
	uint64_t CreateVulkanSurface(DisplayBackend& backend, void* instance, WindowHandle window);
}
