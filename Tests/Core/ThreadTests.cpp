#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <Orvex.h>

using namespace Orvex;
using namespace std::chrono_literals;

namespace
{
	// Lets a test hold a thread's entry function until it chooses to release it.
	class Gate : public Object
	{
	public:
		std::shared_ptr<Semaphore> open = CreateSemaphore();
		std::shared_ptr<Object> result = std::make_shared<Object>();
	};

	std::shared_ptr<Object> WaitAtGate(std::shared_ptr<Object> argument)
	{
		auto gate = argument->CastTo<Gate>();
		gate->open->Wait();
		return gate->result;
	}

	std::shared_ptr<Object> Throwing(std::shared_ptr<Object>)
	{
		throw std::runtime_error("worker failed badly");
	}

	std::shared_ptr<Object> RaisingRuntimeError(std::shared_ptr<Object>)
	{
		RuntimeError(u"raised once in a worker");
	}

	// Waits for a condition that another thread makes true, without hanging a failing test.
	template <typename F>
	bool Eventually(F condition)
	{
		for (int n = 0; n < 5000; ++n)
		{
			if (condition()) return true;
			std::this_thread::sleep_for(1ms);
		}
		return condition();
	}
}

TEST(Thread, ResultOnlyOnceFinished)
{
	auto gate = std::make_shared<Gate>();
	auto unstarted = CreateThread(WaitAtGate, gate, false);
	EXPECT_EQ(unstarted->GetState(), Thread::NOTSTARTED);
	EXPECT_EQ(unstarted->GetResult(), nullptr);

	auto thread = CreateThread(WaitAtGate, gate, true);
	EXPECT_EQ(thread->GetState(), Thread::RUNNING);
	EXPECT_EQ(thread->GetResult(), nullptr);
	EXPECT_TRUE(thread->Start());

	gate->open->Signal();
	thread->Wait();
	EXPECT_EQ(thread->GetState(), Thread::FINISHED);
	EXPECT_EQ(thread->GetResult(), gate->result);
	// Never restarted.
	EXPECT_TRUE(thread->Start());
	EXPECT_EQ(thread->GetState(), Thread::FINISHED);

	std::atomic<bool> ran = false;
	auto task = CreateThread([&] { ran = true; }, false);
	task->Wait(0);
	EXPECT_TRUE(ran);
	EXPECT_EQ(task->GetState(), Thread::FINISHED);
	EXPECT_EQ(task->GetResult(), nullptr);
}

TEST(Thread, WaitWithTimeOutLeavesItRunning)
{
	auto gate = std::make_shared<Gate>();
	auto thread = CreateThread(WaitAtGate, gate, false);
	thread->Wait(30);
	EXPECT_EQ(thread->GetState(), Thread::RUNNING);
	EXPECT_EQ(thread->GetResult(), nullptr);
	gate->open->Signal();
	thread->Wait(0);
	EXPECT_EQ(thread->GetState(), Thread::FINISHED);
}

TEST(Thread, SetPriority)
{
	auto gate = std::make_shared<Gate>();
	auto thread = CreateThread(WaitAtGate, gate, false);
	// The same level as now starts the thread and asks the system nothing.
	EXPECT_TRUE(thread->SetPriority(0));
	EXPECT_EQ(thread->GetState(), Thread::RUNNING);
	try
	{
		thread->SetPriority(2);
		FAIL() << "no error for level 2";
	}
	catch (const std::runtime_error& e)
	{
		EXPECT_STREQ(e.what(), "Invalid value.");
	}
	// Lowering needs no privilege.
	EXPECT_TRUE(thread->SetPriority(-1));
	gate->open->Signal();
	thread->Wait();
}

TEST(Thread, LastReferenceDroppedElsewhereWaitsForTheThread)
{
	std::atomic<bool> finished = false;
	auto thread = CreateThread([&] {
		std::this_thread::sleep_for(50ms);
		finished = true;
	});
	thread.reset();
	EXPECT_TRUE(finished);
}

TEST(Thread, LastReferenceDroppedOnItsOwnThreadDoesNotHang)
{
	// The task holds the only reference and drops it while it runs.
	auto go = CreateSemaphore();
	auto done = CreateSemaphore();
	std::weak_ptr<Thread> weak;
	{
		auto box = std::make_shared<std::shared_ptr<Thread>>();
		*box = CreateThread([box, go, done] {
			go->Wait();
			box->reset();
			done->Signal();
		}, false);
		weak = *box;
		(*box)->Start();
	}
	go->Signal();
	done->Wait();
	EXPECT_TRUE(Eventually([&] { return weak.expired(); }));

	// The task holds a reference to its own thread until it ends: no cycle keeps it alive.
	{
		auto box = std::make_shared<std::shared_ptr<Thread>>();
		*box = CreateThread([box, go] { go->Wait(); }, false);
		weak = *box;
		(*box)->Start();
	}
	go->Signal();
	EXPECT_TRUE(Eventually([&] { return weak.expired(); }));
}

TEST(Thread, ExceptionsEndTheThreadWithoutResult)
{
	testing::internal::CaptureStdout();
	auto thread = CreateThread(Throwing, nullptr);
	thread->Wait();
	auto raising = CreateThread(RaisingRuntimeError, nullptr);
	raising->Wait();
	const std::string output = testing::internal::GetCapturedStdout();
	EXPECT_EQ(thread->GetState(), Thread::FINISHED);
	EXPECT_EQ(thread->GetResult(), nullptr);
	EXPECT_EQ(raising->GetResult(), nullptr);
	// Each error printed exactly once.
	EXPECT_EQ(output, "worker failed badly\nraised once in a worker\n");
}

TEST(Semaphore, SignalsDoNotCount)
{
	auto semaphore = CreateSemaphore();
	semaphore->Signal();
	semaphore->Signal();
	semaphore->Wait();

	std::atomic<bool> passed = false;
	auto waiter = CreateThread([&] {
		semaphore->Wait();
		passed = true;
	});
	waiter->Wait(50);
	EXPECT_FALSE(passed);
	semaphore->Signal();
	waiter->Wait(5000);
	EXPECT_TRUE(passed);
}

TEST(Semaphore, OneSignalReleasesEveryWaiter)
{
	auto semaphore = CreateSemaphore();
	std::atomic<int> waiting = 0;
	std::vector<std::shared_ptr<Thread>> threads;
	for (int n = 0; n < 4; ++n)
	{
		threads.push_back(CreateThread([&] {
			++waiting;
			semaphore->Wait();
		}));
	}
	ASSERT_TRUE(Eventually([&] { return waiting == 4; }));
	std::this_thread::sleep_for(20ms);
	semaphore->Signal();
	for (auto& thread : threads)
	{
		thread->Wait(5000);
		EXPECT_EQ(thread->GetState(), Thread::FINISHED);
	}
	// Every waiter cleared the signal: a new waiter blocks.
	std::atomic<bool> passed = false;
	auto late = CreateThread([&] {
		semaphore->Wait();
		passed = true;
	});
	late->Wait(30);
	EXPECT_FALSE(passed);
	semaphore->Signal();
}

// Two threads hand a turn back and forth, sometimes at once (the waiter still spinning) and
// sometimes after a pause (the waiter asleep in the system): a lost signal would hang here.
TEST(Semaphore, HandOversAreNeverLost)
{
	auto ping = CreateSemaphore();
	auto pong = CreateSemaphore();
	constexpr int ROUNDS = 3000;
	int counted = 0;
	auto other = CreateThread([&] {
		for (int round = 0; round < ROUNDS; ++round)
		{
			ping->Wait();
			++counted;
			if (round % 500 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
			pong->Signal();
		}
	});
	for (int round = 0; round < ROUNDS; ++round)
	{
		if (round % 700 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
		ping->Signal();
		pong->Wait();
	}
	other->Wait();
	EXPECT_EQ(counted, ROUNDS);
}

TEST(Mutex, ReentrantAndExclusive)
{
	auto mutex = CreateMutex();
	mutex->Lock();
	mutex->Lock();
	std::atomic<bool> entered = false;
	auto other = CreateThread([&] {
		MutexLock guard(*mutex);
		entered = true;
	});
	other->Wait(30);
	EXPECT_FALSE(entered);
	mutex->Unlock();
	other->Wait(30);
	EXPECT_FALSE(entered);
	mutex->Unlock();
	other->Wait(5000);
	EXPECT_TRUE(entered);

	int counter = 0;
	std::vector<std::shared_ptr<Thread>> threads;
	for (int n = 0; n < 8; ++n)
	{
		threads.push_back(CreateThread([&] {
			for (int i = 0; i < 10000; ++i)
			{
				MutexLock guard(*mutex);
				++counter;
			}
		}));
	}
	threads.clear();
	EXPECT_EQ(counter, 80000);
	EXPECT_GE(GetProcessorCount(), 1);
}

// Waiters that outlast the spin sleep in the system; each leaving holder must wake the next one,
// and a waiter woken for nothing must go back to sleep rather than enter.
TEST(Mutex, SleepingWaitersEachGetInOnce)
{
	auto mutex = CreateMutex();
	std::atomic<int> inside = 0;
	std::atomic<int> overlaps = 0;
	std::atomic<int> done = 0;
	mutex->Lock();
	std::vector<std::shared_ptr<Thread>> threads;
	for (int n = 0; n < 6; ++n)
	{
		threads.push_back(CreateThread([&] {
			for (int round = 0; round < 3; ++round)
			{
				MutexLock outer(*mutex);
				MutexLock inner(*mutex);
				if (inside.fetch_add(1) != 0) ++overlaps;
				// Long enough that the others stop spinning and sleep.
				std::this_thread::sleep_for(1ms);
				inside.fetch_sub(1);
			}
			++done;
		}));
	}
	std::this_thread::sleep_for(20ms);
	EXPECT_EQ(done, 0);
	mutex->Unlock();
	threads.clear();
	EXPECT_EQ(done, 6);
	EXPECT_EQ(overlaps, 0);
}
