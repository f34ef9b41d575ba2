#pragma once

#include <cstdint>

// CPU decoders of the BC1, BC2 and BC3 block formats. Input: the blocks of one image,
// ceil(width / 4) per row, rows from the top. Output: width x height 32-bit pixels at a pitch of
// exactly width; parts of edge blocks outside the image are dropped. Any thread may decode.
namespace Orvex
{
	// Bytes red, green, blue, alpha. With punchthrough (the BC1 forms that carry alpha), index 3
	// of a three-colour block is transparent black; the opaque forms give opaque black there.
	void DecodeBC1(uint32_t width, uint32_t height, const uint8_t* blocks, uint32_t* pixels, bool punchthrough = false);
	// Table-driven; the bytes come in the channel order of SetDxtChannelOrder (blue, green, red,
	// alpha unless changed).
	void DecodeBC2(uint32_t width, uint32_t height, const uint8_t* blocks, uint32_t* pixels);
	// Bytes red, green, blue, alpha.
	void DecodeBC3(uint32_t width, uint32_t height, const uint8_t* blocks, uint32_t* pixels);

	// The byte order DecodeBC2 writes: 0 (and any value but 1-3) blue, green, red, alpha;
	// 1 red, green, blue, alpha; 2 alpha, red, green, blue; 3 alpha, blue, green, red. Process-wide.
	void SetDxtChannelOrder(int32_t order);
	// Builds the BC2 lookup tables if they do not exist yet. They are built once and only read
	// afterwards, so decoders on other threads never see them change.
	void InitDxtTables();
}
