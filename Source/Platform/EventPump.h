#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace Orvex::Platform
{
	// The main thread's message loop. One poll() covers the wake-up of work handed over from other
	// threads, the timer table and any descriptor registered here (the display connection plugs in
	// this way), with the nearest timer deadline as time-out, so no display is needed.
	// Everything but Post belongs to the main thread.
	class EventPump
	{
	public:
		using Callback = std::function<void()>;

		virtual ~EventPump();

		// Services whatever is due: work handed over, expired timers, ready descriptors. Waits up
		// to timeoutms for something to arrive first: -1 without limit, 0 not at all. Returns
		// whether anything was serviced.
		virtual bool Pump(int32_t timeoutms) = 0;

		// Any thread: runs work on the main thread at its next pump, in the order posted.
		virtual void Post(Callback work) = 0;

		// A periodic timer; the first tick comes one interval from now. Ticks missed while the
		// main thread was busy are not made up. Returns an id for RemoveTimer (never 0).
		virtual uint64_t AddTimer(uint32_t intervalms, Callback tick) = 0;
		virtual void RemoveTimer(uint64_t id) = 0;
		virtual std::size_t GetTimerCount() const = 0;

		// Calls ready whenever fd is readable (or hung up). One callback per descriptor.
		// pending, when given, is asked before each wait: a connection that has already read
		// input into its own buffer (as Xlib does) says so here, and ready runs without waiting.
		virtual void Watch(int fd, Callback ready, std::function<bool()> pending = nullptr) = 0;
		virtual void Unwatch(int fd) = 0;
	};

	std::unique_ptr<EventPump> CreateEventPump();
}
