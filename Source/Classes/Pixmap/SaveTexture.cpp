/*
 * Writes a chain of pixmaps as a texture file, building the smaller levels first when asked. The
 * path overload decides between writing in place and replacing the file, then hands a stream to
 * the stream overload, which checks the chain and passes all types but DDS to the texture
 * plug-ins. For DDS with SAVE_BUILD_MIPMAPS it generates the levels and calls itself again without
 * that flag, so generated images meet the same checks. LevelCount and DdsFormatOf must both accept
 * the chain before WriteDds puts out the header and the pixels.
 */
#include "SaveTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "../../Platform/FileSystem.h"
#include "../Files/Buffer.h"
#include "../Files/BufferStream.h"
#include "../Files/File.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Files/SaveFlags.h"
#include "../Files/Stream.h"
#include "PixelData.h"
#include "Pixmap.h"
#include "../Loaders/DDSTextureLoader.h"
#include "../Loaders/PluginTextureBridges.h"
#include "PixmapMessages.h"
#include "TextureFormat.h"

namespace Orvex
{
	namespace
	{
		using Chain = std::vector<std::shared_ptr<Pixmap>>;

		// Takes exactly four letters and the terminator. The first letter goes into the lowest
		// byte, which Put32 writes first, so "DXT1" becomes 0x31545844 and its letters stand in
		// order in the file. The casts to uint8_t keep a negative char from setting higher bits.
		constexpr uint32_t FourCC(const char (&c)[5])
		{
			return static_cast<uint32_t>(static_cast<uint8_t>(c[0])) | static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 8 | static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(c[3])) << 24;
		}

		// The pixel-format fields of a DDS header.
		struct DdsFormat
		{
			uint32_t flags = 0;
			uint32_t fourcc = 0;
			uint32_t bitcount = 0;
			uint32_t masks[4] = {};
			int32_t pitchbytes = 0; // bytes per pixel for the pitch; 0: the first image's data size
			uint32_t dxgi = 0;
		};

		// Returns false, with out untouched, for a format that has no case here. Several cases set
		// only some of the fields, so out has to arrive freshly built, as SaveTexture passes it.
		bool DdsFormatOf(TextureFormat format, DdsFormat& out)
		{
			// Masks and bit count stay 0 here, as the number in dxgi describes the pixels.
			// WriteDds appends the extended header when it finds this fourcc.
			const auto dx10 = [&](uint32_t dxgi) {
				out.flags = 4;
				out.fourcc = FourCC("DX10");
				out.dxgi = dxgi;
			};
			switch (format)
			{
			case 23: out = {0x40, 0, 24, {0xFF, 0xFF00, 0xFF0000, 0}, 3, 0}; return true;
			case 37: out = {0x41, 0, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 4, 0}; return true;
			case 41: out = {4, FourCC("DX10"), 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 4, 30}; return true;
			case 44: out = {0x41, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 4, 0}; return true;
			case 70: out = {0x20000, 0, 16, {0xFFFF, 0, 0, 0}, 2, 0}; return true;
			// A luminance header has no sign, so the signed form says what it is in the extended header.
			case 71: dx10(58); out.pitchbytes = 2; return true;
			case 97: out.flags = 4, out.fourcc = 113; return true;
			case 109: out.flags = 4, out.fourcc = 116; return true;
			case 131: out.flags = 4, out.fourcc = FourCC("DXT1"); return true;
			case 133: out.flags = 5, out.fourcc = FourCC("DXT1"); return true;
			case 137: out.flags = 4, out.fourcc = FourCC("DXT5"); return true;
			case 139: dx10(80); return true;
			case 140: dx10(81); return true;
			case 141: dx10(83); return true;
			case 142: dx10(84); return true;
			case 143: dx10(95); return true;
			case 144: dx10(96); return true;
			case 145: dx10(98); return true;
			case 146: dx10(99); return true;
			default: return false;
			}
		}

		bool IsPowerOfTwo(int32_t v)
		{
			// v - 1 clears the lowest set bit and sets those below it: 8 & 7 is 0, while 6 & 5 is
			// 4. Without the test for v > 0, zero would pass as well.
			return v > 0 && (v & (v - 1)) == 0;
		}

		bool IsCompressed(TextureFormat f)
		{
			return GetTextureFormatLayout(f).compressed;
		}

		// Resize returns null for block formats, so levels are computed on a plain copy. Formats
		// 143 and 144 go to 97, the rest to 37. Callers test the result for null.
		std::shared_ptr<Pixmap> Decompress(const std::shared_ptr<Pixmap>& p)
		{
			return p->Convert(p->format == 143 || p->format == 144 ? 97 : 37);
		}

		// Each channel of two equal-sized images averaged in its own type (bytes as (a + b) >> 1).
		std::shared_ptr<Pixmap> Average(const std::shared_ptr<Pixmap>& a, const std::shared_ptr<Pixmap>& b)
		{
			// Null is accepted because GenerateVolume passes its second resized slice on
			// unchecked. Size and format must agree, since one byte count and one layout serve
			// both images.
			if (!a || !b || a->size != b->size || a->format != b->format) return nullptr;
			auto result = CreatePixmap(a->size, a->format);
			if (!result) return nullptr;
			const uint64_t bytes = GetTextureDataSize(a->size.x, a->size.y, 1, a->format);
			PixelSource pa(a->pixels, bytes), pb(b->pixels, bytes);
			if (!pa || !pb) return nullptr;
			uint8_t* out = static_cast<uint8_t*>(result->pixels->GetData());
			const ChannelLayout layout = GetChannelLayout(a->format);
			// Formats without a channel layout are averaged byte by byte too. Bytes 3 and 4 give 7
			// >> 1 = 3.
			if (layout.count == 0 || layout.kind == ChannelKind::U8)
			{
				for (uint64_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>((pa.Get()[i] + pb.Get()[i]) >> 1);
				return result;
			}
			const uint64_t count = static_cast<uint64_t>(a->size.x) * static_cast<uint64_t>(a->size.y);
			const bool floats = layout.kind == ChannelKind::F16 || layout.kind == ChannelKind::F32;
			for (uint64_t i = 0; i < count; ++i)
			{
				const uint64_t at = i * static_cast<uint64_t>(a->bytesperblock);
				for (int32_t c = 0; c < layout.count; ++c)
				{
					const double sum = ReadChannel(pa.Get() + at, layout.kind, c) + ReadChannel(pb.Get() + at, layout.kind, c);
					// Integer kinds round down as the bytes do, below zero too: -3 and 0 give -2.
					WriteChannel(out + at, layout.kind, c, floats ? sum * 0.5 : std::floor(sum * 0.5));
				}
			}
			return result;
		}

		// Appends a generated level, compressed back when the chain's format is a block format.
		bool AppendLevel(Chain& out, const std::shared_ptr<Pixmap>& level, TextureFormat format)
		{
			if (!IsCompressed(format) || level->format == format)
			{
				out.push_back(level);
				return true;
			}
			// Only the stored copy is compressed. The caller goes on from the plain level, so
			// compression losses do not add up from level to level.
			auto packed = level->Convert(format);
			if (!packed)
			{
				Print(PixmapMessages::CompressForMipmaps);
				return false;
			}
			out.push_back(packed);
			return true;
		}

		// The levels below a 2-D image or cube face, appended after it.
		bool AppendLevels(Chain& out, const std::shared_ptr<Pixmap>& first, TextureFormat format, bool cube)
		{
			// The full-size image is stored as it came, even when a plain copy is made below for
			// resizing.
			out.push_back(first);
			std::shared_ptr<Pixmap> working = first;
			if (IsCompressed(format))
			{
				working = Decompress(first);
				if (!working)
				{
					Print(PixmapMessages::ConvertForMipmaps);
					return false;
				}
			}
			// Ends as soon as one side is 1: 8 x 2 yields 8 x 2 and 4 x 1. LevelCount accepts that
			// chain, since for images and cubes it checks the sizes present and not how far down
			// they go.
			while (working->size.x > 1 && working->size.y > 1)
			{
				auto next = working->Resize(std::max(1, working->size.x / 2), std::max(1, working->size.y / 2));
				if (!next)
				{
					if (cube) Print(PixmapMessages::ResizeForMipmaps);
					return false;
				}
				if (!AppendLevel(out, next, format)) return false;
				working = next;
			}
			return true;
		}

		// Builds the levels of a volume, halving depth along with width and height, and stores the
		// slices level by level. Four slices of 4 x 4 become four of 4 x 4, two of 2 x 2 and one
		// of 1 x 1, seven in all, the first arrangement LevelCount looks for. The chain must hold
		// one image per layer, which SaveTexture checks beforehand.
		bool GenerateVolume(Chain& out, const Chain& chain, int32_t layers, TextureFormat format)
		{
			Chain slices = chain;
			int32_t w = chain[0]->size.x, h = chain[0]->size.y, d = layers;
			for (;;)
			{
				Chain working;
				for (auto& slice : slices)
				{
					auto stored = slice;
					// In the first round the slices already have this format. With a block format,
					// later rounds bring plain slices, which are compressed here for storage while
					// the plain ones feed the next level.
					if (slice->format != format)
					{
						stored = slice->Convert(format);
						if (!stored)
						{
							Print(PixmapMessages::ConvertMipmapImage);
							return false;
						}
					}
					out.push_back(stored);
					auto plain = slice;
					if (IsCompressed(slice->format))
					{
						plain = Decompress(slice);
						if (!plain)
						{
							Print(PixmapMessages::ConvertForMipmaps3D);
							return false;
						}
					}
					working.push_back(plain);
				}
				// Tested after storing, so the 1 x 1 x 1 level is in the chain before the loop
				// ends.
				if (w == 1 && h == 1 && d == 1) return true;
				w = std::max(1, w / 2), h = std::max(1, h / 2);
				const int32_t nd = std::max(1, d / 2);
				Chain next;
				for (int32_t p = 0; p < nd; ++p)
				{
					// Two slices become one; a single remaining slice is only resized.
					const int32_t first = std::min(2 * p, d - 1), second = std::min(2 * p + 1, d - 1);
					// Both slices are brought to the new size before they are mixed, so Average
					// gets images of equal size.
					auto a = working[static_cast<std::size_t>(first)]->Resize(w, h);
					if (!a) return false;
					if (second == first)
					{
						next.push_back(a);
						continue;
					}
					auto b = working[static_cast<std::size_t>(second)]->Resize(w, h);
					auto mixed = Average(a, b);
					if (!mixed) return false;
					next.push_back(mixed);
				}
				slices = std::move(next);
				d = nd;
			}
		}

		struct LevelSize
		{
			int32_t w, h, d;
		};

		// A side that reaches 1 stays there while the others go on: 4 x 2 x 1 is followed by 2 x 1
		// x 1 and 1 x 1 x 1.
		std::vector<LevelSize> FullChain(int32_t w, int32_t h, int32_t d)
		{
			std::vector<LevelSize> levels = {{w, h, d}};
			while (w > 1 || h > 1 || d > 1)
			{
				w = std::max(1, w / 2), h = std::max(1, h / 2), d = std::max(1, d / 2);
				levels.push_back({w, h, d});
			}
			return levels;
		}

		// The level count, or 0 when the chain does not hold whole levels of the right sizes.
		int32_t LevelCount(int32_t type, const Chain& chain, int32_t layers)
		{
			// Relies on a chain that is not empty and on at least one layer; SaveTexture has
			// checked both by now.
			const int32_t w = chain[0]->size.x, h = chain[0]->size.y;
			const auto sized = [](const std::shared_ptr<Pixmap>& p, int32_t lw, int32_t lh) { return p->size.x == lw && p->size.y == lh; };
			if (type == TEXTURE_3D)
			{
				const auto levels = FullChain(w, h, layers);
				uint64_t slices = 0;
				for (const auto& l : levels) slices += static_cast<uint64_t>(l.d);
				const uint64_t n = levels.size(), length = chain.size();
				// Here each level holds only its own halved number of slices. With four layers of
				// 4 x 4 that is 4 + 2 + 1, so 7 images match.
				if (length == slices)
				{
					std::size_t at = 0;
					for (const auto& l : levels)
					{
						for (int32_t s = 0; s < l.d; ++s, ++at)
						{
							if (!sized(chain[at], l.w, l.h)) return 0;
						}
					}
					return static_cast<int32_t>(n);
				}
				// The chain may also hold the first level alone, or all levels with the full
				// number of slices: 4 or 12 images in the same example. m is then 1 or n, so
				// levels[k] stays in range.
				if (length == static_cast<uint64_t>(layers) || length == static_cast<uint64_t>(layers) * n)
				{
					const uint64_t m = length / static_cast<uint64_t>(layers);
					for (uint64_t k = 0; k < m; ++k)
					{
						for (int32_t s = 0; s < layers; ++s)
						{
							if (!sized(chain[k * static_cast<uint64_t>(layers) + static_cast<uint64_t>(s)], levels[k].w, levels[k].h)) return 0;
						}
					}
					return static_cast<int32_t>(m);
				}
				Print(PixmapMessages::IncorrectImageCount);
				return 0;
			}
			// Images are ordered layer by layer, each with its levels from large to small. Six
			// cube faces with three levels make 18 images, and index 7 is level 1 of face 2, both
			// counted from 0.
			if (chain.size() % static_cast<std::size_t>(layers) != 0) return 0;
			const std::size_t m = chain.size() / static_cast<std::size_t>(layers);
			for (std::size_t j = 0; j < static_cast<std::size_t>(layers); ++j)
			{
				int32_t lw = w, lh = h;
				for (std::size_t k = 0; k < m; ++k)
				{
					if (!sized(chain[j * m + k], lw, lh)) return 0;
					lw = std::max(1, lw / 2), lh = std::max(1, lh / 2);
				}
			}
			return static_cast<int32_t>(m);
		}

		// Puts the lowest byte first whatever the byte order of the machine, as DDS files need it.
		void Put32(std::vector<uint8_t>& out, uint32_t v)
		{
			for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
		}

		// A write that fell short raises in the stream; the whole save then fails.
		bool WriteDds(Stream& stream, int32_t type, const Chain& chain, int32_t layers, int32_t levels, const DdsFormat& f)
		{
			const auto& first = chain[0];
			const uint64_t firstsize = GetTextureDataSize(first->size.x, first->size.y, 1, first->format);
			std::vector<uint8_t> header;
			// Readers find the fields by position, so the order and number of these words must not
			// change. They make 128 bytes: the four-letter mark and 124 bytes of header. The
			// extended header adds five words, for 148 bytes.
			Put32(header, FourCC("DDS "));
			Put32(header, 124);
			Put32(header, type == TEXTURE_3D ? 0x820000 : 0x20000);
			Put32(header, static_cast<uint32_t>(first->size.y));
			Put32(header, static_cast<uint32_t>(first->size.x));
			// With pitchbytes set this is the length of a row, 256 * 3 = 768 for a 24-bit image
			// 256 wide. Otherwise it is the data size of the first image.
			Put32(header, f.pitchbytes != 0 ? static_cast<uint32_t>(first->size.x * f.pitchbytes) : static_cast<uint32_t>(firstsize));
			Put32(header, static_cast<uint32_t>(layers));
			Put32(header, static_cast<uint32_t>(levels));
			// The reserved words; an opaque BC1 image says so, or it would read back with alpha.
			const bool opaquebc1 = first->format == 131;
			Put32(header, opaquebc1 ? Core::DDS_WRITER_TAG : 0);
			Put32(header, opaquebc1 ? Core::DDS_OPAQUE_BC1 : 0);
			for (int i = 0; i < 9; ++i) Put32(header, 0);
			Put32(header, 32);
			Put32(header, f.flags);
			Put32(header, f.fourcc);
			Put32(header, f.bitcount);
			for (uint32_t mask : f.masks) Put32(header, mask);
			Put32(header, 0x401008);
			Put32(header, type == TEXTURE_3D ? 0x200000 : type == TEXTURE_CUBE ? 0xFE00 : 0);
			for (int i = 0; i < 3; ++i) Put32(header, 0);
			if (f.fourcc == FourCC("DX10"))
			{
				Put32(header, f.dxgi);
				Put32(header, type == TEXTURE_3D ? 4 : 3);
				Put32(header, type == TEXTURE_CUBE ? 4 : 0);
				Put32(header, 1);
				Put32(header, 0);
			}
			try
			{
				if (stream.Write(header.data(), header.size()) != header.size()) return false;
				for (const auto& p : chain)
				{
					const uint64_t size = GetTextureDataSize(p->size.x, p->size.y, 1, p->format);
					PixelSource data(p->pixels, size);
					// Images follow one another in chain order with no padding between them. A
					// short count fails the save just as a raised error does.
					if (!data || stream.Write(data.Get(), size) != size) return false;
				}
				// A memory stream has nothing to flush and raises when asked to.
				if (dynamic_cast<BufferStream*>(&stream) == nullptr) stream.Flush();
			}
			catch (const std::runtime_error&)
			{
				return false;
			}
			return true;
		}

		// Used for messages only: a file below the current directory is shown by its relative
		// path.
		WString SaveTextureShownPath(const WString& path)
		{
			return path.Replace(CurrentDir() + u"/", WString());
		}

		// Thrown through the file replacement so that a failed save leaves nothing behind.
		struct SaveFailed
		{
		};
	}

	bool SaveTexture(std::shared_ptr<Stream> stream, int32_t type, const Chain& mipchain, int32_t layers, int32_t flags)
	{
		if (!stream) return false;
		// Has to come first, because the checks below look at mipchain[0].
		if (mipchain.empty())
		{
			Print(PixmapMessages::EmptyMipchain);
			return false;
		}
		for (const auto& p : mipchain)
		{
			if (!p || !p->pixels)
			{
				Print(PixmapMessages::VirtualPixmap);
				return false;
			}
			if (p->format != mipchain[0]->format)
			{
				Print(PixmapMessages::MixedFormats);
				return false;
			}
		}
		const auto& first = mipchain[0];
		const bool build = (flags & SAVE_BUILD_MIPMAPS) != 0;
		// Each side must halve without a remainder all the way down to 1. The layer count matters
		// only for a volume, where it is the depth.
		if (build && (!IsPowerOfTwo(first->size.x) || !IsPowerOfTwo(first->size.y) || (type == TEXTURE_3D && !IsPowerOfTwo(layers))))
		{
			Print(PixmapMessages::GenMipmapsPowerOfTwo);
			return false;
		}
		if (type == TEXTURE_2D && layers != 1)
		{
			Print(PixmapMessages::Texture2DLayers);
			return false;
		}
		if (type == TEXTURE_CUBE && layers != 6)
		{
			Print(PixmapMessages::TextureCubeLayers);
			return false;
		}
		// Catches the types without a fixed layer count; LevelCount later divides by this number.
		if (layers < 1)
		{
			Print(PixmapMessages::TextureLayersBelowOne);
			return false;
		}

		// The stream's path decides the file type, in any letter case. Plug-ins receive the flags
		// unchanged, SAVE_BUILD_MIPMAPS included, because no levels have been generated at this
		// point.
		if (ExtractExt(stream->path()).Lower() != u"dds")
		{
			// Other file types belong to the texture plug-ins.
			return Core::SaveTextureThroughPlugins(stream, type, mipchain, layers, flags);
		}

		if (build && (type == TEXTURE_2D || type == TEXTURE_CUBE || type == TEXTURE_3D))
		{
			const TextureFormat format = first->format;
			Chain generated;
			// A 2-D texture is built from the first image alone. Cubes and volumes need exactly
			// one image per layer to start from.
			if (type == TEXTURE_2D)
			{
				if (!AppendLevels(generated, first, format, false)) return false;
			}
			else if (static_cast<int64_t>(mipchain.size()) != layers)
			{
				Print(WString(PixmapMessages::GenMipmapsImageCount) + WString(layers) + PixmapMessages::GenMipmapsImageCountEnd);
				return false;
			}
			else if (type == TEXTURE_CUBE)
			{
				for (const auto& face : mipchain)
				{
					if (!AppendLevels(generated, face, format, true)) return false;
				}
			}
			else if (!GenerateVolume(generated, mipchain, layers, format))
			{
				return false;
			}
			// Clearing the flag keeps the inner call from generating again, so the recursion is
			// one step deep.
			return SaveTexture(stream, type, generated, layers, flags & ~SAVE_BUILD_MIPMAPS);
		}

		const int32_t levels = LevelCount(type, mipchain, layers);
		if (levels == 0) return false;
		DdsFormat ddsformat;
		if (!DdsFormatOf(first->format, ddsformat))
		{
			Print(WString(PixmapMessages::UnsupportedDdsFormat) + WString(first->format) + PixmapMessages::UnsupportedDdsFormatEnd);
			return false;
		}
		if (type == TEXTURE_3D && levels > 1 && mipchain.size() == static_cast<std::size_t>(layers) * static_cast<std::size_t>(levels))
		{
			// A volume level holds half the slices of the one above (at least one), and readers
			// take that many: a chain giving every level all its slices is written with each
			// level's first ones.
			Chain slices;
			// With 4 layers and 3 levels the chain holds 12 images, and those at 0 to 3, 4 and 5,
			// and 8 are kept.
			for (int32_t level = 0; level < levels; ++level)
			{
				const int32_t depth = std::max(1, layers >> level);
				for (int32_t slice = 0; slice < depth; ++slice) slices.push_back(mipchain[static_cast<std::size_t>(level) * static_cast<std::size_t>(layers) + static_cast<std::size_t>(slice)]);
			}
			return WriteDds(*stream, type, slices, layers, levels, ddsformat);
		}
		return WriteDds(*stream, type, mipchain, layers, levels, ddsformat);
	}

	bool SaveTexture(const WString& path, int32_t type, const Chain& mipchain, int32_t layers, int32_t flags)
	{
		const WString shown = SaveTextureShownPath(RealPath(path));
		// Silences the two lines printed by this overload; the stream overload still prints its
		// own errors.
		const bool quiet = (flags & SAVE_QUIET) != 0;
		if (!quiet) Print(WString(PixmapMessages::SavingTexture) + u"\"" + shown + u"\"");
		bool saved = false;
		Platform::FileInfo info;
		if (Platform::GetFileInfo(Core::ResolvePath(path), info) && info.kind == Platform::FileKind::Other)
		{
			// A device or a pipe is written in place: renaming a new file over it would replace it.
			auto stream = WriteFile(path);
			if (stream)
			{
				saved = SaveTexture(stream, type, mipchain, layers, flags);
				try
				{
					// Closing can fail after the last write has succeeded, so an error here turns
					// the save into a failure.
					stream->Close();
				}
				catch (const std::runtime_error&)
				{
					saved = false;
				}
			}
		}
		else
		{
			try
			{
				saved = ReplaceFile(path, [&](Stream& stream) {
					auto shared = std::static_pointer_cast<Stream>(stream.SharedFromThis());
					// The callback returns nothing, so an exception is how it tells ReplaceFile to
					// give up. SaveFailed is no runtime_error and needs its own catch below.
					if (!SaveTexture(shared, type, mipchain, layers, flags)) throw SaveFailed();
				});
			}
			catch (const SaveFailed&)
			{
				saved = false;
			}
			catch (const std::runtime_error&)
			{
				saved = false;
			}
		}
		if (saved) return true;
		if (!quiet) Print(WString(PixmapMessages::FailedToSaveTexture) + u"\"" + shown + u"\".");
		return false;
	}

	bool Pixmap::Save(const WString& path, int32_t flags)
	{
		// Without pixels the result is false and nothing is printed. Otherwise the chain is this
		// one pixmap, and SAVE_BUILD_MIPMAPS in flags is what adds levels to it. SharedFromThis
		// needs the pixmap to be held by a shared_ptr.
		if (!m_pixels) return false;
		return SaveTexture(path, TEXTURE_2D, {std::static_pointer_cast<Pixmap>(SharedFromThis())}, 1, flags);
	}

	bool Pixmap::Save(std::shared_ptr<Stream> stream, int32_t flags)
	{
		if (!m_pixels) return false;
		// The file type follows the stream's path here, and a null stream is refused by
		// SaveTexture.
		return SaveTexture(std::move(stream), TEXTURE_2D, {std::static_pointer_cast<Pixmap>(SharedFromThis())}, 1, flags);
	}
}
