// Hand-over of command batches to a worker thread: the engine's thread manager against a plain
// mutex + condition-variable queue running the same commands.
//   Throughput: batches of N commands submitted back to back; the run ends when all have run.
//   Latency: one batch of N commands submitted, then waited for until its last command has run.
// The queue is measured twice: handing over each command under its own lock and notify (the
// usual shape of such a queue), and handing over N commands under one lock and one notify.
// Commands are either a bare counter bump (fits any callable's inline storage) or, as the
// engine's commands are, a member call bound to a shared peer with a few arguments.
// "allocs" counts heap allocations of the whole process (both threads) per submit, "allocs/cmd"
// per command submitted.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>

#include "Classes/Core/ThreadManager.h"

using namespace Orvex;

namespace
{
	std::atomic<int64_t> allocations{0};
}

void* operator new(std::size_t size)
{
	allocations.fetch_add(1, std::memory_order_relaxed);
	if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
	throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
	std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
	std::free(memory);
}

namespace
{
	class CvQueue
	{
		std::mutex mutex;
		std::condition_variable ready;
		std::deque<std::function<void()>> queue;
		bool stop = false;
		std::thread worker;

	public:
		CvQueue()
		{
			worker = std::thread([this] {
				std::unique_lock<std::mutex> lock(mutex);
				for (;;)
				{
					ready.wait(lock, [this] { return stop || !queue.empty(); });
					if (queue.empty()) return;
					std::function<void()> command = std::move(queue.front());
					queue.pop_front();
					lock.unlock();
					command();
					lock.lock();
				}
			});
		}

		~CvQueue()
		{
			{
				std::lock_guard<std::mutex> lock(mutex);
				stop = true;
			}
			ready.notify_one();
			worker.join();
		}

		void Push(std::function<void()> command)
		{
			{
				std::lock_guard<std::mutex> lock(mutex);
				queue.push_back(std::move(command));
			}
			ready.notify_one();
		}

		template <typename Make>
		void PushMany(int64_t count, Make make)
		{
			{
				std::lock_guard<std::mutex> lock(mutex);
				for (int64_t i = 0; i < count; ++i) queue.push_back(make(i));
			}
			ready.notify_one();
		}
	};

	// The commands' counter, on a line of its own: among the submitting thread's locals, every
	// bump by the worker would take their line away from the submitter as it adds the next
	// command. Only a worker that runs while commands are added pays that, so it would be charged
	// to the manager and not to the queue, whose worker waits for the lock while a batch goes in.
	struct alignas(64) Counter
	{
		std::atomic<int64_t> value{0};
	};

	// The submitter spins for completion rather than sleeping: a sleeping waiter adds its own
	// wake-up to every batch, and whether it falls asleep at all depends on how quickly the
	// worker answers, which would measure the waiter instead of the hand-over.
	void WaitFor(std::atomic<int64_t>& counter, int64_t target)
	{
		while (counter.load(std::memory_order_acquire) < target)
		{
		}
	}

	std::function<void()> CountingCommand(std::atomic<int64_t>& counter, bool last)
	{
		if (last) return [&counter] { counter.fetch_add(1, std::memory_order_release); };
		return [&counter] { counter.fetch_add(1, std::memory_order_relaxed); };
	}

	// What a scene object hands its render-side peer: a share of the peer and a few values.
	struct Peer
	{
		std::atomic<int64_t>& counter;
		void Move(float x, float y, float z, bool last)
		{
			if (x + y + z < 0.0f) return;
			counter.fetch_add(1, last ? std::memory_order_release : std::memory_order_relaxed);
		}
	};

	std::function<void()> PeerCommand(const std::shared_ptr<Peer>& peer, bool last)
	{
		return [peer, last, x = 1.0f, y = 2.0f, z = 3.0f] { peer->Move(x, y, z, last); };
	}

	// Allocations are counted over the timed loop only; the first iterations (thread start,
	// storage growing to its working size) are part of it, so a steady state shows as a figure
	// well below one.
	class AllocationCount
	{
		int64_t start = allocations.load(std::memory_order_relaxed);

	public:
		void Report(benchmark::State& state) const
		{
			const int64_t made = allocations.load(std::memory_order_relaxed) - start;
			const int64_t submits = std::max<int64_t>(1, state.iterations());
			state.counters["allocs"] = static_cast<double>(made) / static_cast<double>(submits);
			state.counters["allocs/cmd"] = static_cast<double>(made) / static_cast<double>(submits * std::max<int64_t>(1, state.range(0)));
		}
	};

	void SetCounters(benchmark::State& state, int64_t batch)
	{
		state.SetItemsProcessed(state.iterations() * batch);
		state.counters["batch"] = static_cast<double>(batch);
	}

	// Makes the command numbered i of a batch of the given size; the last one releases.
	struct CountingCommands
	{
		std::atomic<int64_t>& counter;
		std::function<void()> operator()(int64_t i, int64_t batch) const
		{
			return CountingCommand(counter, i + 1 == batch);
		}
	};

	struct PeerCommands
	{
		std::shared_ptr<Peer> peer;
		std::function<void()> operator()(int64_t i, int64_t batch) const
		{
			return PeerCommand(peer, i + 1 == batch);
		}
	};

	template <typename Commands>
	Commands MakeCommands(std::atomic<int64_t>& counter)
	{
		if constexpr (std::is_same_v<Commands, PeerCommands>) return PeerCommands{std::make_shared<Peer>(Peer{counter})};
		else return CountingCommands{counter};
	}

	// The manager is handed the lambda itself, as engine code does, not a std::function.
	template <typename Commands>
	void AddTo(Core::ThreadManager& manager, const Commands& commands, int64_t i, int64_t batch)
	{
		if constexpr (std::is_same_v<Commands, PeerCommands>)
		{
			const bool last = i + 1 == batch;
			manager.AddCommand([peer = commands.peer, last, x = 1.0f, y = 2.0f, z = 3.0f] { peer->Move(x, y, z, last); });
		}
		else
		{
			std::atomic<int64_t>& counter = commands.counter;
			if (i + 1 == batch) manager.AddCommand([&counter] { counter.fetch_add(1, std::memory_order_release); });
			else manager.AddCommand([&counter] { counter.fetch_add(1, std::memory_order_relaxed); });
		}
	}

	template <typename Commands>
	void ManagerThroughput(benchmark::State& state)
	{
		const int64_t batch = state.range(0);
		auto manager = std::make_shared<Core::ThreadManager>();
		Counter counted;
		std::atomic<int64_t>& counter = counted.value;
		const Commands commands = MakeCommands<Commands>(counter);
		int64_t target = 0;
		AllocationCount count;
		for (auto _ : state)
		{
			for (int64_t i = 0; i < batch; ++i) AddTo(*manager, commands, i, batch);
			manager->Submit();
			target += batch;
		}
		WaitFor(counter, target);
		count.Report(state);
		manager->Finish();
		SetCounters(state, batch);
	}

	template <typename Commands>
	void ManagerLatency(benchmark::State& state)
	{
		const int64_t batch = state.range(0);
		auto manager = std::make_shared<Core::ThreadManager>();
		Counter counted;
		std::atomic<int64_t>& counter = counted.value;
		const Commands commands = MakeCommands<Commands>(counter);
		int64_t target = 0;
		AllocationCount count;
		for (auto _ : state)
		{
			for (int64_t i = 0; i < batch; ++i) AddTo(*manager, commands, i, batch);
			manager->Submit();
			target += batch;
			WaitFor(counter, target);
		}
		count.Report(state);
		manager->Finish();
		SetCounters(state, batch);
	}

	template <typename Commands>
	void QueuePerCommandThroughput(benchmark::State& state)
	{
		const int64_t batch = state.range(0);
		Counter counted;
		std::atomic<int64_t>& counter = counted.value;
		const Commands commands = MakeCommands<Commands>(counter);
		int64_t target = 0;
		{
			CvQueue queue;
			AllocationCount count;
			for (auto _ : state)
			{
				for (int64_t i = 0; i < batch; ++i) queue.Push(commands(i, batch));
				target += batch;
			}
			WaitFor(counter, target);
			count.Report(state);
		}
		SetCounters(state, batch);
	}

	template <typename Commands>
	void QueuePerCommandLatency(benchmark::State& state)
	{
		const int64_t batch = state.range(0);
		Counter counted;
		std::atomic<int64_t>& counter = counted.value;
		const Commands commands = MakeCommands<Commands>(counter);
		int64_t target = 0;
		{
			CvQueue queue;
			AllocationCount count;
			for (auto _ : state)
			{
				for (int64_t i = 0; i < batch; ++i) queue.Push(commands(i, batch));
				target += batch;
				WaitFor(counter, target);
			}
			count.Report(state);
		}
		SetCounters(state, batch);
	}

	template <typename Commands>
	void QueueBatchedThroughput(benchmark::State& state)
	{
		const int64_t batch = state.range(0);
		Counter counted;
		std::atomic<int64_t>& counter = counted.value;
		const Commands commands = MakeCommands<Commands>(counter);
		int64_t target = 0;
		{
			CvQueue queue;
			AllocationCount count;
			for (auto _ : state)
			{
				queue.PushMany(batch, [&](int64_t i) { return commands(i, batch); });
				target += batch;
			}
			WaitFor(counter, target);
			count.Report(state);
		}
		SetCounters(state, batch);
	}

	template <typename Commands>
	void QueueBatchedLatency(benchmark::State& state)
	{
		const int64_t batch = state.range(0);
		Counter counted;
		std::atomic<int64_t>& counter = counted.value;
		const Commands commands = MakeCommands<Commands>(counter);
		int64_t target = 0;
		{
			CvQueue queue;
			AllocationCount count;
			for (auto _ : state)
			{
				queue.PushMany(batch, [&](int64_t i) { return commands(i, batch); });
				target += batch;
				WaitFor(counter, target);
			}
			count.Report(state);
		}
		SetCounters(state, batch);
	}
}

#define ORVEX_HANDOVER_BENCH(name)                                                                                \
	BENCHMARK_TEMPLATE(name, CountingCommands)->Name(#name)->Arg(1)->Arg(16)->Arg(256)->UseRealTime();            \
	BENCHMARK_TEMPLATE(name, PeerCommands)->Name(#name "/peer")->Arg(1)->Arg(16)->Arg(256)->UseRealTime()

ORVEX_HANDOVER_BENCH(ManagerThroughput);
ORVEX_HANDOVER_BENCH(QueuePerCommandThroughput);
ORVEX_HANDOVER_BENCH(QueueBatchedThroughput);
ORVEX_HANDOVER_BENCH(ManagerLatency);
ORVEX_HANDOVER_BENCH(QueuePerCommandLatency);
ORVEX_HANDOVER_BENCH(QueueBatchedLatency);
