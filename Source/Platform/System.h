#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Clocks, sleeping, randomness and process facts.
namespace Orvex::Platform
{
	// Monotonic time since an unspecified start (the system's boot on Linux), never going back.
	uint64_t MonotonicMicroseconds();

	// Suspends the calling thread for at least the time given; signals do not cut it short.
	void SleepMilliseconds(uint32_t milliseconds);

	// Fills the bytes from the kernel's random source; false when it cannot be read.
	bool FillRandom(void* destination, std::size_t count);

	// The resident set of this process in bytes; 0 when it cannot be read.
	uint64_t ResidentMemory();

	// The full mode (type and permission bits) of a path, links followed; false when it has none.
	bool GetPathMode(const std::string& path, uint32_t& mode);
	// Changes the permission bits (07777) of a path.
	bool SetPathPermissions(const std::string& path, uint32_t mode);
}
