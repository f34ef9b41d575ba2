/*
 * Stores a skeleton's index and extends the skeleton's life through its manager's batch.
 */
#include "RenderSkeleton.h"

#include "../Vulkan/RenderingThreadManager.h"

namespace Orvex::Render
{
	RenderSkeleton::RenderSkeleton(std::shared_ptr<RenderingThreadManager> manager) : manager(manager)
	{
		classname = "RenderSkeleton";
	}

	void RenderSkeleton::SetIndex(int32_t index)
	{
		this->index = index;
		// Once the manager is gone, only the index is stored.
		if (auto owner = manager.lock()) owner->batchKeepAlive.push_back(SharedFromThis());
	}
}
