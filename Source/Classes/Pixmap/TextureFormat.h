#pragma once

#include <cstdint>

namespace Orvex
{
	// A pixel layout: the graphics API's format number, so a format reaches the GPU unchanged,
	// or one of the two negative values the renderer resolves at run time.
	using TextureFormat = int32_t;

	enum TextureType : int32_t
	{
		TEXTURE_2D = 1,
		TEXTURE_3D = 2,
		TEXTURE_CUBE = 3
	};

	// The formats scripts name (several names share a value). Others are used by number.
	inline constexpr TextureFormat TEXTURE_RGB = 23;
	inline constexpr TextureFormat TEXTURE_RGB8 = 23;
	inline constexpr TextureFormat TEXTURE_BGR = 30;
	inline constexpr TextureFormat TEXTURE_BGR8 = 30;
	inline constexpr TextureFormat TEXTURE_RGBA = 37;
	inline constexpr TextureFormat TEXTURE_RGBA8 = 37;
	inline constexpr TextureFormat TEXTURE_BGRA = 44;
	inline constexpr TextureFormat TEXTURE_BGRA8 = 44;
	// The 16-bit float forms, not the 16-bit normalised ones (70 and 91).
	inline constexpr TextureFormat TEXTURE_R16 = 76;
	inline constexpr TextureFormat TEXTURE_RGBA16 = 97;
	inline constexpr TextureFormat TEXTURE_BC1 = 131;
	inline constexpr TextureFormat TEXTURE_DXT1 = 131;
	inline constexpr TextureFormat TEXTURE_BC3 = 137;
	inline constexpr TextureFormat TEXTURE_DXT5 = 137;
	inline constexpr TextureFormat TEXTURE_BC5 = 141;
	inline constexpr TextureFormat TEXTURE_BC7 = 145;
	// The renderer's default colour format (no script name) and its depth format.
	inline constexpr TextureFormat TEXTURE_DEFAULT_COLOR = -1001;
	inline constexpr TextureFormat TEXTURE_DEPTH = -1002;

	// How one storage element of a format is sized: a pixel, or a 4x4 block for the block formats.
	// Zero bytes for a format the engine does not know.
	struct TextureFormatLayout
	{
		int32_t bytes = 0;
		bool compressed = false;
	};

	TextureFormatLayout GetTextureFormatLayout(TextureFormat format);

	// Bytes of one mip level of that size. Block formats count whole 4x4 blocks, at least one
	// each way; rows are not padded. Raises "Unknown texture format" for any other value.
	uint64_t GetTextureDataSize(int32_t width, int32_t height, int32_t depth, TextureFormat format);
}
