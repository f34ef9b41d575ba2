#include "Semaphore.h"

namespace Orvex
{
	Semaphore::Semaphore()
	{
		classname = "Semaphore";
	}

	Semaphore::~Semaphore() = default;

	void Semaphore::Signal()
	{
		{
			std::lock_guard<std::mutex> guard(mutex);
			signalled = true;
			++generation;
		}
		changed.notify_all();
	}

	void Semaphore::Wait()
	{
		std::unique_lock<std::mutex> guard(mutex);
		if (!signalled)
		{
			const uint64_t seen = generation;
			changed.wait(guard, [&] { return generation != seen; });
		}
		signalled = false;
	}

	std::shared_ptr<Semaphore> CreateSemaphore()
	{
		return std::make_shared<Semaphore>();
	}
}
