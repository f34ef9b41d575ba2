/*
 * Mirrors the desktop's monitors as Display objects kept on the engine. GetDisplays asks the
 * backend for the current monitors, refills the object it already has for a known handle or makes
 * a new one, and stores the list with the primary first. GetDisplayAtPoint searches that stored
 * list without asking the desktop, so GetDisplays has to run before it can find anything.
 * Position, size and work area are likewise as of the last fill, while GetScale asks again on each
 * call.
 */
#include "Display.h"

#include <algorithm>
#include <cmath>

#include "../../Platform/Display.h"
#include "../Core/GameEngine.h"
#include "Window.h"

namespace Orvex
{
	namespace
	{
		// One divided by 96: a monitor at 144 dpi gets a scale of 1.5.
		constexpr float DPISCALE = 0.010416667f;

		void Fill(Display& display, const Platform::Monitor& monitor)
		{
			display.monitor = monitor.handle;
			display.name = monitor.name;
			display.primary = monitor.primary;
			display.position = iVec2(monitor.rect.x, monitor.rect.y);
			display.size = iVec2(monitor.rect.width, monitor.rect.height);
			display.workarea = iVec4(monitor.workarea.x, monitor.workarea.y, monitor.workarea.width, monitor.workarea.height);
			// A monitor that reports no dpi keeps the object's former values, which are 96 and 1
			// for a new one.
			if (monitor.dpi > 0)
			{
				display.dpi = monitor.dpi;
				display.scale = float(monitor.dpi) * DPISCALE;
			}
		}

		bool FindMonitor(uint64_t handle, Platform::Monitor& found)
		{
			for (const Platform::Monitor& monitor : GetDisplayBackend().GetMonitors())
			{
				if (monitor.handle != handle) continue;
				found = monitor;
				return true;
			}
			return false;
		}
	}

	Display::Display()
	{
		classname = "Display";
	}

	Display::~Display() = default;

	iVec2 Display::GetPosition()
	{
		return position;
	}

	iVec2 Display::GetSize()
	{
		return size;
	}

	float Display::GetScale()
	{
		if (monitor == 0)
		{
			dpi = 96;
			scale = 1;
			return scale;
		}
		Platform::Monitor found;
		// The fallback is returned but not stored, so dpi and scale keep their last known values.
		if (!FindMonitor(monitor, found) || found.dpi == 0) return 1;
		dpi = found.dpi;
		scale = float(dpi) * DPISCALE;
		return scale;
	}

	iVec4 Display::GetWorkArea()
	{
		return workarea;
	}

	uint64_t Display::GetHandle() const
	{
		return monitor;
	}

	void Display::RefreshGraphicsModes()
	{
		graphicsmodes.clear();
		if (monitor == 0) return;
		for (const Platform::DisplayMode& mode : GetDisplayBackend().GetDisplayModes())
		{
			// Square modes go as well as portrait ones: 1080 by 1920 and 1024 by 1024 are both
			// skipped.
			if (mode.bitsperpixel != 32 || mode.width <= mode.height) continue;
			graphicsmodes.emplace_back(mode.width, mode.height, mode.refresh);
		}
		// Sorted by width, then height, then refresh rate. The sort must come before std::unique,
		// which removes only neighbouring duplicates.
		std::sort(graphicsmodes.begin(), graphicsmodes.end(), [](const iVec3& a, const iVec3& b)
		{
			if (a.x != b.x) return a.x < b.x;
			if (a.y != b.y) return a.y < b.y;
			return a.z < b.z;
		});
		graphicsmodes.erase(std::unique(graphicsmodes.begin(), graphicsmodes.end()), graphicsmodes.end());
	}

	std::vector<std::shared_ptr<Display>> GetDisplays()
	{
		Core::GameEngine* engine = GetGameEngine();
		if (engine == nullptr) return {};
		// Holds the old objects alive during the rebuild, so a monitor that is still connected
		// keeps its Display and pointers held elsewhere stay current.
		const std::vector<std::shared_ptr<Display>> previous = std::move(engine->displays);
		engine->displays.clear();
		std::vector<std::shared_ptr<Display>> found;
		for (const Platform::Monitor& monitor : GetDisplayBackend().GetMonitors())
		{
			auto same = std::find_if(previous.begin(), previous.end(), [&](const std::shared_ptr<Display>& d) { return d->monitor == monitor.handle; });
			std::shared_ptr<Display> display = same != previous.end() ? *same : std::make_shared<Display>();
			Fill(*display, monitor);
			display->RefreshGraphicsModes();
			found.push_back(display);
		}
		auto primary = std::find_if(found.begin(), found.end(), [](const std::shared_ptr<Display>& d) { return d->primary; });
		if (primary != found.end()) engine->displays.push_back(*primary);
		for (const auto& display : found)
		{
			if (!display->primary) engine->displays.push_back(display);
		}
		// A desktop that names no primary monitor: the first one stands for it.
		if (primary == found.end()) engine->displays = found;
		return engine->displays;
	}

	std::shared_ptr<Display> GetDisplayAtPoint(int32_t x, int32_t y)
	{
		Core::GameEngine* engine = GetGameEngine();
		if (engine == nullptr) return nullptr;
		for (const auto& display : engine->displays)
		{
			// With two monitors 1920 wide side by side from x 0, 1919 falls on the first and 1920
			// on the second.
			if (x >= display->position.x && y >= display->position.y && x < display->position.x + display->size.x && y < display->position.y + display->size.y) return display;
		}
		return nullptr;
	}
}
