#pragma once

#include <memory>
#include <mutex>

#include "Object.h"

namespace Orvex
{
	// A re-entrant lock: the thread that holds it may lock it again and must unlock it as often.
	class Mutex : public Object
	{
		std::recursive_mutex mutex;

	public:
		Mutex();
		~Mutex() override;

		virtual void Lock();
		virtual void Unlock();
	};

	std::shared_ptr<Mutex> CreateMutex();

	// Holds a Mutex for one scope, so a RuntimeError raised inside does not leave it locked.
	class MutexLock
	{
		Mutex& mutex;

	public:
		explicit MutexLock(Mutex& mutex) : mutex(mutex) { mutex.Lock(); }
		~MutexLock() { mutex.Unlock(); }
		MutexLock(const MutexLock&) = delete;
		MutexLock& operator=(const MutexLock&) = delete;
	};
}
