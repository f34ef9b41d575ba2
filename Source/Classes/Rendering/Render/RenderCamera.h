#pragma once

#include <memory>

#include "RenderNode.h"

namespace Orvex
{
	namespace Culling
	{
		class CullingCamera;
	}

	namespace Render
	{
		class RenderWorld;

		// The render thread's twin of a camera: the key of the camera's lists in a visibility list.
		class RenderCamera : public RenderNode
		{
		public:
			// Locked when the camera's lists are built; a camera whose world has gone draws nothing.
			std::weak_ptr<RenderWorld> world;
			std::shared_ptr<Culling::CullingCamera> cullingcamera;
			// Leaves the sky out of the camera's draws even when it clears to the sky.
			bool hidesky = false;

			RenderCamera();
		};
	}
}
