#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Classes/Core/Clock.h"
#include "Classes/Core/Thread.h"
#include "Classes/Core/ThreadManager.h"
#include "Classes/Files/Print.h"
#include "Classes/Models/AnimationThreadManager.h"
#include "Classes/Physics/PhysicsThreadManager.h"
#include "Classes/Rendering/Culling/CullingThreadManager.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"
#include "Platform/Dialogs.h"

using namespace Orvex;
using Core::ThreadManager;

namespace
{
	// Records its hooks and commands in one log. Only the thread running the cycles writes it;
	// the test reads it after Finish has waited for that thread.
	class RecordingManager : public ThreadManager
	{
	public:
		std::vector<std::string> log;

		explicit RecordingManager(int32_t mode = POLLEDRESULTS)
		{
			resultmode = mode;
		}

		void BeforeCommands() override
		{
			log.push_back("before");
		}

		void AfterCommands() override
		{
			log.push_back("after");
		}

		Core::Command Record(std::string text)
		{
			return [this, text] { log.push_back(text); };
		}
	};

	using Log = std::vector<std::string>;

	class ThreadManagerTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Platform::SetInteractive(false);
		}
	};

	std::string RuntimeErrorText(const std::function<void()>& call)
	{
		try
		{
			call();
		}
		catch (const RuntimeErrorException& e)
		{
			return e.what();
		}
		return "(nothing raised)";
	}
}

TEST_F(ThreadManagerTest, BatchesSubmittedWhileTheThreadIsBusyRunInOneCycleInOrder)
{
	auto manager = std::make_shared<RecordingManager>();
	std::promise<void> entered;
	std::promise<void> release;
	std::shared_future<void> released = release.get_future().share();
	manager->AddCommand([&] {
		manager->log.push_back("busy");
		entered.set_value();
		released.wait();
	});
	manager->Submit();
	entered.get_future().wait();

	manager->AddCommand(manager->Record("a"));
	manager->AddCommand(manager->Record("b"));
	manager->Submit();
	manager->AddCommand(manager->Record("c"));
	manager->Submit();
	manager->AddCommand(manager->Record("d"));
	EXPECT_TRUE(manager->Flush());
	release.set_value();
	manager->Finish();

	// Finish's stop command may join that cycle or come in one of its own.
	Log expected{"before", "busy", "after", "before", "a", "b", "c", "d", "after"};
	Log stopcycle{"before", "after"};
	Log log = manager->log;
	if (log.size() == expected.size() + stopcycle.size()) expected.insert(expected.end(), stopcycle.begin(), stopcycle.end());
	EXPECT_EQ(log, expected);
	EXPECT_EQ(manager->GetThread()->GetState(), Thread::FINISHED);
}

// Commands are packed end to end by size: plain bytes of several sizes, captures with
// destructors, strings whose short form points into themselves, and callables on the heap, many
// to a chunk and across chunks, moved into the queue while the thread is busy or linked on.
TEST_F(ThreadManagerTest, CommandsOfEverySizeRunInOrderAcrossChunksAndEachEndsOnce)
{
	constexpr int COUNT = 6000;
	// Commands of one size that fill a chunk but for the room of one more small one.
	constexpr int FIRSTBATCH = 400;
	auto manager = Core::CreateThreadManager();
	auto held = std::make_shared<int>(0);
	std::weak_ptr<int> watch = held;
	// Written only by the manager's thread, read after Finish.
	std::vector<int> seen;
	std::vector<int> wrong;
	std::promise<void> release;
	std::shared_future<void> released = release.get_future().share();
	manager->AddCommand([released] { released.wait(); });
	manager->Submit();
	// The thread is held: a batch of one waits in the queue, then a batch of several chunks
	// is linked on after it, then small batches are moved into the queue's last chunk.
	manager->AddCommand([&seen] { seen.push_back(0); });
	manager->Submit();
	for (int i = 1; i < COUNT; ++i)
	{
		switch (i < FIRSTBATCH ? 1 : i % 5)
		{
		case 0:
			manager->AddCommand([&seen, i] { seen.push_back(i); });
			break;
		case 1:
			manager->AddCommand([&seen, held, i] { seen.push_back(i + *held); });
			break;
		case 2:
			manager->AddCommand([&seen, &wrong, i, text = i % 3 ? std::to_string(i) : std::string(40, static_cast<char>('a' + i % 26))] {
				if (text != (i % 3 ? std::to_string(i) : std::string(40, static_cast<char>('a' + i % 26)))) wrong.push_back(i);
				seen.push_back(i);
			});
			break;
		case 3:
		{
			std::array<char, 100> large{};
			large[99] = static_cast<char>(i % 100);
			manager->AddCommand([&seen, &wrong, i, large] {
				if (large[99] != static_cast<char>(i % 100)) wrong.push_back(i);
				seen.push_back(i);
			});
			break;
		}
		default:
		{
			std::array<int, 9> plain{};
			plain[8] = i;
			manager->AddCommand([&seen, plain] { seen.push_back(plain[8]); });
			break;
		}
		}
		if (i == FIRSTBATCH - 1 || (i >= FIRSTBATCH && i % 7 == 6) || i % 1000 == 999) manager->Submit();
		if (i == COUNT / 2) release.set_value();
	}
	held.reset();
	manager->Finish();
	EXPECT_TRUE(wrong.empty());
	ASSERT_EQ(seen.size(), static_cast<std::size_t>(COUNT));
	for (int i = 0; i < COUNT; ++i) ASSERT_EQ(seen[i], i);
	EXPECT_TRUE(watch.expired());
}

// A manager freed with commands added but never run ends them with it.
TEST_F(ThreadManagerTest, CommandsLeftInAFreedManagerEndWithIt)
{
	auto held = std::make_shared<int>(0);
	std::weak_ptr<int> watch = held;
	{
		auto manager = Core::CreateThreadManager();
		for (int i = 0; i < 1000; ++i) manager->AddCommand([held, text = std::string(40, 'x')] {});
		held.reset();
		EXPECT_FALSE(watch.expired());
	}
	EXPECT_TRUE(watch.expired());
}

TEST_F(ThreadManagerTest, CycleWithoutWorkRunsHooksOnlyWhenItWaited)
{
	auto manager = std::make_shared<RecordingManager>();
	manager->singlethreaded = true;
	EXPECT_TRUE(manager->Update(false));
	EXPECT_TRUE(manager->log.empty());
	EXPECT_TRUE(manager->Update(true));
	EXPECT_EQ(manager->log, (Log{"before", "after"}));
}

TEST_F(ThreadManagerTest, StopInsideBatchDropsTheRestAndSkipsAfterCommands)
{
	auto manager = std::make_shared<RecordingManager>();
	manager->AddCommand(manager->Record("a"));
	manager->AddCommand([&] { manager->Stop(); });
	manager->AddCommand(manager->Record("dropped"));
	manager->Submit();
	manager->AddCommand(manager->Record("dropped too"));
	manager->Submit();
	// The thread leaves its loop by itself; Finish then finds it no longer running.
	manager->GetThread()->Wait();
	manager->Finish();
	EXPECT_EQ(manager->log, (Log{"before", "a"}));
}

// A waited manager driven by empty submits, as the engine drives its per-frame managers: every
// submit must come to a cycle of its own, whether the thread was idle or still busy.
TEST_F(ThreadManagerTest, EverySubmitOfAnEmptyBatchComesToACycle)
{
	auto manager = std::make_shared<RecordingManager>(ThreadManager::WAITEDRESULTS);
	manager->emptyresultpercycle = true;
	for (int i = 0; i < 200; ++i)
	{
		if (i % 2) manager->AddCommand(manager->Record("c"));
		manager->Submit();
		EXPECT_EQ(manager->WaitResult(), nullptr);
	}
	manager->Finish();
	Log ran;
	for (const auto& entry : manager->log)
		if (entry == "c") ran.push_back(entry);
	EXPECT_EQ(ran.size(), 100u);
}

TEST_F(ThreadManagerTest, PolledResultsOldestOrLatest)
{
	auto manager = std::make_shared<RecordingManager>();
	std::vector<std::shared_ptr<Object>> posted;
	auto post = [&] {
		posted.clear();
		for (int i = 0; i < 3; ++i)
		{
			posted.push_back(std::make_shared<Object>());
			manager->AddResult(posted.back());
		}
	};

	EXPECT_EQ(manager->GetResult(true), nullptr);
	EXPECT_FALSE(manager->HasResults());

	post();
	EXPECT_EQ(manager->GetResult(true), posted[2]);
	EXPECT_FALSE(manager->HasResults());

	post();
	EXPECT_EQ(manager->GetResult(false), posted[0]);
	std::vector<std::shared_ptr<Object>> rest{std::make_shared<Object>()};
	manager->GetResults(rest);
	EXPECT_EQ(rest, (std::vector<std::shared_ptr<Object>>{posted[1], posted[2]}));
	EXPECT_FALSE(manager->HasResults());
}

TEST_F(ThreadManagerTest, WaitedResultIsTheOldestAndDropsTheRest)
{
	auto manager = std::make_shared<RecordingManager>(ThreadManager::WAITEDRESULTS);
	auto first = std::make_shared<Object>();
	manager->AddResult(first);
	manager->AddResult(std::make_shared<Object>());
	EXPECT_EQ(manager->WaitResult(), first);
	std::vector<std::shared_ptr<Object>> rest;
	manager->GetResults(rest);
	EXPECT_TRUE(rest.empty());

	// Posted from the manager's thread: WaitResult blocks until it arrives.
	auto fromthread = std::make_shared<Object>();
	manager->AddCommand([&] { manager->AddResult(fromthread); });
	manager->Submit();
	EXPECT_EQ(manager->WaitResult(), fromthread);
	manager->Finish();
}

TEST_F(ThreadManagerTest, ResultCallsOfTheOtherModeRaiseWrongMode)
{
	auto polled = std::make_shared<RecordingManager>(ThreadManager::POLLEDRESULTS);
	auto waited = std::make_shared<RecordingManager>(ThreadManager::WAITEDRESULTS);
	EXPECT_EQ(RuntimeErrorText([&] { polled->WaitResult(); }), "Wrong mode");
	EXPECT_EQ(RuntimeErrorText([&] { waited->GetResult(true); }), "Wrong mode");
	EXPECT_EQ(RuntimeErrorText([&] { waited->GetResult(false); }), "Wrong mode");
	EXPECT_EQ(RuntimeErrorText([&] { waited->HasResults(); }), "Wrong mode");
	// GetResults serves both modes.
	std::vector<std::shared_ptr<Object>> out;
	polled->GetResults(out);
	waited->GetResults(out);
}

TEST_F(ThreadManagerTest, FinishOnAManagerThatNeverRanStartsNoThread)
{
	auto manager = std::make_shared<RecordingManager>();
	auto held = std::make_shared<Object>();
	std::weak_ptr<Object> watch = held;
	manager->AddCommand([held] {});
	held.reset();

	manager->Finish();
	EXPECT_EQ(manager->GetThread(), nullptr);
	// The pending command was let go of, with what it held.
	EXPECT_TRUE(watch.expired());

	// Batches are still accepted afterwards, but nothing runs them.
	manager->AddCommand(manager->Record("never"));
	EXPECT_TRUE(manager->Submit());
	EXPECT_EQ(manager->GetThread(), nullptr);
	manager->Finish();
	EXPECT_TRUE(manager->log.empty());
}

TEST_F(ThreadManagerTest, FinishRunsWhatWasQueuedThenLeavesTheManagerIdle)
{
	auto manager = Core::CreateThreadManager();
	std::atomic<int> ran{0};
	for (int i = 0; i < 5; ++i)
	{
		manager->AddCommand([&] { ++ran; });
		manager->Submit();
	}
	manager->Finish();
	EXPECT_EQ(ran, 5);
	auto thread = manager->GetThread();
	ASSERT_NE(thread, nullptr);
	EXPECT_EQ(thread->GetState(), Thread::FINISHED);
	// Each cycle that ran commands posted a null result; several submits may share a cycle.
	std::vector<std::shared_ptr<Object>> results;
	manager->GetResults(results);
	EXPECT_GE(results.size(), 1u);
	for (const auto& result : results) EXPECT_EQ(result, nullptr);

	manager->Finish();
	manager->AddCommand([&] { ++ran; });
	EXPECT_TRUE(manager->Submit());
	EXPECT_EQ(manager->GetThread(), thread);
	EXPECT_EQ(ran, 5);
}

TEST_F(ThreadManagerTest, SingleThreadedSubmitRunsTheBatchBeforeReturning)
{
	auto manager = std::make_shared<RecordingManager>();
	manager->singlethreaded = true;
	manager->AddCommand(manager->Record("a"));
	EXPECT_TRUE(manager->Submit());
	EXPECT_EQ(manager->log, (Log{"before", "a", "after"}));

	manager->AddCommand([&] { manager->Stop(); });
	EXPECT_FALSE(manager->Submit());

	manager->Finish();
	EXPECT_EQ(manager->GetThread(), nullptr);
}

TEST_F(ThreadManagerTest, ThrowingCommandsArePrintedAndTheManagerGoesOn)
{
	auto manager = std::make_shared<RecordingManager>();
	manager->AddCommand(manager->Record("a"));
	manager->AddCommand([] { RuntimeError(u"Command failed."); });
	manager->AddCommand([] { throw std::logic_error("bad state"); });
	manager->AddCommand([] { throw 7; });
	manager->AddCommand(Core::Command());
	manager->AddCommand(manager->Record("b"));
	manager->Submit();
	manager->AddCommand(manager->Record("c"));
	manager->Submit();
	manager->Finish();
	Log ran;
	for (const auto& entry : manager->log)
		if (entry != "before" && entry != "after") ran.push_back(entry);
	EXPECT_EQ(ran, (Log{"a", "b", "c"}));
}

TEST_F(ThreadManagerTest, CommandsMayFeedAndFinishTheirOwnManager)
{
	auto manager = std::make_shared<RecordingManager>();
	manager->AddCommand([&] {
		manager->log.push_back("first");
		manager->AddCommand([&] {
			manager->log.push_back("second");
			// Waiting here would wait for this very thread.
			manager->Finish();
		});
		manager->Submit();
	});
	manager->Submit();
	manager->GetThread()->Wait();
	manager->Finish();
	// The last cycle is the one that ran Finish's stop command.
	EXPECT_EQ(manager->log, (Log{"before", "first", "after", "before", "second", "after", "before", "after"}));
}

TEST_F(ThreadManagerTest, FinishFromAnOwnCommandRunsWhatWasQueuedAfterIt)
{
	auto manager = std::make_shared<RecordingManager>();
	manager->AddCommand(manager->Record("a"));
	manager->AddCommand([&] {
		manager->AddCommand(manager->Record("added"));
		manager->Finish();
		manager->AddCommand(manager->Record("too late"));
		manager->Submit();
	});
	manager->AddCommand(manager->Record("b"));
	manager->Submit();
	manager->GetThread()->Wait();
	Log ran;
	for (const auto& entry : manager->log)
		if (entry != "before" && entry != "after") ran.push_back(entry);
	EXPECT_EQ(ran, (Log{"a", "b", "added"}));
}

TEST_F(ThreadManagerTest, FinishedManagerIsFreedWithItsLastReference)
{
	auto manager = Core::CreateThreadManager();
	manager->AddCommand([] {});
	manager->Submit();
	manager->Finish();
	std::weak_ptr<ThreadManager> watch = manager;
	manager.reset();
	EXPECT_TRUE(watch.expired());
}

TEST_F(ThreadManagerTest, ManyProducersKeepTheirOwnOrder)
{
	constexpr int producers = 8;
	constexpr int commands = 4000;
	auto manager = Core::CreateThreadManager();
	// Written only by the manager's thread, read after Finish.
	std::vector<std::vector<int>> seen(producers);
	std::atomic<bool> go{false};
	std::vector<std::thread> threads;
	for (int p = 0; p < producers; ++p)
	{
		threads.emplace_back([&, p] {
			while (!go) std::this_thread::yield();
			std::vector<std::shared_ptr<Object>> drained;
			for (int i = 0; i < commands; ++i)
			{
				manager->AddCommand([&seen, p, i] { seen[p].push_back(i); });
				if (i % (p + 2) == 0) manager->Submit();
				if (i % 97 == 0) manager->GetResults(drained);
			}
			manager->Submit();
		});
	}
	go = true;
	for (auto& thread : threads) thread.join();
	manager->Finish();
	for (int p = 0; p < producers; ++p)
	{
		ASSERT_EQ(seen[p].size(), static_cast<std::size_t>(commands)) << "producer " << p;
		for (int i = 0; i < commands; ++i) ASSERT_EQ(seen[p][i], i) << "producer " << p;
	}
}

TEST_F(ThreadManagerTest, SubsystemManagersTakeTheirModes)
{
	auto culling = std::make_shared<Culling::CullingThreadManager>();
	auto rendering = std::make_shared<Render::RenderingThreadManager>();
	auto physics = std::make_shared<Physics::PhysicsThreadManager>();
	auto animation = std::make_shared<Animation::AnimationThreadManager>();
	EXPECT_EQ(culling->GetResultMode(), ThreadManager::POLLEDRESULTS);
	EXPECT_EQ(rendering->GetResultMode(), ThreadManager::POLLEDRESULTS);
	EXPECT_EQ(physics->GetResultMode(), ThreadManager::WAITEDRESULTS);
	EXPECT_EQ(animation->GetResultMode(), ThreadManager::WAITEDRESULTS);
	ASSERT_NE(culling->clock, nullptr);
	EXPECT_EQ(culling->clock->GetRate(), 30);
	EXPECT_TRUE(rendering->preferdiscretegpu);
	EXPECT_EQ(animation->index, 0);

	// Each runs its batches; the waited ones post one result per cycle.
	std::vector<std::shared_ptr<ThreadManager>> managers{culling, rendering, physics, animation};
	for (auto& manager : managers)
	{
		std::promise<void> ran;
		manager->AddCommand([&] { ran.set_value(); });
		manager->Submit();
		ran.get_future().wait();
		if (manager->GetResultMode() == ThreadManager::WAITEDRESULTS) EXPECT_EQ(manager->WaitResult(), nullptr);
		manager->Finish();
		EXPECT_EQ(manager->GetThread()->GetState(), Thread::FINISHED) << manager->classname;
	}
}

TEST_F(ThreadManagerTest, SingleThreadedRenderingAndCullingRunInsideSubmit)
{
	auto culling = std::make_shared<Culling::CullingThreadManager>();
	auto rendering = std::make_shared<Render::RenderingThreadManager>();
	for (std::shared_ptr<ThreadManager> manager : {std::shared_ptr<ThreadManager>(culling), std::shared_ptr<ThreadManager>(rendering)})
	{
		manager->singlethreaded = true;
		bool ran = false;
		manager->AddCommand([&] { ran = true; });
		EXPECT_TRUE(manager->Submit());
		EXPECT_TRUE(ran);
		manager->Finish();
		EXPECT_EQ(manager->GetThread(), nullptr);
	}
}
