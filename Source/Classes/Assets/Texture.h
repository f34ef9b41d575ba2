#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Pixmap/TextureFormat.h"
#include "Asset.h"

namespace Orvex
{
	class Buffer;
	class Pixmap;
	class Stream;

	// Texture flags the readers set.
	enum TextureFlags : int32_t
	{
		TEXTURE_DEFAULT = 0,
		TEXTURE_MIPMAPS = 2,
		TEXTURE_CLAMP_U = 4,
		TEXTURE_CLAMP_V = 8,
		TEXTURE_CLAMP_W = 16
	};

	// A GPU image as the readers leave it: its description and the pixels of every mip level of
	// every layer (or, for a volume, every level's whole volume) held in main memory.
	class Texture : public Asset
	{
	protected:
		int32_t m_width = 0;
		int32_t m_height = 0;
		// The volume's depth; 1 for other types.
		int32_t m_depth = 1;
		// Array layers (6 for a cube); 1 for a volume.
		int32_t m_layers = 1;
		TextureFormat m_format = TEXTURE_RGBA;
		int32_t m_filter = 1;
		int32_t m_mipcount = 0;
		// One buffer per level and layer, at level * layers + layer; null until set.
		std::vector<std::shared_ptr<Buffer>> images;

	public:
		// TEXTURE_2D, TEXTURE_3D or TEXTURE_CUBE; set before Initialize, which reads it.
		int32_t type = TEXTURE_2D;
		WString name;
		// TEXTURE_MIPMAPS and the clamp flags.
		int32_t flags = 0;
		// Side of one storage element: 4 for block formats, 1 otherwise.
		int32_t blocksize = 1;
		// A small image of the texture for previews, in the texture's format.
		std::shared_ptr<Pixmap> preview;
		// The pixmaps a texture was made from, when it was made from pixmaps.
		std::vector<std::shared_ptr<Pixmap>> pixmaps;

		Texture();
		~Texture() override;

		int32_t GetWidth() const { return m_width; }
		int32_t GetHeight() const { return m_height; }
		int32_t GetDepth() const { return m_depth; }
		int32_t CountLayers() const { return m_layers; }
		TextureFormat GetFormat() const { return m_format; }
		int32_t GetFilter() const { return m_filter; }
		int32_t CountMipmaps() const { return m_mipcount; }

		// Describes the texture and drops every image. layers is the depth of a volume texture.
		// A mip count below 1 asks for the whole chain down to 1 x 1. False (and the texture
		// stays empty) for a size below 1, an unknown format or a chain too large to hold.
		bool Initialize(int32_t width, int32_t height, TextureFormat format, int32_t flags, int32_t samples, int32_t layers, int32_t filter, int32_t mipcount);
		// Size of a level: max(1, side >> level).
		int32_t GetMipWidth(int32_t level) const;
		int32_t GetMipHeight(int32_t level) const;
		int32_t GetMipDepth(int32_t level) const;
		// Bytes one image of the level holds.
		uint64_t GetMipDataSize(int32_t level) const;
		// Takes the buffer (shared) as the pixels of a level and layer. False for a level or layer
		// outside the texture or a buffer whose size is not the level's.
		bool SetPixels(std::shared_ptr<Buffer> pixels, int32_t level, int32_t layer);
		// The pixmap's pixels, converted to the texture's format when it differs.
		bool SetPixels(std::shared_ptr<Pixmap> pixmap, int32_t level, int32_t layer);
		// Null when not set.
		std::shared_ptr<Buffer> GetPixels(int32_t level, int32_t layer) const;
		// A 2-D image of the level and layer over the texture's own buffer; null when not set.
		std::shared_ptr<Pixmap> GetPixmap(int32_t level, int32_t layer) const;
		// Fills every level below 0 of each layer by halving the one above (block formats go
		// through RGBA8). False when a level could not be made.
		bool BuildMipmaps();

		void Reset() override;
		bool Reload(int32_t flags) override;
		// The engine's texture readers in order, then the texture plug-ins.
		bool Load(std::shared_ptr<Stream> stream, int32_t flags) override;
		std::shared_ptr<Asset> Copy() override;
	};

	// The clamp flags of the texture side file, path + ".meta" (0 without one).
	int32_t LoadTextureClampFlags(const WString& path);

	std::shared_ptr<Texture> CreateTexture(int32_t type, int32_t width, int32_t height, TextureFormat format, const std::vector<std::shared_ptr<Pixmap>>& pixmaps = {}, int32_t layers = 1, int32_t flags = 0, int32_t filter = 1);
	// Shares an already loaded texture of the path unless LOAD_NO_CACHE is given; null on failure.
	std::shared_ptr<Texture> LoadTexture(const WString& path, int32_t flags = 0);
	std::shared_ptr<Texture> LoadTexture(std::shared_ptr<Stream> stream, int32_t flags = 0);
}
