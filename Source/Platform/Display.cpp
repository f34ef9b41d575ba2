#include "Display.h"

#include <cstdlib>

#include "HeadlessDisplay.h"

namespace Orvex::Platform
{
	namespace
	{
		// The desktop's default double-click rectangle: 4 pixels wide and high around the first press.
		constexpr int32_t DOUBLECLICKDISTANCE = 2;
	}

	DisplayBackend::~DisplayBackend() = default;

	MessageKind ClickTracker::Press(WindowHandle window, int32_t button, int32_t x, int32_t y, uint64_t time, uint32_t doubleclicktime)
	{
		const bool pair = armed && window == this->window && button == this->button && std::abs(x - this->x) <= DOUBLECLICKDISTANCE && std::abs(y - this->y) <= DOUBLECLICKDISTANCE && time - this->time <= doubleclicktime;
		this->window = window;
		this->button = button;
		this->x = x;
		this->y = y;
		this->time = time;
		// The press after a double click starts a new pair.
		armed = !pair;
		return pair ? MessageKind::DoubleClick : MessageKind::ButtonDown;
	}

	std::unique_ptr<DisplayBackend> CreateDisplayBackend()
	{
		const char* name = std::getenv("DISPLAY");
		if (name != nullptr && name[0] != 0)
		{
			if (auto x11 = CreateX11DisplayBackend()) return x11;
		}
		return CreateHeadlessDisplayBackend();
	}
}
