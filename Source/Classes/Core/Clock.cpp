#include "Clock.h"

#include <algorithm>
#include <cmath>

#include "../Files/System.h"

namespace Orvex::Core
{
	namespace
	{
		uint64_t SystemMicroseconds()
		{
			return Microsecs();
		}

		void SystemSleep(uint32_t milliseconds)
		{
			Sleep(int32_t(milliseconds));
		}

		// Sleeping ends this close to the deadline at the latest; the rest is spun, since a sleep
		// may overshoot by about this much.
		constexpr double SpinMilliseconds = 1.0;
	}

	Clock::Clock(int32_t rate) : rate(rate), microseconds(&SystemMicroseconds), sleep(&SystemSleep)
	{
		classname = "Clock";
	}

	Clock::~Clock() = default;

	double Clock::NowMilliseconds() const
	{
		return double(microseconds()) / 1000.0;
	}

	void Clock::Update(int32_t newrate)
	{
		if (paused) return;
		rate = newrate;
		Update();
	}

	void Clock::Update()
	{
		const double now = NowMilliseconds();
		if (!started)
		{
			started = true;
			time = now;
			// Without a target rate there is no nominal frame to compare with.
			speed = rate >= 1 ? 60.0f / float(rate) : 1.0f;
			return;
		}
		time += double(pausedtotal);
		pausedtotal = 0;
		const double elapsed = now - time;
		speed = float(elapsed * 0.06);
		if (rate < 1)
		{
			// Whole milliseconds only; the fraction is carried into the next frame.
			time = now - (elapsed - std::trunc(elapsed));
			return;
		}
		const double wait = std::max(1000.0 / double(rate) - elapsed, 0.0);
		if (wait == 0)
		{
			time = now;
			return;
		}
		const double deadline = now + wait;
		for (;;)
		{
			const double left = deadline - NowMilliseconds();
			if (left <= 0) break;
			if (left > SpinMilliseconds) sleep(uint32_t(left - SpinMilliseconds));
		}
		// The scheduled end of the frame, so lateness of this wait does not add up over frames.
		time = deadline;
		speed = 60.0f / float(rate);
	}

	uint64_t Clock::GetTime() const
	{
		return uint64_t(time);
	}

	float Clock::GetSpeed() const
	{
		return speed;
	}

	void Clock::Pause()
	{
		if (paused) return;
		paused = true;
		pausestart = microseconds() / 1000;
	}

	void Clock::Resume()
	{
		if (!paused) return;
		paused = false;
		pausedtotal += microseconds() / 1000 - pausestart;
	}

	bool Clock::GetPaused() const
	{
		return paused;
	}

	int32_t Clock::GetRate() const
	{
		return rate;
	}

	void Clock::SetTimeSource(MicrosecondSource source, SleepFunction function)
	{
		microseconds = source != nullptr ? source : &SystemMicroseconds;
		sleep = function != nullptr ? function : &SystemSleep;
	}

	std::shared_ptr<Clock> CreateClock(int32_t rate)
	{
		return std::make_shared<Clock>(rate);
	}
}
