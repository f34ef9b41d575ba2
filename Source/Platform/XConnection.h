#pragma once

namespace Orvex::Platform
{
	// Held while a connection to an X server is opened, by whatever thread opens it: the engine's
	// own connections, and the device creation on the render thread, where the system's Vulkan
	// layers may open one of theirs. Opening a connection looks up the authority file's name in a
	// buffer that libXau shares between every caller in the process, so two at once race.
	class XConnectionGuard
	{
	public:
		XConnectionGuard();
		~XConnectionGuard();
		XConnectionGuard(const XConnectionGuard&) = delete;
		XConnectionGuard& operator=(const XConnectionGuard&) = delete;
	};
}
