#pragma once

#include <cstdint>
#include <memory>

#include "../../Core/Object.h"

namespace Orvex::Render
{
	class RenderingThreadManager;

	// The render thread's side of a skeleton: the index under which its animation reaches the
	// shaders. Render thread only.
	class RenderSkeleton : public Object
	{
	public:
		// -1 until the skeleton's first command.
		int32_t index = -1;

		explicit RenderSkeleton(std::shared_ptr<RenderingThreadManager> manager);

		// Stores the index and holds the skeleton until the manager's current batch has run, so
		// a skeleton the main thread let go of right after posting this still serves the batch.
		virtual void SetIndex(int32_t index);

	private:
		std::weak_ptr<RenderingThreadManager> manager;
	};
}
