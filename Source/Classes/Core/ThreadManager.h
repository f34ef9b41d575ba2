#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "Object.h"

namespace Orvex
{
	class Mutex;
	class Semaphore;
	class Thread;

	namespace Core
	{
		using Command = std::function<void()>;
		using CommandBatch = std::vector<Command>;

		// Hands work to one worker thread a whole batch at a time. The owner adds commands and
		// submits; the thread drains every submitted batch per wake-up, in order, and posts
		// results that the owner polls (mode 0) or waits for (mode 1). Subclasses override Update,
		// call the base first and return false when it does.
		//
		// Locks: the command lock before the queue lock (only Submit takes both); the result lock
		// alone. No lock is held while a command runs, so a command may feed any manager, its own too.
		class ThreadManager : public Object
		{
		public:
			static constexpr int32_t POLLEDRESULTS = 0;
			static constexpr int32_t WAITEDRESULTS = 1;

			ThreadManager();
			~ThreadManager() override;

			// Asks the thread to leave its loop before its next command. Does not wake it.
			virtual void Stop();
			// Polled mode: the oldest result (removed), or with latest the newest one with every
			// older result dropped. Null when there is none.
			virtual std::shared_ptr<Object> GetResult(bool latest);
			// Waited mode: waits for the result signal, then takes the oldest result and drops the rest.
			virtual std::shared_ptr<Object> WaitResult();
			// Either mode: moves every result out, oldest first.
			virtual void GetResults(std::vector<std::shared_ptr<Object>>& out);
			virtual void AddResult(std::shared_ptr<Object> result);
			// Bracket each cycle that found work; empty here.
			virtual void BeforeCommands();
			virtual void AfterCommands();
			virtual void AddCommand(Command command);
			virtual bool Flush();
			// Hands the current batch to the thread (started on the first call). Single-threaded:
			// runs the batch before returning and returns the cycle's outcome; otherwise true.
			virtual bool Submit();
			virtual bool HasResults();
			// One cycle on the manager's thread; false once stop is set.
			virtual bool Update(bool wait);
			// Runs what was queued, then stops the thread and waits for it. A manager that never
			// ran returns at once and starts no thread afterwards.
			virtual void Finish();

			// The manager's thread, null until the first Submit.
			std::shared_ptr<Thread> GetThread();
			int32_t GetResultMode() const;

			// Run batches on the submitting thread; no thread is ever made. Set before first use.
			bool singlethreaded = false;
			// Post a null result after every cycle that found work.
			bool emptyresultpercycle = false;
			// Guards the current batch. Replaceable before first use (the engine gives the
			// rendering manager its own).
			std::shared_ptr<Mutex> commandlock;

		protected:
			// Set by the subclass constructor.
			int32_t resultmode = POLLEDRESULTS;
			// Priority level given to the thread when Submit starts it (0 leaves it alone).
			int32_t threadpriority = 0;

		private:
			std::atomic<bool> submitted{false};
			std::atomic<bool> stop{false};
			std::shared_ptr<Semaphore> wakesignal;
			std::shared_ptr<Semaphore> resultsignal;
			// Batches move by their storage, never command by command. Emptied batches and the
			// queue's own storage come back for reuse, so a manager in steady use does not
			// allocate per batch.
			std::vector<CommandBatch> queue;
			CommandBatch currentbatch;
			// Under the queue lock: batches the thread has run and emptied, for Submit to hand
			// out again, and the storage of a queue, for the thread to leave in place of the one
			// it takes.
			std::vector<CommandBatch> sparebatches;
			std::vector<CommandBatch> sparequeue;
			// Guards the queue and the spares. Held only for a few moves of batch storage, by the
			// owner's Submit and once or twice per cycle by the thread, so a waiter spins (and
			// yields) rather than sleeping in the system as a Mutex would under contention.
			std::atomic<bool> queuebusy{false};
			std::shared_ptr<Thread> thread;
			std::shared_ptr<Mutex> resultlock;
			std::deque<std::shared_ptr<Object>> results;
			// Finish was called: later batches are queued but no thread is started for them.
			bool finished = false;
			// The manager's system thread while its loop runs, so Finish from a command of this
			// manager does not wait for itself.
			std::atomic<int32_t> threadid{0};
			std::atomic<bool> loopended{false};

			void StartThread();
			// Takes every queued batch, leaving spare storage in the queue's place.
			void TakeQueue(std::vector<CommandBatch>& batches);
			// Empties the batches (their commands end here, on the calling thread) and keeps
			// their storage for reuse.
			void ReturnBatches(std::vector<CommandBatch>& batches);
			void RunCommand(const Command& command);
			void RequireMode(int32_t mode) const;

			friend std::shared_ptr<Object> ThreadManagerRoutine(std::shared_ptr<Object> argument);
		};

		// A plain manager that posts a null result after each cycle that ran commands.
		std::shared_ptr<ThreadManager> CreateThreadManager();
	}
}
