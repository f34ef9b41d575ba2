/*
 * Collects the instances of one mesh and turns them into a list of 16-bit ids, nearest first.
 * Entries are queued with their depth, then sorted in one go; ids added directly go to a separate
 * list that sorting leaves alone.
 */
#include "SurfaceBatch.h"

#include <algorithm>

#include "../Render/RenderMesh.h"
#include "CullingSurface.h"

namespace Orvex::Culling
{
	SurfaceBatch::SurfaceBatch()
	{
		classname = "SurfaceBatch";
	}

	int32_t SurfaceBatch::AddSortEntry(const Object*, int32_t index, float depth)
	{
		// Grows by 30 % steps: a batch refilled every cycle settles near its peak size.
		if (sortEntries.size() == sortEntries.capacity())
		{
			// Ten entries reserve 13; below four the product rounds down to no gain and push_back
			// grows the vector itself.
			const std::size_t grown = static_cast<std::size_t>(static_cast<double>(sortEntries.size()) * 1.3);
			if (grown > sortEntries.capacity()) sortEntries.reserve(grown);
		}
		sortEntries.push_back({depth, index});
		return static_cast<int32_t>(sortEntries.size()) - 1;
	}

	int32_t SurfaceBatch::AddIndex(int32_t value)
	{
		indices.push_back(static_cast<uint16_t>(value));
		return static_cast<int32_t>(indices.size()) - 1;
	}

	int32_t SurfaceBatch::AddIndices(const std::vector<int32_t>& values)
	{
		for (int32_t value : values) indices.push_back(static_cast<uint16_t>(value));
		return static_cast<int32_t>(indices.size()) - 1;
	}

	// Queued sort entries stay and reach the next Sort.
	void SurfaceBatch::Clear()
	{
		instanceCount = 0;
		instanceIds.clear();
		indices.clear();
	}

	int64_t SurfaceBatch::Sort()
	{
		if (!sortEntries.empty())
		{
			// Entries of equal depth may end in either order, as std::sort is not stable.
			std::sort(sortEntries.begin(), sortEntries.end(), [](const SortEntry& a, const SortEntry& b) { return a.depth < b.depth; });
			instanceIds.resize(sortEntries.size());
			for (std::size_t n = 0; n < sortEntries.size(); ++n) instanceIds[n] = static_cast<uint16_t>(sortEntries[n].index);
			nearestDepth = sortEntries.front().depth;
			sortEntries.clear();
		}
		instanceCount = static_cast<int32_t>(instanceIds.size());
		return instanceCount;
	}
}
