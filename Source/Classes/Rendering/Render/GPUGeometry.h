#pragma once

#include <cstdint>

namespace Orvex::Render
{
	// One vertex as the vertex input reads it: 44 bytes, built by the mesh and copied unchanged
	// into the device's shared vertex buffer.
	struct GPUVertex
	{
		float position[3] = {};
		// The vertex colour, 0 to 255 per channel; white leaves the material's colour as it is.
		uint8_t color[4] = {255, 255, 255, 255};
		float texcoords[2] = {};
		uint8_t reserved[8] = {};
		int8_t tangentframe[4] = {}; // a quaternion, each component * 127.5
		uint8_t boneindices[4] = {};
		uint8_t boneweights[3] = {};
		uint8_t displacement = 0;
	};
	static_assert(sizeof(GPUVertex) == 44);

	// One polygon's data: 16 bytes, built by the mesh and copied unchanged into the device's
	// shared primitive buffer.
	struct GPUPrimitive
	{
		uint32_t words[4] = {};
	};
	static_assert(sizeof(GPUPrimitive) == 16);
}
