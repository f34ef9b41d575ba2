#include "Threads.h"

#include <cerrno>
#include <climits>
#include <linux/futex.h>
#include <linux/membarrier.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Orvex::Platform
{
	namespace
	{
		// Nice steps per level: far enough apart that the scheduler tells them apart.
		constexpr int NICESTEP = 5;
	}

	int32_t CurrentThreadId()
	{
		return static_cast<int32_t>(gettid());
	}

	bool IsMainThread()
	{
		// Asked each time rather than cached, so a forked child's only thread counts as its main.
		return gettid() == getpid();
	}

	bool SetThreadPriority(int32_t threadid, int32_t level)
	{
		// Linux keeps a nice value per thread; "normal" is the process's own, so a program started
		// under nice keeps its relative order.
		errno = 0;
		const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
		if (base == -1 && errno != 0) return false;
		return setpriority(PRIO_PROCESS, static_cast<id_t>(threadid), base - level * NICESTEP) == 0;
	}

	int32_t ProcessorCount()
	{
		const long count = sysconf(_SC_NPROCESSORS_ONLN);
		return count > 0 ? static_cast<int32_t>(count) : 1;
	}

	static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free, "the futex word is the atomic itself");

	void WaitOnWord(const std::atomic<uint32_t>& word, uint32_t seen)
	{
		// EAGAIN (the word already changed) and EINTR both just return: the caller looks again.
		syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
	}

	void WakeWordWaiters(const std::atomic<uint32_t>& word)
	{
		syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
	}

	void WakeOneWordWaiter(const std::atomic<uint32_t>& word)
	{
		syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
	}

	bool CanFenceOtherThreads()
	{
		// Registering is for the whole process and lasts as long as it does, so it is done once.
		static const bool registered = [] {
			const long offered = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
			if (offered < 0 || !(offered & MEMBARRIER_CMD_PRIVATE_EXPEDITED)) return false;
			return syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
		}();
		return registered;
	}

	bool FenceOtherThreads()
	{
		if (!CanFenceOtherThreads()) return false;
		return syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0;
	}
}
