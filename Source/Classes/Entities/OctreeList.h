#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "../Math/Vec3.h"

namespace Orvex
{
	class Entity;

	namespace Core
	{
		// One entity list of an octree cell, kept for the queries' hot loops: each entry is the
		// entity's box beside a plain pointer, so a walk tests boxes in one flat array and never
		// touches a reference count or the entity itself until a box matches. The entity leaves
		// the list in its destructor, so every pointer here is to a live entity (or to one whose
		// destruction is under way, which lock() answers with null).
		// The list reads from the back: an entry added last comes first. A removal leaves a hole
		// so that the other entities' remembered places stay valid; holes are squeezed out once
		// they outnumber the entries, keeping the order.
		class OctreeList
		{
		public:
			struct Entry
			{
				// The box of the entity's subtree (its recursive bounds) when it was entered or last
				// placed: the cell was chosen by it, and a pick must reach kids outside the root's
				// own box. Area queries test the entity's own bounds once this passes.
				Vec3 min;
				Vec3 max;
				// Null for a hole.
				Entity* entity = nullptr;

				bool expired() const
				{
					return entity == nullptr;
				}
				std::shared_ptr<Entity> lock() const;
				bool Touches(const Vec3& low, const Vec3& high) const
				{
					return min.x <= high.x && min.y <= high.y && min.z <= high.z && low.x <= max.x && low.y <= max.y && low.z <= max.z;
				}
			};

			// Front (newest) to back, past the holes.
			class const_iterator
			{
				const std::vector<Entry>* entries = nullptr;
				std::size_t at = 0; // one past the entry it stands on; 0 at the end

				void Skip()
				{
					while (at > 0 && (*entries)[at - 1].entity == nullptr) --at;
				}

			public:
				using iterator_category = std::forward_iterator_tag;
				using value_type = Entry;
				using difference_type = std::ptrdiff_t;
				using pointer = const Entry*;
				using reference = const Entry&;

				const_iterator() = default;
				const_iterator(const std::vector<Entry>* list, std::size_t position) : entries(list), at(position)
				{
					Skip();
				}
				reference operator*() const
				{
					return (*entries)[at - 1];
				}
				pointer operator->() const
				{
					return &(*entries)[at - 1];
				}
				const_iterator& operator++()
				{
					--at;
					Skip();
					return *this;
				}
				const_iterator operator++(int)
				{
					const_iterator before = *this;
					++*this;
					return before;
				}
				bool operator==(const const_iterator& other) const
				{
					return at == other.at;
				}
			};
			using iterator = const_iterator;

			// Which of the entity's two remembered places this list keeps up to date.
			explicit OctreeList(bool lightList = false) : lights(lightList) {}
			OctreeList(const OctreeList&) = delete;
			OctreeList& operator=(const OctreeList&) = delete;

			// Enters the entity with its current recursive bounds and remembers its place in it.
			void Add(Entity& entity);
			// Takes the entity out through its remembered place; false when that place does not
			// hold it.
			bool Remove(Entity& entity);
			// Copies the entity's current recursive bounds into its entry.
			void Refresh(Entity& entity);

			// Live entries.
			std::size_t size() const
			{
				return live;
			}
			bool empty() const
			{
				return live == 0;
			}
			const_iterator begin() const
			{
				return const_iterator(&entries, entries.size());
			}
			const_iterator end() const
			{
				return const_iterator(&entries, 0);
			}
			// The raw entries, holes included, oldest first: walks read them from the back.
			const std::vector<Entry>& Entries() const
			{
				return entries;
			}

		private:
			std::vector<Entry> entries;
			uint32_t live = 0;
			bool lights = false;

			int32_t& Place(Entity& entity) const;
			void Squeeze();
		};
	}
}
