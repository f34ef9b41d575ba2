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

static void IDSystemAllocateAndFree(benchmark::State& state)
{
	auto ids = CreateIDSystem();
	std::vector<int32_t> live;
	std::mt19937 random(1);
	for (int n = 0; n < 1000; ++n) live.push_back(ids->AllocateIDs(1 + int32_t(random() % 4)));
	for (auto _ : state)
	{
		const std::size_t pick = random() % live.size();
		ids->FreeIDs(live[pick]);
		live[pick] = ids->AllocateIDs(1 + int32_t(random() % 4));
	}
}
BENCHMARK(IDSystemAllocateAndFree);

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
