/*
 * Exercises a texture's size arithmetic, uploads, clipping, reset and sharing, judging them by
 * returned values and by the number of commands posted for the render thread. ExpectPosted pairs a
 * callable with the number of commands it must post, PrintedLines collects the messages it prints,
 * and Raised returns the text of the error it raises. Together they tell apart three kinds of
 * refusal: a quiet false or null, a printed error and a raised one. Described and Ramp build the
 * textures and pixmaps that many of the tests start from.
 */
#include "AssetsTestSupport.h"

using namespace Orvex;
using AssetsTest::AssetsFixture;
using AssetsTest::PrintedLines;

namespace
{
	class TextureTest : public AssetsFixture
	{
	};

	// The type is set before Initialize, which has no parameter for it. The layers argument is the
	// depth of a 3D texture and the face count of a cube: 8x8 with 4 layers halves to 4x4x2, while
	// a cube passes 6.
	std::shared_ptr<Texture> Described(int32_t type, int32_t width, int32_t height, TextureFormat format, int32_t flags, int32_t layers = 1)
	{
		auto texture = std::make_shared<Texture>();
		texture->type = type;
		EXPECT_TRUE(texture->Initialize(width, height, format, flags, 0, layers, 0, 0));
		return texture;
	}

	// A pixmap whose pixel at (x, y) holds x in red and y in green.
	std::shared_ptr<Pixmap> Ramp(int32_t width, int32_t height)
	{
		auto image = CreatePixmap(width, height, TEXTURE_RGBA);
		auto* bytes = static_cast<uint8_t*>(image->pixels->GetData());
		for (int32_t y = 0; y < height; ++y)
		{
			for (int32_t x = 0; x < width; ++x)
			{
				// Rows are packed with no padding at four bytes a pixel, so in a pixmap 8 wide the
				// pixel (2, 1) starts at byte (8 + 2) * 4 = 40.
				uint8_t* p = bytes + (size_t(y) * size_t(width) + size_t(x)) * 4;
				p[0] = uint8_t(x);
				p[1] = uint8_t(y);
				p[2] = 0;
				p[3] = 255;
			}
		}
		return image;
	}

	uint8_t RedAt(const std::shared_ptr<Pixmap>& image, int32_t x, int32_t y)
	{
		return static_cast<const uint8_t*>(image->pixels->GetData())[(size_t(y) * size_t(image->size.x) + size_t(x)) * 4];
	}
}

TEST_F(TextureTest, LevelCountsAndSizes)
{
	struct Case
	{
		int32_t width, height;
		TextureFormat format;
		// The larger side sets the count: 1024 halves ten times to reach 1, giving 11 levels
		// whichever side it is. In format 131, 256 stops at 4 after six halvings, giving 7.
		int32_t flags, levels;
	} cases[] = {
		{1024, 512, TEXTURE_RGBA, TEXTURE_MIPMAPS, 11},
		{512, 1024, TEXTURE_RGBA, TEXTURE_MIPMAPS, 11},
		{1024, 512, TEXTURE_RGBA, 0, 1},
		{256, 64, TEXTURE_RGBA, TEXTURE_MIPMAPS, 9},
		// The chain of a block format ends at one block.
		{4, 4, TextureFormat(131), TEXTURE_MIPMAPS, 1},
		{256, 256, TextureFormat(131), TEXTURE_MIPMAPS, 7},
	};
	for (const Case& c : cases)
	{
		auto texture = Described(TEXTURE_2D, c.width, c.height, c.format, c.flags);
		EXPECT_EQ(texture->CountMipmaps(), c.levels) << c.width << "x" << c.height << " flags " << c.flags;
	}

	// Levels halve rounding down, as the device and the texture files size them.
	auto odd = Described(TEXTURE_2D, 5, 3, TEXTURE_RGBA, TEXTURE_MIPMAPS);
	EXPECT_EQ(odd->CountMipmaps(), 3);
	EXPECT_EQ(odd->GetMipmapSize(1), iVec3(2, 1, 1));
	EXPECT_EQ(odd->GetMipmapSize(2), iVec3(1, 1, 1));
	EXPECT_EQ(odd->GetMipmapDataSize(1), 8u);
	auto volume = Described(TEXTURE_3D, 8, 8, TEXTURE_RGBA, TEXTURE_MIPMAPS, 4);
	EXPECT_EQ(volume->CountFaces(), 1);
	EXPECT_EQ(volume->GetMipmapSize(1), iVec3(4, 4, 2));
}

TEST_F(TextureTest, InitializeRefusesWhatTheDeviceCannotHoldAndPostsNothing)
{
	auto texture = std::make_shared<Texture>();
	ExpectPosted([&] {
		// Zero width, an unknown format and zero layers are refused before anything is posted, and
		// the same object can still be initialised afterwards.
		EXPECT_FALSE(texture->Initialize(0, 4, TEXTURE_RGBA, 0, 0, 1, 0, 0));
		EXPECT_FALSE(texture->Initialize(4, 4, TextureFormat(12345), 0, 0, 1, 0, 0));
		EXPECT_FALSE(texture->Initialize(4, 4, TEXTURE_RGBA, 0, 0, 0, 0, 0));
	}, 0);
	ExpectPosted([&] { EXPECT_TRUE(texture->Initialize(4, 4, TEXTURE_RGBA, TEXTURE_CLAMP_V, 0, 1, 1, 0)); }, 1);
	EXPECT_EQ(texture->clamp, (std::array<bool, 3>{false, true, false}));
}

TEST_F(TextureTest, CreateTextureRefusals)
{
	std::vector<std::string> lines = PrintedLines([] { EXPECT_EQ(CreateTexture(TEXTURE_2D, 4, 4, TEXTURE_RGB), nullptr); });
	EXPECT_TRUE(lines.empty());
	lines = PrintedLines([] { EXPECT_EQ(CreateTexture(TEXTURE_CUBE, 4, 4, TEXTURE_RGBA, {}, 1), nullptr); });
	EXPECT_EQ(lines, std::vector<std::string>{"Error: Texture type TEXTURE_CUBE must have 6 layers"});
	EXPECT_EQ(Raised([] { CreateTexture(TEXTURE_2D, 4, 4, TEXTURE_RGBA, {}, 1, 0, 0, 4); }), "Assert failed.");

	// Three levels of the nine that 256x256 needs: too short unless the flags ask for the rest to
	// be built.
	std::vector<std::shared_ptr<Pixmap>> chain = {CreatePixmap(256, 256), CreatePixmap(128, 128), CreatePixmap(64, 64)};
	lines = PrintedLines([&] { EXPECT_EQ(CreateTexture(TEXTURE_2D, 256, 256, TEXTURE_RGBA, chain, 1, TEXTURE_MIPMAPS), nullptr); });
	EXPECT_EQ(lines, std::vector<std::string>{"Error: Mipmap chain is incorrect size and TEXTURE_GENMIPMAPS is not included in texture flags."});

	// With level building the three levels go up and the rest is built: initialise, three
	// uploads, one build.
	std::shared_ptr<Texture> built;
	ExpectPosted([&] { built = CreateTexture(TEXTURE_2D, 256, 256, TEXTURE_RGBA, chain, 1, TEXTURE_MIPMAPS | TEXTURE_GENMIPMAPS); }, 5);
	ASSERT_NE(built, nullptr);
	EXPECT_EQ(built->CountMipmaps(), 9);
	EXPECT_EQ(built->GetFilter(), 1);

	// Level 1 of a 256x256 texture must be 128x128. Level building fills in missing levels but
	// does not excuse a supplied one of the wrong size, which raises instead of returning null.
	chain[1] = CreatePixmap(100, 100);
	EXPECT_EQ(Raised([&] { CreateTexture(TEXTURE_2D, 256, 256, TEXTURE_RGBA, chain, 1, TEXTURE_MIPMAPS | TEXTURE_GENMIPMAPS); }), "Mipmap is incorrect size.");
}

TEST_F(TextureTest, EmptyChainZeroesEveryLevelOfEveryFace)
{
	// Initialise, then 6 faces of 3 levels.
	std::shared_ptr<Texture> cube;
	ExpectPosted([&] { cube = CreateTexture(TEXTURE_CUBE, 4, 4, TEXTURE_RGBA, {}, 6, TEXTURE_MIPMAPS); }, 1 + 18);
	ASSERT_NE(cube, nullptr);
	EXPECT_EQ(cube->GetFilter(), 1);
	auto copy = std::dynamic_pointer_cast<Texture>(cube->Copy());
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->GetType(), TEXTURE_CUBE);
	EXPECT_EQ(copy->CountFaces(), 6);
	EXPECT_EQ(copy->CountMipmaps(), 3);
	EXPECT_NE(copy->GetRenderTexture(), cube->GetRenderTexture());
}

TEST_F(TextureTest, UploadChecks)
{
	auto texture = Described(TEXTURE_2D, 8, 8, TEXTURE_RGBA, TEXTURE_MIPMAPS);
	EXPECT_EQ(Raised([&] { texture->SetPixels(CreateBuffer(8 * 8 * 4 - 1), 0, 0); }), "Assert failed.");
	// 8x8 has levels 0 to 3. Four bytes would suit a 1x1 level, so it is the index 4 that fails.
	EXPECT_EQ(Raised([&] { texture->SetPixels(CreateBuffer(4), 4, 0); }), "Assert failed.");
	EXPECT_EQ(Raised([&] { texture->SetPixels(CreatePixmap(8, 8, TEXTURE_BGRA), 0, 0); }), "Pixmap format does not match texture format");
	EXPECT_EQ(Raised([&] { texture->SetPixels(CreatePixmap(8, 4), 0, 0); }), "Pixmap size does not match mipmap size");
	// Initialize accepts a 2x2 texture in a block format; the refusal comes only at the upload.
	auto block = Described(TEXTURE_2D, 2, 2, TextureFormat(131), 0);
	EXPECT_EQ(Raised([&] { block->SetPixels(CreatePixmap(2, 2, TextureFormat(131)), 0, 0); }), "Compressed image formats cannot be smaller than 4x4");

	// The upload is a private copy: the caller may change its buffer at once.
	texture->keeppixels = true;
	texture->Initialize(8, 8, TEXTURE_RGBA, 0, 0, 1, 0, 0);
	auto data = CreateBuffer(8 * 8 * 4);
	data->Clear();
	ExpectPosted([&] { texture->SetPixels(data, 0, 0); }, 1);
	static_cast<uint8_t*>(data->GetData())[0] = 9;
	EXPECT_EQ(static_cast<uint8_t*>(texture->GetPixels(0, 0)->GetData())[0], 0);
}

TEST_F(TextureTest, LevelFourMakesThePreview)
{
	// 32 halves to 16, 8, 4 and 2, so level 4 is 2x2. The preview appears only with that upload,
	// and comes out as RGBA although the texture is BGRA.
	auto texture = Described(TEXTURE_2D, 32, 32, TextureFormat(TEXTURE_BGRA), TEXTURE_MIPMAPS);
	for (int32_t level = 0; level < 4; ++level) texture->SetPixels(CreateBuffer(texture->GetMipmapDataSize(level)), level, 0);
	EXPECT_EQ(texture->preview, nullptr);
	texture->SetPixels(CreateBuffer(texture->GetMipmapDataSize(4)), 4, 0);
	ASSERT_NE(texture->preview, nullptr);
	EXPECT_EQ(texture->preview->size, iVec2(2, 2));
	EXPECT_EQ(texture->preview->format, TEXTURE_RGBA);
}

TEST_F(TextureTest, SubPixelsClipToThePixmapAndTheLevel)
{
	auto texture = std::make_shared<Texture>();
	texture->keeppixels = true;
	ASSERT_TRUE(texture->Initialize(8, 4, TEXTURE_RGBA, 0, 0, 1, 0, 0));
	// Zeroed alpha marks untouched pixels, because Ramp writes 255 into the alpha of every pixel.
	auto zeros = CreateBuffer(8 * 4 * 4);
	zeros->Clear();
	texture->SetPixels(zeros, 0, 0);
	auto source = Ramp(8, 4);

	// At dstx -2 the pixmap's column 2 lands in column 0.
	ExpectPosted([&] { texture->SetSubPixels(source, 0, 0, 4, 4, -2, 0, 0, 0); }, 1);
	auto kept = texture->GetPixmap(0, 0);
	EXPECT_EQ(RedAt(kept, 0, 0), 2);
	EXPECT_EQ(RedAt(kept, 1, 3), 3);
	// Row 2, column 0 was written; row 0, column 2 lies just right of the two columns that survive
	// the clip and keeps its zero alpha.
	EXPECT_EQ(static_cast<const uint8_t*>(kept->pixels->GetData())[(2 * 8 + 0) * 4 + 3], 255);
	EXPECT_EQ(static_cast<const uint8_t*>(kept->pixels->GetData())[(0 * 8 + 2) * 4 + 3], 0);

	// Wholly left, wholly below, or clipped to nothing by the other side: nothing is posted.
	ExpectPosted([&] {
		texture->SetSubPixels(source, 0, 0, 4, 4, -4, 0, 0, 0);
		texture->SetSubPixels(source, 0, 0, 4, 4, 0, 4, 0, 0);
		// The pixmap's edge leaves only column 7 of the source, and dstx -2 drops the first two
		// columns, so nothing remains.
		texture->SetSubPixels(source, 7, 0, 4, 4, -2, 0, 0, 0);
	}, 0);

	// A source rectangle running off the pixmap is cut to it.
	ExpectPosted([&] { texture->SetSubPixels(Ramp(3, 3), 1, 1, 4, 4, 5, 0, 0, 0); }, 1);
	// From (1, 1) a 3x3 pixmap has only 2x2 left, which lands in columns 5 and 6 with red 1 and 2.
	EXPECT_EQ(RedAt(texture->GetPixmap(0, 0), 5, 0), 1);
	EXPECT_EQ(RedAt(texture->GetPixmap(0, 0), 6, 1), 2);

	std::vector<std::string> lines = PrintedLines([&] {
		// A wrong format is printed and skipped here, whereas SetPixels raises for it.
		ExpectPosted([&] { texture->SetSubPixels(CreatePixmap(4, 4, TEXTURE_BGRA), 0, 0, 2, 2, 0, 0, 0, 0); }, 0);
	});
	EXPECT_EQ(lines, std::vector<std::string>{"Error: Pixmap format in Texture::SetSubPixels() must match texture."});
	// The whole level at (0, 0) is an upload, with its size checks.
	EXPECT_EQ(Raised([&] { texture->SetSubPixels(Ramp(4, 4), 0, 0, 8, 4, 0, 0, 0, 0); }), "Pixmap size does not match mipmap size");
	// A zero width raises, unlike a valid rectangle that clipping empties.
	EXPECT_EQ(Raised([&] { texture->SetSubPixels(source, 0, 0, 0, 2, 1, 1, 0, 0); }), "Assert failed.");
}

TEST_F(TextureTest, BuildMipmapsOnlyForPowerOfTwoChains)
{
	// 300 is not a power of two, and the second texture has just one level, so neither posts. The
	// cube posts one build per face.
	auto odd = Described(TEXTURE_2D, 300, 256, TEXTURE_RGBA, TEXTURE_MIPMAPS);
	auto single = Described(TEXTURE_2D, 256, 256, TEXTURE_RGBA, 0);
	auto cube = Described(TEXTURE_CUBE, 256, 256, TEXTURE_RGBA, TEXTURE_MIPMAPS, 6);
	ExpectPosted([&] {
		odd->BuildMipmaps();
		single->BuildMipmaps();
	}, 0);
	ExpectPosted([&] { cube->BuildMipmaps(); }, 6);
}

TEST_F(TextureTest, ResetReplacesTheTwinAndKeepsTheSize)
{
	auto texture = Described(TEXTURE_CUBE, 16, 16, TEXTURE_RGBA, TEXTURE_MIPMAPS | TEXTURE_CLAMP_U, 6);
	auto twin = texture->GetRenderTexture();
	// The old twin is told to leave the tables.
	ExpectPosted([&] { texture->Reset(); }, 1);
	EXPECT_NE(texture->GetRenderTexture(), twin);
	EXPECT_EQ(texture->GetType(), TEXTURE_2D);
	EXPECT_EQ(texture->CountFaces(), 1);
	EXPECT_EQ(texture->clamp, (std::array<bool, 3>{}));
	EXPECT_EQ(texture->GetWidth(), 16);
	// Reset clears the clamp array but not the flags word, which still carries TEXTURE_CLAMP_U.
	EXPECT_EQ(texture->flags, TEXTURE_MIPMAPS | TEXTURE_CLAMP_U);

	// A failed load leaves the reset state with a fresh twin.
	twin = texture->GetRenderTexture();
	auto garbage = CreateBuffer(16);
	garbage->Clear();
	EXPECT_FALSE(texture->Load(CreateBufferStream(garbage), LOAD_QUIET));
	// A failed Load still replaces the twin, so a pointer fetched before the call is out of date
	// whatever the result.
	EXPECT_NE(texture->GetRenderTexture(), twin);
	EXPECT_EQ(texture->GetType(), TEXTURE_2D);
	EXPECT_EQ(texture->loader, nullptr);

	texture->bindCount = 1;
	std::vector<std::string> lines = PrintedLines([&] { EXPECT_FALSE(texture->Reload(0)); });
	EXPECT_EQ(lines, std::vector<std::string>{"Error: Texture can't be reloaded because it is currently bound to a buffer."});
}

TEST_F(TextureTest, PixmapTextureIsSharedPerFilter)
{
	auto image = Ramp(4, 4);
	auto linear = image->GetTexture(1);
	ASSERT_NE(linear, nullptr);
	// The pointer is the same while the first one keeps the texture alive. Each filter has its own
	// texture, so 0 gives another.
	EXPECT_EQ(image->GetTexture(1), linear);
	auto nearest = image->GetTexture(0);
	ASSERT_NE(nearest, nullptr);
	EXPECT_NE(nearest, linear);
	EXPECT_EQ(nearest->GetFilter(), 0);
	EXPECT_EQ(linear->GetWidth(), 4);
	EXPECT_EQ(linear->flags, TEXTURE_CLAMP_U | TEXTURE_CLAMP_V);
	// Once released, the next call makes a new one.
	linear.reset();
	EXPECT_NE(image->GetTexture(1), nullptr);
	EXPECT_EQ(CreatePixmap(4, 4, TEXTURE_RGB)->GetTexture(1), nullptr);
}
