#pragma once

// Texts the pixmap code raises or prints, each kept once here.

namespace Orvex::PixmapMessages
{
	// Formats and sizes
	inline constexpr char16_t UnknownTextureFormat[] = u"Unknown texture format";

	// Creation and pixel access
	inline constexpr char16_t IncorrectBufferSize[] = u"Incorrect buffer size.";
	inline constexpr char16_t ReadPixelOutOfBounds[] = u"Read pixel out of bounds.";
	inline constexpr char16_t WritePixelOutOfBounds[] = u"Write pixel out of bounds.";
	inline constexpr char16_t BytesPerBlock[] = u"Bytes per block must be four or less.";

	// Rectangle copies
	inline constexpr char16_t CompressedRectAlignment[] = u"Image offset and size must be evenly divisible for 4 with compressed formats.";
	// Followed by the check's number in parentheses.
	inline constexpr char16_t RectOutOfBounds[] = u"Error: Rect out of bounds. ";
	inline constexpr char16_t CopyRectBlockSize[] = u"CopyRect requires identical block size.";
	inline constexpr char16_t CopyRectFormat[] = u"CopyRect requires identical format.";

	// Image commands
	inline constexpr char Colorize[] = "Colorize";
}

namespace Orvex::PixmapMessages
{
	// BC7 decoding, printed to the standard output with printf-style arguments.
	inline constexpr char BC7WidthNotMultipleOf4[] = "The width of the image must be a multiple of 4!\n";
	inline constexpr char BC7HeightNotMultipleOf4[] = "The height of the image must be a multiple of 4!\n";
	inline constexpr char BC7InvalidMode[] = "Invalid mode '%u'! Must be 0 - %u.\n";
	inline constexpr char BC7TooManyBits[] = "bc7_get_bits: Too many bits requested: '%u', max is 8!\n";
	inline constexpr char BC7PastBlockEnd[] = "bc7_get_bits: Requesting too many bits (bit index: %u, num bits: %u), buffer size is '%u' bytes!\n";
}
