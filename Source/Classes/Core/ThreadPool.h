#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "Object.h"

namespace Orvex
{
	class Semaphore;
	class Thread;

	// Fork and join over fixed slots: job i always runs on worker i, and Run returns when every
	// job of the list has run. Threads start on the first run that needs them.
	class ThreadPool : public Object
	{
	public:
		using Job = std::function<void()>;
		using Signals = std::vector<std::shared_ptr<Semaphore>>;

		class Worker : public Object
		{
		public:
			std::weak_ptr<ThreadPool> pool;
			int32_t index = 0;
			std::atomic<bool> stop{false};

			Worker();
		};

		ThreadPool();
		~ThreadPool() override;

		// Runs job i on worker i and returns when all have run; the list is left empty. More jobs
		// than workers throws std::out_of_range before any job runs. Not to be called from two
		// threads at once, nor from one of its own jobs. A job that throws is reported on its
		// worker and counts as run.
		virtual void Run(std::vector<Job>& jobs);

		int32_t GetWorkerCount() const;
		// Worker i's thread (for inspection: a worker that never had a job is not started).
		std::shared_ptr<Thread> GetThread(int32_t index) const;

	private:
		std::vector<std::shared_ptr<Thread>> threads;
		std::vector<std::shared_ptr<Worker>> workers;
		std::shared_ptr<Signals> donesignals;
		std::shared_ptr<Signals> startsignals;
		// The caller's list, only while a run is in progress.
		std::vector<Job>* jobs = nullptr;

		friend std::shared_ptr<ThreadPool> CreateThreadPool(int32_t count);
		friend std::shared_ptr<Object> ThreadPoolWorkerRoutine(std::shared_ptr<Object> argument);
	};

	// A pool of count workers (none for count below 1).
	std::shared_ptr<ThreadPool> CreateThreadPool(int32_t count);
}
