#include <gtest/gtest.h>

#include <bitset>
#include <random>

#include <Orvex.h>
#include <Platform/Dialogs.h>

using namespace Orvex;

namespace
{
	using Runs = std::map<int32_t, int32_t>;

	class IDSystemTest : public testing::Test
	{
	protected:
		std::shared_ptr<Core::IDSystem> ids = CreateIDSystem();

		void SetUp() override
		{
			Platform::SetInteractive(false);
		}

		void ExpectAssert(const std::function<void()>& action)
		{
			testing::internal::CaptureStdout();
			try
			{
				action();
				testing::internal::GetCapturedStdout();
				ADD_FAILURE() << "no assert";
			}
			catch (const std::runtime_error& e)
			{
				EXPECT_STREQ(e.what(), "Assert failed.");
				EXPECT_EQ(testing::internal::GetCapturedStdout(), "Assert failed.\n");
			}
		}
	};
}

TEST_F(IDSystemTest, RunsAreDenseAndReusedLowestFirst)
{
	EXPECT_EQ(ids->AllocateIDs(1), 0);
	EXPECT_EQ(ids->AllocateIDs(3), 1);
	EXPECT_EQ(ids->AllocateIDs(1), 4);

	// The length of the run at 1 is known from its first id.
	ids->FreeIDs(1);
	EXPECT_EQ(ids->GetFreeRuns(), (Runs{{1, 3}}));
	EXPECT_EQ(ids->AllocateIDs(2), 1);
	EXPECT_EQ(ids->GetFreeRuns(), (Runs{{3, 1}}));

	// Releasing the highest run lowers the mark instead.
	ids->FreeIDs(4);
	EXPECT_EQ(ids->GetNext(), 4);
	EXPECT_EQ(ids->GetFreeRuns(), (Runs{{3, 1}}));

	ids->FreeIDs(-1);
	EXPECT_EQ(ids->GetNext(), 4);
}

TEST_F(IDSystemTest, FreeRunsMergeOnlyWithTheRunAfter)
{
	for (int n = 0; n < 6; ++n) ids->AllocateIDs(1);
	ids->FreeIDs(2);
	ids->FreeIDs(3);
	EXPECT_EQ(ids->GetFreeRuns(), (Runs{{2, 1}, {3, 1}}));
	// Neither run alone holds two ids.
	EXPECT_EQ(ids->AllocateIDs(2), 6);

	ids->FreeIDs(1);
	EXPECT_EQ(ids->GetFreeRuns(), (Runs{{1, 2}, {3, 1}}));
}

TEST_F(IDSystemTest, LimitRefusesWithoutChange)
{
	auto limited = std::make_shared<Core::IDSystem>(10);
	EXPECT_EQ(limited->AllocateIDs(8), 0);
	EXPECT_EQ(limited->AllocateIDs(3), -1);
	EXPECT_EQ(limited->GetNext(), 8);
	EXPECT_EQ(limited->CreateHandle(3), nullptr);
	EXPECT_EQ(limited->AllocateIDs(2), 8);
	EXPECT_EQ(limited->AllocateIDs(1), -1);
}

TEST_F(IDSystemTest, HandlesGiveTheirRunBack)
{
	std::weak_ptr<Core::IDSystem> weak = ids;
	auto handle = ids->CreateHandle(4);
	auto single = ids->CreateHandle(1);
	EXPECT_EQ(handle->GetID(), 0);
	EXPECT_EQ(single->GetID(), 4);
	ids.reset();
	EXPECT_FALSE(weak.expired());
	auto system = weak.lock();
	handle.reset();
	EXPECT_EQ(system->GetFreeRuns(), (Runs{{0, 4}}));
	single.reset();
	EXPECT_EQ(system->GetNext(), 4);
}

TEST_F(IDSystemTest, MisuseAsserts)
{
	ids->AllocateIDs(3); // 0..2
	ids->AllocateIDs(1); // 3
	ids->AllocateIDs(2); // 4..5
	ids->AllocateIDs(1); // 6
	ids->FreeIDs(4);
	ExpectAssert([&] { ids->AllocateIDs(0); });
	ExpectAssert([&] { ids->AllocateIDs(-2); });
	ExpectAssert([&] { ids->FreeIDs(7); }); // at next
	ExpectAssert([&] { ids->FreeIDs(4); }); // start of a free run
	ExpectAssert([&] { ids->FreeIDs(5); }); // inside a free run
	ExpectAssert([&] { ids->FreeIDs(1); }); // inside a live run
	ExpectAssert([&] { ids->FreeIDs(-5); });
	// Nothing changed, and the lock was released each time.
	EXPECT_EQ(ids->GetFreeRuns(), (Runs{{4, 2}}));
	EXPECT_EQ(ids->AllocateIDs(2), 4);
}

TEST_F(IDSystemTest, LongRandomRunNeverHandsAnIdOutTwice)
{
	constexpr int32_t LIMIT = 4096;
	auto limited = std::make_shared<Core::IDSystem>(LIMIT);
	std::bitset<LIMIT> used;
	std::vector<std::pair<int32_t, int32_t>> live;
	std::mt19937 random(7);
	for (int step = 0; step < 200000; ++step)
	{
		if (live.empty() || random() % 100 < 52)
		{
			const int32_t count = 1 + int32_t(random() % (random() % 8 == 0 ? 40 : 4));
			const int32_t first = limited->AllocateIDs(count);
			if (first == -1) continue;
			ASSERT_GE(first, 0);
			ASSERT_LE(first + count, LIMIT);
			for (int32_t id = first; id < first + count; ++id)
			{
				ASSERT_FALSE(used[id]) << "id " << id << " handed out twice at step " << step;
				used[id] = true;
			}
			live.emplace_back(first, count);
		}
		else
		{
			const std::size_t pick = random() % live.size();
			const auto [first, count] = live[pick];
			limited->FreeIDs(first);
			for (int32_t id = first; id < first + count; ++id) used[id] = false;
			live[pick] = live.back();
			live.pop_back();
		}
	}
	// Every live run is still allocated, every other id is free or above the mark.
	for (const auto& [first, count] : live) limited->FreeIDs(first);
	for (const auto& [first, count] : limited->GetFreeRuns()) EXPECT_LE(first + count, limited->GetNext());
}

TEST_F(IDSystemTest, SharedBetweenThreads)
{
	std::vector<std::vector<int32_t>> got(4);
	std::vector<std::shared_ptr<Thread>> threads;
	for (int t = 0; t < 4; ++t)
	{
		threads.push_back(CreateThread([&, t] {
			for (int n = 0; n < 2000; ++n)
			{
				const int32_t id = ids->AllocateIDs(1);
				if (n % 2) ids->FreeIDs(id);
				else got[t].push_back(id);
			}
		}));
	}
	threads.clear();
	std::set<int32_t> all;
	for (const auto& list : got) all.insert(list.begin(), list.end());
	EXPECT_EQ(all.size(), 4000u);
}
