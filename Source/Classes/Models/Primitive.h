#pragma once

#include <cstdint>

namespace Orvex
{
	// Per-polygon data of a mesh, sent to the GPU with its geometry.
	struct Primitive
	{
		// The value given when the polygon was added, OR-ed with the edge bits 1, 2, 4, 8 (the edge
		// from each corner to the next) and the flat bit 16 of the edge analysis.
		int32_t attributes = 0;
		// Sent to the GPU as byte fractions of their part in 0..1.
		float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
	};
}
