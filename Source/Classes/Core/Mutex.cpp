#include "Mutex.h"

#include "../../Platform/Threads.h"

namespace Orvex
{
	namespace
	{
		constexpr uint32_t MUTEX_FREE = 0;
		constexpr uint32_t MUTEX_HELD = 1;
		constexpr uint32_t MUTEX_CONTENDED = 2;
		// Loads of the state word before a waiter sleeps: a holder mostly leaves within a few
		// hundred nanoseconds, and sleeping and waking cost tens of microseconds.
		constexpr int MUTEX_SPINS = 128;
	}

	Mutex::Mutex()
	{
		classname = "Mutex";
	}

	Mutex::~Mutex() = default;

	void Mutex::Lock()
	{
		const void* self = Platform::ThreadToken();
		if (owner.load(std::memory_order_relaxed) == self)
		{
			++depth;
			return;
		}
		uint32_t expected = MUTEX_FREE;
		if (!state.compare_exchange_strong(expected, MUTEX_HELD, std::memory_order_acquire, std::memory_order_relaxed)) Acquire();
		owner.store(self, std::memory_order_relaxed);
		depth = 1;
	}

	void Mutex::Acquire()
	{
		for (int spin = 0; spin < MUTEX_SPINS; ++spin)
		{
			uint32_t current = state.load(std::memory_order_relaxed);
			if (current == MUTEX_FREE && state.compare_exchange_weak(current, MUTEX_HELD, std::memory_order_acquire, std::memory_order_relaxed)) return;
			if (current == MUTEX_CONTENDED) break;
			Platform::SpinPause();
		}
		// Whoever takes the lock from here on marks it contended, so that the holder's Unlock wakes
		// the next sleeper; a lock taken this way may wake one thread for nothing, never too few.
		while (state.exchange(MUTEX_CONTENDED, std::memory_order_acquire) != MUTEX_FREE) Platform::WaitOnWord(state, MUTEX_CONTENDED);
	}

	void Mutex::Unlock()
	{
		if (--depth > 0) return;
		owner.store(nullptr, std::memory_order_relaxed);
		if (state.exchange(MUTEX_FREE, std::memory_order_release) == MUTEX_CONTENDED) Platform::WakeOneWordWaiter(state);
	}

	std::shared_ptr<Mutex> CreateMutex()
	{
		return std::make_shared<Mutex>();
	}
}
