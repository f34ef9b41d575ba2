#include "Clock.h"

namespace Orvex::Core
{
	Clock::Clock(int32_t rate) : rate(rate)
	{
		classname = "Clock";
	}

	Clock::~Clock() = default;

	int32_t Clock::GetRate() const
	{
		return rate;
	}

	std::shared_ptr<Clock> CreateClock(int32_t rate)
	{
		return std::make_shared<Clock>(rate);
	}
}
