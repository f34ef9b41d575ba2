/*
 * Saves pixmap chains as DDS textures and checks the files that result: header words at fixed byte
 * offsets, the pixel data after them, and the levels generated on request. The fixture's Save
 * helper turns a call into its result plus the printed text, so failures are pinned by exact
 * wording. Pixel data starts at byte 128, or at 148 when the extended header is present. For some
 * files Pillow serves as an independent reader, so a header and a test that share the same mistake
 * don't pass together. Failed saves are also checked for leftovers on disk.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "Classes/Files/Buffer.h"
#include "Classes/Files/BufferStream.h"
#include "Classes/Files/SaveFlags.h"
#include "Classes/Pixmap/Pixmap.h"
#include "Classes/Pixmap/SaveTexture.h"
#include "PixmapTestSupport.h"

using namespace Orvex;
using namespace PixmapTest;

namespace
{
	// Copying through memcpy permits an unaligned offset. The bytes are taken in host order, which
	// matches DDS on a little-endian machine. There is no bounds check, so the caller must know
	// that offset + 4 bytes exist.
	uint32_t U32(const std::vector<uint8_t>& bytes, std::size_t offset)
	{
		uint32_t v = 0;
		std::memcpy(&v, bytes.data() + offset, 4);
		return v;
	}

	std::shared_ptr<Pixmap> Gradient(int32_t width, int32_t height, TextureFormat format = 37)
	{
		auto p = CreatePixmap(width, height, 37);
		for (int32_t y = 0; y < height; ++y)
		{
			// The max keeps a one-pixel side from dividing by zero. At 16x16 red runs from 0 at x
			// = 0 to 255 at x = 15, while alpha falls from 255 to 240, so the four channels differ
			// and swapped ones show.
			for (int32_t x = 0; x < width; ++x) p->WritePixel(x, y, Rgba(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1), (x + y) & 255, 255 - x));
		}
		return format == 37 ? p : p->Convert(format);
	}

	using Chain = std::vector<std::shared_ptr<Pixmap>>;

	class SaveTextureTest : public TempDirTest
	{
	protected:
		std::u16string Path(const std::string& name) const
		{
			const std::string narrow = (dir / name).string();
			// Each byte becomes one UTF-16 unit, which is right for ASCII paths only.
			return std::u16string(narrow.begin(), narrow.end());
		}

		// The result and what was printed.
		std::pair<bool, std::string> Save(const std::string& name, int32_t type, const Chain& chain, int32_t layers = 1, int32_t flags = SAVE_QUIET)
		{
			// Capturing has to begin before the save, and fetching the text ends it. GoogleTest
			// allows one stdout capture at a time, so Save must not be called while another is
			// open.
			testing::internal::CaptureStdout();
			const bool ok = SaveTexture(WString(Path(name)), type, chain, layers, flags);
			return {ok, testing::internal::GetCapturedStdout()};
		}
	};
}

TEST_F(SaveTextureTest, RgbaPixmapHeaderAndPixelsAsPillowReadsThem)
{
	auto pixmap = Gradient(16, 16);
	ASSERT_TRUE(pixmap->Save(WString(Path("a.dds")), SAVE_QUIET));
	const auto bytes = FileBytes(dir / "a.dds");
	ASSERT_EQ(bytes.size(), 4u + 124 + 1024);
	// Word n lies at byte 4 * n. Word 5 is the row pitch, 16 * 4 = 64; word 22 is the bit count,
	// and words 23 to 26 are the red, green, blue and alpha masks.
	const uint32_t expected[32] = {
		0x20534444, 124, 0x20000, 16, 16, 64, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
		32, 0x41, 0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0x401008, 0, 0, 0, 0,
	};
	for (int i = 0; i < 32; ++i) EXPECT_EQ(U32(bytes, 4 * i), expected[i]) << "header word " << i;
	EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 128, bytes.end()), Bytes(pixmap));
	EXPECT_EQ(PillowRgba(dir / "a.dds", dir / "a.rgba"), Bytes(pixmap));

	// BGRA8 swaps the red and blue masks; Pillow reads the same picture.
	ASSERT_TRUE(pixmap->Convert(44)->Save(WString(Path("b.dds")), SAVE_QUIET));
	const auto bgra = FileBytes(dir / "b.dds");
	// Bytes 92 and 100 hold the red and blue masks, the ones that trade places for this format.
	EXPECT_EQ(U32(bgra, 92), 0xFF0000u);
	EXPECT_EQ(U32(bgra, 100), 0xFFu);
	EXPECT_EQ(PillowRgba(dir / "b.dds", dir / "b.rgba"), Bytes(pixmap));
	EXPECT_FALSE(Pixmap().Save(WString(Path("c.dds")), SAVE_QUIET));
}

TEST_F(SaveTextureTest, PixelFormatFields)
{
	struct Case
	{
		int32_t format;
		uint32_t flags, fourcc, bitcount, pitch, dxgi;
	};
	const uint32_t dx10 = 0x30315844;
	// The pitch column has two meanings. It is the bytes of one row for formats such as 23 (8 *
	// 3), but the size of the whole image for block formats and for 97 and 109: four 8-byte blocks
	// give 32 for format 131.
	const Case cases[] = {
		{23, 0x40, 0, 24, 8 * 3, 0},
		{41, 4, dx10, 32, 8 * 4, 30},
		{70, 0x20000, 0, 16, 8 * 2, 0},
		{71, 4, dx10, 0, 8 * 2, 58}, // signed: an extended header, so the sign is kept
		{97, 4, 113, 0, 8 * 8 * 8, 0},
		{109, 4, 116, 0, 8 * 8 * 16, 0},
		{131, 4, 0x31545844, 0, 32, 0},
		{133, 5, 0x31545844, 0, 32, 0},
		{137, 4, 0x35545844, 0, 64, 0},
		{139, 4, dx10, 0, 32, 80},
		{140, 4, dx10, 0, 32, 81},
		{141, 4, dx10, 0, 64, 83},
		{142, 4, dx10, 0, 64, 84},
		{143, 4, dx10, 0, 64, 95},
		{144, 4, dx10, 0, 64, 96},
		{145, 4, dx10, 0, 64, 98},
		{146, 4, dx10, 0, 64, 99},
	};
	for (const Case& c : cases)
	{
		auto pixmap = CreatePixmap(8, 8, c.format);
		ASSERT_TRUE(Save("f.dds", TEXTURE_2D, {pixmap}).first) << c.format;
		const auto bytes = FileBytes(dir / "f.dds");
		EXPECT_EQ(U32(bytes, 20), c.pitch) << c.format;
		EXPECT_EQ(U32(bytes, 80), c.flags) << c.format;
		EXPECT_EQ(U32(bytes, 84), c.fourcc) << c.format;
		EXPECT_EQ(U32(bytes, 88), c.bitcount) << c.format;
		// The extended header adds five 32-bit words, 20 bytes, between the ordinary header and
		// the pixels.
		const std::size_t header = c.fourcc == dx10 ? 148 : 128;
		ASSERT_EQ(bytes.size(), header + pixmap->pixels->GetSize()) << c.format;
		if (c.fourcc == dx10)
		{
			EXPECT_EQ(U32(bytes, 128), c.dxgi) << c.format;
			// In the extended header 3 stands for a two-dimensional texture, followed by no cube
			// flag and an array size of 1.
			EXPECT_EQ(U32(bytes, 132), 3u);
			EXPECT_EQ(U32(bytes, 136), 0u);
			EXPECT_EQ(U32(bytes, 140), 1u);
		}
	}
	// Formats DDS cannot hold are refused by number.
	for (int32_t format : {30, 132, 134, 135, 138, 9, 16})
	{
		EXPECT_EQ(Save("g.dds", TEXTURE_2D, {CreatePixmap(4, 4, format)}), std::make_pair(false, "Error: Unsupported pixel format " + std::to_string(format) + " can't be saved to DDS.\n")) << format;
		// The refusal must not leave an empty or half-written file behind.
		EXPECT_FALSE(std::filesystem::exists(dir / "g.dds"));
	}
}

TEST_F(SaveTextureTest, ChainChecksInOrder)
{
	// An 8x8 image followed by a 4x4 one forms a valid two-level chain, so the failures below come
	// from the one thing each call changes.
	auto a = CreatePixmap(8, 8), b = CreatePixmap(4, 4);
	EXPECT_EQ(Save("x.dds", TEXTURE_2D, {}), std::make_pair(false, std::string("Error: Mipchain must contain at least one pixmap.\n")));
	EXPECT_EQ(Save("x.dds", TEXTURE_2D, {a, std::make_shared<Pixmap>()}), std::make_pair(false, std::string("Error: Cannot save virtual pixmap\n")));
	EXPECT_EQ(Save("x.dds", TEXTURE_2D, {a, CreatePixmap(4, 4, 44)}), std::make_pair(false, std::string("Error: All pixmaps in mipchain must use the same pixel format\n")));
	EXPECT_EQ(Save("x.dds", TEXTURE_2D, {CreatePixmap(100, 100)}, 1, SAVE_QUIET | SAVE_BUILD_MIPMAPS), std::make_pair(false, std::string("Error: SAVE_GENMIPMAPS requires power-of-two sized images\n")));
	EXPECT_EQ(Save("x.dds", TEXTURE_2D, {a}, 2), std::make_pair(false, std::string("SaveTexture with type TEXTURE_2D requires layers be set to 1\n")));
	EXPECT_EQ(Save("x.dds", TEXTURE_CUBE, {a}, 1), std::make_pair(false, std::string("SaveTexture with type TEXTURE_CUBE requires layers be set to 6\n")));
	EXPECT_EQ(Save("x.dds", 7, {a}, 0), std::make_pair(false, std::string("SaveTexture requires layers be set to 1 or more\n")));
	EXPECT_EQ(Save("x.dds", TEXTURE_3D, {a}, -2), std::make_pair(false, std::string("SaveTexture requires layers be set to 1 or more\n")));
	// A second image that is not half the first fails without a message and leaves no file.
	EXPECT_EQ(Save("x.dds", TEXTURE_2D, {a, CreatePixmap(8, 8)}), std::make_pair(false, std::string()));
	// Eleven images can't be shared evenly among six faces; two levels for each would take twelve.
	EXPECT_EQ(Save("x.dds", TEXTURE_CUBE, {a, b, a, b, a, b, a, b, a, b, a}, 6), std::make_pair(false, std::string()));
	EXPECT_EQ(Save("x.dds", TEXTURE_3D, {a, b, a}, 2), std::make_pair(false, std::string("Error: Incorrect numbers of images in mipchain\n")));
	// The failing calls above use the same name, so this one check covers them together.
	EXPECT_FALSE(std::filesystem::exists(dir / "x.dds"));
	// Other type numbers are written like 2-D textures.
	EXPECT_TRUE(Save("x.dds", 9, {a, b}).first);

	// Without SAVE_QUIET the path form adds its two lines; the stream form's lines stay.
	const std::string shown = (dir / "y.dds").string();
	// The expected text also fixes the order: the path form announces the save, the specific error
	// follows, and the general failure line comes last.
	EXPECT_EQ(Save("y.dds", TEXTURE_2D, {}, 1, 0), std::make_pair(false, "Saving texture \"" + shown + "\"\nError: Mipchain must contain at least one pixmap.\nError: Failed to save texture \"" + shown + "\".\n"));
	EXPECT_EQ(Save("y.dds", TEXTURE_2D, {a}, 1, 0), std::make_pair(true, "Saving texture \"" + shown + "\"\n"));
}

TEST_F(SaveTextureTest, FailedSavesLeaveNoFileAndKeepAnOldOne)
{
	// Other extensions go to the texture plug-ins; with none that writes them the save fails.
	EXPECT_EQ(Save("t.ktx2", TEXTURE_2D, {CreatePixmap(4, 4)}, 1, 0).first, false);
	EXPECT_FALSE(std::filesystem::exists(dir / "t.ktx2"));
	// A memory stream has no extension: plug-ins too.
	auto memory = CreateBufferStream(CreateBuffer(0));
	EXPECT_FALSE(SaveTexture(memory, TEXTURE_2D, {CreatePixmap(4, 4)}, 1, 0));
	// A failed save keeps the previous file whole.
	ASSERT_TRUE(Save("keep.dds", TEXTURE_2D, {Gradient(4, 4)}).first);
	const auto before = FileBytes(dir / "keep.dds");
	EXPECT_FALSE(Save("keep.dds", TEXTURE_2D, {CreatePixmap(4, 4, 30)}).first);
	EXPECT_EQ(FileBytes(dir / "keep.dds"), before);
	// Exactly one entry may remain, which also rules out temporary files left by the failed saves
	// above.
	EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

TEST_F(SaveTextureTest, SavingToAFullDeviceFails)
{
	// On Linux /dev/full accepts an open but fails writes for lack of space. The device's identity
	// is recorded first so that a save which replaced the path with an ordinary file would be
	// caught.
	struct stat before;
	ASSERT_EQ(stat("/dev/full", &before), 0);
	testing::internal::CaptureStdout();
	const bool saved = SaveTexture(WString(u"/dev/full"), TEXTURE_2D, {Gradient(64, 64)}, 1, 0);
	const std::string printed = testing::internal::GetCapturedStdout();
	EXPECT_FALSE(saved);
	// A write error may surface as late as the flush or close of a buffered stream, and it still
	// has to reach the caller as a failed save.
	EXPECT_NE(printed.find("Error: Failed to save texture \"/dev/full\"."), std::string::npos) << printed;
	// The device is still the device, and nothing was left beside it.
	struct stat after;
	ASSERT_EQ(stat("/dev/full", &after), 0);
	EXPECT_TRUE(S_ISCHR(after.st_mode));
	EXPECT_EQ(after.st_rdev, before.st_rdev);
	for (const auto& entry : std::filesystem::directory_iterator("/dev"))
	{
		// A name containing "full." would be a temporary file created next to the target.
		EXPECT_EQ(entry.path().filename().string().find("full."), std::string::npos) << entry.path();
	}
}

TEST_F(SaveTextureTest, CubeMapsAndExtendedHeaders)
{
	Chain faces;
	for (int i = 0; i < 6; ++i) faces.push_back(CreatePixmap(8, 8, 145));
	ASSERT_TRUE(Save("cube.dds", TEXTURE_CUBE, faces, 6).first);
	auto bytes = FileBytes(dir / "cube.dds");
	EXPECT_EQ(U32(bytes, 24), 6u); // depth: the layers
	EXPECT_EQ(U32(bytes, 28), 1u); // one level
	// The value combines the cube map bit, 0x200, with the six face bits, 0xFC00.
	EXPECT_EQ(U32(bytes, 112), 0xFE00u);
	EXPECT_EQ(U32(bytes, 128), 98u);
	EXPECT_EQ(U32(bytes, 132), 3u);
	EXPECT_EQ(U32(bytes, 136), 4u); // a cube
	// Each 8x8 face is four 16-byte blocks, hence 64 bytes.
	EXPECT_EQ(bytes.size(), 148u + 6 * 64);

	Chain slices = {CreatePixmap(4, 4, 146), CreatePixmap(4, 4, 146)};
	ASSERT_TRUE(Save("volume.dds", TEXTURE_3D, slices, 2).first);
	bytes = FileBytes(dir / "volume.dds");
	// The flags join the depth bit, 0x800000, with the mip count bit, 0x20000, that plain textures
	// carry too.
	EXPECT_EQ(U32(bytes, 8), 0x820000u);
	EXPECT_EQ(U32(bytes, 112), 0x200000u);
	EXPECT_EQ(U32(bytes, 128), 99u);
	// Here 4 stands for a three-dimensional texture.
	EXPECT_EQ(U32(bytes, 132), 4u);
}

TEST_F(SaveTextureTest, GeneratedMipChains)
{
	// 2-D: levels down to a side of 1, from the first image only.
	auto image = Gradient(16, 16);
	// The 3x3 second image would not fit the chain, but with generated levels a 2-D save ignores
	// it.
	ASSERT_TRUE(Save("m.dds", TEXTURE_2D, {image, CreatePixmap(3, 3)}, 1, SAVE_QUIET | SAVE_BUILD_MIPMAPS).first);
	auto bytes = FileBytes(dir / "m.dds");
	EXPECT_EQ(U32(bytes, 28), 5u);
	EXPECT_EQ(bytes.size(), 128u + 4 * (256 + 64 + 16 + 4 + 1));
	// Level 1 is the downsampled image.
	const auto half = Bytes(image->Downsample());
	// Level 0 takes 1024 bytes after the header, and the 8x8 level 1 takes the next 256.
	EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 128 + 1024, bytes.begin() + 128 + 1024 + 256), half);
	EXPECT_EQ(PillowRgba(dir / "m.dds", dir / "m.rgba"), Bytes(image));

	// A chain ends when either side reaches 1: 256 x 64 has seven levels, down to 4 x 1.
	ASSERT_TRUE(Save("wide.dds", TEXTURE_2D, {CreatePixmap(256, 64)}, 1, SAVE_QUIET | SAVE_BUILD_MIPMAPS).first);
	EXPECT_EQ(U32(FileBytes(dir / "wide.dds"), 28), 7u);

	// Block formats are decoded, resized and encoded again, level by level.
	auto bc1 = Gradient(16, 16, 131);
	ASSERT_TRUE(Save("bc1.dds", TEXTURE_2D, {bc1}, 1, SAVE_QUIET | SAVE_BUILD_MIPMAPS).first);
	bytes = FileBytes(dir / "bc1.dds");
	EXPECT_EQ(U32(bytes, 28), 5u);
	// The sides 16, 8, 4, 2 and 1 need 16, 4, 1, 1 and 1 blocks, since a level smaller than a
	// block still fills one.
	EXPECT_EQ(bytes.size(), 128u + 8 * (16 + 4 + 1 + 1 + 1));
	EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 128 + 128, bytes.begin() + 128 + 128 + 32), Bytes(bc1->Convert(37)->Downsample()->Convert(131)));

	// Cube maps: each face with its levels, face after face.
	Chain faces;
	for (int i = 0; i < 6; ++i)
	{
		auto face = CreatePixmap(8, 8);
		// The red value identifies the face and stays within a byte, at most 5 * 40 = 200.
		face->Fill(Rgba(i * 40, 0, 0, 255));
		faces.push_back(face);
	}
	ASSERT_TRUE(Save("cube.dds", TEXTURE_CUBE, faces, 6, SAVE_QUIET | SAVE_BUILD_MIPMAPS).first);
	bytes = FileBytes(dir / "cube.dds");
	EXPECT_EQ(U32(bytes, 28), 4u);
	ASSERT_EQ(bytes.size(), 128u + 6 * 4 * (64 + 16 + 4 + 1));
	for (int i = 0; i < 6; ++i)
	{
		// A face with its levels holds 64 + 16 + 4 + 1 = 85 pixels of 4 bytes, so face 2 starts at
		// 128 + 2 * 340 = 808. Its 1x1 level follows the first 84 pixels.
		const std::size_t face = 128 + static_cast<std::size_t>(i) * 4 * 85;
		EXPECT_EQ(bytes[face + 4 * 84], i * 40) << "face " << i << " level 3";
	}
	EXPECT_EQ(Save("cube.dds", TEXTURE_CUBE, {faces[0]}, 6, SAVE_QUIET | SAVE_BUILD_MIPMAPS), std::make_pair(false, std::string("Error: SaveTexture with SAVE_GENMIPMAPS expects 6 images in mipchain\n")));
}

TEST_F(SaveTextureTest, GeneratedVolumeLevelsAverageSlicesInTheirOwnType)
{
	// Four 4x4 slices of R16 values 1000, 1001, 3000, 3003: level 1 holds two 2x2 slices of
	// 1000 and 3001 (16-bit averages, not byte by byte), level 2 one 1x1 slice of 2000.
	const uint16_t values[4] = {1000, 1001, 3000, 3003};
	Chain slices;
	for (uint16_t v : values)
	{
		auto slice = CreatePixmap(4, 4, 70);
		slice->Fill(v);
		slices.push_back(slice);
	}
	ASSERT_TRUE(Save("v.dds", TEXTURE_3D, slices, 4, SAVE_QUIET | SAVE_BUILD_MIPMAPS).first);
	const auto bytes = FileBytes(dir / "v.dds");
	EXPECT_EQ(U32(bytes, 28), 3u);
	// Depth halves along with width and height: four slices of 16 pixels, two of 4 and one of 1
	// make 73 pixels, or 146 bytes.
	ASSERT_EQ(bytes.size(), 128u + 2 * (4 * 16 + 2 * 4 + 1));
	const auto at = [&](std::size_t pixel) {
		uint16_t v;
		std::memcpy(&v, bytes.data() + 128 + 2 * pixel, 2);
		return v;
	};
	// Pixel 64 is the first after level 0, 68 opens the second slice of level 1, and 72 is the
	// single pixel of level 2. Averages are cut down to whole numbers: 1000.5 to 1000, 3001.5 to
	// 3001, then 2000.5 to 2000.
	EXPECT_EQ(at(64), 1000);
	EXPECT_EQ(at(68), 3001);
	EXPECT_EQ(at(72), 2000);
	// Volumes need one base image per layer even when the smaller levels are generated.
	EXPECT_EQ(Save("v.dds", TEXTURE_3D, {slices[0]}, 4, SAVE_QUIET | SAVE_BUILD_MIPMAPS), std::make_pair(false, std::string("Error: SaveTexture with SAVE_GENMIPMAPS expects 4 images in mipchain\n")));
}
