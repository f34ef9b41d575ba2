#include <benchmark/benchmark.h>

#include <mutex>
#include <random>

#include <Orvex.h>

using namespace Orvex;

namespace
{
	bool Pass(const Event&, std::shared_ptr<Object>)
	{
		return true;
	}
}

// One event through ten listeners on its key into the queue.
static void EmitEventWithListeners(benchmark::State& state)
{
	const int32_t id = AllocEventId();
	auto source = std::make_shared<Object>();
	for (int n = 0; n < 10; ++n) ListenEvent(id, source, Pass);
	for (auto _ : state)
	{
		EmitEvent(id, source);
		if (GetGameEngine()->events.size() >= 1000) FlushEvents();
	}
}
BENCHMARK(EmitEventWithListeners);

namespace
{
	// Draws the id benchmark's picks with a xorshift step and a multiply, a few nanoseconds, so
	// that the figure is the id system's own.
	class CheapPicks
	{
		uint64_t state = 0x9E3779B97F4A7C15;

	public:
		uint32_t Below(uint32_t bound)
		{
			state ^= state << 13;
			state ^= state >> 7;
			state ^= state << 17;
			return uint32_t((uint64_t(uint32_t(state >> 32)) * bound) >> 32);
		}
	};

	// The same picks from std::mt19937 and a division, about 20 ns more per release and allocation.
	class MersennePicks
	{
		std::mt19937 random{1};

	public:
		uint32_t Below(uint32_t bound)
		{
			return uint32_t(random() % bound);
		}
	};

	// One release and one allocation among the given number of live runs of 1 to 4 ids. Holes
	// that the next requests do not fit pile up, so the system holds a comparable number of free
	// runs (reported as "freeruns"), every one of which a first fit by walking would look at.
	template <class Picks>
	void AllocateAndFree(benchmark::State& state)
	{
		auto ids = CreateIDSystem();
		std::vector<int32_t> live;
		Picks picks;
		const int64_t runs = state.range(0);
		for (int64_t n = 0; n < runs; ++n) live.push_back(ids->AllocateIDs(1 + int32_t(picks.Below(4))));
		// Churn until the free runs have piled up as they do in long use.
		for (int64_t n = 0; n < runs; ++n)
		{
			const std::size_t pick = picks.Below(uint32_t(live.size()));
			ids->FreeIDs(live[pick]);
			live[pick] = ids->AllocateIDs(1 + int32_t(picks.Below(4)));
		}
		for (auto _ : state)
		{
			const std::size_t pick = picks.Below(uint32_t(live.size()));
			ids->FreeIDs(live[pick]);
			live[pick] = ids->AllocateIDs(1 + int32_t(picks.Below(4)));
		}
		state.counters["freeruns"] = static_cast<double>(ids->GetFreeRuns().size());
	}
}

static void IDSystemAllocateAndFree(benchmark::State& state)
{
	AllocateAndFree<CheapPicks>(state);
}
BENCHMARK(IDSystemAllocateAndFree)->Arg(1000)->Arg(100000);

// As above with the picks drawn as this benchmark first drew them, for comparison with older
// figures.
static void IDSystemAllocateAndFreeMersennePicks(benchmark::State& state)
{
	AllocateAndFree<MersennePicks>(state);
}
BENCHMARK(IDSystemAllocateAndFreeMersennePicks)->Arg(1000)->Arg(100000);

// A lock taken and left on one thread, as every id allocation and release does, against the
// standard recursive mutex behind the same kind of virtual call.
static void MutexLockUnlock(benchmark::State& state)
{
	std::shared_ptr<Mutex> mutex = CreateMutex();
	for (auto _ : state)
	{
		mutex->Lock();
		mutex->Unlock();
	}
}
BENCHMARK(MutexLockUnlock);

namespace
{
	class RecursiveMutexObject : public Object
	{
		std::recursive_mutex mutex;

	public:
		virtual void Lock()
		{
			mutex.lock();
		}

		virtual void Unlock()
		{
			mutex.unlock();
		}
	};
}

static void StandardRecursiveMutexLockUnlock(benchmark::State& state)
{
	std::shared_ptr<RecursiveMutexObject> mutex = std::make_shared<RecursiveMutexObject>();
	// Read through a volatile pointer so that the calls stay virtual, as they are for Mutex.
	RecursiveMutexObject* volatile through = mutex.get();
	for (auto _ : state)
	{
		through->Lock();
		through->Unlock();
	}
}
BENCHMARK(StandardRecursiveMutexLockUnlock);

static void MersenneReal(benchmark::State& state)
{
	for (auto _ : state) benchmark::DoNotOptimize(MersenneRandomReal());
}
BENCHMARK(MersenneReal);

static void StandardMt19937(benchmark::State& state)
{
	std::mt19937 generator;
	for (auto _ : state) benchmark::DoNotOptimize(generator() * (1.0 / 4294967295.0));
}
BENCHMARK(StandardMt19937);
