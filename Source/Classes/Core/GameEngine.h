#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../Window/Event.h"
#include "../Window/EventListener.h"
#include "Object.h"

namespace Orvex
{
	class Mutex;
	class Stream;

	namespace Platform
	{
		class EventPump;
	}

	namespace Core
	{
		class IDSystem;

		// The one object holding the engine's process-wide state. Each registry says who may
		// touch it; "main thread" ones take no lock. Created on first use by GetGameEngine.
		class GameEngine : public Object
		{
		public:
			GameEngine();
			~GameEngine() override;

			// Printing, from any thread. The print lock keeps one printed line whole and guards
			// the set of texts Warn has printed.
			std::shared_ptr<Mutex> printlock;
			std::set<std::u16string> warned;
			// Set by the script runtime: hands each printed line to the script debugger; immediate
			// false means "queue it for the main thread".
			std::function<void(const std::string& text, bool immediate)> scriptprint;
			// Streams that receive every printed line, in the order added; under the print lock.
			std::vector<std::shared_ptr<Stream>> printstreams;

			// The string settings of SetProperty and GetProperty, from any thread.
			std::mutex propertylock;
			std::map<std::u16string, std::u16string> properties;

			// Events, main thread only. At most 1000 queued; the oldest goes first.
			std::deque<Event> events;
			EventListenerTable listeners;
			uint64_t listenersequence = 0;
			// Registrations since the last sweep of listeners whose source is gone, and the count
			// that triggers the next sweep (kept proportional to the table, so sweeping stays cheap).
			std::size_t listenssincesweep = 0;
			std::size_t sweepthreshold = 64;
			// User event ids are its ids plus 100.
			std::shared_ptr<IDSystem> eventids;
			// Set by the script runtime: called once per pump by PeekEvent and WaitEvent.
			std::function<void()> pumphook;
			// Events emitted and listeners registered on other threads, waiting for the main
			// thread's next pump. The events in it are bounded, so a program whose main thread
			// never pumps does not grow without limit while its workers print.
			std::mutex handofflock;
			std::deque<EventHandover> handedover;

			// The main thread's loop: hand-offs from other threads, the timer table, the display.
			Platform::EventPump& GetPump();
			bool IsMainThread() const;

		private:
			std::unique_ptr<Platform::EventPump> pump;
		};
	}

	// The engine, started on the first call (from any thread; concurrent first calls make one).
	// Null only for a call made while the engine is being made.
	Core::GameEngine* GetGameEngine();
	// The engine when it runs, null otherwise; never starts it.
	Core::GameEngine* FindGameEngine();
}
