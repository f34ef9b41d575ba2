#pragma once

#include <memory>

#include "../../Core/Object.h"

namespace Orvex
{
	namespace Culling
	{
		class CullingWorld;
	}

	namespace Render
	{
		class RenderMesh;

		// The render thread's twin of a world.
		class RenderWorld : public Object
		{
		public:
			std::shared_ptr<Culling::CullingWorld> cullingworld;
			// Drawn for cameras that clear to the sky, with the culling world's environment material.
			std::shared_ptr<RenderMesh> skymesh;

			RenderWorld();
		};
	}
}
