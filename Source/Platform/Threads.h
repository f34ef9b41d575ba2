#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Orvex::Platform
{
	// The system's id of the calling thread (never 0).
	int32_t CurrentThreadId();

	// A distinct non-null address per live thread, read without a system call. An ended
	// thread's may be given to a thread started later.
	inline const void* ThreadToken()
	{
		static thread_local const char token = 0;
		return &token;
	}

	// True on the process's initial thread, which owns the event queue, windows and timers.
	bool IsMainThread();

	// Level -1 below normal, 0 normal, 1 above normal, relative to the process's own priority.
	// False when the system refuses (raising a thread usually needs privileges).
	bool SetThreadPriority(int32_t threadid, int32_t level);

	// Logical processors online.
	int32_t ProcessorCount();

	// Sleeps while word still holds seen; may also return early without a reason, so callers
	// check the word again. The waker changes the word first, then calls WakeWordWaiters.
	void WaitOnWord(const std::atomic<uint32_t>& word, uint32_t seen);
	// Wakes every thread sleeping in WaitOnWord on this word.
	void WakeWordWaiters(const std::atomic<uint32_t>& word);
	// Wakes one thread sleeping in WaitOnWord on this word, if any.
	void WakeOneWordWaiter(const std::atomic<uint32_t>& word);

	// Makes every other running thread of the process pass a full memory barrier before this
	// returns: the heavy side of an asymmetric fence whose light side is a compiler barrier. It
	// lets a path taken all the time go without a locked instruction when the path that must see
	// its stores is taken rarely. False (and nothing done) when the system has no such call.
	bool FenceOtherThreads();
	// Whether FenceOtherThreads works here; asked once, the answer does not change.
	bool CanFenceOtherThreads();

	// Asks for the cache line at address to be brought in ready for writing, taking it from
	// other cores' caches now rather than when the write reaches it. A hint: it never faults.
	inline void PrefetchForWrite(const void* address)
	{
#if defined(__x86_64__) || defined(__i386__)
		// Every x86-64 processor takes the instruction; those that predate it treat it as a no-op.
		asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(address)));
#else
		__builtin_prefetch(address, 1, 3);
#endif
	}

	// The same for every cache line of [from, to): the fields an object's hot path writes, asked
	// for together so their misses overlap.
	inline void PrefetchRangeForWrite(const void* from, const void* to)
	{
		constexpr std::size_t LINE = 64;
		for (const char* line = static_cast<const char*>(from); line < static_cast<const char*>(to); line += LINE) PrefetchForWrite(line);
	}

	// Tells the processor that the caller is spinning on a value another thread will change.
	inline void SpinPause()
	{
#if defined(__x86_64__) || defined(__i386__)
		__builtin_ia32_pause();
#elif defined(__aarch64__)
		asm volatile("yield");
#endif
	}
}
