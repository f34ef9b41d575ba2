#include "SpinLock.h"

#include <cstdint>
#include <thread>

#include "../../Platform/Threads.h"

namespace Orvex::Core
{
	// Out of line, so the free case stays one exchange where it is inlined.
	[[gnu::noinline]] void SpinLock::SpinUntilFree()
	{
		for (uint32_t spin = 1; busy.exchange(true, std::memory_order_acquire); ++spin)
		{
			while (busy.load(std::memory_order_relaxed))
			{
				// A holder that lost its processor is let run rather than waited out.
				if (spin % 1024 == 0) std::this_thread::yield();
				else if (spin % 16 == 0) Platform::SpinPause();
				++spin;
			}
		}
	}
}
