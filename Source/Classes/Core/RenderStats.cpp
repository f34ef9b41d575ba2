/*
 * Resets and merges render counters, leaving the frame rate out of both operations.
 */
#include "RenderStats.h"

#include <algorithm>

namespace Orvex
{
	void RenderStats::Clear()
	{
		// Saved first, because the assignment below resets every field, this one included.
		const int32_t keep = framerate;
		*this = RenderStats();
		framerate = keep;
	}

	void RenderStats::Accumulate(const RenderStats& o)
	{
		cameras += o.cameras;
		meshbatches += o.meshbatches;
		pipelines += o.pipelines;
		polygons += o.polygons;
		vertices += o.vertices;
		instances += o.instances;
		shadows += o.shadows;
		shadowpolygons += o.shadowpolygons;
		cullingtime += o.cullingtime;
		rendertime += o.rendertime;
		memory = std::max(memory, o.memory);
	}
}
