#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "Object.h"

namespace Orvex
{
	// A one-shot signal that does not count: several Signal calls before a Wait leave one signal.
	// One Signal releases every thread waiting at that moment; each of them clears the signal.
	class Semaphore : public Object
	{
		// The flag, whether a waiter sleeps in the system (so that Signal calls the system only
		// then), and a count of Signal calls. A waiter watches the count rather than the flag,
		// because the first waiter to wake clears the flag before the others have seen it.
		std::atomic<uint32_t> state{0};

	public:
		Semaphore();
		~Semaphore() override;

		virtual void Signal();
		virtual void Wait();
	};

	std::shared_ptr<Semaphore> CreateSemaphore();
}
