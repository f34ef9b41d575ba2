/*
 * Runs periodic timers on the engine's event pump. CreateTimer files a weak reference under a new
 * id, and the pump's callback carries just that id, so neither keeps the timer alive. Each tick
 * looks the timer up again, and destroying it cancels the pump call and frees the id.
 */
#include "Timer.h"

#include <algorithm>

#include "../../Platform/EventPump.h"
#include "../Window/Event.h"
#include "GameEngine.h"
#include "IDSystem.h"

namespace Orvex
{
	namespace
	{
		constexpr int32_t MinimumInterval = 10;

		void Tick(int64_t id)
		{
			Core::GameEngine* engine = FindGameEngine();
			if (engine == nullptr) return;
			const auto found = engine->timers.find(id);
			if (found == engine->timers.end()) return;
			// The locked reference keeps the timer alive until its event has been emitted.
			std::shared_ptr<Timer> timer = found->second.lock();
			if (!timer) return;
			++timer->ticks;
			EmitEvent(EVENT_TIMERTICK, timer, timer->ticks);
		}
	}

	Timer::Timer()
	{
		classname = "Timer";
	}

	Timer::~Timer()
	{
		if (id < 0) return;
		Core::GameEngine* engine = FindGameEngine();
		if (engine == nullptr) return;
		const uint64_t pumpid = pumptimer;
		// Undoes the +1 from CreateTimer: allocated 0 became id 1, which gives slot 0 back. Both
		// values are copied because a posted stop runs after this object is gone.
		const int32_t slot = int32_t(id - 1);
		// The pump and the timer table belong to the main thread: a timer dropped elsewhere is
		// stopped there.
		auto stop = [pumpid, slot]
		{
			Core::GameEngine* engine = FindGameEngine();
			if (engine == nullptr) return;
			engine->GetPump().RemoveTimer(pumpid);
			engine->timerids->FreeIDs(slot);
		};
		if (engine->IsMainThread())
			stop();
		else
			engine->GetPump().Post(stop);
	}

	std::shared_ptr<Timer> CreateTimer(int32_t interval)
	{
		auto timer = std::make_shared<Timer>();
		timer->interval = interval;
		Core::GameEngine* engine = GetGameEngine();
		if (engine == nullptr || !engine->IsMainThread()) return nullptr;
		const int32_t allocated = engine->timerids->AllocateIDs(1);
		if (allocated < 0) return nullptr;
		const int64_t id = int64_t(allocated) + 1;
		engine->timers[id] = timer;
		timer->id = id;
		timer->pumptimer = engine->GetPump().AddTimer(uint32_t(std::max(interval, MinimumInterval)), [id] { Tick(id); });
		return timer;
	}
}
