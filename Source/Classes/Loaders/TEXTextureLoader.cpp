#include "TEXTextureLoader.h"

#include <algorithm>
#include <cstring>

#include "../Assets/Texture.h"
#include "../Files/Buffer.h"
#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "../Pixmap/Pixmap.h"
#include "LoadersMessages.h"

namespace Orvex::Core
{
	namespace
	{
		constexpr int32_t TEX_MAGIC = 0x00584554; // "TEX" and a zero byte
		constexpr int32_t NORMALMAP = 20;
		// A file lists at most as many levels as a side can halve through.
		constexpr int32_t TEX_MAXLEVELS = 32;

		struct TEXFormatEntry
		{
			int32_t code;
			int32_t stored;
			int32_t format;
		};

		constexpr TEXFormatEntry TEX_FORMATS[] = {
			{1, 37, 37}, {4, 133, 133}, {5, 135, 135}, {6, 137, 137}, {7, 23, 23}, {8, 131, 131}, {NORMALMAP, 137, 141},
		};

		// The normal's X is kept in the alpha of a DXT5 normal map; BC5 wants it in red.
		std::shared_ptr<Pixmap> NormalMapToBC5(const std::shared_ptr<Pixmap>& stored)
		{
			std::shared_ptr<Pixmap> rgba = stored->Convert(TEXTURE_RGBA);
			if (rgba == nullptr) return nullptr;
			auto* bytes = static_cast<uint8_t*>(rgba->pixels->GetData());
			const uint64_t size = rgba->pixels->GetSize();
			for (uint64_t i = 0; i + 3 < size; i += 4) std::swap(bytes[i], bytes[i + 3]);
			return rgba->Convert(TEXTURE_BC5);
		}
	}

	TEXTextureLoader::TEXTextureLoader()
	{
		classname = "TEXTextureLoader";
	}

	bool TEXTextureLoader::Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, int32_t flags)
	{
		if (stream == nullptr || asset == nullptr) return false;
		auto* texture = dynamic_cast<Texture*>(asset.get());
		auto* pixmap = dynamic_cast<Pixmap*>(asset.get());
		if (texture == nullptr && pixmap == nullptr) return false;
		const uint64_t start = stream->GetPosition();
		const uint64_t size = stream->GetSize();
		if (size < start || size - start < 8) return false;
		if (stream->ReadInt() != TEX_MAGIC || stream->ReadInt() != 1) return false;

		const int32_t code = stream->ReadInt();
		const TEXFormatEntry* entry = nullptr;
		for (const TEXFormatEntry& candidate : TEX_FORMATS)
		{
			if (candidate.code == code) entry = &candidate;
		}
		if (entry == nullptr)
		{
			Print(LoadersMessages::TEXUnknownFormat);
			return false;
		}
		const int32_t target = stream->ReadInt();
		int32_t type = TEXTURE_2D;
		int32_t faces = 1;
		switch (target)
		{
		case 1: case 2: type = TEXTURE_2D; break;
		case 3: type = TEXTURE_3D; break;
		case 4: type = TEXTURE_CUBE; faces = 6; break;
		default:
			Print(LoadersMessages::TEXUnknownTarget);
			return false;
		}
		const int32_t width = stream->ReadInt();
		const int32_t height = stream->ReadInt();
		stream->ReadInt(); // depth: a volume is read as its first slice
		stream->ReadInt();
		int32_t clamp = 0;
		if (stream->ReadInt() != 0) clamp |= TEXTURE_CLAMP_U;
		if (stream->ReadInt() != 0) clamp |= TEXTURE_CLAMP_V;
		if (stream->ReadInt() != 0) clamp |= TEXTURE_CLAMP_W;
		stream->ReadInt();
		const int32_t levels = stream->ReadInt();
		if (width < 1 || height < 1 || width > MAX_PIXMAP_SIDE || height > MAX_PIXMAP_SIDE || levels < 1 || levels > TEX_MAXLEVELS) return false;

		const bool compressed = GetTextureFormatLayout(entry->stored).compressed;
		// Block levels under 4 pixels are read past, not kept.
		int32_t kept = levels;
		if (compressed && levels > 1)
		{
			int32_t w = width, h = height;
			for (int32_t level = 1; level < levels; ++level)
			{
				w /= 2;
				h /= 2;
				if (w < 4 || h < 4) --kept;
			}
		}
		if (texture != nullptr)
		{
			texture->type = type;
			// A volume is a stack of one slice: its depth is not used.
			if (!texture->Initialize(width, height, entry->format, clamp, 0, faces, 1, kept)) return false;
		}

		std::vector<bool> filled(size_t(levels), false);
		for (int32_t level = 0; level < levels; ++level)
		{
			const int32_t levelwidth = stream->ReadInt();
			const int32_t levelheight = stream->ReadInt();
			const int32_t bytes = stream->ReadInt();
			for (int32_t face = 0; face < faces; ++face)
			{
				const uint64_t position = stream->GetPosition();
				// An image must be all there and exactly the size of its level, or the file is
				// refused before anything is allocated for it.
				if (bytes < 0 || position > size || uint64_t(bytes) > size - position) return false;
				const bool wanted = texture != nullptr || (level == requestedMip && face == requestedFace);
				if (!wanted)
				{
					stream->Seek(position + uint64_t(bytes));
					continue;
				}
				if (levelwidth < 1 || levelheight < 1 || levelwidth > MAX_PIXMAP_SIDE || levelheight > MAX_PIXMAP_SIDE) return false;
				if (GetTextureDataSize(levelwidth, levelheight, 1, entry->stored) != uint64_t(bytes)) return false;
				std::shared_ptr<Pixmap> image = CreatePixmap(levelwidth, levelheight, entry->stored);
				if (image == nullptr) return false;
				if (stream->Read(image->pixels->GetData(), uint64_t(bytes)) != uint64_t(bytes)) return false;
				if (code == NORMALMAP)
				{
					image = NormalMapToBC5(image);
					if (image == nullptr) return false;
				}
				if (texture == nullptr)
				{
					if (!pixmap->SetData(image->size.x, image->size.y, image->format, image->pixels)) return false;
					pixmap->sourcetexture = SourceTexture{width, height, faces, type, 1, levels};
					return true;
				}
				if (image->blocksize == 1 || (levelwidth > 3 && levelheight > 3))
				{
					// The level's own size line may disagree with the halvings of the header's.
					if (level >= kept || levelwidth != texture->GetMipmapWidth(level) || levelheight != texture->GetMipmapHeight(level)) return false;
					if (!texture->SetPixels(image, level, face)) return false;
					filled[size_t(level)] = true;
				}
			}
		}
		if (texture == nullptr) return false;
		for (int32_t level = 0; level < kept; ++level)
		{
			if (!filled[size_t(level)]) return false;
		}
		return true;
	}
}
