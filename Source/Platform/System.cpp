/*
 * Thin wrappers over Linux calls that keep no state between them. Failure comes back as false or
 * 0, and calls that a signal can interrupt are resumed.
 */
#include "System.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Orvex::Platform
{
	uint64_t MonotonicMicroseconds()
	{
		timespec now;
		::clock_gettime(CLOCK_MONOTONIC, &now);
		// 2 s and 5999 ns give 2000005: the part below a microsecond is dropped.
		return static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
	}

	void SleepMilliseconds(uint32_t milliseconds)
	{
		timespec remaining;
		remaining.tv_sec = static_cast<time_t>(milliseconds / 1000u);
		// 2500 ms becomes 2 s and 500000000 ns, as nanosleep refuses a nanosecond part of a full
		// second or more.
		remaining.tv_nsec = static_cast<long>(milliseconds % 1000u) * 1000000L;
		// An interrupted call writes the time left into the same struct, so the next round sleeps
		// only the rest.
		while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR)
		{
		}
	}

	bool FillRandom(void* destination, std::size_t count)
	{
		auto* bytes = static_cast<unsigned char*>(destination);
		std::size_t filled = 0;
		while (filled < count)
		{
			// A large request may return fewer bytes than asked, hence the loop.
			const ssize_t n = ::getrandom(bytes + filled, count - filled, 0);
			if (n < 0)
			{
				if (errno == EINTR) continue;
				return false;
			}
			filled += static_cast<std::size_t>(n);
		}
		return true;
	}

	uint64_t ResidentMemory()
	{
		// statm gives sizes in pages: total, then resident.
		std::FILE* file = std::fopen("/proc/self/statm", "re");
		if (file == nullptr) return 0;
		unsigned long long total = 0;
		unsigned long long resident = 0;
		const int read = std::fscanf(file, "%llu %llu", &total, &resident);
		std::fclose(file);
		if (read != 2) return 0;
		const long pagesize = ::sysconf(_SC_PAGESIZE);
		if (pagesize <= 0) return 0;
		return static_cast<uint64_t>(resident) * static_cast<uint64_t>(pagesize);
	}

	bool GetPathMode(const std::string& path, uint32_t& mode)
	{
		struct stat st;
		if (::stat(path.c_str(), &st) != 0) return false;
		mode = static_cast<uint32_t>(st.st_mode);
		return true;
	}

	bool SetPathPermissions(const std::string& path, uint32_t mode)
	{
		// The mask drops the file type, so a mode from GetPathMode can be passed back: 0100644
		// becomes 0644.
		return ::chmod(path.c_str(), static_cast<mode_t>(mode & 07777)) == 0;
	}
}
