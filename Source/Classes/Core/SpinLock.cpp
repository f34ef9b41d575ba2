#include "SpinLock.h"

#include <thread>

#include "../../Platform/Threads.h"

namespace Orvex::Core
{
	void SpinBackOff(uint32_t spin)
	{
		if (spin % 1024 == 0) std::this_thread::yield();
		else if (spin % 16 == 0) Platform::SpinPause();
	}

	// Out of line, so the free case stays one exchange where it is inlined.
	[[gnu::noinline]] void SpinLock::SpinUntilFree()
	{
		for (uint32_t spin = 1; busy.exchange(true, std::memory_order_acquire); ++spin)
		{
			while (busy.load(std::memory_order_relaxed))
			{
				SpinBackOff(spin);
				++spin;
			}
		}
	}
}
