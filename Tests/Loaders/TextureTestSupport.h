/*
 * Helpers that assemble binary files in memory, wrap them as engine streams and fetch reference
 * pixels from ImageMagick. A test chains ByteWriter calls or fills in a DdsHeader, gives the
 * finished bytes to StreamOf and passes that stream to a loader. The free functions are inline, so
 * several test files can include this header.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../Pixmap/PixmapTestSupport.h"
#include "Classes/Files/Buffer.h"
#include "Classes/Files/BufferStream.h"

namespace TextureTest
{
	using namespace PixmapTest;

	// Little-endian words appended to a byte vector.
	struct ByteWriter
	{
		std::vector<uint8_t> data;

		ByteWriter& U32(uint32_t v)
		{
			// Shifting instead of copying memory gives the same order on any host: 0x00584554 is
			// written as 54 45 58 00.
			for (int i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
			return *this;
		}
		ByteWriter& U64(uint64_t v)
		{
			for (int i = 0; i < 8; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
			return *this;
		}
		ByteWriter& Raw(const std::vector<uint8_t>& bytes)
		{
			data.insert(data.end(), bytes.begin(), bytes.end());
			return *this;
		}
		ByteWriter& Fill(size_t count, uint8_t value)
		{
			data.insert(data.end(), count, value);
			return *this;
		}
	};

	inline uint32_t FourCC(const char* c)
	{
		// The cast to uint8_t comes first so that a char above 0x7F is not sign-extended over the
		// other bytes. "DDS " gives 0x20534444, the value U32 writes back as the same four
		// characters.
		return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 | uint32_t(uint8_t(c[3])) << 24;
	}

	// The fields of a DDS header a test sets; the rest are zero.
	struct DdsHeader
	{
		uint32_t flags = 0x1007;
		uint32_t width = 4;
		uint32_t height = 4;
		uint32_t depth = 0;
		uint32_t mipcount = 0;
		uint32_t pfflags = 0x41;
		uint32_t fourcc = 0;
		uint32_t bitcount = 32;
		uint32_t masks[4] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
		uint32_t caps = 0x1000;
		uint32_t caps2 = 0;
		// DX10 extension, written when fourcc is "DX10".
		uint32_t dxgi = 0;
		uint32_t dimension = 3;
		uint32_t arraysize = 1;

		std::vector<uint8_t> Build(const std::vector<uint8_t>& images) const
		{
			ByteWriter b;
			// DDS puts height before width. The header counts 124 bytes without the magic, so the
			// images start at offset 128, or at 148 when the 20-byte DX10 part follows.
			b.U32(FourCC("DDS ")).U32(124).U32(flags).U32(height).U32(width).U32(0).U32(depth).U32(mipcount);
			for (int i = 0; i < 11; ++i) b.U32(0);
			b.U32(32).U32(pfflags).U32(fourcc).U32(bitcount);
			for (uint32_t m : masks) b.U32(m);
			b.U32(caps).U32(caps2).U32(0).U32(0).U32(0);
			if (fourcc == FourCC("DX10")) b.U32(dxgi).U32(dimension).U32(0).U32(arraysize).U32(0);
			return b.Raw(images).data;
		}
	};

	inline std::shared_ptr<Orvex::BufferStream> StreamOf(const std::vector<uint8_t>& bytes, const std::u16string& name = u"")
	{
		auto buffer = Orvex::CreateBuffer(bytes.size());
		// An empty vector may have a null data pointer, which memcpy must not be given even for
		// zero bytes.
		if (!bytes.empty()) std::memcpy(buffer->GetData(), bytes.data(), bytes.size());
		return Orvex::CreateBufferStream(buffer, name);
	}

	inline std::u16string Wide(const std::filesystem::path& path)
	{
		const std::string narrow = path.string();
		// Each char becomes one UTF-16 unit without decoding, which holds for ASCII paths.
		return std::u16string(narrow.begin(), narrow.end());
	}

	// ImageMagick's decode of a file as RGBA bytes, top row first; empty when it fails.
	inline std::vector<uint8_t> MagickRgba(const std::filesystem::path& image, const std::filesystem::path& scratch)
	{
		// The rgba: output is raw bytes without a header, so its length is width x height x 4. The
		// scratch file stays in place and is overwritten by the next call with that path.
		if (RunProgram({"/usr/bin/convert", image.string(), "-depth", "8", "rgba:" + scratch.string()}) != 0) return {};
		return FileBytes(scratch);
	}
}
