#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "../Math/Vec3.h"

namespace Orvex::Core
{
	class OctreeList;

	// A bounding-volume tree over the entries of one octree cell's lists, for closest picks
	// through a cell that holds many entities: the cells near the root hold every entity that
	// straddles one of their planes, spread over the whole cell, and a segment crossing the cell
	// would otherwise test each of them. A leaf names its entries by view range and index, so
	// the boxes stay in the lists. The cell drops its tree whenever a list changes and the next
	// closest pick through it makes a new one once the lists have stayed as they are for a few.
	class OctreePickTree
	{
	public:
		struct Node
		{
			Vec3 min;
			// A leaf's first item; an inner node's first child, the second following it.
			uint32_t first = 0;
			Vec3 max;
			// A leaf's items; 0 for an inner node.
			uint16_t count = 0;
			// An inner node's split axis: its first child holds the lower centres along it.
			uint16_t axis = 0;
		};
		struct Item
		{
			uint32_t index;
			uint32_t range;
		};
		// Cells holding fewer entries walk their lists.
		static constexpr std::size_t SMALLEST = 12;
		// Closest picks through a cell that walk its lists before it makes a tree: making one
		// costs about as much as ten such walks, so entities moving between every few picks
		// leave their cells without one.
		static constexpr uint8_t FLAT_PICKS = 16;

		// The root first; empty when the lists hold no entity.
		std::vector<Node> nodes;
		std::vector<Item> items;

		// From the live entries of that many lists.
		void Build(const OctreeList* lists, int32_t count);

	private:
		const OctreeList* source = nullptr;

		void Make(uint32_t at, uint32_t first, uint32_t count);
	};
}
