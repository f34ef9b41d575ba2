#pragma once

#include <chrono>

// Which sanitizer a test program was built with, and how long a test may wait for work other
// threads do (a window to show its first frame, a pipeline to build) before it calls that a
// failure. Sanitizer builds run the same work several times slower: ThreadSanitizer instruments
// every access and intercepts every lock, call into the C library and allocation, including those
// of the software Vulkan driver, whose shader compiles are what a first frame waits on. The
// deadline only bounds a wait that ends as soon as its event comes, so a longer one costs a
// passing test nothing.
namespace OrvexTest
{
#if !defined(__has_feature)
#define ORVEX_TEST_HAS_FEATURE(name) 0
#else
#define ORVEX_TEST_HAS_FEATURE(name) __has_feature(name)
#endif
#if defined(__SANITIZE_THREAD__) || ORVEX_TEST_HAS_FEATURE(thread_sanitizer)
	inline constexpr bool ThreadSanitizerBuild = true;
#else
	inline constexpr bool ThreadSanitizerBuild = false;
#endif
#if defined(__SANITIZE_ADDRESS__) || ORVEX_TEST_HAS_FEATURE(address_sanitizer)
	inline constexpr bool AddressSanitizerBuild = true;
#else
	inline constexpr bool AddressSanitizerBuild = false;
#endif
#undef ORVEX_TEST_HAS_FEATURE
	inline constexpr int SanitizerSlowdown = ThreadSanitizerBuild ? 4 : AddressSanitizerBuild ? 2 : 1;

	// The deadline for a wait that takes `seconds` in a plain build.
	inline std::chrono::steady_clock::time_point DeadlineAfter(int seconds)
	{
		return std::chrono::steady_clock::now() + std::chrono::seconds(seconds * SanitizerSlowdown);
	}
}
