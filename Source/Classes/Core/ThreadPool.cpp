#include "ThreadPool.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "../Files/Print.h"
#include "CoreMessages.h"
#include "Semaphore.h"
#include "Thread.h"

namespace Orvex
{
	std::shared_ptr<Object> ThreadPoolWorkerRoutine(std::shared_ptr<Object> argument)
	{
		auto worker = std::static_pointer_cast<ThreadPool::Worker>(argument);
		const std::size_t index = static_cast<std::size_t>(worker->index);
		std::shared_ptr<ThreadPool::Signals> startsignals;
		std::shared_ptr<ThreadPool::Signals> donesignals;
		ThreadPool* pool = nullptr;
		{
			std::shared_ptr<ThreadPool> owner = worker->pool.lock();
			if (!owner) return nullptr;
			startsignals = owner->startsignals;
			donesignals = owner->donesignals;
			// A running worker must not keep its pool alive. The plain pointer stays valid: the
			// pool's destructor stops and joins every worker before the pool goes away, and a
			// start signal comes only from Run (pool alive) or from that destructor (stop set).
			pool = owner.get();
		}
		Semaphore& start = *(*startsignals)[index];
		Semaphore& done = *(*donesignals)[index];
		for (;;)
		{
			start.Wait();
			if (worker->stop) return nullptr;
			ThreadPool::Job job = (*pool->jobs)[index];
			// A failing job must still raise its done signal, or Run would wait for ever.
			try
			{
				job();
			}
			catch (const RuntimeErrorException&)
			{
				// RuntimeError printed it before throwing.
			}
			catch (const std::exception& e)
			{
				Print(std::string(e.what()), false);
			}
			catch (...)
			{
				Print(std::string(CoreMessages::PoolJobUnknownException), false);
			}
			done.Signal();
		}
	}

	ThreadPool::Worker::Worker()
	{
		classname = "ThreadPool::Worker";
	}

	ThreadPool::ThreadPool()
	{
		classname = "ThreadPool";
		donesignals = std::make_shared<Signals>();
		startsignals = std::make_shared<Signals>();
	}

	ThreadPool::~ThreadPool()
	{
		for (auto& worker : workers) worker->stop = true;
		for (auto& signal : *startsignals) signal->Signal();
		// A worker never started is started by the wait; it finds its pool gone and ends.
		for (auto& thread : threads) thread->Wait();
		threads.clear();
		workers.clear();
		startsignals.reset();
		donesignals.reset();
	}

	void ThreadPool::Run(std::vector<Job>& list)
	{
		if (list.size() > workers.size()) throw std::out_of_range(CoreMessages::PoolTooManyJobs);
		const std::size_t count = list.size();
		jobs = &list;
		for (std::size_t i = 0; i < count; ++i) (*startsignals)[i]->Signal();
		for (std::size_t i = 0; i < count; ++i) threads[i]->Start();
		for (std::size_t i = 0; i < count; ++i) (*donesignals)[i]->Wait();
		jobs = nullptr;
		std::vector<Job>().swap(list);
	}

	int32_t ThreadPool::GetWorkerCount() const
	{
		return static_cast<int32_t>(workers.size());
	}

	std::shared_ptr<Thread> ThreadPool::GetThread(int32_t index) const
	{
		if (index < 0 || static_cast<std::size_t>(index) >= threads.size()) return nullptr;
		return threads[static_cast<std::size_t>(index)];
	}

	std::shared_ptr<ThreadPool> CreateThreadPool(int32_t count)
	{
		auto pool = std::make_shared<ThreadPool>();
		const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
		pool->threads.resize(n);
		pool->workers.resize(n);
		pool->startsignals->resize(n);
		pool->donesignals->resize(n);
		for (std::size_t i = 0; i < n; ++i)
		{
			(*pool->startsignals)[i] = CreateSemaphore();
			(*pool->donesignals)[i] = CreateSemaphore();
			auto worker = std::make_shared<ThreadPool::Worker>();
			worker->pool = pool;
			worker->index = static_cast<int32_t>(i);
			pool->workers[i] = worker;
			pool->threads[i] = CreateThread(ThreadPoolWorkerRoutine, worker, false);
		}
		return pool;
	}
}
