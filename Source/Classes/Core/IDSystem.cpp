#include "IDSystem.h"

#include <limits>

#include "../Files/Print.h"

namespace Orvex
{
	namespace Core
	{
		IDHandle::IDHandle(std::shared_ptr<IDSystem> system, int32_t id, int32_t count) : system(std::move(system)), id(id), count(count) {}

		IDHandle::~IDHandle()
		{
			if (id == -1) return;
			try
			{
				system->FreeIDs(id);
			}
			catch (const std::exception&)
			{
				// The failed assert has been printed; a destructor must not throw on.
			}
			id = -1;
			count = 0;
		}

		int32_t IDHandle::GetID() const
		{
			return id;
		}

		int32_t IDHandle::GetCount() const
		{
			return count;
		}

		IDSystem::IDSystem(int32_t limit) : limit(limit)
		{
			classname = "IDSystem";
		}

		IDSystem::~IDSystem() = default;

		int32_t IDSystem::AllocateIDs(int32_t count)
		{
			SpinGuard guard(lock);
			Assert(count > 0);
			int32_t first = -1;
			int32_t length = 0;
			if (runs.FirstFit(count, first, length))
			{
				runs.TakeFront(first, length, count);
				return first;
			}
			const int32_t next = runs.Mark();
			// Without a limit the 32-bit range is the limit: ids past it would wrap negative.
			if (next > std::numeric_limits<int32_t>::max() - count) return -1;
			if (limit > 0 && next + count > limit) return -1;
			runs.Append(count);
			return next;
		}

		void IDSystem::FreeIDs(int32_t first)
		{
			if (first == -1) return;
			SpinGuard guard(lock);
			// An id outside the runs, the start of a free run, an id inside one, or an id inside a
			// live run other than at its start is not a run this system handed out: taking it back
			// would hand the same id out twice.
			Assert(runs.IsLiveStart(first));
			runs.Release(first);
		}

		std::shared_ptr<IDHandle> IDSystem::CreateHandle(int32_t count)
		{
			const int32_t id = AllocateIDs(count);
			if (id == -1) return nullptr;
			return std::make_shared<IDHandle>(CastTo<IDSystem>(), id, count);
		}

		int32_t IDSystem::GetNext() const
		{
			SpinGuard guard(lock);
			return runs.Mark();
		}

		std::map<int32_t, int32_t> IDSystem::GetFreeRuns() const
		{
			SpinGuard guard(lock);
			return runs.FreeRuns();
		}
	}

	std::shared_ptr<Core::IDSystem> CreateIDSystem()
	{
		return std::make_shared<Core::IDSystem>();
	}
}
