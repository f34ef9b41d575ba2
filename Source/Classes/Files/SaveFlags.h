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
		SAVE_SKIP_MESHES = 32768,
		// glTF export: binary output (set by the export for a "glb" path), JPEG previews of at
		// most 64 x 64 pixels, DDS and KTX2 copies of textures beside their images, and meshes
		// compressed by an extension (which the export refuses: it compresses nothing).
		SAVE_GLTF_BINARY = 0x10000,
		SAVE_GLTF_PREVIEWS = 0x20000,
		SAVE_GLTF_DDS = 0x40000,
		SAVE_GLTF_KTX2 = 0x80000,
		SAVE_GLTF_COMPRESSED_MESHES = 0x100000
	};
}
