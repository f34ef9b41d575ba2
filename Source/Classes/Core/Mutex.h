#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "Object.h"

namespace Orvex
{
	// A re-entrant lock: the thread that holds it may lock it again and must unlock it as often.
	// Taking a free lock and leaving it cost one atomic operation each, without a system call; a
	// thread that finds it held spins briefly, then sleeps until the holder leaves.
	class Mutex : public Object
	{
		// 0 free, 1 held, 2 held and a thread may sleep waiting for it.
		std::atomic<uint32_t> state{0};
		// The holding thread's token, null when free. Only the holder writes its own token here,
		// so a thread that reads its own token back holds the lock.
		std::atomic<const void*> owner{nullptr};
		// How often the holder has locked it; touched by the holder only.
		uint32_t depth = 0;

		void Acquire();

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
