#include "ThreadManager.h"

#include <chrono>
#include <exception>
#include <string>

#include "../../Platform/Threads.h"
#include "../Files/Print.h"
#include "CoreMessages.h"
#include "Mutex.h"
#include "Semaphore.h"
#include "Thread.h"

namespace Orvex::Core
{
	namespace
	{
		// The Thread keeps its argument for as long as the Thread object lives, and the manager
		// keeps its Thread. The routine takes the manager out of this link at once, so the
		// manager is held by its running loop only and is freed normally once the loop has ended.
		class ThreadManagerLink : public Object
		{
		public:
			std::shared_ptr<ThreadManager> manager;
		};

		// 8 KiB of packed commands (128 to 512 of them): a backlog grows by blocks that the heap
		// keeps at hand, never by one large block that it maps and unmaps page by page.
		constexpr std::size_t CHUNKBYTES = 8192;
		// An empty chunk takes any command.
		static_assert(Command::PACKEDMAX <= CHUNKBYTES);
		// How far ahead of the next command its bytes are asked for: four cache lines.
		constexpr std::size_t PREFETCHAHEAD = 256;
		// Emptied chunks kept for reuse beyond the thread's reserve: room for a backlog of 2 MiB of
		// commands without allocating. More are kept while the pool has run dry within POOLHOLD (steady nanoseconds).
		constexpr std::size_t POOLCHUNKS = 256;
		constexpr int64_t POOLHOLD = 2'000'000'000;

		// Steady nanoseconds.
		int64_t Now()
		{
			return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
		}

		// Exceptions never leave a manager's loop: report them and go on with the next command.
		template <typename Call>
		void Guarded(Call&& call)
		{
			try
			{
				call();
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
				Print(std::string(CoreMessages::ManagerUnknownException), false);
			}
		}
	}

	std::shared_ptr<Object> ThreadManagerRoutine(std::shared_ptr<Object> argument)
	{
		std::shared_ptr<ThreadManager> manager;
		{
			auto link = std::static_pointer_cast<ThreadManagerLink>(argument);
			manager = std::move(link->manager);
		}
		if (!manager) return nullptr;
		manager->threadid = Platform::CurrentThreadId();
		bool running = true;
		while (running)
		{
			// A subclass's cycle (hooks, its own work) may throw too; the loop outlives it.
			Guarded([&] { running = manager->Update(true); });
			if (manager->stop) running = false;
		}
		manager->threadid = 0;
		manager->loopended = true;
		// This may be the last reference: the manager is then destroyed here, on its own thread.
		manager.reset();
		return nullptr;
	}

	struct ThreadManager::CommandChunk
	{
		CommandChunk* next = nullptr;
		// Bytes of packed commands, from the start of bytes.
		std::size_t used = 0;
		// Commands packed end to end, each taking what its callable needs: several small ones
		// share a cache line, so the owner takes fewer lines back from the thread's cache and the
		// thread reads fewer from the owner's.
		alignas(64) unsigned char bytes[CHUNKBYTES];
	};

	bool ThreadManager::CommandChain::Empty() const
	{
		return !head || head->used == 0;
	}

	namespace
	{
		// Ends the chunk's commands on the calling thread; its bytes are then free. Plain commands
		// need nothing and are not written: their lines stay shared rather than taken from the
		// owner's side.
		template <typename Chunk>
		void EndCommands(Chunk& chunk) noexcept
		{
			for (std::size_t offset = 0; offset < chunk.used; offset += Command::PackedSizeOf(chunk.bytes + offset)) Command::EndPacked(chunk.bytes + offset);
			chunk.used = 0;
		}

		template <typename Chunk>
		void DeleteChunks(Chunk* chunk)
		{
			while (chunk)
			{
				Chunk* next = chunk->next;
				EndCommands(*chunk);
				delete chunk;
				chunk = next;
			}
		}
	}

	ThreadManager::ThreadManager()
	{
		classname = "ThreadManager";
		wakesignal = CreateSemaphore();
		resultsignal = CreateSemaphore();
		commandlock = CreateMutex();
		resultlock = CreateMutex();
	}

	ThreadManager::~ThreadManager()
	{
		// A running loop holds the manager, so only a thread that never got to its loop can be
		// left here; Finish sees that it does not run and returns.
		if (thread && !loopended) Finish();
		DeleteChunks(current.chain.head);
		DeleteChunks(queued.chain.head);
		DeleteChunks(reserve.chunk.load());
		DeleteChunks(pool.chunks);
	}

	void ThreadManager::Stop()
	{
		stop = true;
	}

	void ThreadManager::RequireMode(int32_t mode) const
	{
		if (resultmode != mode) RuntimeError(CoreMessages::WrongMode);
	}

	std::shared_ptr<Object> ThreadManager::GetResult(bool latest)
	{
		RequireMode(POLLEDRESULTS);
		MutexLock guard(*resultlock);
		if (results.empty()) return nullptr;
		std::shared_ptr<Object> result;
		if (latest)
		{
			result = std::move(results.back());
			results.clear();
		}
		else
		{
			result = std::move(results.front());
			results.pop_front();
		}
		return result;
	}

	std::shared_ptr<Object> ThreadManager::WaitResult()
	{
		RequireMode(WAITEDRESULTS);
		if (!singlethreaded) resultsignal->Wait();
		MutexLock guard(*resultlock);
		if (results.empty()) return nullptr;
		// The signal does not count: results that arrived together are answered by the oldest.
		std::shared_ptr<Object> result = std::move(results.front());
		results.clear();
		return result;
	}

	void ThreadManager::GetResults(std::vector<std::shared_ptr<Object>>& out)
	{
		MutexLock guard(*resultlock);
		out.clear();
		out.reserve(results.size());
		for (auto& result : results) out.push_back(std::move(result));
		results.clear();
	}

	void ThreadManager::AddResult(std::shared_ptr<Object> result)
	{
		{
			MutexLock guard(*resultlock);
			results.push_back(std::move(result));
		}
		if (resultmode == WAITEDRESULTS) resultsignal->Signal();
	}

	void ThreadManager::BeforeCommands()
	{
	}

	void ThreadManager::AfterCommands()
	{
	}

	ThreadManager::CommandChunk* ThreadManager::TakeChunk()
	{
		{
			SpinGuard guard(pool.lock);
			if (CommandChunk* chunk = pool.chunks)
			{
				pool.chunks = chunk->next;
				pool.count.store(pool.count.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
				chunk->next = nullptr;
				return chunk;
			}
			pool.lastshort = Now();
		}
		return new CommandChunk;
	}

	void ThreadManager::AddCommand(Command command)
	{
		// An empty command would run nothing.
		const std::size_t size = command.PackedSize();
		if (size == 0) return;
		SpinGuard guard(current.lock);
		CommandChunk* tail = current.chain.tail;
		if (!tail || size > CHUNKBYTES - tail->used)
		{
			CommandChunk* chunk = TakeChunk();
			if (tail) tail->next = chunk;
			else current.chain.head = chunk;
			current.chain.tail = tail = chunk;
		}
		// The bytes ahead were last read by the thread: ask for them now, ready for writing, so
		// that their transfer overlaps the commands added in between.
		if (tail->used + PREFETCHAHEAD < CHUNKBYTES) Platform::PrefetchForWrite(tail->bytes + tail->used + PREFETCHAHEAD);
		// The bytes past the used ones hold nothing to end (the thread ended what they held), so
		// the command is written over them without reading them first: a read would wait for the
		// line to come back from the thread's cache.
		command.PackInto(tail->bytes + tail->used);
		tail->used += size;
	}

	bool ThreadManager::Flush()
	{
		return Submit();
	}

	void ThreadManager::StartThread()
	{
		auto link = std::make_shared<ThreadManagerLink>();
		link->manager = CastTo<ThreadManager>();
		thread = CreateThread(ThreadManagerRoutine, link, true);
		if (thread->GetState() == Thread::NOTSTARTED)
		{
			// No system thread: nothing will take the manager out of the link.
			link->manager = nullptr;
			return;
		}
		// The system may refuse a raise (it usually needs privileges); the thread runs regardless.
		if (threadpriority != 0) thread->SetPriority(threadpriority);
	}

	bool ThreadManager::Submit()
	{
		// Written once: every later submit only reads it, so the flag's line is not fought over.
		if (!submitted.load(std::memory_order_relaxed)) submitted = true;
		if (!threadsettled.load(std::memory_order_acquire))
		{
			MutexLock guard(*commandlock);
			if (!thread && !singlethreaded && !finished) StartThread();
			threadsettled.store(true, std::memory_order_release);
		}
		bool wake;
		{
			SpinGuard batchguard(current.lock);
			SpinGuard queueguard(queued.lock);
			// A queue that still holds commands was raised for by the submit that filled it, and
			// the thread has not taken it yet: that wake-up takes these commands too. An empty
			// submit still wakes an idle thread for a cycle of its own.
			wake = queued.chain.Empty();
			CommandChunk* first = current.chain.head;
			if (wake)
			{
				std::swap(current.chain, queued.chain);
			}
			else if (first && first->used > 0)
			{
				// A batch of one chunk that fits the rest of the queue's last chunk is moved into
				// it; a longer one is linked on.
				CommandChunk* last = queued.chain.tail;
				if (!first->next && first->used <= CHUNKBYTES - last->used)
				{
					for (std::size_t offset = 0; offset < first->used;)
					{
						const std::size_t size = Command::PackedSizeOf(first->bytes + offset);
						Command::MovePacked(first->bytes + offset, last->bytes + last->used);
						last->used += size;
						offset += size;
					}
					first->used = 0;
				}
				else
				{
					last->next = first;
					queued.chain.tail = current.chain.tail;
					current.chain = CommandChain();
				}
			}
		}
		if (singlethreaded) return Update(false);
		if (wake) wakesignal->Signal();
		return true;
	}

	bool ThreadManager::HasResults()
	{
		RequireMode(POLLEDRESULTS);
		MutexLock guard(*resultlock);
		return !results.empty();
	}

	void ThreadManager::RunCommand(void* command)
	{
		Guarded([command] { Command::RunPacked(command); });
	}

	void ThreadManager::TakeQueue(CommandChain& taken)
	{
		CommandChunk* spare = reserve.chunk.exchange(nullptr, std::memory_order_acquire);
		SpinGuard guard(queued.lock);
		taken = queued.chain;
		queued.chain = CommandChain{spare, spare};
	}

	void ThreadManager::ReleaseChain(CommandChain& chain)
	{
		CommandChunk* first = chain.head;
		chain = CommandChain();
		if (!first) return;
		for (CommandChunk* chunk = first; chunk; chunk = chunk->next) EndCommands(*chunk);
		CommandChunk* rest = first->next;
		first->next = nullptr;
		// The first becomes the reserve; one left there (by a cycle that ran alongside) joins the rest.
		if (CommandChunk* displaced = reserve.chunk.exchange(first, std::memory_order_acq_rel))
		{
			displaced->next = rest;
			rest = displaced;
		}
		// Chunks a backlog needed are kept while backlogs keep coming, so an owner that keeps
		// running ahead of the thread does not allocate for each one; once the pool has not run
		// dry for a while, it gives back what is beyond its usual size.
		if (!rest && pool.count.load(std::memory_order_relaxed) <= POOLCHUNKS) return;
		{
			SpinGuard guard(pool.lock);
			std::size_t count = pool.count.load(std::memory_order_relaxed);
			while (rest)
			{
				CommandChunk* next = rest->next;
				rest->next = pool.chunks;
				pool.chunks = rest;
				++count;
				rest = next;
			}
			if (count > POOLCHUNKS && Now() - pool.lastshort > POOLHOLD)
			{
				for (; count > POOLCHUNKS; --count)
				{
					CommandChunk* chunk = pool.chunks;
					pool.chunks = chunk->next;
					chunk->next = rest;
					rest = chunk;
				}
			}
			pool.count.store(count, std::memory_order_relaxed);
		}
		DeleteChunks(rest);
	}

	bool ThreadManager::Update(bool wait)
	{
		if (wait && !singlethreaded) wakesignal->Wait();
		CommandChain taken;
		TakeQueue(taken);
		// Every way out (stop in mid-batch, a hook that throws) drops what was taken; the chunks
		// stay for later batches.
		struct Release
		{
			ThreadManager& manager;
			CommandChain& chain;
			~Release()
			{
				manager.ReleaseChain(chain);
			}
		} release{*this, taken};
		if (taken.Empty() && !wait) return !stop;
		BeforeCommands();
		// Submitted batches lie end to end in submission order.
		for (CommandChunk* chunk = taken.head; chunk; chunk = chunk->next)
		{
			for (std::size_t offset = 0; offset < chunk->used; offset += Command::PackedSizeOf(chunk->bytes + offset))
			{
				// Dropping the rest (and skipping AfterCommands) is what stopping mid-batch means.
				if (stop) return false;
				RunCommand(chunk->bytes + offset);
			}
		}
		// The commands end before the cycle's closing hook, as when the batches were released.
		ReleaseChain(taken);
		AfterCommands();
		if (emptyresultpercycle) AddResult(nullptr);
		return !stop;
	}

	void ThreadManager::Finish()
	{
		if (singlethreaded) return;
		std::shared_ptr<Thread> running;
		{
			MutexLock guard(*commandlock);
			finished = true;
			threadsettled.store(true, std::memory_order_release);
			if (!thread)
			{
				// Never ran, and no thread will be started for it now: what was added has nobody
				// to run it, so let go of it (and of whatever its commands hold). They end outside
				// the batch lock, as their captures may add commands as they go.
				CommandChain dropped;
				{
					SpinGuard guard(current.lock);
					std::swap(dropped, current.chain);
				}
				ReleaseChain(dropped);
				return;
			}
			running = thread;
		}
		if (running->GetState() != Thread::RUNNING) return;
		// The stop command runs after every command queued before it, those after the calling
		// command in its own batch included. The manager outlives it: the loop holds it.
		AddCommand([this] { stop = true; });
		Submit();
		// Called by one of this manager's own commands: waiting would wait for ourselves.
		if (threadid != Platform::CurrentThreadId()) running->Wait();
	}

	std::shared_ptr<Thread> ThreadManager::GetThread()
	{
		MutexLock guard(*commandlock);
		return thread;
	}

	int32_t ThreadManager::GetResultMode() const
	{
		return resultmode;
	}

	std::shared_ptr<ThreadManager> CreateThreadManager()
	{
		auto manager = std::make_shared<ThreadManager>();
		manager->emptyresultpercycle = true;
		return manager;
	}
}
