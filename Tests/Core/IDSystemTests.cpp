#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <bitset>
#include <functional>
#include <limits>
#include <random>

#include <Orvex.h>
#include <Platform/Dialogs.h>

#include "RunTree.h"

using namespace Orvex;

namespace
{
	using Runs = std::map<int32_t, int32_t>;

	// The allocator's rules restated over bit sets, slow and plainly right: one bit per live id,
	// one per id where a free run starts (two free runs may touch and still stay apart, so free
	// bits alone would not do), and the length of every live run at its first id. A first fit
	// walks every free run from the lowest.
	class BitsetIDs
	{
		std::vector<uint64_t> live;
		std::vector<uint64_t> starts;
		std::vector<int32_t> runlength;
		int32_t next = 0;
		int32_t limit;

		static bool Bit(const std::vector<uint64_t>& bits, int32_t id)
		{
			return (bits[id >> 6] >> (id & 63)) & 1;
		}

		static void Put(std::vector<uint64_t>& bits, int32_t id, bool on)
		{
			if (on) bits[id >> 6] |= uint64_t(1) << (id & 63);
			else bits[id >> 6] &= ~(uint64_t(1) << (id & 63));
		}

		// The lowest id at or above from whose bit is set in either set, or next when none is below it.
		int32_t Scan(int32_t from, bool withlive) const
		{
			for (int32_t word = from >> 6; (word << 6) < next; ++word)
			{
				uint64_t bits = starts[word] | (withlive ? live[word] : 0);
				if (word == from >> 6) bits &= ~uint64_t(0) << (from & 63);
				if (bits != 0) return std::min(next, (word << 6) + std::countr_zero(bits));
			}
			return next;
		}

		// Where the free run that starts at start ends: at the next live id, the next run's start or the mark.
		int32_t End(int32_t start) const
		{
			return Scan(start + 1, true);
		}

	public:
		explicit BitsetIDs(int32_t limit) : live((limit + 63) / 64), starts((limit + 63) / 64), runlength(limit), limit(limit) {}

		int32_t Next() const
		{
			return next;
		}

		std::map<int32_t, int32_t> FreeRuns() const
		{
			std::map<int32_t, int32_t> runs;
			for (int32_t start = Scan(0, false); start < next; start = Scan(start + 1, false)) runs[start] = End(start) - start;
			return runs;
		}

		int32_t Allocate(int32_t count)
		{
			int32_t first = -1;
			for (int32_t start = Scan(0, false); start < next; start = Scan(start + 1, false))
			{
				const int32_t end = End(start);
				if (end - start < count) continue;
				first = start;
				Put(starts, start, false);
				if (end - start > count) Put(starts, start + count, true);
				break;
			}
			if (first == -1)
			{
				if (next + count > limit) return -1;
				first = next;
				next += count;
			}
			for (int32_t id = first; id < first + count; ++id)
			{
				EXPECT_FALSE(Bit(live, id)) << "id " << id << " handed out twice";
				Put(live, id, true);
			}
			runlength[first] = count;
			return first;
		}

		void Free(int32_t first)
		{
			int32_t count = runlength[first];
			for (int32_t id = first; id < first + count; ++id) Put(live, id, false);
			if (first + count == next)
			{
				next -= count;
				return;
			}
			if (Bit(starts, first + count))
			{
				const int32_t end = End(first + count);
				Put(starts, first + count, false);
				count = end - first;
				if (first + count == next)
				{
					next -= count;
					return;
				}
			}
			Put(starts, first, true);
		}
	};

	// The allocator as it was built over two trees of runs (free runs, and live runs longer than
	// one), which the present one must answer exactly as.
	class TreeIDs
	{
		int32_t next = 0;
		int32_t limit;
		Tests::RunTree freeruns{true};
		Tests::RunTree longruns{false};

	public:
		explicit TreeIDs(int32_t limit) : limit(limit) {}

		int32_t Next() const
		{
			return next;
		}

		std::map<int32_t, int32_t> FreeRuns() const
		{
			return freeruns.ToMap();
		}

		int32_t Allocate(int32_t count)
		{
			int32_t result = -1;
			int32_t length = 0;
			if (freeruns.FirstFit(count, result, length))
			{
				if (length > count) freeruns.Replace(result, result + count, length - count);
				else freeruns.Erase(result);
			}
			else
			{
				if (next > std::numeric_limits<int32_t>::max() - count) return -1;
				if (limit > 0 && next + count > limit) return -1;
				result = next;
				next += count;
			}
			if (count > 1) longruns.Insert(result, count);
			return result;
		}

		void Free(int32_t first)
		{
			int32_t count = longruns.Erase(first);
			if (count == 0) count = 1;
			if (first + count == next)
			{
				next -= count;
				return;
			}
			const int32_t after = freeruns.Find(first + count);
			if (after == 0)
			{
				freeruns.Insert(first, count);
			}
			else if (first + count + after == next)
			{
				freeruns.Erase(first + count);
				next = first;
			}
			else
			{
				freeruns.Replace(first + count, first, count + after);
			}
		}
	};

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

// Runs of every length come and go among 100,000 ids, with the system nearly full for most of
// the time, so there are tens of thousands of free runs to choose from. Every answer and, now
// and then, every free run must be the ones the plain model gives.
TEST_F(IDSystemTest, AgreesWithABitsetModelAtOneHundredThousandIds)
{
	constexpr int32_t LIMIT = 100000;
	auto system = std::make_shared<Core::IDSystem>(LIMIT);
	BitsetIDs model(LIMIT);
	std::vector<int32_t> live;
	std::mt19937 random(40);
	for (int step = 0; step < 150000; ++step)
	{
		// Filling for the first third, then churning at about the same fill.
		const uint32_t allocate = step < 50000 ? 75 : 50;
		if (live.empty() || random() % 100 < allocate)
		{
			const uint32_t kind = random() % 100;
			const int32_t count = 1 + int32_t(kind < 80 ? random() % 4 : kind < 98 ? random() % 64 : random() % 2000);
			const int32_t expected = model.Allocate(count);
			ASSERT_EQ(system->AllocateIDs(count), expected) << "allocating " << count << " at step " << step;
			if (expected != -1) live.push_back(expected);
		}
		else
		{
			const std::size_t pick = random() % live.size();
			system->FreeIDs(live[pick]);
			model.Free(live[pick]);
			live[pick] = live.back();
			live.pop_back();
		}
		if (step % 10000 == 0 || step == 149999)
		{
			ASSERT_EQ(system->GetNext(), model.Next()) << "at step " << step;
			ASSERT_EQ(system->GetFreeRuns(), model.FreeRuns()) << "at step " << step;
		}
	}
	EXPECT_GT(model.FreeRuns().size(), 1000u);
	for (const int32_t first : live)
	{
		system->FreeIDs(first);
		model.Free(first);
	}
	EXPECT_EQ(system->GetNext(), model.Next());
	EXPECT_EQ(system->GetFreeRuns(), model.FreeRuns());
}

// The same 100,000 random calls to the tree-based allocator and the present one must give the same
// ids. Runs from one id to some hundred thousand, so runs cross words of the bitmap and whole
// summary blocks, free runs touch each other and the mark; once with a limit that keeps the system
// full, once without.
TEST_F(IDSystemTest, HandsOutTheIdsTheTreeAllocatorDid)
{
	for (const int32_t limit : {0, 60000})
	{
		SCOPED_TRACE(limit);
		auto system = std::make_shared<Core::IDSystem>(limit);
		TreeIDs tree(limit);
		std::vector<int32_t> live;
		std::mt19937 random(51 + uint32_t(limit));
		for (int call = 0; call < 100000; ++call)
		{
			// Mostly allocating at first, then churning with a slow drift downwards and back up.
			const uint32_t allocate = call < 20000 ? 70 : (call / 10000) % 2 ? 45 : 55;
			if (live.empty() || random() % 100 < allocate)
			{
				const uint32_t kind = random() % 1000;
				const int32_t count = 1 + int32_t(kind < 700 ? random() % 3 : kind < 950 ? random() % 70 : kind < 998 ? random() % 3000 : random() % 200000);
				const int32_t expected = tree.Allocate(count);
				ASSERT_EQ(system->AllocateIDs(count), expected) << "allocating " << count << " at call " << call;
				if (expected != -1) live.push_back(expected);
			}
			else
			{
				const std::size_t pick = random() % live.size();
				system->FreeIDs(live[pick]);
				tree.Free(live[pick]);
				live[pick] = live.back();
				live.pop_back();
			}
			if (call % 5000 == 0)
			{
				ASSERT_EQ(system->GetNext(), tree.Next()) << "at call " << call;
				ASSERT_EQ(system->GetFreeRuns(), tree.FreeRuns()) << "at call " << call;
			}
		}
		EXPECT_GT(tree.FreeRuns().size(), 100u);
		// Emptied from the top, so the mark keeps coming down onto free runs it must leave alone.
		std::sort(live.begin(), live.end(), std::greater<>());
		for (const int32_t first : live)
		{
			system->FreeIDs(first);
			tree.Free(first);
			ASSERT_EQ(system->GetNext(), tree.Next());
		}
		EXPECT_EQ(system->GetFreeRuns(), tree.FreeRuns());
	}
}
