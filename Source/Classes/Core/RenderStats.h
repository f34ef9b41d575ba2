#pragma once

#include <cstdint>

struct lua_State;

namespace Orvex
{
	// Counters of one frame's culling and drawing, filled by the culling and render threads and
	// handed to the main thread by value.
	struct RenderStats
	{
		int32_t cameras = 0; // camera lists built for cameras (lights not counted); not published
		int32_t meshbatches = 0;
		int32_t pipelines = 0;
		int32_t polygons = 0;
		int32_t vertices = 0;
		int32_t instances = 0;
		int32_t shadows = 0;
		int32_t shadowpolygons = 0;
		int32_t cullingtime = 0; // milliseconds
		int32_t rendertime = 0; // milliseconds
		int32_t framerate = 0; // resampled at most once a second, so Clear keeps it
		uint64_t memory = 0;

		// Zeroes every field but framerate.
		void Clear();
		// Adds every counter but framerate; memory becomes the larger of the two.
		void Accumulate(const RenderStats& other);

		// Pushes a new table of the published counters.
		void debug(lua_State* L) const;
		static void BindClass(lua_State* L);
	};
}
