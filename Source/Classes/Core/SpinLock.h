#pragma once

#include <atomic>
#include <cstdint>

namespace Orvex::Core
{
	// For holders that only move a few words: a waiter spins (and now and then yields) rather
	// than sleeping in the system as a Mutex would. Not recursive.
	class SpinLock
	{
	public:
		void Lock()
		{
			// Mostly free: one exchange and no call.
			if (busy.exchange(true, std::memory_order_acquire)) SpinUntilFree();
		}

		void Unlock()
		{
			busy.store(false, std::memory_order_release);
		}

	private:
		void SpinUntilFree();

		std::atomic<bool> busy{false};
	};

	// One step of a wait on another thread: a pause now and then, and every so often the
	// processor given up, so a holder that lost its processor is let run rather than waited out.
	void SpinBackOff(uint32_t spin);

	// Holds a SpinLock or a BiasedLock for a scope.
	template <typename Lock>
	class SpinGuard
	{
		Lock& lock;

	public:
		explicit SpinGuard(Lock& lock) : lock(lock)
		{
			lock.Lock();
		}
		~SpinGuard()
		{
			lock.Unlock();
		}
		SpinGuard(const SpinGuard&) = delete;
		SpinGuard& operator=(const SpinGuard&) = delete;
	};
}
