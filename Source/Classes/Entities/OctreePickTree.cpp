/*
 * Gathers the live entries of a set of octree lists as pairs of index and range, and arranges them
 * into a binary tree of boxes. Build fills items and adds the root; Make then works down from it,
 * reordering its own slice of items and handing one half to each child. Boxes are read through
 * source, which points at the lists only while Build runs.
 */
#include "OctreePickTree.h"

#include <algorithm>
#include <limits>

#include "OctreeList.h"

namespace Orvex::Core
{
	namespace
	{
		constexpr uint32_t OctreePickTreeLeaf = 4;
	}

	void OctreePickTree::Build(const OctreeList* lists, int32_t count)
	{
		nodes.clear();
		items.clear();
		for (int32_t range = 0; range < count; ++range)
		{
			const auto& entries = lists[range].Entries();
			for (std::size_t i = 0; i < entries.size(); ++i)
			{
				if (entries[i].entity != nullptr) items.push_back(Item{uint32_t(i), uint32_t(range)});
			}
		}
		if (items.empty()) return;
		source = lists;
		// An estimate that may be passed: ten entries end as four leaves under three inner nodes,
		// seven in all, where this makes room for six.
		nodes.reserve(2 * items.size() / OctreePickTreeLeaf + 1);
		nodes.emplace_back();
		Make(0, 0, uint32_t(items.size()));
		source = nullptr;
	}

	void OctreePickTree::Make(uint32_t at, uint32_t first, uint32_t count)
	{
		const auto entry = [this](const Item& item) -> const OctreeList::Entry& { return source[item.range].Entries()[item.index]; };
		// A box or centre that is not a number leaves the others' as they are: std::min and
		// std::max keep their first argument against one.
		constexpr float far = std::numeric_limits<float>::infinity();
		Node node;
		node.min = Vec3(far);
		node.max = Vec3(-far);
		Vec3 low(far), high(-far);
		for (uint32_t i = first; i < first + count; ++i)
		{
			const OctreeList::Entry& e = entry(items[i]);
			const Vec3 centre = (e.min + e.max) * 0.5f;
			node.min = Vec3(std::min(node.min.x, e.min.x), std::min(node.min.y, e.min.y), std::min(node.min.z, e.min.z));
			node.max = Vec3(std::max(node.max.x, e.max.x), std::max(node.max.y, e.max.y), std::max(node.max.z, e.max.z));
			low = Vec3(std::min(low.x, centre.x), std::min(low.y, centre.y), std::min(low.z, centre.z));
			high = Vec3(std::max(high.x, centre.x), std::max(high.y, centre.y), std::max(high.z, centre.z));
		}
		if (count <= OctreePickTreeLeaf)
		{
			node.first = first;
			node.count = uint16_t(count);
			nodes[at] = node;
			return;
		}
		// Halved at the median centre along the axis the centres spread furthest.
		const Vec3 spread = high - low;
		const uint16_t axis = spread.x >= spread.y && spread.x >= spread.z ? 0 : spread.y >= spread.z ? 1 : 2;
		const uint32_t half = count / 2;
		// Not-a-number centres sort first, so the order stays strict.
		const auto key = [&](const Item& item) {
			const float twice = entry(item).min[axis] + entry(item).max[axis];
			return twice == twice ? twice : -far;
		};
		// Splitting by number rather than by position leaves neither half empty, so entries whose
		// centres all coincide still end in leaves: five become two and three.
		std::nth_element(items.begin() + first, items.begin() + first + half, items.begin() + first + count,
			[&](const Item& a, const Item& b) { return key(a) < key(b); });
		node.first = uint32_t(nodes.size());
		node.axis = axis;
		nodes[at] = node;
		// Both children are added before either is filled, so they lie side by side and one index
		// finds them; the first child's own descendants would otherwise come between.
		nodes.emplace_back();
		nodes.emplace_back();
		Make(node.first, first, half);
		Make(node.first + 1, first + half, count - half);
	}
}
