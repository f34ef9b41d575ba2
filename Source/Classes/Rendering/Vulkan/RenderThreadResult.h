#pragma once

#include <vector>

#include "../../Core/Object.h"
#include "../../Window/Event.h"

namespace Orvex::Render
{
	// A result of the render thread: events for the main thread, emitted there when it takes the
	// rendering manager's results (RenderingThreadManager::DeliverResults).
	class RenderThreadResult : public Object
	{
	public:
		std::vector<Event> events;

		RenderThreadResult();
	};
}
