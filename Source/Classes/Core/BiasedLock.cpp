#include "BiasedLock.h"

#include "../../Platform/Threads.h"

namespace Orvex::Core
{
	namespace
	{
		// Not an address a thread's byte can have.
		constexpr uintptr_t UNBIASED = 1;

		template <typename Done>
		void SpinUntil(Done done)
		{
			for (uint32_t spin = 1; !done(); ++spin) SpinBackOff(spin);
		}
	}

	BiasedLock::BiasedLock()
	{
		if (!Platform::CanFenceOtherThreads())
		{
			owner.store(UNBIASED, std::memory_order_relaxed);
			claimed.store(true, std::memory_order_relaxed);
		}
	}

	bool BiasedLock::Biased() const
	{
		return owner.load(std::memory_order_acquire) != UNBIASED;
	}

	void BiasedLock::LockSlowly()
	{
		const uintptr_t me = ThreadMark();
		for (;;)
		{
			uintptr_t favoured = owner.load(std::memory_order_acquire);
			if (favoured == 0 && owner.compare_exchange_strong(favoured, me, std::memory_order_acq_rel)) favoured = me;
			if (favoured != me) break;
			if (TryOwnerLock()) return;
			// Another thread holds it, or has just made it a plain lock: wait for either to show.
			SpinUntil([&] { return !claimed.load(std::memory_order_acquire) || owner.load(std::memory_order_relaxed) != me; });
		}

		others.Lock();
		if (owner.load(std::memory_order_acquire) != UNBIASED)
		{
			claimed.store(true, std::memory_order_relaxed);
			// After the fence either the favoured thread sees the claim before it holds the lock,
			// or its busy flag is seen here and waited out.
			Platform::FenceOtherThreads();
			SpinUntil([&] { return !busy.load(std::memory_order_acquire); });
			// A lock taken by other threads often enough costs more fences than the favoured
			// thread saves: favour nobody from now on, leaving the claim standing so that the
			// favoured thread comes here too.
			if (++foreigntakes >= FOREIGNWINDOW)
			{
				const uint64_t taken = ownertakes.load(std::memory_order_relaxed);
				if (taken - windowstart < foreigntakes * OWNERSHARE) owner.store(UNBIASED, std::memory_order_release);
				windowstart = taken;
				foreigntakes = 0;
			}
		}
		foreignheld = true;
	}

	void BiasedLock::UnlockForeign()
	{
		foreignheld = false;
		if (owner.load(std::memory_order_relaxed) != UNBIASED) claimed.store(false, std::memory_order_release);
		others.Unlock();
	}
}
