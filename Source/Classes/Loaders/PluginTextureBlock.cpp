/*
 * Reads the texture block a plug-in hands back and turns it into engine objects.
 * ReadPluginTextureBlock checks header, limits and image table and fills a PluginTextureBlock,
 * whose image pointers still refer to the plug-in's memory. TextureFromPluginBlock or
 * PixmapFromPluginBlock then copies the pixels out, so both must run on a block read with Ok and
 * while the plug-in's memory is still valid. Images lie level by level, with all faces of a level
 * together.
 */
#include <algorithm>
#include <cstring>

#include "../Assets/Texture.h"
#include "../Files/Buffer.h"
#include "../Files/Print.h"
#include "../Pixmap/Pixmap.h"
#include "PluginTextureBridges.h"
#include "LoadersMessages.h"

namespace Orvex::Core
{
	namespace
	{
		// Bytes of the header the engine reads; a block may give a shorter or a longer one.
		constexpr uint32_t HEADERBYTES = 68;
		// Together with MAXFACES this bounds the image table at 32 * 2048 entries of at most 12
		// bytes, 786432 bytes, so the size arithmetic below cannot overflow.
		constexpr int32_t BLOCK_MAXLEVELS = 32;
		constexpr int32_t MAXFACES = 2048;

		// Halves the side once per level and never goes below 1: 256 at level 3 is 32, 5 at level
		// 1 is 2, and 5 at level 3 is 1. Level 31, the highest a block can have, is past any
		// useful shift and gives 1 as well.
		int32_t BlockSide(int32_t side, int32_t level)
		{
			return std::max(1, level >= 31 ? 0 : side >> level);
		}
	}

	int32_t PluginTextureBlock::LevelWidth(int32_t level) const
	{
		return BlockSide(width, level);
	}

	int32_t PluginTextureBlock::LevelHeight(int32_t level) const
	{
		return BlockSide(height, level);
	}

	uint64_t PluginTextureBlock::ImageSize(int32_t level) const
	{
		return GetTextureDataSize(LevelWidth(level), LevelHeight(level), 1, format);
	}

	TextureBlockResult ReadPluginTextureBlock(const void* data, uint64_t size, PluginTextureBlock& block)
	{
		block = PluginTextureBlock();
		// Twelve bytes are the least that hold the version at offset 4 and the header size at
		// offset 8.
		if (data == nullptr || size < 12) return TextureBlockResult::Declined;
		const auto* bytes = static_cast<const uint8_t*>(data);
		int32_t version = 0;
		uint32_t headersize = 0;
		std::memcpy(&version, bytes + 4, 4);
		std::memcpy(&headersize, bytes + 8, 4);
		if (version != 200 && version != 201) return TextureBlockResult::Declined;
		// Also keeps the later subtraction of the header size from the total from wrapping around.
		if (headersize > size) return TextureBlockResult::Declined;

		// Fields past the given header size read as 0.
		int32_t header[HEADERBYTES / 4] = {};
		std::memcpy(header, bytes, std::min<uint64_t>(std::min(headersize, HEADERBYTES), size));
		block.version = version;
		block.width = header[3];
		block.height = header[4];
		block.depth = header[5];
		block.format = header[6];
		block.levels = header[7];
		block.faces = header[8];
		block.target = header[9];
		block.filter = header[14];
		block.generatemipmaps = header[15];
		if (block.width < 1 || block.height < 1 || block.width > MAX_PIXMAP_SIDE || block.height > MAX_PIXMAP_SIDE) return TextureBlockResult::Declined;
		if (block.levels < 1 || block.levels > BLOCK_MAXLEVELS || block.faces < 1 || block.faces > MAXFACES) return TextureBlockResult::Declined;
		if (GetTextureFormatLayout(block.format).bytes == 0) return TextureBlockResult::Declined;

		// A version 200 entry is an 8-byte pointer; version 201 puts a 4-byte image size before
		// it. With 10 levels, 6 faces and version 201 the table takes 10 * 6 * 12 = 720 bytes.
		const uint64_t entrysize = version == 201 ? 12 : 8;
		const uint64_t count = uint64_t(block.levels) * uint64_t(block.faces);
		if (count * entrysize > size - headersize) return TextureBlockResult::Declined;
		block.images.reserve(count);
		uint64_t offset = headersize;
		for (int32_t level = 0; level < block.levels; ++level)
		{
			const uint64_t expected = block.ImageSize(level);
			for (int32_t face = 0; face < block.faces; ++face)
			{
				if (version == 201)
				{
					int32_t given = 0;
					std::memcpy(&given, bytes + offset, 4);
					offset += 4;
					// The sign is tested before the cast, since a negative size would otherwise
					// turn into a huge unsigned one. A mismatch has its own result, so that a
					// caller can tell it from a block that is simply declined.
					if (given < 0 || uint64_t(given) != expected)
					{
						Print(WString(LoadersMessages::MipmapSizeExpected) + WString(expected) + LoadersMessages::MipmapSizeGiven + WString(given));
						return TextureBlockResult::SizeMismatch;
					}
				}
				uint64_t pointer = 0;
				// Copied bytewise because entries need not be aligned: after a 68-byte header the
				// pointers of version 201 lie at 72, 84 and so on.
				std::memcpy(&pointer, bytes + offset, 8);
				offset += 8;
				if (pointer == 0) return TextureBlockResult::Declined;
				block.images.push_back(reinterpret_cast<const void*>(uintptr_t(pointer)));
			}
		}
		return TextureBlockResult::Ok;
	}

	namespace
	{
		// A copy of the image, which stays the plug-in's (uninitialised without a source); null
		// when memory cannot be had.
		std::shared_ptr<Buffer> CopyImage(const void* source, uint64_t bytes)
		{
			std::shared_ptr<Buffer> buffer;
			try
			{
				buffer = CreateBuffer(bytes);
			}
			catch (const RuntimeErrorException&)
			{
				return nullptr;
			}
			// A buffer of another size counts as a failure, so the copy below cannot run past its
			// end.
			if (buffer == nullptr || buffer->GetSize() != bytes) return nullptr;
			if (source != nullptr) std::memcpy(buffer->GetData(), source, bytes);
			return buffer;
		}
	}

	bool TextureFromPluginBlock(Texture& texture, const PluginTextureBlock& block, int32_t clampflags)
	{
		int32_t flags = clampflags;
		if (block.levels > 1 || block.generatemipmaps == 1) flags |= TEXTURE_MIPMAPS;
		// The type decides how Initialize reads the layer count, so it is applied first.
		if (block.target == 2) texture.type = TEXTURE_2D;
		else if (block.target == 3) texture.type = TEXTURE_3D;
		else if (block.target == 4) texture.type = TEXTURE_CUBE;
		// Passes 0 as the level count when mipmaps are to be generated, otherwise the count the
		// block carries.
		if (!texture.Initialize(block.width, block.height, block.format, flags, 0, block.faces, block.filter, block.generatemipmaps == 1 ? 0 : block.levels)) return false;
		const int32_t layers = texture.CountFaces();
		for (int32_t level = 0; level < block.levels; ++level)
		{
			if (level >= texture.CountMipmaps()) break;
			if (texture.type == TEXTURE_3D)
			{
				// A volume's faces are its slices; the level's volume is its first slices in a row.
				const int32_t slices = texture.GetMipmapDepth(level);
				// The size of one slice; with 4096 bytes and 4 slices the volume takes 16384 bytes
				// and slice 3 starts at 12288.
				const uint64_t slicebytes = block.ImageSize(level);
				std::shared_ptr<Buffer> volume = CopyImage(nullptr, slicebytes * uint64_t(slices));
				if (volume == nullptr) return false;
				for (int32_t slice = 0; slice < slices; ++slice)
				{
					std::memcpy(static_cast<uint8_t*>(volume->GetData()) + slicebytes * uint64_t(slice), block.images[size_t(level) * size_t(block.faces) + size_t(slice)], slicebytes);
				}
				if (!texture.SetPixels(volume, level, 0)) return false;
				continue;
			}
			for (int32_t face = 0; face < block.faces && face < layers; ++face)
			{
				std::shared_ptr<Buffer> pixels = CopyImage(block.images[size_t(level) * size_t(block.faces) + size_t(face)], block.ImageSize(level));
				if (pixels == nullptr || !texture.SetPixels(pixels, level, face)) return false;
			}
		}
		// Runs after the block's own images are in place, since the smaller levels are built from
		// them.
		if (block.generatemipmaps == 1) texture.BuildMipmaps();
		return true;
	}

	std::shared_ptr<Pixmap> PixmapFromPluginBlock(const PluginTextureBlock& block, int32_t mip, int32_t face, int32_t minimumsize)
	{
		int32_t level = 0;
		if (minimumsize == 0)
		{
			if (face < 0 || face >= block.faces) return nullptr;
			level = std::clamp(mip, 0, block.levels - 1);
		}
		else
		{
			face = 0;
			level = block.levels - 1;
			for (int32_t i = 0; i < block.levels; ++i)
			{
				// With a minimum of 200, a 1024 by 512 image has halves of 512 and 256 and is
				// passed over; level 1, 512 by 256, has a half height of 128 and is taken. If no
				// level qualifies, the last one stays chosen.
				if (block.LevelWidth(i) / 2 < minimumsize || block.LevelHeight(i) / 2 < minimumsize)
				{
					level = i;
					break;
				}
			}
		}
		std::shared_ptr<Buffer> pixels = CopyImage(block.images[size_t(level) * size_t(block.faces) + size_t(face)], block.ImageSize(level));
		if (pixels == nullptr) return nullptr;
		std::shared_ptr<Pixmap> pixmap = CreatePixmap(block.LevelWidth(level), block.LevelHeight(level), block.format, pixels);
		if (pixmap == nullptr) return nullptr;
		// Records the size and level count of the whole texture, which the single level in this
		// pixmap no longer shows.
		pixmap->sourcetexture = SourceTexture{block.width, block.height, block.depth, block.target, block.filter, block.levels};
		return pixmap;
	}
}
