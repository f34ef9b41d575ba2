#pragma once

#include <cstdint>
#include <memory>

#include "Classes/Core/Object.h"
#include "Classes/Core/WString.h"

namespace Orvex
{
	struct Event;
	class Widget;
}

namespace Orvex::Hub
{
	// The base of every launcher page: one event handler, and one way to subscribe it, so the
	// widgets a page makes report to the page synchronously, inside the emitting call, before the
	// event reaches the main loop's queue.
	class UIElement : public Object
	{
	public:
		// The page's reaction. false consumes the event (later listeners and the queue never see
		// it); true lets it go on. The base lets everything go on.
		virtual bool HandleEvent(const Event& event);
		// Subscribes HandleEvent to events of an id (0: every id) from a source (null: every
		// source). Never undone: the listener table keeps the page alive for the rest of the run.
		virtual void Listen(int32_t id, std::shared_ptr<Object> source);

		// The listener Listen registers: extra is the page.
		static bool EventCallback(const Event& event, std::shared_ptr<Object> extra);

		// Cleared when what the page works on is gone (the launcher that made it ended): its
		// listeners stay registered but let every event pass untouched.
		bool listening = true;
	};
}
