#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Object.h"

namespace Orvex
{
	class Mutex;

	using ThreadEntry = std::shared_ptr<Object> (*)(std::shared_ptr<Object> argument);

	// A system thread running either an entry function (argument in, result out) or a stored task.
	// States: 3 not started, 1 running, 0 finished. A thread is never restarted.
	class Thread : public Object
	{
	public:
		static constexpr int32_t NOTSTARTED = 3;
		static constexpr int32_t RUNNING = 1;
		static constexpr int32_t FINISHED = 0;

		// What the system thread shares with this object. The thread holds its own reference, so
		// it may outlive this object when the last reference drops on the thread itself.
		struct Run;

		Thread();
		~Thread() override;

		// Starts the system thread; true also when it was started before.
		virtual bool Start();
		// The entry function's result once the state is finished, else null.
		virtual std::shared_ptr<Object> GetResult();
		// Starts the thread if needed and waits for it: ms milliseconds, or without limit for 0.
		virtual void Wait(int32_t ms = 0);
		virtual int32_t GetState();
		// -1 below normal, 0 normal, 1 above normal; true when the system applied it. Starts the thread.
		virtual bool SetPriority(int32_t level);

	private:
		int32_t priority = 0;
		bool started = false;
		int32_t state = NOTSTARTED;
		std::shared_ptr<Mutex> lock;
		std::shared_ptr<Run> run;

		// Under the lock, once the routine has said it is done.
		void Finished();

		friend std::shared_ptr<Thread> CreateThread(ThreadEntry entry, std::shared_ptr<Object> argument, bool start);
		friend std::shared_ptr<Thread> CreateThread(std::function<void()> task, bool start);
	};

	std::shared_ptr<Thread> CreateThread(ThreadEntry entry, std::shared_ptr<Object> argument, bool start = true);
	std::shared_ptr<Thread> CreateThread(std::function<void()> task, bool start = true);

	// Hardware threads (logical processors) of the machine.
	int32_t GetProcessorCount();
}
