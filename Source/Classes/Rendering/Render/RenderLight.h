#pragma once

#include <cstdint>

#include "RenderCamera.h"

namespace Orvex::Render
{
	// The render thread's twin of a light; its shadow views are culled as a camera's.
	class RenderLight : public RenderCamera
	{
	public:
		// The light kind (LIGHT_PROBE 0 ... LIGHT_DIRECTIONAL 5): probes and point lights draw
		// six cube faces.
		int32_t kind = 0;

		RenderLight();
	};
}
