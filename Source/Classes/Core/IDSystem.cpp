#include "IDSystem.h"

#include <limits>

#include "../Files/Print.h"
#include "Mutex.h"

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

		IDSystem::IDSystem(int32_t limit) : lock(CreateMutex()), limit(limit)
		{
			classname = "IDSystem";
		}

		IDSystem::~IDSystem() = default;

		int32_t IDSystem::AllocateIDs(int32_t count)
		{
			MutexLock guard(*lock);
			Assert(count > 0);
			int32_t result = -1;
			for (auto it = freeruns.begin(); it != freeruns.end(); ++it)
			{
				if (it->second < count) continue;
				result = it->first;
				const int32_t rest = it->second - count;
				freeruns.erase(it);
				if (rest > 0) freeruns.emplace(result + count, rest);
				break;
			}
			if (result == -1)
			{
				// Without a limit the 32-bit range is the limit: ids past it would wrap negative.
				if (next > std::numeric_limits<int32_t>::max() - count) return -1;
				if (limit > 0 && next + count > limit) return -1;
				result = next;
				next += count;
			}
			if (count > 1) longruns[result] = count;
			return result;
		}

		void IDSystem::FreeIDs(int32_t first)
		{
			if (first == -1) return;
			MutexLock guard(*lock);
			Assert(first >= 0 && first < next && freeruns.count(first) == 0);
			// An id inside a free run, or inside a live run other than at its start, is not a run
			// this system handed out: taking it back would hand the same id out twice.
			auto before = freeruns.upper_bound(first);
			if (before != freeruns.begin())
			{
				--before;
				Assert(first >= before->first + before->second);
			}
			auto live = longruns.upper_bound(first);
			if (live != longruns.begin())
			{
				--live;
				Assert(live->first == first || first >= live->first + live->second);
			}

			int32_t count = 1;
			auto run = longruns.find(first);
			if (run != longruns.end())
			{
				count = run->second;
				longruns.erase(run);
				Assert(count > 1);
			}
			if (first + count == next)
			{
				next -= count;
				return;
			}
			auto after = freeruns.find(first + count);
			if (after != freeruns.end())
			{
				count += after->second;
				freeruns.erase(after);
				if (first + count == next)
				{
					next -= count;
					return;
				}
			}
			freeruns.emplace(first, count);
		}

		std::shared_ptr<IDHandle> IDSystem::CreateHandle(int32_t count)
		{
			const int32_t id = AllocateIDs(count);
			if (id == -1) return nullptr;
			return std::make_shared<IDHandle>(CastTo<IDSystem>(), id, count);
		}

		int32_t IDSystem::GetNext() const
		{
			MutexLock guard(*lock);
			return next;
		}

		std::map<int32_t, int32_t> IDSystem::GetFreeRuns() const
		{
			MutexLock guard(*lock);
			return freeruns;
		}
	}

	std::shared_ptr<Core::IDSystem> CreateIDSystem()
	{
		return std::make_shared<Core::IDSystem>();
	}
}
