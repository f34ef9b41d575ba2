#pragma once

#include <cstdint>
#include <memory>

#include "Loader.h"

namespace Orvex::Core
{
	// The legacy pixel format block of a DDS header.
	struct DDSPixelFormat
	{
		uint32_t flags = 0;
		uint32_t fourcc = 0;
		uint32_t bitcount = 0;
		uint32_t redmask = 0;
		uint32_t greenmask = 0;
		uint32_t bluemask = 0;
		uint32_t alphamask = 0;
	};

	// DXT1 data stands for both BC1 kinds, and DXGI has only the one whose three-colour blocks end
	// in transparent black. The engine's writer marks an opaque image (format 131, where that colour
	// is opaque black) in the header's first two reserved words, which other readers pass over:
	// the tag, then the flag. Offsets from the start of the file.
	inline constexpr uint32_t DDS_WRITER_TAG = 0x5856524F; // "ORVX"
	inline constexpr uint32_t DDS_WRITER_TAG_OFFSET = 32;
	inline constexpr uint32_t DDS_OPAQUE_BC1 = 1;

	// The DXGI number of a legacy pixel format, 0 when none fits; -101 and -102 stand for 24-bit
	// RGB and BGR, which DXGI lacks.
	int32_t GetDXGIFormat(const DDSPixelFormat& format);

	// How a DXGI number is kept: the texture's format, the format of the file's bytes (they differ
	// only for 24-bit files, which become RGBA8) and the filter. False for a number not known.
	bool MapDXGIFormat(int32_t dxgi, int32_t& textureformat, int32_t& storedformat, int32_t& filter);

	// DirectDraw Surface files, legacy header or DX10 extension: 2-D textures, cube maps, arrays,
	// volumes and mip chains, into a Texture (every image) or a Pixmap (one image).
	class DDSTextureLoader : public Loader
	{
	public:
		// For a Pixmap: the mip level and the face (or array layer, or volume slice) to deliver.
		int32_t requestedMip = 0;
		int32_t requestedFace = 0;
		// When not 0, a Pixmap receives instead the first level whose half width or half height
		// is below this, or the last level.
		int32_t minimumSize = 0;

		DDSTextureLoader();
		bool Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, int32_t flags) override;
	};
}
