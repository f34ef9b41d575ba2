/*
 * Builds small TEX files in memory and checks what the loader makes of them. TexFile::Build lays
 * out a header and a chain of levels, Read sends the bytes through a fresh loader into a Texture
 * while catching stdout, and the tests compare format, counts, flags and first bytes. Damaged
 * files must give null and print exactly the listed text. The last test loads into a Pixmap
 * instead, where the loader's requested mip and face choose the image.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Classes/Assets/Texture.h"
#include "Classes/Loaders/TEXTextureLoader.h"
#include "Classes/Pixmap/Pixmap.h"
#include "TextureTestSupport.h"

using namespace Orvex;
using namespace TextureTest;

namespace
{
	struct TexFile
	{
		int32_t code = 1;
		int32_t target = 2;
		int32_t width = 4;
		int32_t height = 4;
		// In the order u, v, w; a 1 in the first sets texture flag 4 and in the third flag 16.
		int32_t clamp[3] = {0, 0, 0};
		int32_t levels = 1;
		// Bytes of one image of a level; -1: the level's true size.
		int32_t forcedsize = -1;

		static uint64_t BytesOf(int32_t code, int32_t w, int32_t h)
		{
			// File codes map to the texture format the loader is expected to store. An unlisted
			// code such as 9 falls through to 137, so the refusal test still gets a file with a
			// complete image.
			const int32_t stored = code == 1 ? 37 : code == 7 ? 23 : code == 4 || code == 8 ? 131 : 137;
			return GetTextureDataSize(w, h, 1, stored);
		}

		std::vector<uint8_t> Build(uint8_t fill = 0) const
		{
			ByteWriter b;
			// The header is thirteen words, 52 bytes, so level 0's line starts at offset 52, its
			// size field at 60 and its pixels at 64. The tests that patch bytes depend on these
			// offsets.
			b.U32(0x00584554).U32(1).U32(uint32_t(code)).U32(uint32_t(target)).U32(uint32_t(width)).U32(uint32_t(height)).U32(1).U32(0);
			b.U32(uint32_t(clamp[0])).U32(uint32_t(clamp[1])).U32(uint32_t(clamp[2])).U32(0).U32(uint32_t(levels));
			const int32_t faces = target == 4 ? 6 : 1;
			for (int32_t level = 0; level < levels; ++level)
			{
				// A side stops shrinking at 1, so 128 >> 7 gives 1 and any further level would
				// stay there instead of reaching 0.
				const int32_t w = std::max(1, width >> level), h = std::max(1, height >> level);
				// A forced size goes into the size field and also sets how many bytes are written,
				// so the file stays consistent with itself and only disagrees with the level's
				// dimensions.
				const uint64_t size = forcedsize >= 0 ? uint64_t(forcedsize) : BytesOf(code, w, h);
				b.U32(uint32_t(w)).U32(uint32_t(h)).U32(uint32_t(size));
				// Levels are six values apart even with one face, so an image is known by its
				// first byte: level 1, face 3 holds 9.
				for (int32_t face = 0; face < faces; ++face) b.Fill(size, uint8_t(fill + level * 6 + face));
			}
			return b.data;
		}
	};

	// Gives null when the load is refused; printed, if given, receives the whole stdout text in
	// both cases.
	std::shared_ptr<Texture> Read(const std::vector<uint8_t>& bytes, std::string* printed = nullptr)
	{
		auto texture = std::make_shared<Texture>();
		texture->keeppixels = true;
		// gtest allows one stdout capture at a time, so it is closed again before the result is
		// looked at.
		testing::internal::CaptureStdout();
		const bool ok = std::make_shared<Core::TEXTextureLoader>()->Load(StreamOf(bytes), texture, 0);
		const std::string out = testing::internal::GetCapturedStdout();
		if (printed) *printed = out;
		return ok ? texture : nullptr;
	}
}

TEST(TEXTextureLoaderTest, FormatsTargetsLevelsAndClamps)
{
	struct Case
	{
		const char* name;
		TexFile file;
		int32_t type;
		int32_t format;
		int32_t levels;
		int32_t layers;
		int32_t flags;
	};
	TexFile bc1;
	bc1.code = 8;
	bc1.width = bc1.height = 128;
	bc1.levels = 8;
	TexFile clamped;
	clamped.clamp[0] = clamped.clamp[2] = 1;
	TexFile cube;
	cube.target = 4;
	cube.levels = 3;
	TexFile volume;
	volume.target = 3;
	volume.code = 7;
	const Case cases[] = {
		// 128 down to 4 is 6 levels; the 2 x 2 and 1 x 1 images are read past.
		{"bc1 chain", bc1, TEXTURE_2D, 131, 6, 1, 0},
		{"clamp u and w", clamped, TEXTURE_2D, 37, 1, 1, 4 + 16},
		{"cube", cube, TEXTURE_CUBE, 37, 3, 6, 0},
		{"volume as one slice", volume, TEXTURE_3D, 23, 1, 1, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		auto texture = Read(c.file.Build());
		ASSERT_NE(texture, nullptr);
		EXPECT_EQ(texture->type, c.type);
		EXPECT_EQ(texture->GetFormat(), c.format);
		EXPECT_EQ(texture->CountMipmaps(), c.levels);
		EXPECT_EQ(texture->CountFaces(), c.layers);
		EXPECT_EQ(texture->flags, c.flags);
		EXPECT_EQ(texture->GetDepth(), 1);
		for (int32_t level = 0; level < c.levels; ++level)
			for (int32_t layer = 0; layer < c.layers; ++layer)
			{
				auto pixels = texture->GetPixels(level, layer);
				ASSERT_NE(pixels, nullptr);
				// Each image of a cube level is its own, in face order.
				EXPECT_EQ(static_cast<uint8_t*>(pixels->GetData())[0], uint8_t(level * 6 + layer));
			}
	}
}

TEST(TEXTextureLoaderTest, NormalMapBecomesBC5WithRedFromAlpha)
{
	// One DXT5 block: alpha endpoints 200 and 200 (so every alpha is 200), colour all black.
	std::vector<uint8_t> block = {200, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
	ByteWriter b;
	// Written by hand because the block's bytes matter here and Build can only repeat one value:
	// code 20, a 4 x 4 image, one level of 16 bytes.
	b.U32(0x00584554).U32(1).U32(20).U32(2).U32(4).U32(4).U32(1).U32(0).U32(0).U32(0).U32(0).U32(0).U32(1);
	b.U32(4).U32(4).U32(16).Raw(block);
	auto texture = Read(b.data);
	ASSERT_NE(texture, nullptr);
	EXPECT_EQ(texture->GetFormat(), 141);
	auto rgba = texture->GetPixmap(0, 0)->Convert(TEXTURE_RGBA);
	ASSERT_NE(rgba, nullptr);
	// The block is uniform, so any coordinate would do. Red shows the 200 from alpha, green the 0
	// from the black colour, and the tolerance of 1 allows for rounding.
	const uint32_t pixel = rgba->ReadPixel(1, 2);
	EXPECT_NEAR(int(Red(pixel)), 200, 1);
	EXPECT_EQ(Green(pixel), 0u);
}

TEST(TEXTextureLoaderTest, RefusalsAndMessages)
{
	struct Case
	{
		const char* name;
		std::vector<uint8_t> bytes;
		// The exact stdout text; an empty string demands that the refusal is silent.
		const char* printed;
	};
	TexFile target5;
	target5.target = 5;
	TexFile code9;
	code9.code = 9;
	TexFile version2;
	std::vector<uint8_t> v2 = version2.Build();
	// Byte 4 is the low byte of the little-endian version word.
	v2[4] = 2;
	// The size field of level 0 (offset 60) claims a gigabyte the file does not have.
	TexFile oversizefile;
	std::vector<uint8_t> oversize = oversizefile.Build();
	// Byte 63 is the top byte of the size field, so this adds 0x40000000 to it while the data
	// stays as short as before.
	oversize[63] = 0x40;
	TexFile undersize;
	// A 4 x 4 level at four bytes a texel needs 64 bytes, so 60 falls one texel short.
	undersize.forcedsize = 60;
	TexFile truncated;
	std::vector<uint8_t> cut = truncated.Build();
	cut.resize(cut.size() - 1);
	// Level 0's line (offset 52) names a 2 x 2 image, whole and of its own size, under a 4 x 4
	// header: the texture's level is 4 x 4.
	TexFile liarfile;
	liarfile.code = 7;
	std::vector<uint8_t> liar = liarfile.Build();
	const uint32_t line[3] = {2, 2, uint32_t(TexFile::BytesOf(7, 2, 2))};
	std::memcpy(liar.data() + 52, line, sizeof(line));
	liar.resize(64 + line[2]);
	const Case cases[] = {
		{"target 5", target5.Build(), "Error: Unknown texture target\n"},
		{"code 9", code9.Build(), "Error: Unknown texture format\n"},
		{"version 2", v2, ""},
		{"magic", {'T', 'E', 'X', '1', 1, 0, 0, 0}, ""},
		{"seven bytes", {'T', 'E', 'X', 0, 1, 0, 0}, ""},
		{"image size beyond the file", oversize, ""},
		{"image size short of the level", undersize.Build(), ""},
		{"truncated", cut, ""},
		{"level line of another size than the header's", liar, ""},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		std::string printed;
		EXPECT_EQ(Read(c.bytes, &printed), nullptr);
		EXPECT_EQ(printed, c.printed);
	}
}

TEST(TEXTextureLoaderTest, PixmapTakesTheRequestedImage)
{
	TexFile cube;
	cube.target = 4;
	cube.width = cube.height = 8;
	cube.levels = 2;
	auto loader = std::make_shared<Core::TEXTextureLoader>();
	loader->requestedMip = 1;
	loader->requestedFace = 3;
	auto pixmap = std::make_shared<Pixmap>();
	ASSERT_TRUE(loader->Load(StreamOf(cube.Build()), pixmap, 0));
	// Level 1 of an 8 x 8 image is 4 x 4.
	EXPECT_EQ(pixmap->size, iVec2(4, 4));
	EXPECT_EQ(pixmap->format, 37);
	EXPECT_EQ(PixmapTest::Bytes(pixmap)[0], uint8_t(1 * 6 + 3));
	// Faces run from 0 to 5. The same loader is used again, so only the face differs from the load
	// that worked.
	loader->requestedFace = 6;
	EXPECT_FALSE(loader->Load(StreamOf(cube.Build()), std::make_shared<Pixmap>(), 0));
}
