#include "Semaphore.h"

#include <chrono>

#include "../../Platform/Threads.h"

namespace Orvex
{
	Semaphore::Semaphore()
	{
		classname = "Semaphore";
	}

	Semaphore::~Semaphore() = default;

	namespace
	{
		// A waiter spins this long before it sleeps: hand-overs between threads that work in step
		// (a manager's owner and its thread) mostly come within it, and waking a sleeper costs
		// tens of microseconds of the signalling thread and the woken one.
		constexpr auto SPINTIME = std::chrono::microseconds(10);
		// The state word: bit 0 signalled, bit 1 a waiter sleeps in the system, the bits above
		// count Signal calls (wrapping).
		constexpr uint32_t SIGNALLED = 1;
		constexpr uint32_t SLEEPING = 2;
		constexpr uint32_t COUNTSTEP = 4;
	}

	void Semaphore::Signal()
	{
		uint32_t current = state.load(std::memory_order_relaxed);
		while (!state.compare_exchange_weak(current, ((current + COUNTSTEP) | SIGNALLED) & ~SLEEPING, std::memory_order_acq_rel, std::memory_order_relaxed))
		{
		}
		// Only the first signal after a waiter went to sleep calls the system; the woken waiters
		// announce themselves again if they have to sleep once more.
		if (current & SLEEPING) Platform::WakeWordWaiters(state);
	}

	void Semaphore::Wait()
	{
		uint32_t current = state.load(std::memory_order_acquire);
		// A signal that is up is taken by exactly one waiter.
		while (current & SIGNALLED)
		{
			if (state.compare_exchange_weak(current, current & ~SIGNALLED, std::memory_order_acq_rel, std::memory_order_acquire)) return;
		}
		const uint32_t seen = current / COUNTSTEP;
		bool changed = false;
		const auto until = std::chrono::steady_clock::now() + SPINTIME;
		// Mostly plain loads: under a hypervisor a pause can cost as much as a hundred loads.
		for (uint32_t spin = 1; !changed; ++spin)
		{
			changed = state.load(std::memory_order_acquire) / COUNTSTEP != seen;
			if (spin % 16 == 0) Platform::SpinPause();
			if (spin % 256 == 0 && std::chrono::steady_clock::now() >= until) break;
		}
		while (!changed)
		{
			current = state.load(std::memory_order_acquire);
			if (current / COUNTSTEP != seen) break;
			if (!(current & SLEEPING))
			{
				if (!state.compare_exchange_weak(current, current | SLEEPING, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
				current |= SLEEPING;
			}
			Platform::WaitOnWord(state, current);
		}
		state.fetch_and(~SIGNALLED, std::memory_order_acq_rel);
	}

	std::shared_ptr<Semaphore> CreateSemaphore()
	{
		return std::make_shared<Semaphore>();
	}
}
