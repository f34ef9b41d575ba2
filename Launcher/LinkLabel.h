#pragma once

#include <cstdint>
#include <memory>

#include "Classes/Core/WString.h"

namespace Orvex
{
	class Label;
	class Widget;
}

namespace Orvex::Hub
{
	// A label that behaves as a link: sized to its text (plus 2 pixels each way, measured at
	// scale 1), its right edge kept at x + width with LABEL_RIGHT and its left edge otherwise,
	// drawn in the selection colour with the hand cursor. A left press emits EVENT_WIDGETACTION
	// with the label as source; the press itself still reaches the queue.
	std::shared_ptr<Label> CreateLinkLabel(const WString& text, int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent, int32_t style);
}
