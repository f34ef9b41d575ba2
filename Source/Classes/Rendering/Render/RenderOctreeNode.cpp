/*
 * Passes changes to an octree cell on to its culling twin as commands instead of touching the twin
 * from the render thread. Each operation gets the twin from GetCullingTwin and captures it by
 * value, so a queued command keeps it alive until it has run. Only the child pointers are also
 * stored here, for HasContent to walk.
 */
#include "RenderOctreeNode.h"

#include <utility>

#include "../../Core/GameEngine.h"
#include "../../Files/Print.h"
#include "../Culling/CullingOctreeNode.h"
#include "../Culling/CullingThreadManager.h"

namespace Orvex::Render
{
	namespace
	{
		template <typename Call>
		void RenderOctreeNodePost(Call&& call)
		{
			Core::GameEngine* engine = FindGameEngine();
			// Without an engine or culling manager the command is dropped, not run in place.
			if (engine == nullptr || !engine->cullingmanager) return;
			engine->cullingmanager->AddCommand(Core::Command(std::forward<Call>(call)));
		}
	}

	RenderOctreeNode::RenderOctreeNode()
	{
		classname = "RenderOctreeNode";
	}

	RenderOctreeNode::~RenderOctreeNode() = default;

	const std::shared_ptr<Culling::CullingOctreeNode>& RenderOctreeNode::GetCullingTwin()
	{
		if (!cullingTwin) cullingTwin = std::make_shared<Culling::CullingOctreeNode>();
		return cullingTwin;
	}

	bool RenderOctreeNode::HasContent() const
	{
		// Depth first, stopping at the first hit; a node without children gives false whatever its
		// own level.
		for (const auto& child : children)
		{
			if (child && (child->level == 0 || child->HasContent())) return true;
		}
		return false;
	}

	void RenderOctreeNode::Initialize()
	{
		// Weak, since this node owns the twin: a shared link back would keep both alive forever.
		std::weak_ptr<RenderOctreeNode> self = CastTo<RenderOctreeNode>();
		RenderOctreeNodePost([twin = GetCullingTwin(), self] { twin->renderNode = self; });
	}

	void RenderOctreeNode::SetBounds(const Aabb& box)
	{
		RenderOctreeNodePost([twin = GetCullingTwin(), box] { twin->SetBounds(box); });
	}

	void RenderOctreeNode::SetChild(int32_t x, int32_t y, int32_t z, std::shared_ptr<RenderOctreeNode> child)
	{
		Assert(child != nullptr);
		// Any nonzero coordinate counts as 1: (1, 0, 1) gives slot 4 + 0 + 1 = 5.
		const int32_t slot = (x != 0 ? 4 : 0) + (y != 0 ? 2 : 0) + (z != 0 ? 1 : 0);
		// Taken before child is moved from below.
		std::shared_ptr<Culling::CullingOctreeNode> childTwin = child->GetCullingTwin();
		children[slot] = std::move(child);
		RenderOctreeNodePost([twin = GetCullingTwin(), x, y, z, childTwin] { twin->SetChild(x, y, z, childTwin); });
	}

	void RenderOctreeNode::SetContents(Counts counts, Lists lists, Removed removed)
	{
		RenderOctreeNodePost([twin = GetCullingTwin(), counts, lists = std::move(lists), removed = std::move(removed)] { twin->SetContents(counts, lists, removed); });
	}

	void RenderOctreeNode::SetCounts(Counts counts)
	{
		RenderOctreeNodePost([twin = GetCullingTwin(), counts] { twin->SetCounts(counts); });
	}
}
