#pragma once

#include <cstdint>
#include <memory>

#include "Object.h"

namespace Orvex::Core
{
	// Paces a loop at a target frame rate. Belongs to the thread that updates it.
	class Clock : public Object
	{
	public:
		explicit Clock(int32_t rate);
		~Clock() override;

		// Target frames per second; below 1 means no limit.
		int32_t GetRate() const;

	private:
		int32_t rate = 0;
	};

	std::shared_ptr<Clock> CreateClock(int32_t rate);
}
