#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "BiasedLock.h"
#include "Command.h"
#include "Object.h"
#include "SpinLock.h"

namespace Orvex
{
	class Mutex;
	class Semaphore;
	class Thread;

	namespace Core
	{
		// Hands work to one worker thread a whole batch at a time. The owner adds commands and
		// submits; the thread drains every submitted batch per wake-up, in order, and posts
		// results that the owner polls (mode 0) or waits for (mode 1). Subclasses override Update,
		// call the base first and return false when it does.
		//
		// Locks: the command lock (starting the thread, Finish) before the batch lock before the
		// queue lock; the result lock alone. No lock is held while a command runs, so a command may
		// feed any manager, its own too.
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
			// Guards starting the thread and Finish. Adding and submitting commands do not take it
			// once the thread runs. Replaceable before first use (the engine gives the rendering
			// manager its own).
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
			std::shared_ptr<Thread> thread;
			// Set under the command lock once Submit has nothing left to decide about the thread
			// (it runs, the manager is single-threaded, or Finish came first).
			std::atomic<bool> threadsettled{false};
			// Finish was called: later batches are queued but no thread is started for them.
			bool finished = false;
			std::shared_ptr<Mutex> resultlock;
			std::deque<std::shared_ptr<Object>> results;
			// The manager's system thread while its loop runs, so Finish from a command of this
			// manager does not wait for itself.
			std::atomic<int32_t> threadid{0};
			std::atomic<bool> loopended{false};

			struct CommandChunk;
			// Commands in order, in chunks of a fixed size linked head to tail. A chain whose head
			// holds no command holds no chunk after it.
			struct CommandChain
			{
				CommandChunk* head = nullptr;
				CommandChunk* tail = nullptr;
				bool Empty() const;
			};

			// Batches keep their order when laid end to end, so the queue holds commands, not
			// batches. Submit swaps chains with an empty queue, or moves a small batch into the
			// queue's last chunk and links a large one on. Emptied chunks come back for reuse (one
			// kept by the thread to leave in the queue's place, the rest in a pool), so a manager
			// in steady use does not allocate, and a backlog never asks for one large block. The
			// owner's side, the queue, the thread's side and the pool sit on lines of their own.
			struct alignas(64) Current
			{
				// Favours the thread that adds commands: an owner adding command after command
				// takes it without a locked instruction.
				BiasedLock lock;
				CommandChain chain;
			} current;
			struct alignas(64) Queued
			{
				SpinLock lock;
				CommandChain chain;
			} queued;
			struct alignas(64) Reserve
			{
				std::atomic<CommandChunk*> chunk{nullptr};
			} reserve;
			struct alignas(64) Pool
			{
				SpinLock lock;
				CommandChunk* chunks = nullptr;
				// Changed under the lock; read without it to see whether there is anything to trim.
				std::atomic<std::size_t> count{0};
				// When a chunk was last wanted from an empty pool, in steady nanoseconds.
				int64_t lastshort = 0;
			} pool;

			void StartThread();
			// Under the batch lock: a chunk from the pool, or a new one.
			CommandChunk* TakeChunk();
			// Takes every queued command into taken, leaving the reserve chunk in the queue's place.
			void TakeQueue(CommandChain& taken);
			// Ends the chain's commands on the calling thread (holding no lock) and keeps its chunks.
			void ReleaseChain(CommandChain& chain);
			// Runs a packed command.
			void RunCommand(void* command);
			void RequireMode(int32_t mode) const;

			friend std::shared_ptr<Object> ThreadManagerRoutine(std::shared_ptr<Object> argument);
		};

		// A plain manager that posts a null result after each cycle that ran commands.
		std::shared_ptr<ThreadManager> CreateThreadManager();
	}
}
