#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Event.h"

namespace Orvex
{
	// One registration. Exactly one of callback, callable and function is set.
	struct EventListener
	{
		uint64_t sequence = 0; // orders every listener of the process
		int32_t id = 0;
		std::weak_ptr<Object> source;
		EventCallback callback = nullptr;
		std::function<void()> callable;
		EventFunction function;
		std::shared_ptr<Object> extra; // handed to callback
	};

	// Work another thread hands to the main thread's event code: a registration, or an event to
	// deliver (and queue when queue is true). One line keeps both in the order they were made.
	struct EventHandover
	{
		std::optional<EventListener> listener;
		Event event;
		bool queue = false;
	};

	// Event id (0: every id) to source (empty: every source) to listeners in registration order.
	// Sources are ordered by their ownership block, so a key stays valid after its object is gone.
	using EventListenerTable = std::map<int32_t, std::map<std::weak_ptr<Object>, std::vector<EventListener>, std::owner_less<std::weak_ptr<Object>>>>;
}
