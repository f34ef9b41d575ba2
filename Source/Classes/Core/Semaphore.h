#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "Object.h"

namespace Orvex
{
	// A one-shot signal that does not count: several Signal calls before a Wait leave one signal.
	// One Signal releases every thread waiting at that moment; each of them clears the signal.
	class Semaphore : public Object
	{
		std::mutex mutex;
		std::condition_variable changed;
		bool signalled = false;
		// Raised by every Signal. A waiter watches it rather than the flag, because the first
		// waiter to wake clears the flag before the others have seen it.
		uint64_t generation = 0;

	public:
		Semaphore();
		~Semaphore() override;

		virtual void Signal();
		virtual void Wait();
	};

	std::shared_ptr<Semaphore> CreateSemaphore();
}
