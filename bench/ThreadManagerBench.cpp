// Hand-over of command batches to a worker thread: the engine's thread manager against a plain
// mutex + condition-variable queue running the same commands.
//   Throughput: batches of N commands submitted back to back; the run ends when all have run.
//   Latency: one batch of N commands submitted, then waited for until its last command has run.
// The queue is measured twice: handing over each command under its own lock and notify (the
// usual shape of such a queue), and handing over N commands under one lock and one notify.

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "Classes/Core/ThreadManager.h"

using namespace Orvex;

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

	void SetCounters(benchmark::State& state, int64_t batch)
	{
		state.SetItemsProcessed(state.iterations() * batch);
		state.counters["batch"] = static_cast<double>(batch);
	}

	void ManagerThroughput(benchmark::State& state)
	{
		const int64_t batch = state.range(0);
		auto manager = std::make_shared<Core::ThreadManager>();
		std::atomic<int64_t> counter{0};
		int64_t target = 0;
		for (auto _ : state)
		{
			for (int64_t i = 0; i < batch; ++i) manager->AddCommand(CountingCommand(counter, i + 1 == batch));
			manager->Submit();
			target += batch;
		}
		WaitFor(counter, target);
		manager->Finish();
		SetCounters(state, batch);
	}

	void ManagerLatency(benchmark::State& state)
	{
		const int64_t batch = state.range(0);
		auto manager = std::make_shared<Core::ThreadManager>();
		std::atomic<int64_t> counter{0};
		int64_t target = 0;
		for (auto _ : state)
		{
			for (int64_t i = 0; i < batch; ++i) manager->AddCommand(CountingCommand(counter, i + 1 == batch));
			manager->Submit();
			target += batch;
			WaitFor(counter, target);
		}
		manager->Finish();
		SetCounters(state, batch);
	}

	void QueuePerCommandThroughput(benchmark::State& state)
	{
		const int64_t batch = state.range(0);
		std::atomic<int64_t> counter{0};
		int64_t target = 0;
		{
			CvQueue queue;
			for (auto _ : state)
			{
				for (int64_t i = 0; i < batch; ++i) queue.Push(CountingCommand(counter, i + 1 == batch));
				target += batch;
			}
			WaitFor(counter, target);
		}
		SetCounters(state, batch);
	}

	void QueuePerCommandLatency(benchmark::State& state)
	{
		const int64_t batch = state.range(0);
		std::atomic<int64_t> counter{0};
		int64_t target = 0;
		{
			CvQueue queue;
			for (auto _ : state)
			{
				for (int64_t i = 0; i < batch; ++i) queue.Push(CountingCommand(counter, i + 1 == batch));
				target += batch;
				WaitFor(counter, target);
			}
		}
		SetCounters(state, batch);
	}

	void QueueBatchedThroughput(benchmark::State& state)
	{
		const int64_t batch = state.range(0);
		std::atomic<int64_t> counter{0};
		int64_t target = 0;
		{
			CvQueue queue;
			for (auto _ : state)
			{
				queue.PushMany(batch, [&](int64_t i) { return CountingCommand(counter, i + 1 == batch); });
				target += batch;
			}
			WaitFor(counter, target);
		}
		SetCounters(state, batch);
	}

	void QueueBatchedLatency(benchmark::State& state)
	{
		const int64_t batch = state.range(0);
		std::atomic<int64_t> counter{0};
		int64_t target = 0;
		{
			CvQueue queue;
			for (auto _ : state)
			{
				queue.PushMany(batch, [&](int64_t i) { return CountingCommand(counter, i + 1 == batch); });
				target += batch;
				WaitFor(counter, target);
			}
		}
		SetCounters(state, batch);
	}
}

BENCHMARK(ManagerThroughput)->Arg(1)->Arg(16)->Arg(256)->UseRealTime();
BENCHMARK(QueuePerCommandThroughput)->Arg(1)->Arg(16)->Arg(256)->UseRealTime();
BENCHMARK(QueueBatchedThroughput)->Arg(1)->Arg(16)->Arg(256)->UseRealTime();
BENCHMARK(ManagerLatency)->Arg(1)->Arg(16)->Arg(256)->UseRealTime();
BENCHMARK(QueuePerCommandLatency)->Arg(1)->Arg(16)->Arg(256)->UseRealTime();
BENCHMARK(QueueBatchedLatency)->Arg(1)->Arg(16)->Arg(256)->UseRealTime();
