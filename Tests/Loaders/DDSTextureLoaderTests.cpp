/*
 * Loads DDS data into textures and pixmaps and checks formats, level counts, sizes and pixels. The
 * data comes from ImageMagick, from the engine's own SaveTexture, or from hand-built headers in
 * front of plain bytes. The fixture's two ReadTexture overloads take a path or a byte vector; the
 * second also captures stdout, so a refusal can be checked by its message as well as its null
 * result. Pixels are then compared with what ImageMagick decodes from the same file or with the
 * pixmaps that were saved. Later tests go through LoadTexture and LoadPixmap instead, to cover
 * choosing the reader and sharing the asset cache.
 */
#include <gtest/gtest.h>

#include "Classes/Assets/Texture.h"
#include "Classes/Files/File.h"
#include "Classes/Files/LoadFlags.h"
#include "Classes/Loaders/DDSTextureLoader.h"
#include "Classes/Pixmap/Pixmap.h"
#include "Classes/Pixmap/SaveTexture.h"
#include "TextureTestSupport.h"

using namespace Orvex;
using namespace TextureTest;

namespace
{
	class DDSTextureLoaderTest : public TempDirTest
	{
	protected:
		// One loader serves each ReadTexture call of a test, refused files included, so anything a
		// load left behind in it would show up in the next one.
		std::shared_ptr<Core::DDSTextureLoader> reader = std::make_shared<Core::DDSTextureLoader>();

		// The output path goes last because convert takes its final argument as the output, and
		// the suffix of the name picks the format written. A failed run is only an EXPECT, so the
		// path comes back regardless and the caller has to check what it loads.
		std::filesystem::path Magick(const std::string& name, const std::vector<std::string>& arguments)
		{
			const auto path = dir / name;
			std::vector<std::string> command = {"/usr/bin/convert"};
			command.insert(command.end(), arguments.begin(), arguments.end());
			command.push_back(path.string());
			EXPECT_EQ(RunProgram(command), 0);
			return path;
		}

		std::shared_ptr<Texture> ReadTexture(const std::filesystem::path& path)
		{
			auto stream = ReadFile(WString(Wide(path)));
			if (stream == nullptr) return nullptr;
			auto texture = std::make_shared<Texture>();
			// Set before Load, because the tests read the pixels back from the texture afterwards.
			texture->keeppixels = true;
			if (!reader->Load(stream, texture, 0)) return nullptr;
			return texture;
		}

		// The capture ends before the result is looked at, since GoogleTest allows only one stdout
		// capture at a time. The string is overwritten at each call, even with nothing, so it can
		// be reused without holding an earlier message.
		std::shared_ptr<Texture> ReadTexture(const std::vector<uint8_t>& bytes, std::string* printed = nullptr)
		{
			auto texture = std::make_shared<Texture>();
			texture->keeppixels = true;
			testing::internal::CaptureStdout();
			const bool ok = reader->Load(StreamOf(bytes), texture, 0);
			const std::string out = testing::internal::GetCapturedStdout();
			if (printed) *printed = out;
			return ok ? texture : nullptr;
		}

		// A level that is absent or does not convert gives an empty vector. Callers must compare
		// sizes before looping over the bytes, or an empty result would pass without a single
		// comparison.
		std::vector<uint8_t> Decoded(const std::shared_ptr<Texture>& texture, int32_t level, int32_t layer)
		{
			auto pixmap = texture->GetPixmap(level, layer);
			if (pixmap == nullptr) return {};
			auto rgba = pixmap->Convert(TEXTURE_RGBA);
			return rgba ? Bytes(rgba) : std::vector<uint8_t>();
		}

		static std::vector<uint8_t> Bytes(const std::shared_ptr<Pixmap>& p)
		{
			return PixmapTest::Bytes(p);
		}
	};

	// A pixmap whose pixels tell level, layer and position apart.
	std::shared_ptr<Pixmap> Marked(int32_t side, int32_t level, int32_t layer)
	{
		auto p = CreatePixmap(side, side, TEXTURE_RGBA);
		// Level 2 of layer 3 gets 2 * 16 + 3 = 35 as its third component. Layers have to stay
		// below 16, or layer 16 of level 0 would look like layer 0 of level 1.
		for (int32_t y = 0; y < side; ++y)
			for (int32_t x = 0; x < side; ++x) p->WritePixel(x, y, Rgba(x, y, level * 16 + layer, 255));
		return p;
	}
}

TEST_F(DDSTextureLoaderTest, ImageMagickFilesLoadWithTheirFormatsAndLevels)
{
	// The fx expression sets alpha to column / width, so it climbs from 0 to 63/64 across the
	// image and decoding is tested over many alpha values, not just opaque ones.
	const auto gradient = std::vector<std::string>{"-size", "64x32", "gradient:red-blue", "-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel"};
	struct Case
	{
		const char* name;
		std::vector<std::string> defines;
		int32_t format;
		int32_t levels;
	};
	// The last number is what the texture keeps, not what the file holds. Of the DXT5 chain that
	// is 64x32, 32x16, 16x8 and 8x4, as the next level has a side shorter than a block; the
	// uncompressed chain keeps all 7.
	const Case cases[] = {
		{"dxt1.dds", {"-define", "dds:compression=dxt1", "-define", "dds:mipmaps=0"}, 133, 1},
		{"dxt5.dds", {"-define", "dds:compression=dxt5", "-define", "dds:mipmaps=0"}, 137, 1},
		{"plain.dds", {"-define", "dds:compression=none", "-define", "dds:mipmaps=0"}, 44, 1},
		// 64 x 32 down to 1 x 1 is 7 levels; the 4 x 2, 2 x 1 and 1 x 1 levels are read past.
		{"dxt5mips.dds", {"-define", "dds:compression=dxt5"}, 137, 4},
		{"plainmips.dds", {"-define", "dds:compression=none"}, 44, 7},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		std::vector<std::string> arguments = gradient;
		arguments.insert(arguments.end(), c.defines.begin(), c.defines.end());
		const auto path = Magick(c.name, arguments);
		auto texture = ReadTexture(path);
		ASSERT_NE(texture, nullptr);
		EXPECT_EQ(texture->type, TEXTURE_2D);
		EXPECT_EQ(texture->GetFormat(), c.format);
		EXPECT_EQ(texture->CountMipmaps(), c.levels);
		EXPECT_EQ(texture->GetWidth(), 64);
		EXPECT_EQ(texture->GetHeight(), 32);
		EXPECT_EQ((texture->flags & TEXTURE_MIPMAPS) != 0, c.levels > 1);
		// In this table the formats from 131 up are the block-compressed ones, made of 4x4 blocks.
		EXPECT_EQ(texture->blocksize, c.format >= 131 ? 4 : 1);
		for (int32_t level = 0; level < c.levels; ++level) EXPECT_NE(texture->GetPixels(level, 0), nullptr) << level;
		// Block colours may expand one apart from ImageMagick's (255v/31 against bit replication);
		// alpha and uncompressed pixels are exact.
		const auto ours = Decoded(texture, 0, 0), theirs = MagickRgba(path, dir / "level0.rgba");
		// The loop below indexes both vectors by the length of the first, so the lengths must
		// agree.
		ASSERT_EQ(ours.size(), theirs.size());
		// Every fourth byte is alpha: in a block format byte 5 may be off by one, byte 7 may not.
		// ASSERT stops at the first bad byte, where EXPECT could report up to 8192.
		for (size_t i = 0; i < ours.size(); ++i) ASSERT_LE(std::abs(int(ours[i]) - int(theirs[i])), c.format >= 131 && i % 4 != 3 ? 1 : 0) << i;
		EXPECT_NE(texture->preview, nullptr);
	}
}

TEST_F(DDSTextureLoaderTest, DXT5ChainOf256StopsAtFourPixels)
{
	// The plasma image is random, so only sizes and counts are checked here, not colours.
	const auto path = Magick("big.dds", {"-size", "256x256", "plasma:", "-define", "dds:compression=dxt5"});
	auto texture = ReadTexture(path);
	ASSERT_NE(texture, nullptr);
	// 256, 128, 64, 32, 16, 8 and 4; the 2x2 and 1x1 levels are left out.
	EXPECT_EQ(texture->CountMipmaps(), 7);
	EXPECT_EQ(texture->GetMipmapWidth(6), 4);
	// The preview is level 4.
	ASSERT_NE(texture->preview, nullptr);
	EXPECT_EQ(texture->preview->size.x, 16);
}

TEST_F(DDSTextureLoaderTest, CubeMapWithFullChainHasEveryFaceRight)
{
	// SaveTexture gets the images face by face, each face with its levels from large to small, so
	// face 3 at level 1 is entry 3 * 4 + 1 = 13. The comparison at the end uses the same index.
	std::vector<std::shared_ptr<Pixmap>> chain;
	for (int32_t face = 0; face < 6; ++face)
		for (int32_t level = 0; level < 4; ++level) chain.push_back(Marked(8 >> level, level, face));
	const auto path = dir / "cube.dds";
	ASSERT_TRUE(SaveTexture(WString(Wide(path)), TEXTURE_CUBE, chain, 6, 4));
	auto texture = ReadTexture(path);
	ASSERT_NE(texture, nullptr);
	EXPECT_EQ(texture->type, TEXTURE_CUBE);
	EXPECT_EQ(texture->CountFaces(), 6);
	EXPECT_EQ(texture->CountMipmaps(), 4);
	for (int32_t face = 0; face < 6; ++face)
		for (int32_t level = 0; level < 4; ++level) EXPECT_EQ(Bytes(texture->GetPixmap(level, face)), Bytes(chain[size_t(face * 4 + level)])) << face << " " << level;
}

TEST_F(DDSTextureLoaderTest, LegacyCubeAndDX10ArrayAndVolume)
{
	const std::vector<uint8_t> image(16 * 4, 7);
	std::vector<uint8_t> six;
	for (int i = 0; i < 6; ++i) six.insert(six.end(), image.begin(), image.end());

	DdsHeader cube;
	// The old way to mark a cube map: caps say complex texture, and caps2 holds the cube bit
	// together with the bits of all six faces.
	cube.caps = 0x1008;
	cube.caps2 = 0xFE00;
	auto texture = ReadTexture(cube.Build(six));
	ASSERT_NE(texture, nullptr);
	EXPECT_EQ(texture->type, TEXTURE_CUBE);
	EXPECT_EQ(texture->CountFaces(), 6);

	DdsHeader array;
	array.pfflags = 0x4;
	array.fourcc = FourCC("DX10");
	array.dxgi = 28;
	array.arraysize = 4;
	// Four images of 64 bytes, one for each layer that arraysize announces; CountFaces reports
	// array layers as well as cube faces.
	std::vector<uint8_t> four(six.begin(), six.begin() + 4 * 64);
	texture = ReadTexture(array.Build(four));
	ASSERT_NE(texture, nullptr);
	EXPECT_EQ(texture->type, TEXTURE_2D);
	EXPECT_EQ(texture->CountFaces(), 4);
	EXPECT_EQ(texture->GetFormat(), 37);

	// A 4 x 4 x 2 volume with its 2 x 2 x 1 and 1 x 1 x 1 levels.
	DdsHeader volume;
	// The header has to say that its mip-map count and depth fields are in use; caps and caps2
	// below then mark a mip-mapped volume.
	volume.flags |= 0x20000 | 0x800000;
	volume.depth = 2;
	volume.mipcount = 3;
	volume.caps = 0x401008;
	volume.caps2 = 0x200000;
	// 128 + 16 + 4 bytes: the depth halves along with the sides, so the second level has a single
	// slice.
	std::vector<uint8_t> slices(4 * 4 * 2 * 4 + 2 * 2 * 4 + 4, 9);
	texture = ReadTexture(volume.Build(slices));
	ASSERT_NE(texture, nullptr);
	EXPECT_EQ(texture->type, TEXTURE_3D);
	EXPECT_EQ(texture->GetDepth(), 2);
	EXPECT_EQ(texture->CountFaces(), 1);
	EXPECT_EQ(texture->CountMipmaps(), 3);
	// Both 64-byte slices of the top level sit in one buffer, under face 0.
	EXPECT_EQ(texture->GetPixels(0, 0)->GetSize(), 128u);
}

TEST_F(DDSTextureLoaderTest, LegacyPixelFormatsAndRefusals)
{
	// 24-bit RGB becomes RGBA8 converted from format 23.
	DdsHeader rgb;
	rgb.bitcount = 24;
	rgb.pfflags = 0x40;
	// With no alpha mask the file holds no alpha, and the pixel read below must come out opaque.
	rgb.masks[3] = 0;
	std::vector<uint8_t> pixels;
	for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), {uint8_t(i), 100, 200});
	auto texture = ReadTexture(rgb.Build(pixels));
	ASSERT_NE(texture, nullptr);
	EXPECT_EQ(texture->GetFormat(), 37);
	auto level = texture->GetPixmap(0, 0);
	EXPECT_EQ(level->ReadPixel(3, 0), Rgba(3, 100, 200, 255));

	std::string printed;
	DdsHeader srgb;
	srgb.pfflags = 0x4;
	srgb.fourcc = FourCC("DX10");
	srgb.dxgi = 29;
	EXPECT_EQ(ReadTexture(srgb.Build(std::vector<uint8_t>(64)), &printed), nullptr);
	// An unsupported format is the one refusal in this test that prints something; the others
	// return null silently.
	EXPECT_EQ(printed, "Unknown texture format 29\n");

	DdsHeader oned = srgb;
	// Format 28 loads in the array test above, so the dimension is left as the only reason for the
	// refusal.
	oned.dxgi = 28;
	oned.dimension = 2;
	EXPECT_EQ(ReadTexture(oned.Build(std::vector<uint8_t>(64)), &printed), nullptr);
	EXPECT_EQ(printed, "");

	// Not DDS at all, a wrong header size, a truncated image, a size far beyond the file.
	std::vector<uint8_t> badsize = DdsHeader().Build(std::vector<uint8_t>(64));
	// Byte 4 comes right after the four-byte magic and is the low byte of the header size, 124 in
	// a valid file.
	badsize[4] = 123;
	std::vector<uint8_t> truncated = DdsHeader().Build(std::vector<uint8_t>(63));
	DdsHeader huge;
	// 65536 * 65536 is 2^32, which wraps to 0 in 32 bits. A size worked out that narrowly would
	// seem to fit in the 64 bytes given.
	huge.width = huge.height = 65536;
	for (const auto& bytes : {std::vector<uint8_t>{'D', 'D', 'S'}, std::vector<uint8_t>(200, 0), badsize, truncated, huge.Build(std::vector<uint8_t>(64))})
	{
		EXPECT_EQ(ReadTexture(bytes, &printed), nullptr);
		EXPECT_EQ(printed, "");
	}
}

TEST_F(DDSTextureLoaderTest, MipFlagWithoutCountAndClampSideFile)
{
	DdsHeader zero;
	// A count of 0 with the flag set is read as one level, and the texture does not get the
	// mip-map flag.
	zero.flags |= 0x20000;
	zero.mipcount = 0;
	auto texture = ReadTexture(zero.Build(std::vector<uint8_t>(64, 1)));
	ASSERT_NE(texture, nullptr);
	EXPECT_EQ(texture->CountMipmaps(), 1);
	EXPECT_EQ(texture->flags, 0);

	DdsHeader mips;
	mips.flags |= 0x20000;
	mips.mipcount = 3;
	const auto path = dir / "clamped.dds";
	WriteBytes(path, mips.Build(std::vector<uint8_t>(64 + 16 + 4, 1)));
	// The side file is named after the whole file name with .meta added, and holds a clamp entry
	// of three true values. The texture is read by path here because bytes alone would have no
	// such neighbour.
	WriteBytes(dir / "clamped.dds.meta", {'{', '"', 'c', 'l', 'a', 'm', 'p', '"', ':', '[', 't', 'r', 'u', 'e', ',', 't', 'r', 'u', 'e', ',', 't', 'r', 'u', 'e', ']', '}'});
	texture = ReadTexture(path);
	ASSERT_NE(texture, nullptr);
	// Three bits for the three clamp values and one for the mip-map chain, 30 in all.
	EXPECT_EQ(texture->flags, 4 + 8 + 16 + 2);
	EXPECT_EQ(texture->CountMipmaps(), 3);
}

TEST_F(DDSTextureLoaderTest, PixmapRequestsTakeOneImage)
{
	std::vector<std::shared_ptr<Pixmap>> chain;
	for (int32_t level = 0; level < 8; ++level) chain.push_back(Marked(128 >> level, level, 0));
	const auto path = dir / "chain.dds";
	ASSERT_TRUE(SaveTexture(WString(Wide(path)), TEXTURE_2D, chain, 1, 4));

	// The request goes into the loader's fields before Load, and a Pixmap as the target makes it
	// return one image. Each call uses a fresh loader, so no request carries over to the next.
	auto read = [&](int32_t mip, int32_t face, int32_t minimum) -> std::shared_ptr<Pixmap> {
		auto pixmap = std::make_shared<Pixmap>();
		auto loader = std::make_shared<Core::DDSTextureLoader>();
		loader->requestedMip = mip;
		loader->requestedFace = face;
		loader->minimumSize = minimum;
		if (!loader->Load(ReadFile(WString(Wide(path))), pixmap, 0)) return nullptr;
		return pixmap;
	};
	auto level2 = read(2, 0, 0);
	ASSERT_NE(level2, nullptr);
	EXPECT_EQ(level2->size, iVec2(32, 32));
	EXPECT_EQ(Bytes(level2), Bytes(chain[2]));
	// sourcetexture describes the whole file, so it still says 128 and 8 levels for a 32x32
	// pixmap.
	EXPECT_EQ(level2->sourcetexture.width, 128);
	EXPECT_EQ(level2->sourcetexture.mipcount, 8);

	// 128 / 2 = 64 is not below 64; 64 / 2 = 32 is.
	auto small = read(0, 0, 64);
	ASSERT_NE(small, nullptr);
	EXPECT_EQ(small->size, iVec2(64, 64));
	// A minimum larger than the image is no error: the top level comes back.
	auto first = read(0, 0, 100000);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->size, iVec2(128, 128));

	// The file has levels 0 to 7 and face 0 only. Requests past either end fail instead of being
	// moved to the nearest image.
	EXPECT_EQ(read(8, 0, 0), nullptr);
	EXPECT_EQ(read(0, 1, 0), nullptr);
}

TEST_F(DDSTextureLoaderTest, MemoryStreamRoundTripThroughTheEngineReaders)
{
	// A DDS file written to memory, read back by the texture parse (the engine's reader list).
	auto memory = CreateBufferStream(nullptr, u"x.dds");
	ASSERT_TRUE(SaveTexture(memory, TEXTURE_2D, {Marked(8, 0, 0), Marked(4, 1, 0)}, 1, 0));
	// Writing leaves the position behind the data, so the stream must be rewound before it is
	// read.
	memory->Seek(0);
	auto texture = LoadTexture(memory, LOAD_QUIET | LOAD_KEEP_PIXELS);
	ASSERT_NE(texture, nullptr);
	EXPECT_EQ(texture->CountMipmaps(), 2);
	EXPECT_EQ(texture->loader->classname, "DDSTextureLoader");
	EXPECT_EQ(Bytes(texture->GetPixmap(1, 0)), Bytes(Marked(4, 1, 0)));
}

TEST_F(DDSTextureLoaderTest, BlockTexturesSmallerThanABlockHoldOnePaddedBlock)
{
	for (const char* compression : {"dxt1", "dxt5"})
	{
		for (const char* size : {"1x1", "2x2", "3x3"})
		{
			SCOPED_TRACE(std::string(compression) + " " + size);
			// Without alpha ImageMagick writes DXT1 whatever it was asked.
			const auto path = Magick(std::string(compression) + size + ".dds", {"-size", size, "gradient:orange-navy", "-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", "+channel", "-define", std::string("dds:compression=") + compression});
			auto texture = ReadTexture(path);
			ASSERT_NE(texture, nullptr);
			// ImageMagick gives the 2x2 file its 1x1 level too; that one is read past.
			EXPECT_EQ(texture->CountMipmaps(), 1);
			auto pixels = texture->GetPixels(0, 0);
			ASSERT_NE(pixels, nullptr);
			// One whole block is stored however small the image: 8 bytes for DXT1, 16 for DXT5.
			EXPECT_EQ(pixels->GetSize(), std::string(compression) == "dxt1" ? 8u : 16u);
			ASSERT_NE(texture->preview, nullptr);
			const auto ours = Decoded(texture, 0, 0), theirs = MagickRgba(path, dir / "small.rgba");
			// The padding must not reach the decoded image: 3x3 gives 36 bytes, although its block
			// covers 16 pixels.
			ASSERT_EQ(ours.size(), theirs.size());
			for (size_t i = 0; i < ours.size(); ++i) EXPECT_LE(std::abs(int(ours[i]) - int(theirs[i])), i % 4 != 3 ? 1 : 0) << i;
		}
	}
}

TEST_F(DDSTextureLoaderTest, OddSizedLevelsOfABlockChainLoad)
{
	// A 20x20 DXT1 chain down to 1x1, each level's blocks as ImageMagick encodes that size.
	std::vector<uint8_t> file;
	std::vector<std::filesystem::path> levels;
	// Integer halving gives sides of 20, 10, 5, 2 and 1, so five files are made.
	for (int32_t side = 20, level = 0; side >= 1; side = side / 2, ++level)
	{
		const std::string size = std::to_string(side) + "x" + std::to_string(side);
		levels.push_back(Magick("level" + std::to_string(level) + ".dds", {"-size", size, "plasma:", "-define", "dds:compression=dxt1", "-define", "dds:mipmaps=0"}));
		const auto bytes = FileBytes(levels.back());
		ASSERT_GT(bytes.size(), 128u);
		// Only the first file keeps its 128-byte header; the others add just their blocks, which
		// forms one chain behind one header.
		file.insert(file.end(), bytes.begin() + (level == 0 ? 0 : 128), bytes.end());
	}
	// Sides are rounded up to whole blocks: 5x5, 3x3, 2x2, 1 and 1 make 40 blocks of 8 bytes, 448
	// bytes with the header.
	ASSERT_EQ(file.size(), 128u + 8 * (25 + 9 + 4 + 1 + 1));
	// The header comes from a file with a single level, so it must be changed to announce the
	// chain. Offsets count from the start of the file, magic included, and fields are
	// little-endian: 0x02 in byte 10 is 0x20000 in the flags that begin at byte 8.
	file[10] |= 0x02; // header flags: the mip-map count is set
	file[28] = static_cast<uint8_t>(levels.size());
	file[108] |= 0x08; // caps: complex
	file[110] |= 0x40; // caps: mip-map
	const auto path = dir / "chain.dds";
	WriteBytes(path, file);

	for (int32_t level : {1, 2})
	{
		SCOPED_TRACE(level);
		auto pixmap = LoadPixmap(WString(Wide(path)), level, 0, LOAD_QUIET | LOAD_NO_CACHE);
		ASSERT_NE(pixmap, nullptr);
		EXPECT_EQ(pixmap->size, iVec2(20 >> level, 20 >> level));
		// 10 pixels need 3 blocks and 5 pixels need 2, so plain division by 4 would come out one
		// short.
		EXPECT_EQ(pixmap->blocks, iVec2(level == 1 ? 3 : 2, level == 1 ? 3 : 2));
		// All five levels of the file count here, including the two that the texture below does
		// not keep.
		EXPECT_EQ(pixmap->sourcetexture.mipcount, 5);
		const auto ours = Bytes(pixmap->Convert(TEXTURE_RGBA)), theirs = MagickRgba(levels[size_t(level)], dir / "level.rgba");
		ASSERT_EQ(ours.size(), theirs.size());
		for (size_t i = 0; i < ours.size(); ++i) EXPECT_LE(std::abs(int(ours[i]) - int(theirs[i])), i % 4 != 3 ? 1 : 0) << i;
	}

	// The texture keeps the 20, 10 and 5 levels; the 5x5 one is also the preview.
	auto texture = ReadTexture(path);
	ASSERT_NE(texture, nullptr);
	EXPECT_EQ(texture->CountMipmaps(), 3);
	ASSERT_NE(texture->GetPixmap(2, 0), nullptr);
	EXPECT_EQ(Bytes(texture->GetPixmap(1, 0)), Bytes(LoadPixmap(WString(Wide(path)), 1, 0, LOAD_QUIET | LOAD_NO_CACHE)));
	ASSERT_NE(texture->preview, nullptr);
	EXPECT_EQ(texture->preview->size, iVec2(5, 5));
}

TEST_F(DDSTextureLoaderTest, VolumeChainWithEveryLevelFullReadsBackLevelByLevel)
{
	// Four 4x4 slices, then four 2x2 and four 1x1 ones: a volume level holds half the slices
	// of the one above, so the file keeps 4, 2 and 1 of them.
	std::vector<std::shared_ptr<Pixmap>> chain;
	for (int32_t level = 0; level < 3; ++level)
		for (int32_t slice = 0; slice < 4; ++slice) chain.push_back(Marked(4 >> level, level, slice));
	const auto path = dir / "volume.dds";
	ASSERT_TRUE(SaveTexture(WString(Wide(path)), TEXTURE_3D, chain, 4, 4));
	// 64, 8 and 1 pixels per group at 4 bytes each come to 292 bytes after the header, so all four
	// images of each level are written, even those a volume does not use.
	EXPECT_EQ(FileBytes(path).size(), 128u + 4 * (4 * 16 + 2 * 4 + 1));
	auto texture = ReadTexture(path);
	ASSERT_NE(texture, nullptr);
	EXPECT_EQ(texture->type, TEXTURE_3D);
	ASSERT_EQ(texture->CountMipmaps(), 3);
	for (int32_t level = 0; level < 3; ++level)
	{
		std::vector<uint8_t> expected;
		// Takes 4, 2 and 1 slices. At level 1 these are entries 4 and 5 of the chain; entries 6
		// and 7 are in the file but must not appear in the texture.
		for (int32_t slice = 0; slice < std::max(1, 4 >> level); ++slice)
		{
			const auto bytes = Bytes(chain[size_t(level * 4 + slice)]);
			expected.insert(expected.end(), bytes.begin(), bytes.end());
		}
		auto pixels = texture->GetPixels(level, 0);
		ASSERT_NE(pixels, nullptr) << level;
		const auto* data = static_cast<const uint8_t*>(pixels->GetData());
		EXPECT_EQ(std::vector<uint8_t>(data, data + pixels->GetSize()), expected) << level;
	}
}

TEST_F(DDSTextureLoaderTest, BC1KeepsItsKindThroughAFile)
{
	// A three-colour block (first colour not above the second) whose pixels all take the fourth
	// colour: opaque black in format 131, transparent black in 133.
	const std::vector<uint8_t> block = {0x00, 0xF8, 0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF};
	// Both formats use the same block bytes and differ only in the alpha of the fourth colour, so
	// the file itself has to record which of the two it holds.
	for (const auto& [format, alpha] : {std::pair{131, 255}, std::pair{133, 0}})
	{
		SCOPED_TRACE(format);
		auto image = PixmapOf(4, 4, format, block);
		// Checked before saving, so that a later mismatch points to the file and not to the
		// conversion.
		ASSERT_EQ(image->Convert(TEXTURE_RGBA)->ReadPixel(2, 2), Rgba(0, 0, 0, alpha));
		const auto path = dir / ("bc1-" + std::to_string(format) + ".dds");
		ASSERT_TRUE(image->Save(WString(Wide(path)), 4));
		auto pixmap = LoadPixmap(WString(Wide(path)), 0, 0, LOAD_QUIET | LOAD_NO_CACHE);
		ASSERT_NE(pixmap, nullptr);
		EXPECT_EQ(pixmap->format, format);
		EXPECT_EQ(pixmap->Convert(TEXTURE_RGBA)->ReadPixel(2, 2), Rgba(0, 0, 0, alpha));
		auto texture = ReadTexture(path);
		ASSERT_NE(texture, nullptr);
		EXPECT_EQ(texture->GetFormat(), format);
		// Other readers still take the file.
		EXPECT_EQ(PillowRgba(path, dir / "bc1.rgba").size(), 64u);
	}
}

// A file loaded as a texture first and then as a pixmap: each kind comes back from its own load,
// and the texture keeps its place in the asset cache.
TEST_F(DDSTextureLoaderTest, PixmapOfAFileCachedAsATextureLoadsAndLeavesTheTextureCached)
{
	const auto path = dir / "both.dds";
	ASSERT_TRUE(SaveTexture(WString(Wide(path)), TEXTURE_2D, {Marked(8, 0, 0), Marked(4, 1, 0)}, 1, 0));
	const WString wide(Wide(path));
	const auto texture = LoadTexture(wide, LOAD_QUIET | LOAD_KEEP_PIXELS);
	ASSERT_NE(texture, nullptr);

	// No LOAD_NO_CACHE here, unlike the tests above: the path already belongs to a cached texture,
	// and the load must still give a pixmap.
	const auto pixmap = LoadPixmap(wide, 1, 0, LOAD_QUIET);
	ASSERT_NE(pixmap, nullptr);
	EXPECT_EQ(Bytes(pixmap), Bytes(Marked(4, 1, 0)));
	// Compares pointers, so a second texture with equal contents would fail.
	EXPECT_EQ(LoadTexture(wide, LOAD_QUIET), texture);
	// If the pixmap had taken over the cache entry, the cast would give null.
	EXPECT_EQ(std::dynamic_pointer_cast<Texture>(FindLoadedAsset(wide)), texture);
}
