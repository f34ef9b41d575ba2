#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Core/WString.h"

namespace Orvex
{
	class Buffer;
	class Material;
	class Pixmap;
	class Stream;
	class Texture;

	namespace Core
	{
		// The header of a texture block a plug-in's LoadTexture answers with, and where each
		// image's pixels are, level-major (level 0's faces, then level 1's ...).
		struct PluginTextureBlock
		{
			int32_t version = 0;
			int32_t width = 0;
			int32_t height = 0;
			int32_t depth = 0;
			int32_t format = 0;
			int32_t levels = 0;
			int32_t faces = 0;
			int32_t target = 0;
			int32_t filter = 0;
			int32_t generatemipmaps = 0;
			// One pointer per image into the plug-in's memory; each holds ImageSize(level) bytes.
			std::vector<const void*> images;

			int32_t LevelWidth(int32_t level) const;
			int32_t LevelHeight(int32_t level) const;
			uint64_t ImageSize(int32_t level) const;
		};

		enum class TextureBlockResult
		{
			Ok,
			// Not a texture block this engine reads (null, too short, another version, sizes
			// out of range): the next plug-in is asked, nothing is printed.
			Declined,
			// A version-201 size field disagrees with the image's size: printed, fatal for a parse.
			SizeMismatch
		};

		// Reads and checks a block of the given size: the header and every entry must lie in it,
		// at most 32 levels and 2048 faces, sides within a pixmap's, a known format.
		TextureBlockResult ReadPluginTextureBlock(const void* data, uint64_t size, PluginTextureBlock& block);

		// Fills the texture from a checked block: description, clamp flags, images copied.
		bool TextureFromPluginBlock(Texture& texture, const PluginTextureBlock& block, int32_t clampflags);
		// Copies one image of a checked block into a new pixmap: face f of level m (the last level
		// when m is beyond it), or with a minimum size the first level whose half side is below it.
		// Null when the face does not exist.
		std::shared_ptr<Pixmap> PixmapFromPluginBlock(const PluginTextureBlock& block, int32_t mip, int32_t face, int32_t minimumsize);

		// The texture parse's last resort: every live plug-in's LoadTexture in load order, over the
		// rest of the stream. True when one filled the texture.
		bool LoadTextureFromPlugins(Texture& texture, std::shared_ptr<Stream> stream, int32_t flags);
		// The material parse's last resort: the first live plug-in whose LoadMaterial answers; the
		// answer (a material file image) goes through the material parse again. A plug-in is not
		// asked again while its own answer is being parsed.
		bool LoadMaterialFromPlugins(Material& material, std::shared_ptr<Stream> stream, int32_t flags);
		// Pixmap loading's last resort: the first pixmap a live plug-in makes of the bytes.
		std::shared_ptr<Pixmap> LoadPixmapFromPlugins(std::shared_ptr<Buffer> data, const WString& path, int32_t mip, int32_t face, int32_t flags);
		// Texture saving for a file type the engine does not write: the first live plug-in that
		// writes it. Prints the no-plug-in line when none does.
		bool SaveTextureThroughPlugins(std::shared_ptr<Stream> stream, int32_t type, const std::vector<std::shared_ptr<Pixmap>>& mipchain, int32_t layers, int32_t flags);
		// Conversion the engine lacks: the first live plug-in that converts.
		std::shared_ptr<Pixmap> ConvertPixmapThroughPlugins(Pixmap& pixmap, int32_t format, std::shared_ptr<Pixmap> destination);
	}
}
