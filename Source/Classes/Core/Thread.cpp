#include "Thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "../../Platform/Threads.h"
#include "../Files/Print.h"
#include "CoreMessages.h"
#include "GameEngine.h"
#include "Mutex.h"

namespace Orvex
{
	struct Thread::Run
	{
		std::function<void()> task;
		ThreadEntry entry = nullptr;
		std::shared_ptr<Object> argument;

		std::thread thread;
		std::atomic<int32_t> systemid{0};

		std::mutex mutex;
		std::condition_variable done;
		bool finished = false;
		std::shared_ptr<Object> result;
	};

	namespace
	{
		void ThreadRoutine(std::shared_ptr<Thread::Run> run)
		{
			run->systemid = Platform::CurrentThreadId();
			std::shared_ptr<Object> result;
			try
			{
				if (run->task)
				{
					// Taken out, so whatever the task holds (often the Thread itself) is released
					// here on this thread, not kept alive by a cycle through the stored task.
					std::function<void()> task = std::move(run->task);
					run->task = nullptr;
					task();
				}
				else if (run->entry != nullptr)
				{
					// Taken out as the task is: a record that holds its own Thread (a download, an
					// icon request) would otherwise keep itself alive through the argument.
					std::shared_ptr<Object> argument = std::move(run->argument);
					run->argument = nullptr;
					result = run->entry(argument);
				}
			}
			// An exception must not end the process from a worker: report it and end with no result.
			catch (const RuntimeErrorException&)
			{
				// RuntimeError printed it before throwing.
				result = nullptr;
			}
			catch (const std::exception& e)
			{
				result = nullptr;
				Print(std::string(e.what()), false);
			}
			catch (...)
			{
				result = nullptr;
				Print(std::string(CoreMessages::ThreadUnknownException), false);
			}
			{
				std::lock_guard<std::mutex> guard(run->mutex);
				run->result = std::move(result);
				run->finished = true;
			}
			run->done.notify_all();
		}
	}

	Thread::Thread()
	{
		classname = "Thread";
		// The first thread object of a program starts the engine.
		GetGameEngine();
		lock = CreateMutex();
		run = std::make_shared<Run>();
	}

	Thread::~Thread()
	{
		if (!run->thread.joinable()) return;
		// Dropped on its own thread (by the task or the entry function): joining would wait for
		// ourselves, so let the system thread finish on its own; it holds the shared run state.
		if (run->thread.get_id() == std::this_thread::get_id())
			run->thread.detach();
		else
			run->thread.join();
	}

	bool Thread::Start()
	{
		MutexLock guard(*lock);
		if (started) return true;
		state = RUNNING;
		try
		{
			run->thread = std::thread(ThreadRoutine, run);
		}
		catch (const std::system_error&)
		{
			// Nothing runs, so the thread must not look as if it did.
			state = NOTSTARTED;
			return false;
		}
		started = true;
		return true;
	}

	std::shared_ptr<Object> Thread::GetResult()
	{
		if (GetState() != FINISHED) return nullptr;
		std::lock_guard<std::mutex> guard(run->mutex);
		return run->result;
	}

	int32_t Thread::GetState()
	{
		MutexLock guard(*lock);
		if (state != RUNNING) return state;
		{
			std::lock_guard<std::mutex> runguard(run->mutex);
			if (!run->finished) return RUNNING;
		}
		Finished();
		return state;
	}

	void Thread::Finished()
	{
		state = FINISHED;
		// Seen finished, the system thread is only leaving its routine: join it now, or its stack
		// and record stay with the process for as long as this object is kept (often for good).
		if (run->thread.joinable() && run->thread.get_id() != std::this_thread::get_id()) run->thread.join();
	}

	void Thread::Wait(int32_t ms)
	{
		if (!Start()) return;
		if (GetState() == FINISHED) return;
		bool finished;
		{
			std::unique_lock<std::mutex> guard(run->mutex);
			auto ended = [&] { return run->finished; };
			if (ms <= 0)
				run->done.wait(guard, ended);
			else
				run->done.wait_for(guard, std::chrono::milliseconds(ms), ended);
			finished = run->finished;
		}
		if (finished)
		{
			MutexLock guard(*lock);
			Finished();
		}
	}

	bool Thread::SetPriority(int32_t level)
	{
		if (!Start()) return false;
		MutexLock guard(*lock);
		if (level == priority) return true;
		if (level < -1 || level > 1) RuntimeError(CoreMessages::InvalidValue);
		priority = level;
		// The thread names itself as its first step; until then there is nothing to adjust.
		while (run->systemid == 0) std::this_thread::yield();
		// Only while the thread still runs is its system id its own; once finished the id may be reused.
		std::lock_guard<std::mutex> runguard(run->mutex);
		if (run->finished) return false;
		return Platform::SetThreadPriority(run->systemid, level);
	}

	std::shared_ptr<Thread> CreateThread(ThreadEntry entry, std::shared_ptr<Object> argument, bool start)
	{
		auto thread = std::make_shared<Thread>();
		thread->run->entry = entry;
		thread->run->argument = std::move(argument);
		if (start) thread->Start();
		return thread;
	}

	std::shared_ptr<Thread> CreateThread(std::function<void()> task, bool start)
	{
		auto thread = std::make_shared<Thread>();
		thread->run->task = std::move(task);
		if (start) thread->Start();
		return thread;
	}

	int32_t GetProcessorCount()
	{
		return Platform::ProcessorCount();
	}
}
