#pragma once

#include <atomic>
#include <cstdint>

#include "../../Platform/Threads.h"
#include "SpinLock.h"

namespace Orvex::Core
{
	// A lock that favours the first thread to take it. That thread takes and leaves it with plain
	// stores and loads, no locked instruction, so the stores of a long run of short holds (a
	// manager's owner adding command after command) stream out together instead of each hold
	// waiting for the previous one's stores to reach memory. Any other thread still takes it,
	// at the price of a fence on every thread of the process (a system call), and a lock that
	// other threads take too often stops favouring anyone and becomes a SpinLock for good.
	// Where the system offers no such fence it is a SpinLock from the start. Not recursive.
	class BiasedLock
	{
	public:
		BiasedLock();

		void Lock()
		{
			if (owner.load(std::memory_order_relaxed) != ThreadMark() || !TryOwnerLock()) LockSlowly();
		}

		void Unlock()
		{
			if (foreignheld) UnlockForeign();
			else busy.store(false, std::memory_order_release);
		}

		// False once the lock favours no thread (or never could).
		bool Biased() const;

		// Other threads' takes looked at together, and how many of the favoured thread's takes
		// each of theirs must be matched by for the lock to go on favouring it. The fence costs
		// the taker microseconds (tens under a hypervisor, where it interrupts every running
		// thread of the process), while the favoured thread saves some nanoseconds a take.
		static constexpr uint32_t FOREIGNWINDOW = 64;
		static constexpr uint64_t OWNERSHARE = 1024;

	private:
		static uintptr_t ThreadMark()
		{
			return reinterpret_cast<uintptr_t>(Platform::ThreadToken());
		}

		bool TryOwnerLock()
		{
			busy.store(true, std::memory_order_relaxed);
			// Only the compiler is kept from moving the load above the store; the processor is
			// made to by the fence another thread sends before it looks at busy.
			std::atomic_signal_fence(std::memory_order_seq_cst);
			if (claimed.load(std::memory_order_acquire))
			{
				busy.store(false, std::memory_order_release);
				return false;
			}
			ownertakes.store(ownertakes.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
			return true;
		}

		void LockSlowly();
		void UnlockForeign();

		// No owner yet, or the favoured thread's mark, or UNBIASED.
		std::atomic<uintptr_t> owner{0};
		// Written by the favoured thread only: it holds the lock or is about to.
		std::atomic<bool> busy{false};
		// Another thread holds the lock or waits for the favoured one to leave it; set for good
		// once the lock favours nobody.
		std::atomic<bool> claimed{false};
		// Counted by the favoured thread alone (so without a locked add), read by the others.
		std::atomic<uint64_t> ownertakes{0};
		// Orders the other threads among themselves; the rest below changes only under it.
		SpinLock others;
		bool foreignheld = false;
		uint32_t foreigntakes = 0;
		uint64_t windowstart = 0;
	};
}
