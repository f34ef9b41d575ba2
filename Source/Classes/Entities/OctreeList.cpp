#include "OctreeList.h"

#include "Entity.h"

namespace Orvex::Core
{
	namespace
	{
		// Placement freshens the recursive bounds first; an entity entered with them stale is
		// filed by its own box.
		const Aabb& OctreeListBox(const Entity& entity)
		{
			return entity.recursiveBoundsDirty ? entity.bounds : entity.recursivebounds;
		}
	}

	std::shared_ptr<Entity> OctreeList::Entry::lock() const
	{
		if (entity == nullptr) return nullptr;
		return std::static_pointer_cast<Entity>(entity->weak_from_this().lock());
	}

	int32_t& OctreeList::Place(Entity& entity) const
	{
		return lights ? entity.lightEntry : entity.octreeEntry;
	}

	void OctreeList::Add(Entity& entity)
	{
		// A hole at the back is reused, so an entity leaving and entering again does not grow it.
		if (!entries.empty() && entries.back().entity == nullptr) entries.pop_back();
		else if (entries.size() - live > live && entries.size() >= 16) Squeeze();
		Place(entity) = int32_t(entries.size());
		const Aabb& box = OctreeListBox(entity);
		entries.push_back(Entry{box.min, box.max, &entity});
		++live;
	}

	bool OctreeList::Remove(Entity& entity)
	{
		int32_t& place = Place(entity);
		if (place < 0 || std::size_t(place) >= entries.size() || entries[std::size_t(place)].entity != &entity) return false;
		entries[std::size_t(place)].entity = nullptr;
		place = -1;
		--live;
		while (!entries.empty() && entries.back().entity == nullptr) entries.pop_back();
		return true;
	}

	void OctreeList::Refresh(Entity& entity)
	{
		const int32_t place = Place(entity);
		if (place < 0 || std::size_t(place) >= entries.size() || entries[std::size_t(place)].entity != &entity) return;
		Entry& entry = entries[std::size_t(place)];
		const Aabb& box = OctreeListBox(entity);
		entry.min = box.min;
		entry.max = box.max;
	}

	void OctreeList::Squeeze()
	{
		std::size_t kept = 0;
		for (Entry& entry : entries)
		{
			if (entry.entity == nullptr) continue;
			Place(*entry.entity) = int32_t(kept);
			entries[kept++] = entry;
		}
		entries.resize(kept);
	}
}
