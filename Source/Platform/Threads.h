#pragma once

#include <cstdint>

namespace Orvex::Platform
{
	// The system's id of the calling thread (never 0).
	int32_t CurrentThreadId();

	// True on the process's initial thread, which owns the event queue, windows and timers.
	bool IsMainThread();

	// Level -1 below normal, 0 normal, 1 above normal, relative to the process's own priority.
	// False when the system refuses (raising a thread usually needs privileges).
	bool SetThreadPriority(int32_t threadid, int32_t level);

	// Logical processors online.
	int32_t ProcessorCount();
}
