#pragma once

#include <cstdint>

// CPU decoders of the one- and two-channel block formats BC4 and BC5 (unsigned and signed) and
// of BC7. Every decoder writes 8-bit RGBA pixels at a pitch of width x 4 bytes; parts of edge
// blocks outside the image are dropped. Blocks come ceil(width / 4) per row, rows from the top.
namespace Orvex
{
	// (v, v, v, 255) per pixel; images one after another. Always true.
	bool DecodeBC4(const uint64_t* blocks, uint8_t* out, uint32_t width, uint32_t height, uint32_t images);
	bool DecodeBC4Signed(const uint64_t* blocks, uint8_t* out, uint32_t width, uint32_t height, uint32_t images);
	// (red, green, 0, 255) per pixel, each block a red and a green BC4 block. Always true.
	bool DecodeBC5(const uint64_t* blocks, uint8_t* out, uint32_t width, uint32_t height, uint32_t images);
	bool DecodeBC5Signed(const uint64_t* blocks, uint8_t* out, uint32_t width, uint32_t height, uint32_t images);

	// False, with a line on the standard output, for a side that is not a multiple of 4 or a
	// block that cannot be decoded (rows decoded before it stay written).
	bool DecodeBC7(uint8_t* out, const uint8_t* blocks, uint32_t width, uint32_t height);

	// Reads count bits (at most 8), least significant first, from a 16-byte block at bitindex and
	// advances it. False, with a line on the standard output, for more than 8 bits or a read
	// past the block's 128 bits.
	bool bc7_get_bits(const uint8_t* block, uint32_t& bitindex, uint32_t count, uint32_t& value);
}
