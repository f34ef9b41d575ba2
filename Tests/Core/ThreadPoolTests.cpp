/*
 * Runs job lists through a thread pool and checks which workers start, which ones get reused and
 * what a failure leaves behind. Run blocks until its jobs have ended and then empties the list, so
 * each test can read results straight after it and refill the same vector. A list longer than the
 * worker count is refused before any job starts.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Classes/Core/Thread.h"
#include "Classes/Core/ThreadPool.h"
#include "Platform/Dialogs.h"

using namespace Orvex;

namespace
{
	class ThreadPoolTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Platform::SetInteractive(false);
		}
	};
}

TEST_F(ThreadPoolTest, JobsRunOnTheirOwnWorkersInParallelAndReuseThem)
{
	auto pool = CreateThreadPool(4);
	ASSERT_EQ(pool->GetWorkerCount(), 4);

	// Two jobs that each wait for the other: a pool running them one after the other would hang.
	std::vector<std::thread::id> first(2), second(2);
	std::latch both(2);
	std::vector<ThreadPool::Job> jobs;
	for (int i = 0; i < 2; ++i)
		jobs.push_back([&, i] {
			// Each job writes only its own slot, so the vectors need no lock; they are read after
			// Run has returned.
			first[i] = std::this_thread::get_id();
			both.arrive_and_wait();
		});
	pool->Run(jobs);
	EXPECT_TRUE(jobs.empty());
	EXPECT_NE(first[0], first[1]);
	EXPECT_EQ(pool->GetThread(2)->GetState(), Thread::NOTSTARTED);
	EXPECT_EQ(pool->GetThread(3)->GetState(), Thread::NOTSTARTED);

	std::atomic<int> runs{0};
	for (int i = 0; i < 2; ++i)
		jobs.push_back([&, i] {
			second[i] = std::this_thread::get_id();
			++runs;
		});
	pool->Run(jobs);
	EXPECT_EQ(runs, 2);
	// Equal vectors mean job i went to the same worker in both runs, so no new thread was made.
	EXPECT_EQ(second, first);
}

TEST_F(ThreadPoolTest, EmptyListReturnsAtOnceAndStartsNothing)
{
	auto pool = CreateThreadPool(2);
	std::vector<ThreadPool::Job> jobs;
	pool->Run(jobs);
	EXPECT_EQ(pool->GetThread(0)->GetState(), Thread::NOTSTARTED);
	EXPECT_EQ(pool->GetThread(1)->GetState(), Thread::NOTSTARTED);
}

TEST_F(ThreadPoolTest, MoreJobsThanWorkersRunsNone)
{
	auto pool = CreateThreadPool(2);
	std::atomic<int> runs{0};
	std::vector<ThreadPool::Job> jobs(3, [&] { ++runs; });
	EXPECT_THROW(pool->Run(jobs), std::out_of_range);
	EXPECT_EQ(runs, 0);
	EXPECT_EQ(jobs.size(), 3u);
	EXPECT_EQ(pool->GetThread(0)->GetState(), Thread::NOTSTARTED);
}

TEST_F(ThreadPoolTest, FailingJobsAreReportedAndTheRunCompletes)
{
	auto pool = CreateThreadPool(3);
	std::atomic<int> runs{0};
	// A throwing job and a default-constructed one come before the counting job, so runs reaches 1
	// only if neither failure stops the rest.
	std::vector<ThreadPool::Job> jobs{[] { throw std::runtime_error("job failed"); }, ThreadPool::Job(), [&] { ++runs; }};
	pool->Run(jobs);
	EXPECT_EQ(runs, 1);
	jobs.assign(3, [&] { ++runs; });
	pool->Run(jobs);
	// The workers survive the failures: 1 from the first run plus 3 from the second makes 4.
	EXPECT_EQ(runs, 4);
}

TEST_F(ThreadPoolTest, DestroyingThePoolEndsEveryWorker)
{
	for (int used : {0, 1, 3})
	{
		auto pool = CreateThreadPool(3);
		std::vector<ThreadPool::Job> jobs(static_cast<std::size_t>(used), [] {});
		pool->Run(jobs);
		// These references outlive the pool, so the states can still be read after it is gone.
		std::vector<std::shared_ptr<Thread>> threads;
		for (int i = 0; i < 3; ++i) threads.push_back(pool->GetThread(i));
		std::weak_ptr<ThreadPool> watch = pool;
		pool.reset();
		EXPECT_TRUE(watch.expired());
		// Started or not, every worker has run to its end.
		for (auto& thread : threads) EXPECT_EQ(thread->GetState(), Thread::FINISHED) << "used " << used;
	}
}
