#pragma once

#include <cstdint>
#include <memory>

#include "Object.h"

namespace Orvex
{
	// A periodic timer of the main thread: each tick emits EVENT_TIMERTICK with the timer as
	// source and the tick count as data. Ticks come from the main thread's pump, so they arrive
	// through WaitEvent and PeekEvent, with or without a display. Create, keep and drop timers on
	// the main thread; the ticks stop when the last reference goes.
	class Timer : public Object
	{
	public:
		// Ticks so far.
		int32_t ticks = 0;
		// Milliseconds between ticks.
		int32_t interval = 0;
		// The timer's id in the engine's timer table; -1 until it runs. Ids start at 1.
		int64_t id = -1;

		Timer();
		~Timer() override;

	private:
		// The pump's own id of the periodic call; 0 when none.
		uint64_t pumptimer = 0;

		friend std::shared_ptr<Timer> CreateTimer(int32_t interval);
	};

	// Null when there is no engine or when called off the main thread, which alone runs timers.
	// Intervals below 10 ms tick every 10 ms, as the system timers it stands for did.
	std::shared_ptr<Timer> CreateTimer(int32_t interval);
}
