#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "SpinLock.h"
#include "Object.h"
#include "RunBitmap.h"

namespace Orvex
{
	namespace Core
	{
		class IDSystem;

		// Owns one run of ids and gives it back when destroyed. Keeps its system alive.
		class IDHandle
		{
			std::shared_ptr<IDSystem> system;
			int32_t id;
			int32_t count;

		public:
			IDHandle(std::shared_ptr<IDSystem> system, int32_t id, int32_t count);
			~IDHandle();
			IDHandle(const IDHandle&) = delete;
			IDHandle& operator=(const IDHandle&) = delete;

			int32_t GetID() const;
			int32_t GetCount() const;
		};

		// Hands out non-negative ids, singly or as runs of consecutive values, and takes them back.
		// Reuse prefers the lowest free run that is long enough. Every operation holds the lock and
		// touches a bounded number of cache lines, however many runs there are.
		class IDSystem : public Object
		{
			// Held for the bitmap's few cache lines (now and then its growth), so a waiter spins:
			// taking it is one locked instruction and leaving it a plain store, where a mutex's take
			// and release cost one each.
			mutable SpinLock lock;
			int32_t limit = 0;
			// The high-water mark, the free runs and the live runs with their lengths.
			RunBitmap runs;

		public:
			// limit 0 or less: none. Otherwise every id stays below it.
			explicit IDSystem(int32_t limit = 0);
			~IDSystem() override;

			// First id of a run of count consecutive ids, or -1 when the limit does not allow it.
			int32_t AllocateIDs(int32_t count);
			// Releases the run that starts at first; -1 is ignored.
			void FreeIDs(int32_t first);
			// A handle owning a new run, or null when the limit does not allow it.
			std::shared_ptr<IDHandle> CreateHandle(int32_t count);

			// For inspection: the high-water mark and the free runs (first id to length).
			int32_t GetNext() const;
			std::map<int32_t, int32_t> GetFreeRuns() const;
		};
	}

	std::shared_ptr<Core::IDSystem> CreateIDSystem();
}
