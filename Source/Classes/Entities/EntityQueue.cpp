/*
 * Keeps a list of entity pointers in step with the place each entity remembers, where -1 means not
 * queued. Removal leaves a null hole, so other places and a running drain's indices stay valid;
 * FinishDrain closes the gaps at the front.
 */
#include "EntityQueue.h"

#include <algorithm>

#include "Entity.h"

namespace Orvex
{
	int32_t& EntityQueue::Place(Entity& entity) const
	{
		return entity.queuePlaces[std::size_t(kind)];
	}

	bool EntityQueue::insert(const std::shared_ptr<Entity>& entity)
	{
		return entity && insert(*entity);
	}

	std::size_t EntityQueue::count(const std::shared_ptr<Entity>& entity) const
	{
		if (!entity) return 0;
		const int32_t place = Place(*entity);
		return place >= 0 && std::size_t(place) < entries.size() && entries[std::size_t(place)] == entity.get() ? 1 : 0;
	}

	void EntityQueue::erase(Entity& entity)
	{
		int32_t& place = Place(entity);
		if (place < 0) return;
		if (std::size_t(place) < entries.size() && entries[std::size_t(place)] == &entity)
		{
			entries[std::size_t(place)] = nullptr;
			--live;
		}
		place = -1;
	}

	void EntityQueue::clear()
	{
		for (Entity* entity : entries)
		{
			if (entity != nullptr) Place(*entity) = -1;
		}
		entries.clear();
		live = 0;
	}

	Entity* EntityQueue::Take(std::size_t index)
	{
		// The queue may have been cleared while it was drained.
		if (index >= entries.size()) return nullptr;
		Entity* entity = entries[index];
		if (entity == nullptr) return nullptr;
		entries[index] = nullptr;
		// Cleared before the caller works on the entity, so that work can queue it again.
		Place(*entity) = -1;
		--live;
		return entity;
	}

	void EntityQueue::Ask(std::size_t index, bool counts) const
	{
		// The entry may be taken (or the queue cleared) before the drain gets there.
		if (index >= entries.size() || entries[index] == nullptr) return;
		if (counts)
			entries[index]->PrefetchRenderCounts();
		else
			entries[index]->PrefetchFrameFields();
	}

	void EntityQueue::FinishDrain(std::size_t count)
	{
		draining = false;
		// A clear during the drain may have left fewer entries than it started with.
		count = std::min(count, entries.size());
		for (std::size_t i = 0; i < count; ++i)
		{
			if (entries[i] != nullptr) Take(i);
		}
		entries.erase(entries.begin(), entries.begin() + std::ptrdiff_t(count));
		for (std::size_t i = 0; i < entries.size(); ++i)
		{
			// Places must follow the shift: after a drain of three, an entity queued meanwhile at
			// place 3 moves to 0.
			if (entries[i] != nullptr) Place(*entries[i]) = int32_t(i);
		}
	}
}
