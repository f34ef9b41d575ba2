#pragma once

#include <cstdint>

namespace Orvex
{
	// The engine's save flags: one bit set shared by every writer. Each subsystem adds the bits it
	// gives meaning to; the values are fixed (scripts and stored settings use the numbers).
	enum SaveFlags : int32_t
	{
		SAVE_DEFAULT = 0,
		// Print neither the saving line nor the failure line.
		SAVE_QUIET = 4,
		// Texture files: generate the mip levels below the first image.
		SAVE_BUILD_MIPMAPS = 512,
		// Scenes and collider descriptions: no binary companion; bulk arrays are written inline.
		SAVE_ASCII = 16384,
		// Scenes: models refer to their meshes' materials only, writing no mesh data.
		SAVE_SKIP_MESHES = 32768
	};
}
