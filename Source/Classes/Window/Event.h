#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "../Core/WString.h"
#include "../Math/iVec2.h"
#include "EventId.h"

namespace Orvex
{
	// What happened, for whoever listens or reads the queue. Copied whenever it is queued,
	// returned or handed to a listener; a queued event keeps its source and extra alive.
	struct Event
	{
		EventId id = EVENT_NONE;
		std::shared_ptr<Object> source;
		int32_t data = 0;
		iVec2 position;
		iVec2 size;
		std::shared_ptr<Object> extra;
		WString text;

		Event();
		Event(int32_t id, std::shared_ptr<Object> source, int32_t data, iVec2 position, iVec2 size, std::shared_ptr<Object> extra, WString text);
	};

	// A listener that returns false consumes the event: later listeners and the queue never see it.
	using EventCallback = bool (*)(const Event& event, std::shared_ptr<Object> extra);
	// The same for callers that bring their own state (the script runtime wraps script functions so).
	using EventFunction = std::function<bool(const Event& event)>;

	// The event queue and its listeners belong to the main thread. Emitting from any other thread
	// hands the event over: the main thread delivers it at its next PeekEvent or WaitEvent.

	// Delivers to the matching listeners, then queues it unless one consumed it.
	void EmitEvent(int32_t id, std::shared_ptr<Object> source = nullptr, int32_t data = 0, int32_t x = 0, int32_t y = 0, int32_t width = 0, int32_t height = 0, std::shared_ptr<Object> extra = nullptr, const WString& text = WString());
	// Delivers a prepared event; queues it only when queue is true and no listener consumed it.
	void EmitEvent(const Event& event, bool queue);

	// Id 0 listens to every id (reached only by events with a source, or whose id is 0); a null
	// source listens to every source. Listeners run in the order they were registered; a source
	// is held weakly and a listener under a source that is gone never runs again.
	void ListenEvent(int32_t id, std::shared_ptr<Object> source, EventCallback callback, std::shared_ptr<Object> extra = nullptr);
	// A callable cannot consume the event.
	void ListenEvent(int32_t id, std::shared_ptr<Object> source, std::function<void()> callable);
	void ListenEvent(int32_t id, std::shared_ptr<Object> source, EventFunction function);

	// Pumps what is pending (handed-over events, timers, the display), then tells whether an
	// event is queued. Never removes one.
	bool PeekEvent();
	// Removes and returns the oldest queued event, pumping and waiting while there is none. Waits
	// for ever when nothing can produce an event.
	Event WaitEvent();
	void FlushEvents();
	// A fresh id of 100 or more for the application's own events; 0 without an engine.
	int32_t AllocEventId();
}
