#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "../../Core/Object.h"
#include "../../Math/Aabb.h"

namespace Orvex
{
	namespace Culling
	{
		class CullingNode;
		class CullingOctreeNode;
	}

	namespace Render
	{
		// The render thread's mirror of one cell of a world's octree. It draws nothing: it keeps
		// the shape of the tree and passes every change on to its culling twin, as commands to
		// the culling thread manager, which the culling thread runs in posting order.
		class RenderOctreeNode : public Object
		{
		public:
			static constexpr int32_t VIEWRANGES = 5;
			using Counts = std::array<int32_t, 8>;
			using Lists = std::array<std::vector<std::shared_ptr<Culling::CullingNode>>, VIEWRANGES>;
			using Removed = std::vector<std::weak_ptr<Culling::CullingNode>>;

			// Made by the first operation the render thread runs on this node (Initialize, as the
			// main thread posts it first), not with the node: the main thread makes octree cells
			// by the thousand, and of a cell's node and two twins the culling cell is the largest.
			// Reached only through culling commands afterwards.
			std::shared_ptr<Culling::CullingOctreeNode> cullingTwin;
			// Read by HasContent; nothing here changes it.
			int32_t level = -1;
			std::shared_ptr<RenderOctreeNode> children[8];

			RenderOctreeNode();
			~RenderOctreeNode() override;

			// The culling twin, made first if there is none yet. Render thread.
			const std::shared_ptr<Culling::CullingOctreeNode>& GetCullingTwin();
			// True when some child is at level 0 or has content itself.
			virtual bool HasContent() const;
			// The operations below run on the render thread as posted commands.
			// Gives the culling twin its link back to this node.
			virtual void Initialize();
			virtual void SetBounds(const Aabb& box);
			// Replaces the child at x * 4 + y * 2 + z; the child is required.
			virtual void SetChild(int32_t x, int32_t y, int32_t z, std::shared_ptr<RenderOctreeNode> child);
			// The counts and lists go to the culling twin unchanged.
			virtual void SetContents(Counts counts, Lists lists, Removed removed);
			// The same entities as last sent, some of them moved: the counts go to the culling
			// twin, which keeps its lists.
			virtual void SetCounts(Counts counts);
		};
	}
}
