/*
 * Delivers events to listeners and queues what they let through. On the main thread EmitEvent
 * collects the matching listeners, runs them in order of registration and then appends the event
 * to the engine's queue, from which WaitEvent takes the oldest. On other threads both events and
 * registrations go into a locked handover list, and a task posted to the pump replays them on the
 * main thread. The listener table and the queue have no lock of their own, which is why other
 * threads must go through that list.
 */
#include "Event.h"

#include <algorithm>

#include "../../Platform/EventPump.h"
#include "../Core/GameEngine.h"
#include "../Core/IDSystem.h"
#include "EventListener.h"

namespace Orvex
{
	namespace
	{
		constexpr std::size_t QUEUELIMIT = 1000;
		// Far above what one pump normally finds; reached only when the main thread stops pumping.
		constexpr std::size_t HANDOVERLIMIT = 65536;

		// Two weak pointers are equivalent when neither orders before the other; this tests for
		// equivalence with an empty one.
		bool IsEverySource(const std::weak_ptr<Object>& source)
		{
			// An expired reference still has its ownership block; only the empty one has none.
			const std::weak_ptr<Object> none;
			return !source.owner_before(none) && !none.owner_before(source);
		}

		// Appends copies of the listeners filed under exactly this id and source. Wildcards are
		// not resolved here; EmitEvent asks for each combination itself.
		void AddListeners(const EventListenerTable& table, int32_t id, const std::weak_ptr<Object>& source, std::vector<EventListener>& found)
		{
			auto byid = table.find(id);
			if (byid == table.end()) return;
			auto bysource = byid->second.find(source);
			if (bysource == byid->second.end()) return;
			found.insert(found.end(), bysource->second.begin(), bysource->second.end());
		}

		// Listeners under a source that is gone can never match again; without this, every
		// short-lived timer or widget would leave its entry behind for good.
		void SweepExpiredSources(Core::GameEngine& engine)
		{
			std::size_t live = 0;
			for (auto byid = engine.listeners.begin(); byid != engine.listeners.end();)
			{
				auto& sources = byid->second;
				for (auto bysource = sources.begin(); bysource != sources.end();)
				{
					if (bysource->first.expired() && !IsEverySource(bysource->first))
						bysource = sources.erase(bysource);
					else
					{
						live += bysource->second.size();
						++bysource;
					}
				}
				if (sources.empty())
					byid = engine.listeners.erase(byid);
				else
					++byid;
			}
			engine.listenssincesweep = 0;
			// The next sweep waits for as many registrations as there are listeners left, and at
			// least 64, so its cost stays in proportion: 500 left means 500 more registrations, 10
			// left means 64.
			engine.sweepthreshold = std::max<std::size_t>(64, live);
		}

		// Declared early because the delivery below calls it, while it reaches that delivery
		// through HandOver.
		void Register(EventListener listener);

		void DeliverHandedOver(Core::GameEngine& engine)
		{
			std::deque<EventHandover> work;
			{
				std::lock_guard<std::mutex> guard(engine.handofflock);
				// Taken out in one swap so the lock is not held while listeners run; they may
				// cause further handovers, and the mutex is not recursive.
				work.swap(engine.handedover);
			}
			for (std::size_t n = 0; n < work.size(); ++n)
			{
				try
				{
					if (work[n].listener)
						Register(std::move(*work[n].listener));
					else
						EmitEvent(work[n].event, work[n].queue);
				}
				catch (...)
				{
					// A listener raised: what is left is delivered at the next pump, in order.
					std::lock_guard<std::mutex> guard(engine.handofflock);
					// A list that is not empty already has a delivery posted by HandOver, so a
					// second is posted only when it was empty.
					const bool posted = !engine.handedover.empty();
					// The remaining items go in front of newer ones. If item 1 of 5 raises, items
					// 2 to 4 are put back and item 1 is not tried again.
					engine.handedover.insert(engine.handedover.begin(), std::make_move_iterator(work.begin() + n + 1), std::make_move_iterator(work.end()));
					if (!posted && !engine.handedover.empty()) engine.GetPump().Post([&engine] { DeliverHandedOver(engine); });
					throw;
				}
			}
		}

		// Registrations and events from other threads share one line, so a worker that registers
		// a listener and then emits has the listener in place for its event.
		void HandOver(Core::GameEngine& engine, EventHandover item)
		{
			bool first;
			{
				std::lock_guard<std::mutex> guard(engine.handofflock);
				// Noted before the list changes: whoever finds it empty posts the delivery, after
				// letting go of the lock.
				first = engine.handedover.empty();
				// At the limit one event leaves as another enters, so the size holds.
				// Registrations are added regardless and can push the list past it.
				if (!item.listener && engine.handedover.size() >= HANDOVERLIMIT)
				{
					// Drop the oldest event; registrations are never dropped.
					auto oldest = std::find_if(engine.handedover.begin(), engine.handedover.end(), [](const EventHandover& h) { return !h.listener; });
					if (oldest != engine.handedover.end()) engine.handedover.erase(oldest);
				}
				engine.handedover.push_back(std::move(item));
			}
			// One delivery serves everything handed over until it runs.
			if (first) engine.GetPump().Post([&engine] { DeliverHandedOver(engine); });
		}

		void Register(EventListener listener)
		{
			Core::GameEngine* engine = GetGameEngine();
			if (engine == nullptr) return;
			if (!engine->IsMainThread())
			{
				HandOver(*engine, EventHandover{std::move(listener), Event(), false});
				return;
			}
			if (++engine->listenssincesweep >= engine->sweepthreshold) SweepExpiredSources(*engine);
			// One counter serves all ids and sources, which lets EmitEvent restore the overall
			// order. A handed-over listener gets its number on delivery, not when the worker
			// registered it.
			listener.sequence = engine->listenersequence++;
			// Both keys are looked up before push_back moves the listener's contents away.
			engine->listeners[listener.id][listener.source].push_back(std::move(listener));
		}

		void RunPumpHook(Core::GameEngine& engine)
		{
			if (engine.pumphook) engine.pumphook();
		}

		// The queue must not be empty; WaitEvent checks before each call.
		Event TakeOldest(Core::GameEngine& engine)
		{
			Event event = std::move(engine.events.front());
			engine.events.pop_front();
			return event;
		}
	}

	Event::Event() = default;

	Event::Event(int32_t id, std::shared_ptr<Object> source, int32_t data, iVec2 position, iVec2 size, std::shared_ptr<Object> extra, WString text)
		: id(EventId(id)), source(std::move(source)), data(data), position(position), size(size), extra(std::move(extra)), text(std::move(text))
	{
	}

	void EmitEvent(int32_t id, std::shared_ptr<Object> source, int32_t data, int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Object> extra, const WString& text)
	{
		EmitEvent(Event(id, std::move(source), data, iVec2(x, y), iVec2(width, height), std::move(extra), text), true);
	}

	void EmitEvent(const Event& event, bool queue)
	{
		Core::GameEngine* engine = GetGameEngine();
		if (engine == nullptr) return;
		if (!engine->IsMainThread())
		{
			// The queue flag travels along, so delivery on the main thread treats the event as the
			// original caller asked.
			HandOver(*engine, EventHandover{std::nullopt, event, queue});
			return;
		}

		// Copied before any listener runs: one registered by a listener waits for the next event.
		std::vector<EventListener> found;
		const std::weak_ptr<Object> every;
		const int32_t id = event.id;
		// A timer tick, id 13, from a timer looks under 0 with any source, 0 with the timer, 13
		// with the timer and 13 with any source. Without a source only the id with any source is
		// tried. Id 0 has its own branch, as the lookups by id and by 0 would otherwise find the
		// same listeners twice.
		if (id != 0)
		{
			if (event.source)
			{
				const std::weak_ptr<Object> source = event.source;
				AddListeners(engine->listeners, 0, every, found);
				AddListeners(engine->listeners, 0, source, found);
				AddListeners(engine->listeners, id, source, found);
			}
			AddListeners(engine->listeners, id, every, found);
		}
		else
		{
			AddListeners(engine->listeners, 0, every, found);
			if (event.source) AddListeners(engine->listeners, 0, std::weak_ptr<Object>(event.source), found);
		}
		// The lookups yield separate groups; sorting merges them into registration order. Sequence
		// numbers differ, so an unstable sort is enough.
		std::sort(found.begin(), found.end(), [](const EventListener& a, const EventListener& b) { return a.sequence < b.sequence; });

		for (const EventListener& listener : found)
		{
			if (listener.callback != nullptr)
			{
				// Returning here skips the later listeners and also the queueing below.
				if (!listener.callback(event, listener.extra)) return;
			}
			else if (listener.callable)
				listener.callable();
			else if (listener.function)
			{
				if (!listener.function(event)) return;
			}
		}

		if (!queue) return;
		// At 1000 waiting events the oldest is lost to make room, so an application that stops
		// reading sees the most recent ones.
		if (engine->events.size() >= QUEUELIMIT) engine->events.pop_front();
		engine->events.push_back(event);
	}

	void ListenEvent(int32_t id, std::shared_ptr<Object> source, EventCallback callback, std::shared_ptr<Object> extra)
	{
		EventListener listener;
		listener.id = id;
		listener.source = source;
		listener.callback = callback;
		listener.extra = std::move(extra);
		Register(std::move(listener));
	}

	void ListenEvent(int32_t id, std::shared_ptr<Object> source, std::function<void()> callable)
	{
		EventListener listener;
		listener.id = id;
		listener.source = source;
		listener.callable = std::move(callable);
		Register(std::move(listener));
	}

	void ListenEvent(int32_t id, std::shared_ptr<Object> source, EventFunction function)
	{
		EventListener listener;
		listener.id = id;
		listener.source = source;
		listener.function = std::move(function);
		Register(std::move(listener));
	}

	bool PeekEvent()
	{
		Core::GameEngine* engine = GetGameEngine();
		if (engine == nullptr) return false;
		engine->GetPump().Pump(0);
		// Runs on each poll, even with nothing queued, and before the test below because the hook
		// may add or take events.
		RunPumpHook(*engine);
		return !engine->events.empty();
	}

	Event WaitEvent()
	{
		Core::GameEngine* engine = GetGameEngine();
		if (engine == nullptr) return Event();
		// An event already waiting is returned at once, without pumping or running the hook.
		if (!engine->events.empty()) return TakeOldest(*engine);
		for (;;)
		{
			engine->GetPump().Pump(-1);
			// A pump can end with nothing queued, for example when a listener consumed the event,
			// so the wait goes on.
			if (engine->events.empty()) continue;
			RunPumpHook(*engine);
			// The hook may have run the application's code, which may have read the queue.
			if (!engine->events.empty()) return TakeOldest(*engine);
		}
	}

	void FlushEvents()
	{
		Core::GameEngine* engine = GetGameEngine();
		// Clears the queue alone; events handed over but not yet delivered still arrive at a later
		// pump.
		if (engine != nullptr) engine->events.clear();
	}

	int32_t AllocEventId()
	{
		Core::GameEngine* engine = GetGameEngine();
		if (engine == nullptr) return 0;
		const int32_t id = engine->eventids->AllocateIDs(1);
		// Allocated number 0 becomes id 100 and 7 becomes 107, clear of the engine's ids below
		// 100. A negative result means failure and gives 0, the value of EVENT_NONE.
		return id < 0 ? 0 : id + 100;
	}
}
