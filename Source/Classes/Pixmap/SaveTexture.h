#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Core/WString.h"

namespace Orvex
{
	class Pixmap;
	class Stream;

	// Writes a texture file from a mip chain. 2-D textures and cube maps list each layer's levels
	// from the largest down, layer after layer; volume textures list each level's slices, level
	// after level, max(1, depth >> level) of them (a chain with the full depth on every level is
	// written with each level's first slices). Layers: 1 for TEXTURE_2D, 6 for TEXTURE_CUBE, the
	// depth for TEXTURE_3D.
	// Flags: SAVE_QUIET, SAVE_BUILD_MIPMAPS (generate every level below the first images). The
	// engine writes DDS itself (chosen by the stream's path); other extensions go to the texture
	// plug-ins. Checks print their message and return false before anything is written.
	bool SaveTexture(std::shared_ptr<Stream> stream, int32_t type, const std::vector<std::shared_ptr<Pixmap>>& mipchain, int32_t layers = 1, int32_t flags = 0);
	// Prints the saving line (unless SAVE_QUIET) and writes the file in full or not at all: a
	// failed save leaves no new file and an existing one as it was.
	bool SaveTexture(const WString& path, int32_t type, const std::vector<std::shared_ptr<Pixmap>>& mipchain, int32_t layers = 1, int32_t flags = 0);
}
