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

	// Conversion
	inline constexpr char16_t DestinationMismatch[] = u"Destination pixmap does not match source pixmap size or destination format.";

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

namespace Orvex::PixmapMessages
{
	// Texture files. Paths follow in double quotes; the failure line ends with a full stop.
	inline constexpr char16_t SavingTexture[] = u"Saving texture ";
	inline constexpr char16_t FailedToSaveTexture[] = u"Error: Failed to save texture ";
	inline constexpr char16_t EmptyMipchain[] = u"Error: Mipchain must contain at least one pixmap.";
	inline constexpr char16_t VirtualPixmap[] = u"Error: Cannot save virtual pixmap";
	inline constexpr char16_t MixedFormats[] = u"Error: All pixmaps in mipchain must use the same pixel format";
	inline constexpr char16_t GenMipmapsPowerOfTwo[] = u"Error: SAVE_GENMIPMAPS requires power-of-two sized images";
	inline constexpr char16_t Texture2DLayers[] = u"SaveTexture with type TEXTURE_2D requires layers be set to 1";
	inline constexpr char16_t TextureCubeLayers[] = u"SaveTexture with type TEXTURE_CUBE requires layers be set to 6";
	inline constexpr char16_t TextureLayersBelowOne[] = u"SaveTexture requires layers be set to 1 or more";
	inline constexpr char16_t IncorrectImageCount[] = u"Error: Incorrect numbers of images in mipchain";
	// Followed by the format number and UnsupportedDdsFormatEnd.
	inline constexpr char16_t UnsupportedDdsFormat[] = u"Error: Unsupported pixel format ";
	inline constexpr char16_t UnsupportedDdsFormatEnd[] = u" can't be saved to DDS.";
	inline constexpr char16_t ConvertForMipmaps[] = u"Error: Failed to convert compressed image for mipmap generation";
	inline constexpr char16_t ConvertForMipmaps3D[] = u"Error: Failed to convert compressed image for mipmap generation.";
	inline constexpr char16_t CompressForMipmaps[] = u"Error: Failed to compress image for mipmap generation";
	inline constexpr char16_t ResizeForMipmaps[] = u"Error: Failed tp resize image";
	inline constexpr char16_t ConvertMipmapImage[] = u"Error: Failed to convert mipmap image";
	// Followed by the layer count and GenMipmapsImageCountEnd.
	inline constexpr char16_t GenMipmapsImageCount[] = u"Error: SaveTexture with SAVE_GENMIPMAPS expects ";
	inline constexpr char16_t GenMipmapsImageCountEnd[] = u" images in mipchain";
	// Icons; each is followed by a blank and the path in double quotes.
	inline constexpr char16_t LoadingPixmap[] = u"Loading pixmap";
	inline constexpr char16_t FailedToLoadPixmap[] = u"Error: Failed to load pixmap";
	inline constexpr char16_t LoadingIcon[] = u"Loading icon";
	inline constexpr char16_t FailedToLoadIcon[] = u"Failed to load icon";
	// The quoted path is followed by a full stop.
	inline constexpr char16_t SavingIcon[] = u"Saving icon";
}
