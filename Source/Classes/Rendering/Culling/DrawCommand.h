#pragma once

#include <cstdint>

namespace Orvex::Culling
{
	// One indexed indirect draw, laid out as the graphics API reads it (20 bytes).
	struct DrawCommand
	{
		uint32_t indexCount = 0;
		uint32_t instanceCount = 0;
		uint32_t firstIndex = 0;
		int32_t vertexOffset = 0;
		// The offset of the draw's record in drawData, so the shader finds it from its base instance.
		uint32_t firstInstance = 0;
	};

	static_assert(sizeof(DrawCommand) == 20);
}
