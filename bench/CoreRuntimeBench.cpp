#include <benchmark/benchmark.h>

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

// One release and one allocation among the given number of live runs of 1 to 4 ids. Holes
// that the next requests do not fit pile up, so the system holds a comparable number of free runs
// (reported as "freeruns"), every one of which a first fit by walking would look at.
static void IDSystemAllocateAndFree(benchmark::State& state)
{
	auto ids = CreateIDSystem();
	std::vector<int32_t> live;
	std::mt19937 random(1);
	const int64_t runs = state.range(0);
	for (int64_t n = 0; n < runs; ++n) live.push_back(ids->AllocateIDs(1 + int32_t(random() % 4)));
	// Churn until the free runs have piled up as they do in long use.
	for (int64_t n = 0; n < runs; ++n)
	{
		const std::size_t pick = random() % live.size();
		ids->FreeIDs(live[pick]);
		live[pick] = ids->AllocateIDs(1 + int32_t(random() % 4));
	}
	for (auto _ : state)
	{
		const std::size_t pick = random() % live.size();
		ids->FreeIDs(live[pick]);
		live[pick] = ids->AllocateIDs(1 + int32_t(random() % 4));
	}
	state.counters["freeruns"] = static_cast<double>(ids->GetFreeRuns().size());
}
BENCHMARK(IDSystemAllocateAndFree)->Arg(1000)->Arg(100000);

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
