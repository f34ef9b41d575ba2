/*
 * Maps a format number to the size of its storage element, and from that works out the bytes of
 * one mip level. The size function consults the layout table first and raises an error for a
 * number it does not list, so a result of 0 means a level without pixels.
 */
#include "TextureFormat.h"

#include <algorithm>

#include "../Files/Print.h"
#include "PixmapMessages.h"

namespace Orvex
{
	TextureFormatLayout GetTextureFormatLayout(TextureFormat format)
	{
		switch (format)
		{
		case 9: case 10: case 13: case 14: case 15:
			return {1, false};
		case 2: case 4: case 8: case 16: case 17: case 20: case 21: case 22:
		case 70: case 71: case 74: case 75: case 76: case 124:
			return {2, false};
		case 23: case 24: case 29: case 30: case 31: case 36:
			return {3, false};
		case 37: case 38: case 41: case 42: case 43: case 44: case 45: case 50:
		case 64: case 68: case 77: case 78: case 81: case 82: case 83:
		case 98: case 99: case 100: case 126: case 129:
		case TEXTURE_DEFAULT_COLOR: case TEXTURE_DEPTH:
			return {4, false};
		case 130:
			return {5, false};
		case 84: case 85: case 86: case 87: case 88: case 89: case 90:
			return {6, false};
		case 91: case 92: case 93: case 94: case 95: case 96: case 97:
		case 101: case 102: case 103:
			return {8, false};
		case 104: case 105: case 106:
			return {12, false};
		case 107: case 108: case 109:
			return {16, false};
		case 116: case 117: case 118:
			return {24, false};
		case 119: case 120: case 121:
			return {32, false};
		case 131: case 132: case 133: case 134: case 139: case 140:
			return {8, true};
		case 135: case 136: case 137: case 138: case 141: case 142:
		case 143: case 144: case 145: case 146:
			return {16, true};
		default:
			return {0, false};
		}
	}

	uint64_t GetTextureDataSize(int32_t width, int32_t height, int32_t depth, TextureFormat format)
	{
		const TextureFormatLayout layout = GetTextureFormatLayout(format);
		if (layout.bytes == 0) RuntimeError(PixmapMessages::UnknownTextureFormat);
		// A negative side would wrap to an enormous unsigned size; it holds no pixels.
		if (depth <= 0) return 0;
		if (layout.compressed)
		{
			// Sides below 4 count as 4, so a 2x2 level still takes a whole block. A 10x6 level of
			// format 131 is 13 / 4 = 3 blocks across and 9 / 4 = 2 down: 6 blocks of 8 bytes, 48.
			const uint64_t across = (static_cast<uint64_t>(std::max(width, 4)) + 3) / 4;
			const uint64_t down = (static_cast<uint64_t>(std::max(height, 4)) + 3) / 4;
			return across * down * static_cast<uint64_t>(layout.bytes) * static_cast<uint64_t>(depth);
		}
		if (width <= 0 || height <= 0) return 0;
		// Each factor is widened before multiplying: 32768 x 32768 at 4 bytes is 4294967296, one
		// more than 32 bits can hold.
		return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * static_cast<uint64_t>(depth) * static_cast<uint64_t>(layout.bytes);
	}
}
