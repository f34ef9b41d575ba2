#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "Classes/Core/BiasedLock.h"
#include "Platform/Threads.h"

using namespace Orvex;
using Core::BiasedLock;

namespace
{
	// Counts holds with a plain integer and checks that no two holders ever overlap.
	struct Guarded
	{
		BiasedLock lock;
		int64_t holds = 0;
		std::atomic<int32_t> inside{0};
		std::atomic<int32_t> overlaps{0};

		void Hold()
		{
			lock.Lock();
			if (inside.fetch_add(1, std::memory_order_relaxed) != 0) overlaps.fetch_add(1, std::memory_order_relaxed);
			++holds;
			inside.fetch_sub(1, std::memory_order_relaxed);
			lock.Unlock();
		}
	};

	template <typename Done>
	void WaitUntil(Done done)
	{
		while (!done()) std::this_thread::yield();
	}
}

TEST(BiasedLockTest, AThreadThatTakesItNowAndThenLeavesTheFavouredOneFavoured)
{
	if (!Platform::CanFenceOtherThreads()) GTEST_SKIP() << "the system cannot fence other threads";
	// The two keep in step: the other thread's k-th hold waits for the favoured one's
	// (k + 1) * STEP-th, and the favoured one never runs more than three steps ahead, so each
	// window of other holds is matched by more favoured holds than the lock asks for.
	constexpr int64_t STEP = 1200;
	constexpr int64_t OTHERS = 3 * BiasedLock::FOREIGNWINDOW;
	static_assert(BiasedLock::FOREIGNWINDOW * STEP - 3 * STEP >= BiasedLock::FOREIGNWINDOW * BiasedLock::OWNERSHARE);
	Guarded guarded;
	guarded.Hold();
	std::atomic<int64_t> favoured{1};
	std::atomic<int64_t> other{0};
	std::thread second([&] {
		for (int64_t k = 0; k < OTHERS; ++k)
		{
			WaitUntil([&] { return favoured.load() >= (k + 1) * STEP; });
			guarded.Hold();
			other.store(k + 1);
		}
	});
	for (int64_t n = 1; n < (OTHERS + 1) * STEP; ++n)
	{
		WaitUntil([&] { return n < (other.load() + 3) * STEP; });
		guarded.Hold();
		favoured.store(n + 1);
	}
	second.join();
	EXPECT_EQ(guarded.overlaps.load(), 0);
	EXPECT_EQ(guarded.holds, (OTHERS + 1) * STEP + OTHERS);
	EXPECT_TRUE(guarded.lock.Biased());
}

TEST(BiasedLockTest, ThreadsThatTakeItAsOftenAsTheFavouredOneTurnItIntoAPlainLockThatStillExcludes)
{
	constexpr int THREADS = 4;
	constexpr int64_t HOLDS = 20000;
	Guarded guarded;
	std::atomic<bool> go{false};
	std::vector<std::thread> threads;
	for (int t = 0; t < THREADS; ++t)
	{
		threads.emplace_back([&] {
			WaitUntil([&] { return go.load(); });
			for (int64_t n = 0; n < HOLDS; ++n) guarded.Hold();
		});
	}
	// This thread is the first to take it, so the one it favours.
	guarded.Hold();
	go = true;
	for (int64_t n = 0; n < HOLDS; ++n) guarded.Hold();
	for (auto& thread : threads) thread.join();
	EXPECT_EQ(guarded.overlaps.load(), 0);
	EXPECT_EQ(guarded.holds, (THREADS + 1) * HOLDS + 1);
	EXPECT_FALSE(guarded.lock.Biased());
}

TEST(BiasedLockTest, AFavouredThreadThatHasEndedLeavesALockTheOthersStillTake)
{
	if (!Platform::CanFenceOtherThreads()) GTEST_SKIP() << "the system cannot fence other threads";
	Guarded guarded;
	std::thread([&] {
		for (int n = 0; n < 1000; ++n) guarded.Hold();
	}).join();
	// Made and first taken elsewhere; this thread's holds are the other ones, and as many as
	// the favoured thread's make it a plain lock.
	for (int n = 0; n < 1000; ++n) guarded.Hold();
	EXPECT_EQ(guarded.holds, 2000);
	EXPECT_FALSE(guarded.lock.Biased());
}
