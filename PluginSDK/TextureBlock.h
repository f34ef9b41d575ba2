#pragma once

#include <cstdint>

// The texture block a plug-in's LoadTexture answers with (PluginInterface.h has the functions).
namespace Orvex::PluginSDK
{
	// The header of a texture block (LoadTexture's answer), little-endian. The engine reads at
	// most these 68 bytes; image entries start at headersize.
	struct TextureBlockHeader
	{
		int32_t tag = 0;
		// 200: an entry is the 64-bit pointer to the pixels; 201: an int32 byte size, then the pointer.
		int32_t version = 201;
		int32_t headersize = 68;
		int32_t width = 0;
		int32_t height = 0;
		int32_t depth = 1;
		// A texture format number (the Vulkan format).
		int32_t format = 0;
		int32_t levels = 1;
		// Faces or layers of each level; a volume's depth.
		int32_t faces = 1;
		// 2: 2-D, 3: volume, 4: cube.
		int32_t target = 2;
		int32_t reserved[4] = {};
		int32_t filter = 1;
		// 1: the engine builds the mip chain below the given levels.
		int32_t generatemipmaps = 0;
		int32_t reserved2 = 0;
	};
	static_assert(sizeof(TextureBlockHeader) == 68);
}
