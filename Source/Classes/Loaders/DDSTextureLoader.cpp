/*
 * Reads DDS files into a Texture, taking every image it keeps, or into a Pixmap, taking one. Load
 * parses the header first, which leaves the stream at the first image's bytes; LoadTexture then
 * walks the images in file order, while LoadPixmap works out the offset of the chosen one and
 * seeks to it. Both size images in the stored format and compare that with the bytes left in the
 * stream before a buffer is allocated. The Header that ReadHeader fills carries what was learned
 * from one step to the next.
 */
#include "DDSTextureLoader.h"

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
		constexpr uint32_t MAGIC = 0x20534444; // "DDS "
		// The size after the magic. The file repeats it in its first word, and ReadHeader refuses
		// another value.
		constexpr uint32_t HEADERSIZE = 124;
		constexpr uint32_t DX10HEADERSIZE = 20;
		constexpr uint32_t FLAG_MIPMAPCOUNT = 0x20000;
		constexpr uint32_t CAPS_COMPLEX = 0x8;
		constexpr uint32_t CAPS2_CUBEMAP = 0x200;
		constexpr uint32_t CAPS2_VOLUME = 0x200000;
		constexpr uint32_t PF_ALPHA = 0x2;
		constexpr uint32_t PF_FOURCC = 0x4;
		constexpr uint32_t PF_RGB = 0x40;
		constexpr uint32_t PF_LUMINANCE = 0x20000;
		// A file lists at most as many levels as a side can halve through.
		constexpr int32_t MAXLEVELS = 32;
		// Layers beyond this are no real texture (a cube array of 341 cubes).
		constexpr int32_t MAXLAYERS = 2048;

		// The first character lands in the lowest byte, matching how Word reads the file on a
		// little-endian machine: "DX10" becomes 0x30315844.
		constexpr uint32_t FourCC(const char (&code)[5])
		{
			return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 | uint32_t(uint8_t(code[3])) << 24;
		}

		// Copies the bytes instead of casting the pointer, so an offset need not be aligned. The
		// caller keeps offset + 4 within the array.
		uint32_t Word(const uint8_t* bytes, size_t offset)
		{
			uint32_t value;
			std::memcpy(&value, bytes + offset, 4);
			return value;
		}

		// One row of FORMATS. The format of the file's own bytes has no column, since it differs
		// from format only for -101 and -102, which MapDXGIFormat handles itself.
		struct FormatEntry
		{
			int32_t dxgi;
			int32_t format;
			int32_t filter;
		};

		// DXGI numbers the engine reads and the texture format and filter each becomes.
		constexpr FormatEntry FORMATS[] = {
			{1, 107, 0}, {3, 107, 0}, {2, 109, 1}, {4, 108, 0}, {5, 104, 0}, {7, 104, 0}, {6, 106, 1}, {8, 105, 0},
			{9, 91, 1}, {11, 91, 1}, {10, 97, 1}, {12, 95, 0}, {13, 92, 1}, {14, 96, 0}, {15, 101, 0}, {17, 101, 0},
			{16, 103, 1}, {18, 102, 0}, {23, 64, 1}, {24, 64, 1}, {25, 68, 0}, {27, 37, 1}, {28, 37, 1}, {30, 41, 0},
			{33, 77, 1}, {35, 77, 1}, {34, 83, 1}, {36, 81, 0}, {37, 78, 1}, {38, 82, 0}, {39, 98, 0}, {42, 98, 0},
			{41, 100, 1}, {43, 99, 0}, {48, 20, 0}, {50, 20, 0}, {49, 16, 1}, {52, 21, 1}, {53, 70, 1}, {56, 70, 1},
			{54, 76, 1}, {57, 74, 0}, {58, 71, 1}, {59, 75, 0}, {60, 13, 0}, {62, 13, 0}, {61, 9, 1}, {64, 14, 0},
			{70, 133, 1}, {71, 133, 1}, {72, 134, 1}, {73, 135, 1}, {74, 135, 1}, {75, 136, 1}, {76, 137, 1}, {77, 137, 1},
			{78, 138, 1}, {79, 139, 1}, {80, 139, 1}, {81, 140, 1}, {82, 141, 1}, {83, 141, 1}, {84, 142, 1}, {85, 4, 1},
			{86, 8, 1}, {87, 44, 1}, {88, 44, 1}, {90, 44, 1}, {94, 143, 1}, {95, 143, 1}, {96, 144, 1}, {97, 145, 1},
			{98, 145, 1}, {99, 146, 1}, {-101, 37, 1}, {-102, 37, 1},
		};

		// What both loaders need from the file. Sizes and offsets in the stream must be worked out
		// from storedformat; format is what the texture ends up with.
		struct Header
		{
			int32_t width = 0;
			int32_t height = 0;
			// Array layers (6 for a cube); 1 for a volume, whose slices are in depth.
			int32_t layers = 1;
			int32_t depth = 1;
			int32_t mipcount = 1;
			int32_t type = TEXTURE_2D;
			int32_t format = 0;
			int32_t storedformat = 0;
			int32_t filter = 1;
			bool compressed = false;
		};

		// False for data that is no DDS file this reader can take; the unknown-format line is
		// printed here.
		bool ReadHeader(Stream& stream, Header& header)
		{
			const uint64_t start = stream.GetPosition();
			const uint64_t size = stream.GetSize();
			// The first test keeps the unsigned subtraction in the second from wrapping round.
			if (size < start || size - start < 4) return false;
			uint32_t magic = 0;
			stream.Read(&magic, 4);
			if (magic != MAGIC) return false;
			uint8_t bytes[HEADERSIZE] = {};
			if (stream.Read(bytes, HEADERSIZE) != HEADERSIZE) return false;
			if (Word(bytes, 0) != HEADERSIZE) return false;
			const uint32_t flags = Word(bytes, 4);
			const uint32_t height = Word(bytes, 8);
			const uint32_t width = Word(bytes, 12);
			const uint32_t depth = Word(bytes, 20);
			const uint32_t mipcount = Word(bytes, 24);
			DDSPixelFormat pixelformat;
			pixelformat.flags = Word(bytes, 76);
			pixelformat.fourcc = Word(bytes, 80);
			pixelformat.bitcount = Word(bytes, 84);
			pixelformat.redmask = Word(bytes, 88);
			pixelformat.greenmask = Word(bytes, 92);
			pixelformat.bluemask = Word(bytes, 96);
			pixelformat.alphamask = Word(bytes, 100);
			const uint32_t caps = Word(bytes, 104);
			const uint32_t caps2 = Word(bytes, 108);

			// Compared while still unsigned, so a value with its top bit set is refused here and
			// cannot turn negative in the casts below.
			if (width < 1 || height < 1 || width > uint32_t(MAX_PIXMAP_SIDE) || height > uint32_t(MAX_PIXMAP_SIDE)) return false;
			if (depth > uint32_t(MAXLAYERS)) return false;
			header.width = int32_t(width);
			header.height = int32_t(height);
			// Until the type is settled, layers holds either the slices of a volume or the array
			// layers. A depth of 0 counts as 1.
			int32_t layers = std::max<int32_t>(int32_t(depth), 1);
			if ((caps & CAPS_COMPLEX) != 0 && (caps2 & CAPS2_CUBEMAP) != 0) layers = 6;
			// A file that says it has mipmaps but counts none has its one image.
			header.mipcount = (flags & FLAG_MIPMAPCOUNT) != 0 ? std::max<int32_t>(1, int32_t(std::min<uint32_t>(mipcount, MAXLEVELS))) : 1;
			// A volume bit wins over a cube bit. The DX10 extension below can still change the
			// type.
			if ((caps2 & CAPS2_VOLUME) != 0 && (caps & CAPS_COMPLEX) != 0) header.type = TEXTURE_3D;
			else if (layers == 6 && (caps2 & CAPS2_CUBEMAP) != 0) header.type = TEXTURE_CUBE;
			else header.type = TEXTURE_2D;

			int32_t dxgi = 0;
			if ((pixelformat.flags & PF_FOURCC) != 0 && pixelformat.fourcc == FourCC("DX10"))
			{
				uint8_t extension[DX10HEADERSIZE] = {};
				if (stream.Read(extension, DX10HEADERSIZE) != DX10HEADERSIZE) return false;
				dxgi = int32_t(Word(extension, 0));
				const uint32_t dimension = Word(extension, 4);
				const uint32_t arraysize = Word(extension, 12);
				if (arraysize > uint32_t(MAXLAYERS)) return false;
				// For a volume the array size is passed over, so layers still holds its depth.
				// Otherwise the larger count wins: a cube map with an array size of 1 keeps its 6
				// faces.
				if (header.type != TEXTURE_3D) layers = std::max(layers, int32_t(arraysize));
				if (dimension == 2) return false;
				if (dimension == 3 && layers == 1) header.type = TEXTURE_2D;
				if (dimension == 4) header.type = TEXTURE_3D;
			}
			else
			{
				dxgi = GetDXGIFormat(pixelformat);
			}
			// Slices move to depth because their number halves with each level, while array layers
			// stay the same at every level.
			if (header.type == TEXTURE_3D)
			{
				header.depth = layers;
				header.layers = 1;
			}
			else
			{
				header.layers = layers;
			}
			// Also catches the 0 that GetDXGIFormat returns for a pixel format it cannot match, as
			// FORMATS has no row for it.
			if (!MapDXGIFormat(dxgi, header.format, header.storedformat, header.filter))
			{
				Print(WString(LoadersMessages::DDSUnknownFormat) + WString(dxgi));
				return false;
			}
			// Bytes are counted from after the magic.
			const size_t tag = DDS_WRITER_TAG_OFFSET - 4;
			// The tag sits at bytes[28] and the flag at bytes[32], file offsets 32 and 36. Both
			// formats are set together, so Upload sees no difference and passes the blocks on
			// unconverted.
			if (dxgi == 71 && pixelformat.fourcc == FourCC("DXT1") && Word(bytes, tag) == DDS_WRITER_TAG && (Word(bytes, tag + 4) & DDS_OPAQUE_BC1) != 0)
			{
				header.format = header.storedformat = 131;
			}
			header.compressed = GetTextureFormatLayout(header.format).compressed;
			return true;
		}

		// A side halved level times but never below 1: 100 gives 100, 50, 25, 12, 6, 3, 1 and then
		// stays 1. Levels from 31 up skip the shift, since shifting a 32-bit number by 32 or more
		// is undefined.
		int32_t Side(int32_t side, int32_t level)
		{
			return std::max(1, level >= 31 ? 0 : side >> level);
		}

		// Bytes of one image, when the stream still holds them.
		bool ImageSize(Stream& stream, const Header& header, int32_t level, int32_t depth, uint64_t& bytes)
		{
			// Checked before ReadImage allocates, so a header that claims more than the file holds
			// costs no memory.
			bytes = GetTextureDataSize(Side(header.width, level), Side(header.height, level), depth, header.storedformat);
			const uint64_t position = stream.GetPosition();
			const uint64_t size = stream.GetSize();
			return position <= size && bytes <= size - position;
		}

		// Gives null when CreateBuffer throws a RuntimeErrorException, when the buffer has another
		// size, or when the stream ends early, so callers have one result to test.
		std::shared_ptr<Buffer> ReadImage(Stream& stream, uint64_t bytes)
		{
			std::shared_ptr<Buffer> buffer;
			try
			{
				buffer = CreateBuffer(bytes);
			}
			catch (const RuntimeErrorException&)
			{
				return nullptr;
			}
			if (buffer == nullptr || buffer->GetSize() != bytes) return nullptr;
			if (stream.Read(buffer->GetData(), bytes) != bytes) return nullptr;
			return buffer;
		}

		// The buffer in the texture's format: 24-bit files are widened to RGBA8.
		bool Upload(Texture& texture, const Header& header, std::shared_ptr<Buffer> buffer, int32_t level, int32_t layer, int32_t depth)
		{
			// With equal formats the file's buffer goes straight to the texture and no pixmap is
			// made.
			if (header.storedformat == header.format) return texture.SetPixels(std::move(buffer), level, layer);
			// A volume's slices stack into one tall image for the conversion.
			auto stored = CreatePixmap(Side(header.width, level), Side(header.height, level) * depth, header.storedformat, buffer);
			if (stored == nullptr) return false;
			auto converted = stored->Convert(header.format);
			if (converted == nullptr) return false;
			return texture.SetPixels(converted->pixels, level, layer);
		}

		bool LoadTexture(Stream& stream, Texture& texture, const Header& header)
		{
			// Block levels under 4 pixels are read past, not kept: the texture ends at the last
			// level whose sides are both at least 4. The first level is always kept, so a texture
			// smaller than a block holds its one padded block.
			int32_t levels = header.mipcount;
			// Sides only shrink, so the levels that fail the test are the last ones and counting
			// them is enough. A 16x16 file with five levels has sides 16, 8, 4, 2 and 1 and keeps
			// three.
			if (header.compressed && levels > 1)
			{
				for (int32_t level = 1; level < header.mipcount; ++level)
				{
					if (Side(header.width, level) < 4 || Side(header.height, level) < 4) --levels;
				}
			}
			int32_t flags = LoadTextureClampFlags(stream.path());
			// Asks for the file's count, not the kept one, so a small block texture that keeps a
			// single level still carries the flag.
			if (header.mipcount > 1) flags |= TEXTURE_MIPMAPS;
			texture.type = header.type;
			if (!texture.Initialize(header.width, header.height, header.format, flags, 0, header.type == TEXTURE_3D ? header.depth : header.layers, header.filter, levels)) return false;

			if (header.type == TEXTURE_3D)
			{
				// A volume stores the slices of one level together before the next level begins,
				// and their number halves too: a depth of 8 gives 8, 4, 2 and 1 slices.
				for (int32_t level = 0; level < header.mipcount; ++level)
				{
					const int32_t depth = Side(header.depth, level);
					uint64_t bytes = 0;
					if (!ImageSize(stream, header, level, depth, bytes)) return false;
					if (level >= levels)
					{
						stream.Seek(stream.GetPosition() + bytes);
						continue;
					}
					std::shared_ptr<Buffer> buffer = ReadImage(stream, bytes);
					if (buffer == nullptr || !Upload(texture, header, buffer, level, 0, depth)) return false;
				}
				return true;
			}

			for (int32_t layer = 0; layer < header.layers; ++layer)
			{
				for (int32_t level = 0; level < header.mipcount; ++level)
				{
					uint64_t bytes = 0;
					if (!ImageSize(stream, header, level, 1, bytes)) return false;
					// Each layer brings its whole mip chain, so levels that are not kept must be
					// stepped over or the next layer would start at the wrong byte.
					if (level >= levels)
					{
						stream.Seek(stream.GetPosition() + bytes);
						continue;
					}
					std::shared_ptr<Buffer> buffer = ReadImage(stream, bytes);
					if (buffer == nullptr || !Upload(texture, header, buffer, level, layer, 1)) return false;
				}
			}
			// The preview comes from level 4, or from the last kept level when there are fewer:
			// 1024x1024 gives 64x64. If GetPixmap returns null the preview stays empty and the
			// load still succeeds.
			if (header.type == TEXTURE_2D && texture.preview == nullptr)
			{
				if (auto image = texture.GetPixmap(std::min(4, levels - 1), 0)) texture.preview = std::static_pointer_cast<Pixmap>(image->Copy());
			}
			return true;
		}

		// Delivers one image in the file's own format. Unlike Upload it converts nothing, so a
		// 24-bit file gives a 24-bit pixmap.
		bool LoadPixmap(Stream& stream, Pixmap& pixmap, const Header& header, int32_t mip, int32_t face, int32_t minimumsize)
		{
			// A volume's slices are its faces here.
			const int32_t faces = header.type == TEXTURE_3D ? header.depth : header.layers;
			int32_t chosenlevel = -1;
			int32_t chosenface = 0;
			if (minimumsize == 0)
			{
				if (mip < 0 || mip >= header.mipcount || face < 0 || face >= faces) return false;
				chosenlevel = mip;
				chosenface = face;
			}
			else
			{
				// The last level stands when no level passes the test. For 256x256 with at least
				// four levels and a minimum of 32, the halves are 128, 64, 32 and 16, so level 3,
				// which is 32x32, is chosen.
				chosenlevel = header.mipcount - 1;
				for (int32_t level = 0; level < header.mipcount; ++level)
				{
					if (Side(header.width, level) / 2 < minimumsize || Side(header.height, level) / 2 < minimumsize)
					{
						chosenlevel = level;
						break;
					}
				}
			}

			// Images are skipped, not read, up to the chosen one.
			uint64_t offset = stream.GetPosition();
			const uint64_t size = stream.GetSize();
			uint64_t imagebytes = 0;
			if (header.type == TEXTURE_3D)
			{
				for (int32_t level = 0; level < chosenlevel; ++level) offset += GetTextureDataSize(Side(header.width, level), Side(header.height, level), Side(header.depth, level), header.storedformat);
				// The face was checked against the depth of level 0 at most; a deeper level has
				// fewer slices, so it is checked again.
				if (chosenface >= Side(header.depth, chosenlevel)) return false;
				imagebytes = GetTextureDataSize(Side(header.width, chosenlevel), Side(header.height, chosenlevel), 1, header.storedformat);
				offset += imagebytes * uint64_t(chosenface);
			}
			else
			{
				// The chain is summed to its end because reaching layer n means passing n whole
				// chains, while only the levels before the chosen one are added for the layer
				// itself.
				uint64_t layerbytes = 0;
				for (int32_t level = 0; level < header.mipcount; ++level)
				{
					const uint64_t bytes = GetTextureDataSize(Side(header.width, level), Side(header.height, level), 1, header.storedformat);
					if (level < chosenlevel) offset += bytes;
					layerbytes += bytes;
				}
				offset += layerbytes * uint64_t(chosenface);
				imagebytes = GetTextureDataSize(Side(header.width, chosenlevel), Side(header.height, chosenlevel), 1, header.storedformat);
			}
			if (offset > size || imagebytes > size - offset) return false;
			stream.Seek(offset);
			std::shared_ptr<Buffer> buffer = ReadImage(stream, imagebytes);
			if (buffer == nullptr) return false;
			if (!pixmap.SetData(Side(header.width, chosenlevel), Side(header.height, chosenlevel), header.storedformat, buffer)) return false;
			// These describe the whole file, not the delivered image: width and height are those
			// of level 0 whatever level was chosen.
			pixmap.sourcetexture.width = header.width;
			pixmap.sourcetexture.height = header.height;
			pixmap.sourcetexture.layers = faces;
			pixmap.sourcetexture.type = header.type;
			pixmap.sourcetexture.filter = header.filter;
			pixmap.sourcetexture.mipcount = header.mipcount;
			return true;
		}
	}

	// The first flag that is set, in the order RGB, luminance, alpha, fourcc, decides the kind. If
	// nothing fits within that kind the result is 0 and the later kinds are not tried.
	int32_t GetDXGIFormat(const DDSPixelFormat& pf)
	{
		auto masks = [&pf](uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
			return pf.redmask == r && pf.greenmask == g && pf.bluemask == b && pf.alphamask == a;
		};
		if ((pf.flags & PF_RGB) != 0)
		{
			switch (pf.bitcount)
			{
			case 16:
				if (masks(0x7C00, 0x3E0, 0x1F, 0x8000)) return 86;
				if (masks(0xF800, 0x7E0, 0x1F, 0)) return 85;
				if (masks(0xF00, 0xF0, 0xF, 0xF000)) return 115;
				break;
			case 24:
				if (masks(0xFF, 0xFF00, 0xFF0000, 0)) return -101;
				if (masks(0xFF0000, 0xFF00, 0xFF, 0)) return -102;
				break;
			case 32:
				// Masks apply to a little-endian word, so a red mask of 0xFF means red is the
				// first byte in the file. That order gives 28, and blue first gives 87.
				if (masks(0xFF, 0xFF00, 0xFF0000, 0xFF000000)) return 28;
				if (masks(0xFF0000, 0xFF00, 0xFF, 0xFF000000)) return 87;
				if (masks(0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000)) return 24;
				if (masks(0xFFFF, 0xFFFF0000, 0, 0)) return 35;
				if (masks(0xFFFFFFFF, 0, 0, 0)) return 41;
				if (masks(0xFF0000, 0xFF00, 0xFF, 0)) return 88;
				break;
			default:
				break;
			}
			return 0;
		}
		if ((pf.flags & PF_LUMINANCE) != 0)
		{
			if (pf.bitcount == 8 && masks(0xFF, 0, 0, 0)) return 61;
			if (pf.bitcount == 16 && masks(0xFFFF, 0, 0, 0)) return 56;
			if (pf.bitcount == 16 && masks(0xFF, 0, 0, 0xFF00)) return 49;
			return 0;
		}
		if ((pf.flags & PF_ALPHA) != 0)
		{
			return pf.bitcount == 8 ? 65 : 0;
		}
		if ((pf.flags & PF_FOURCC) != 0)
		{
			switch (pf.fourcc)
			{
			case 36: return 11;
			case 110: return 13;
			case 111: return 54;
			case 112: return 34;
			case 113: return 10;
			case 114: return 41;
			case 115: return 16;
			case 116: return 2;
			case FourCC("DXT1"): return 71;
			// DXT2 and DXT4 differ from DXT3 and DXT5 only in having premultiplied alpha, a
			// difference that is lost from here on.
			case FourCC("DXT2"): case FourCC("DXT3"): return 74;
			case FourCC("DXT4"): case FourCC("DXT5"): return 77;
			case FourCC("ATI1"): case FourCC("BC4U"): return 80;
			case FourCC("BC4S"): return 81;
			case FourCC("ATI2"): case FourCC("BC5U"): return 83;
			case FourCC("BC5S"): return 84;
			case FourCC("RGBG"): return 68;
			case FourCC("GRGB"): return 69;
			case FourCC("YUY2"): return 107;
			default: return 0;
			}
		}
		return 0;
	}

	// Numbers without a row are refused, among them 65, 68, 69, 107 and 115, which GetDXGIFormat
	// can return. The outputs are left untouched in that case.
	bool MapDXGIFormat(int32_t dxgi, int32_t& textureformat, int32_t& storedformat, int32_t& filter)
	{
		for (const FormatEntry& entry : FORMATS)
		{
			if (entry.dxgi != dxgi) continue;
			textureformat = entry.format;
			// For 24-bit files the stored format becomes 23 or 30 while the texture's is 37, and
			// this difference is what makes Upload convert.
			storedformat = dxgi == -101 ? 23 : dxgi == -102 ? 30 : entry.format;
			filter = entry.filter;
			return true;
		}
		return false;
	}

	DDSTextureLoader::DDSTextureLoader()
	{
		classname = "DDSTextureLoader";
		extensions.push_back(u"dds");
	}

	// The asset's real type decides between the two paths, and the request fields matter only for
	// a Pixmap, so they must be set before the call. When an image fails after the header was
	// accepted, a texture can be left initialised and partly filled.
	bool DDSTextureLoader::Load(std::shared_ptr<Stream> stream, std::shared_ptr<Object> asset, int32_t flags)
	{
		if (stream == nullptr || asset == nullptr) return false;
		auto* texture = dynamic_cast<Texture*>(asset.get());
		auto* pixmap = dynamic_cast<Pixmap*>(asset.get());
		if (texture == nullptr && pixmap == nullptr) return false;
		Header header;
		if (!ReadHeader(*stream, header)) return false;
		if (texture != nullptr) return LoadTexture(*stream, *texture, header);
		return LoadPixmap(*stream, *pixmap, header, requestedMip, requestedFace, minimumSize);
	}
}
