#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../../Platform/Threads.h"
#include "../Math/Aabb.h"
#include "../Rendering/Render/RenderOctreeNode.h"

namespace Orvex
{
	namespace Render
	{
		class RenderNode;
	}

	namespace Core
	{
		// Lets go of the records' shared references (node(record) gives each) in one pass, asking
		// for the counts of the reference a few records ahead: a frame's list ends long after its
		// first records were made, and their nodes' counts have left the caches by then.
		template <typename Record, typename Node>
		void ReleaseAhead(std::vector<Record>& records, Node&& node)
		{
			constexpr std::size_t AHEAD = 8;
			for (std::size_t i = 0; i < records.size(); ++i)
			{
				if (i + AHEAD < records.size())
				{
					// make_shared puts the counts just ahead of the object.
					if (const void* ahead = node(records[i + AHEAD]).get()) Platform::PrefetchForWrite(static_cast<const char*>(ahead) - 2 * sizeof(void*));
				}
				node(records[i]).reset();
			}
			records.clear();
		}

		// What one flush of a world's octree hands the render side: the subtree boxes of the roots
		// it re-filed, then what each changed cell sends its twin (the counts, and the lists where
		// entities came or went), in the order they were made. It goes as one command: a flush
		// changes about as many cells as it re-files roots, and a command each cost more than the
		// work it carried. Each record holds its node, so the node outlives the command whatever
		// the main thread does to its own references meanwhile.
		class OctreeSendBatch
		{
		public:
			// Room for that many more boxes and cells, so that adding does not grow the lists.
			void Reserve(std::size_t boxes, std::size_t changed);
			void AddBounds(const std::shared_ptr<Render::RenderNode>& node, const Aabb& box);
			void AddCounts(const std::shared_ptr<Render::RenderOctreeNode>& twin, const Render::RenderOctreeNode::Counts& counts);
			// The counts and the lists: after it, the render nodes of the cell's entities of view
			// range 0 go to Entries(), then EndRange(0), and so on up to range 4. The render thread
			// lists their culling twins (a node's twin is made with it and never changes), so the
			// main thread reads neither the node's twin nor the twin's counts, two lines more per
			// entity of every cell an entity came to or left.
			void AddContents(const std::shared_ptr<Render::RenderOctreeNode>& twin, const Render::RenderOctreeNode::Counts& counts);
			std::vector<std::shared_ptr<Render::RenderNode>>& Entries()
			{
				return entries;
			}
			void EndRange(int32_t range)
			{
				ranges.back().ends[range] = entries.size();
			}
			// Posts what was added as one render command, if there is a rendering manager, and
			// leaves the batch empty.
			void Post();

		private:
			struct Bounds;
			struct Cell;
			// What the posted command holds; its references go ahead-first when it ends.
			struct Sent;

			struct Bounds
			{
				std::shared_ptr<Render::RenderNode> node;
				Vec3 min, max;
			};
			struct Cell
			{
				std::shared_ptr<Render::RenderOctreeNode> twin;
				Render::RenderOctreeNode::Counts counts;
				// Its place in ranges, or -1 for the counts alone.
				int32_t ranges;
			};
			// The lists travel flat; the render thread makes each cell's own lists of them.
			struct Ranges
			{
				std::size_t first;
				std::size_t ends[Render::RenderOctreeNode::VIEWRANGES];
			};

			std::vector<Bounds> bounds;
			std::vector<Cell> cells;
			std::vector<Ranges> ranges;
			std::vector<std::shared_ptr<Render::RenderNode>> entries;
		};
	}
}
