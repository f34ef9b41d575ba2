#pragma once

#include <cstdint>
#include <memory>

#include "Object.h"

namespace Orvex::Core
{
	// Paces a loop at a target frame rate and tells how many 60 Hz frames the last frame was worth
	// (1 at 60 Hz, 2 at 30 Hz). Belongs to the thread that updates it.
	class Clock : public Object
	{
	public:
		explicit Clock(int32_t rate);
		~Clock() override;

		// Stores the rate, then one update; nothing at all while paused.
		void Update(int32_t rate);
		// One update with the stored rate, paused or not. With a rate of 1 or more it returns
		// no sooner than one frame after the previous frame's scheduled end.
		void Update();
		// Milliseconds of the last update, without the fraction; 0 before the first.
		uint64_t GetTime() const;
		float GetSpeed() const;
		// Time between Pause and Resume does not count as elapsed at the next update.
		void Pause();
		void Resume();
		bool GetPaused() const;

		// Target frames per second; below 1 means no limit.
		int32_t GetRate() const;

		// For tests: where the microseconds come from and how the wait sleeps. Null restores the
		// system's.
		using MicrosecondSource = uint64_t (*)();
		using SleepFunction = void (*)(uint32_t milliseconds);
		void SetTimeSource(MicrosecondSource microseconds, SleepFunction sleep);

	private:
		double time = 0;
		// The first update happened; time alone cannot tell when the clock source starts at 0.
		bool started = false;
		int32_t rate = 0;
		float speed = 1;
		bool paused = false;
		uint64_t pausestart = 0;
		uint64_t pausedtotal = 0;
		MicrosecondSource microseconds = nullptr;
		SleepFunction sleep = nullptr;

		double NowMilliseconds() const;
	};

	std::shared_ptr<Clock> CreateClock(int32_t rate);
}
