#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "../Assets/Asset.h"
#include "../Math/Vec2.h"
#include "../Math/Vec4.h"
#include "../Math/iVec2.h"
#include "Color.h"
#include "TextureFormat.h"

namespace Orvex
{
	class Buffer;
	class Stream;
	class Texture;

	namespace Platform
	{
		class Bitmap;
	}

	// What a texture reader records on a pixmap about the file the image came from.
	struct SourceTexture
	{
		int32_t width = 0;
		int32_t height = 0;
		// Array layers or faces; the depth of a volume.
		int32_t layers = 0;
		int32_t type = 0;
		int32_t filter = 0;
		int32_t mipcount = 0;
	};

	// An image in main memory: a format, a size in pixels and one buffer of pixel data, rows from
	// the top without padding. Element (x, y) of the storage grid (a pixel, or a 4x4 block of a
	// block format) starts at byte (x + y * blocks.x) * bytesperblock, its bytes in the channel
	// order of the format. Pixmaps take no locks: one thread uses a pixmap at a time.
	class Pixmap : public Asset
	{
	protected:
		TextureFormat m_format = TEXTURE_RGBA;
		iVec2 m_size;
		iVec2 m_blocks;
		int32_t m_blocksize = 1;
		std::shared_ptr<Buffer> m_pixels;

	public:
		// Bytes of one storage element.
		int32_t bytesperblock = 4;
		// Which array layer (or cube face) and mip level a load takes from a file holding several.
		int32_t layer = 0;
		int32_t miplevel = 0;
		// Set by the texture readers; zeros for an image not read from a texture file.
		SourceTexture sourcetexture;
		// The window canvas's copy, made by GetBitmap; dropped by Fill and Reset only.
		std::shared_ptr<Platform::Bitmap> bitmap;
		// Textures made from this pixmap, one per filter value.
		std::map<int32_t, std::weak_ptr<Texture>> textures;

		const TextureFormat& format = m_format;
		const iVec2& size = m_size;
		// Storage elements across and down: the size, or the 4x4 blocks of a block format.
		const iVec2& blocks = m_blocks;
		// Side of one storage element in pixels: 1, or 4 for block formats.
		const int32_t& blocksize = m_blocksize;
		// Shared, not owned: every holder of the buffer sees the same bytes.
		const std::shared_ptr<Buffer>& pixels = m_pixels;

		Pixmap();
		~Pixmap() override;

		// The object's script values, then "size", "format", "blocksize", "blocks", "pixels".
		void debug(lua_State* L) const override;
		// Drops the canvas copy and the texture list.
		void Reset() override;
		bool Reload(int32_t flags) override;
		bool Load(std::shared_ptr<Stream> stream, int32_t flags) override;
		// A pixmap of the same size and format with a copy of the data (null without data). The
		// layer, mip level, caches and path are not copied.
		std::shared_ptr<Asset> Copy() override;

		// Half the size (a side of 1 stays 1), each pixel the average of a 2x2 block, channel by
		// channel in the channel's own type. Null for an odd side above 1, a 1x1 image, block
		// formats and formats without a channel layout wider than 4 bytes.
		virtual std::shared_ptr<Pixmap> Downsample();
		// Bilinear colour at normalised coordinates, each channel of the pixel's four bytes
		// divided by 255; positions outside the image take its edge pixels.
		virtual Vec4 Sample(float u, float v);
		virtual Vec4 Sample(const Vec2& uv);
		// Applies a named image command; "Colorize" with {"color": [r, g, b, a]} multiplies the
		// channels of an 8-bit RGB(A) or BGR(A) pixmap. True when a pixel was written.
		virtual bool ApplyCommand(const WString& name, const nlohmann::json& arguments);
		// A normal map from an R8 or R16_SFLOAT height image into R8G8, R8G8B8 or R8G8B8A8 (the
		// last two bytes then carry the tangent); null for other formats.
		virtual std::shared_ptr<Pixmap> BuildNormalMap(float strength, TextureFormat format, std::shared_ptr<Pixmap> destination = nullptr);
		// Bilinear resampling with corners mapped to corners to any size of at least 1x1; exactly
		// half of even sides (or of a side of 1) downsamples. Null for a side below 1 and for the
		// formats Downsample refuses.
		virtual std::shared_ptr<Pixmap> Resize(int32_t width, int32_t height);
		// The image in another format: decoding BC1 to BC5 and BC7, encoding BC1 to BC5, and the
		// byte, 16-bit and float conversions between them, going through RGBA8 where no direct
		// conversion exists, so a pair that converts one way converts back (BC7, which has no
		// encoder, aside). Into the destination when given (its size and format must
		// match: "Destination pixmap does not match source pixmap size or destination format.").
		// Null when no conversion exists.
		virtual std::shared_ptr<Pixmap> Convert(TextureFormat format, std::shared_ptr<Pixmap> destination = nullptr);
		// As a one-level texture file (DDS here; other types through plug-ins).
		bool Save(const WString& path, int32_t flags) override;
		virtual bool Save(std::shared_ptr<Stream> stream, int32_t flags);
		// Copies a rectangle into the destination at (destx, desty), clipped to both images;
		// nothing outside either image is read or written. Block formats work in whole blocks.
		virtual void CopyRect(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Pixmap> destination, int32_t destx, int32_t desty);
		// The texture made from this pixmap for the filter, made on first use and shared while it
		// lives; null for the three-byte formats.
		std::shared_ptr<Texture> GetTexture(int32_t filter);
		// Pixels of at most 4 bytes as a packed value: 16-bit integer formats zero-extended, the
		// 16-bit float format converted to the bits of a 32-bit float, other bytes little-endian.
		// 0 without data.
		virtual uint32_t ReadPixel(int32_t x, int32_t y) const;
		// The low bytes of the value; for the 16-bit float format the caller gives the half's bits.
		virtual void WritePixel(int32_t x, int32_t y, uint32_t value);
		// Writes the value to every pixel and drops the canvas copy.
		virtual void Fill(uint32_t value);

		// The canvas copy (premultiplied alpha), made once; null when the format cannot be shown.
		std::shared_ptr<Platform::Bitmap> GetBitmap();

		// The script type "PixmapClass" with CreatePixmap and the colour helpers.
		static void BindClass(lua_State* L);

		// Gives the pixmap a size, a format and pixel data with the rules of CreatePixmap; false
		// (and nothing changes) when CreatePixmap would give null. For readers that fill a pixmap.
		bool SetData(int32_t width, int32_t height, TextureFormat format, std::shared_ptr<Buffer> buffer = nullptr);
	};

	// An image file through the asset cache (the key is the path in lower case; LOAD_NO_CACHE
	// neither looks nor enters): DDS, raw 16-bit heightmaps ("r16", square, a power of two) and
	// every other type through the texture plug-ins. The mip level and layer pick one image of a
	// file that holds several. Prints the loading line and the failure line unless LOAD_QUIET.
	std::shared_ptr<Pixmap> LoadPixmap(const WString& path, int32_t mip = 0, int32_t layer = 0, int32_t flags = 0);
	// From the stream's position, without cache or messages: DDS, raw "r16" (any square) and
	// "r32"/"raw" 32-bit samples chosen by the stream's path, then the plug-ins. On failure the
	// stream is back where it was.
	std::shared_ptr<Pixmap> LoadPixmap(std::shared_ptr<Stream> stream, int32_t mip, int32_t layer, int32_t flags);

	// Largest side a pixmap may have; larger sizes are refused before anything is allocated.
	inline constexpr int32_t MAX_PIXMAP_SIDE = 65536;
	// Largest pixel buffer a pixmap allocates (4 GiB).
	inline constexpr uint64_t MAX_PIXMAP_BYTES = uint64_t(1) << 32;

	// Null for a side below 1 or above MAX_PIXMAP_SIDE, or memory that cannot be had. Block formats
	// take any size, a side that is not a multiple of 4 padded to whole blocks. A given buffer must
	// hold exactly the image ("Incorrect buffer size.") and is shared, not copied; otherwise the
	// data is zeroed.
	std::shared_ptr<Pixmap> CreatePixmap(int32_t width, int32_t height, TextureFormat format = TEXTURE_RGBA, std::shared_ptr<Buffer> buffer = nullptr);
	std::shared_ptr<Pixmap> CreatePixmap(const iVec2& size, TextureFormat format = TEXTURE_RGBA, std::shared_ptr<Buffer> buffer = nullptr);
}
