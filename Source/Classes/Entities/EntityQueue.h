#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace Orvex
{
	class Entity;

	// One of a world's upkeep queues (roots waiting for their octree placement, transforms
	// waiting for the render side, navigation obstacles that moved). An entity is queued at
	// most once: it remembers its place in each queue, so queueing, the queued test and leaving
	// cost the same however long the queue is, and a frame's marks reuse the same vector. The
	// entity leaves every queue in its destructor, so the plain pointers here are always live.
	class EntityQueue
	{
	public:
		static constexpr int32_t PLACEMENT = 0;
		static constexpr int32_t TRANSFORM = 1;
		static constexpr int32_t NAVIGATION = 2;
		static constexpr int32_t KINDS = 3;
		// Queued entities lie anywhere in the heap, and the work on each is short next to a miss
		// to memory: a drain asks for the lines of the entity this many entries ahead.
		static constexpr std::size_t AHEAD = 8;

		explicit EntityQueue(int32_t kind) : kind(kind) {}
		EntityQueue(const EntityQueue&) = delete;
		EntityQueue& operator=(const EntityQueue&) = delete;

		// False when the entity was queued already. Inline (in Entity.h, which knows the entity's
		// places): every move of every entity comes here.
		inline bool insert(Entity& entity);
		bool insert(const std::shared_ptr<Entity>& entity);
		// 1 when the entity is queued here, else 0.
		std::size_t count(const std::shared_ptr<Entity>& entity) const;
		void erase(Entity& entity);
		std::size_t size() const
		{
			return live;
		}
		bool empty() const
		{
			return live == 0;
		}
		void clear();

		// Calls each (Entity&) for the entities queued when it starts, in the order they came,
		// each taken out of the queue just before its call; entities queued meanwhile, again or
		// for the first time, wait for the next drain, and entities destroyed meanwhile are
		// skipped. A drain started from inside another of the same queue does nothing.
		//
		// The drain asks for the lines of the entity AHEAD entries on, and for its render node's
		// counts AHEAD / 2 entries on; ahead(Entity&, distance), when given, is called for the
		// entities AHEAD / 2 and AHEAD / 4 entries on, so that a drain reaching through the
		// entity's pointers asks for each line one step after the line that holds its address.
		template <typename Each, typename Ahead = std::nullptr_t>
		void Drain(Each&& each, Ahead&& ahead = nullptr)
		{
			if (draining) return;
			const std::size_t count = entries.size();
			draining = true;
			struct Finish
			{
				EntityQueue& queue;
				std::size_t count;
				~Finish()
				{
					queue.FinishDrain(count);
				}
			} finish{*this, count};
			for (std::size_t i = 0; i < count; ++i)
			{
				if (i + AHEAD < count) Ask(i + AHEAD, false);
				if (i + AHEAD / 2 < count) Ask(i + AHEAD / 2, true);
				if constexpr (!std::is_same_v<std::decay_t<Ahead>, std::nullptr_t>)
				{
					for (const std::size_t distance : {AHEAD / 2, AHEAD / 4})
					{
						if (i + distance < count && entries[i + distance] != nullptr) ahead(*entries[i + distance], distance);
					}
				}
				if (Entity* entity = Take(i)) each(*entity);
			}
		}

	private:
		std::vector<Entity*> entries;
		std::size_t live = 0;
		int32_t kind;
		bool draining = false;

		int32_t& Place(Entity& entity) const;
		Entity* Take(std::size_t index);
		// The entity's lines, or (counts) its render node's reference counts.
		void Ask(std::size_t index, bool counts) const;
		// Drops the first count entries (those a failed drain did not reach among them) and
		// moves the rest to the front.
		void FinishDrain(std::size_t count);
	};
}
