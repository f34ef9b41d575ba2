/*
 * Runs textures, pixmaps and materials through loaded plug-ins and checks the results, the printed
 * lines and that no plug-in context stays open. PluginTextureBridgeTest drives a fixture plug-in
 * with the small files made by Request, to test the engine's side of the exchange: fallback, block
 * sizes, conversion, materials and saving. TexturePluginTest loads an image plug-in and takes
 * ImageMagick's decoding as the reference. Each fixture keeps its plug-in in a member for the
 * length of the test.
 */
#include <gtest/gtest.h>

#include "Classes/Assets/Material.h"
#include "Classes/Assets/Texture.h"
#include "Classes/Files/File.h"
#include "Classes/Files/LoadFlags.h"
#include "Classes/Files/SaveFlags.h"
#include "Classes/Loaders/Plugin.h"
#include "Classes/Pixmap/Pixmap.h"
#include "Classes/Pixmap/SaveTexture.h"
#include "LoadersTestSupport.h"
#include "TextureTestSupport.h"
#include "TestPaths.h"

using namespace Orvex;
using namespace TextureTest;
using LoadersTest::ContextsOpen;
using LoadersTest::PrintedLines;

namespace
{
	// The request the fixture plug-in answers with a block.
	std::vector<uint8_t> Request(int32_t version, int32_t levels, int32_t faces = 1, int32_t shortentry = -1)
	{
		ByteWriter b;
		// Four tag bytes and four words. The version picks the fixture's behaviour: 200 and 201
		// are answered, 202 is passed over. shortentry names the image handed back one byte short,
		// and its default of -1 matches none.
		b.Raw({'T', 'B', 'L', 'K'}).U32(uint32_t(version)).U32(uint32_t(levels)).U32(uint32_t(faces)).U32(uint32_t(shortentry));
		return b.data;
	}

	class PluginTextureBridgeTest : public TempDirTest
	{
	protected:
		std::shared_ptr<Plugin> plugin;

		void SetUp() override
		{
			TempDirTest::SetUp();
			plugin = LoadPlugin(u"Plugins/TextureBlockPlugin", LOAD_QUIET);
			// A fatal failure in SetUp makes gtest skip the test body, so the tests can use plugin
			// without checking it.
			ASSERT_NE(plugin, nullptr);
		}
	};

	class TexturePluginTest : public TempDirTest
	{
	protected:
		std::shared_ptr<Plugin> plugin;

		void SetUp() override
		{
			TempDirTest::SetUp();
			plugin = LoadPlugin(WString(OrvexTest::TestPath("ORVEX_PLUGIN_DIR") + "/FITextureLoader"), LOAD_QUIET);
			ASSERT_NE(plugin, nullptr);
		}

		// Runs ImageMagick with the output path as last argument. A failed run is recorded but
		// does not stop the test, and the path is returned even if no file was written.
		std::filesystem::path Magick(const std::string& name, const std::vector<std::string>& arguments)
		{
			const auto path = dir / name;
			std::vector<std::string> command = {"/usr/bin/convert"};
			command.insert(command.end(), arguments.begin(), arguments.end());
			command.push_back(path.string());
			EXPECT_EQ(RunProgram(command), 0);
			return path;
		}
	};
}

TEST_F(PluginTextureBridgeTest, TextureParseFallsBackToPluginBlocks)
{
	auto texture = LoadTexture(StreamOf(Request(200, 3)), LOAD_QUIET | LOAD_KEEP_PIXELS);
	ASSERT_NE(texture, nullptr);
	EXPECT_EQ(texture->CountMipmaps(), 3);
	EXPECT_EQ(texture->flags, TEXTURE_MIPMAPS);
	// The fixture raises the first byte by 16 a level for a single face, so level 2 starts with
	// 32.
	EXPECT_EQ(static_cast<uint8_t*>(texture->GetPixels(2, 0)->GetData())[0], 32);
	// The context is closed by the time the load returns, although the texture is still held.
	EXPECT_EQ(ContextsOpen(*plugin), 0);

	texture = LoadTexture(StreamOf(Request(201, 2, 6)), LOAD_QUIET);
	ASSERT_NE(texture, nullptr);
	EXPECT_EQ(texture->CountFaces(), 6);

	// Another version is passed over without a word; a wrong size stops the parse with one.
	std::vector<std::string> lines;
	lines = PrintedLines([] { EXPECT_EQ(LoadTexture(StreamOf(Request(202, 1)), LOAD_QUIET), nullptr); });
	EXPECT_TRUE(lines.empty());
	lines = PrintedLines([] { EXPECT_EQ(LoadTexture(StreamOf(Request(201, 2, 1, 1)), LOAD_QUIET), nullptr); });
	// The chain starts at 64 x 32, so level 1 is 32 x 16 at four bytes, 2048; shortentry 1 takes
	// one byte off it. LOAD_QUIET drops the loading line but not this error.
	EXPECT_EQ(lines, std::vector<std::string>{"Error: Texture reader expected mipmap to be a size of 2048 but was given a size of 2047"});
	EXPECT_EQ(ContextsOpen(*plugin), 0);
}

TEST_F(PluginTextureBridgeTest, LoadPixmapPicksOneImage)
{
	auto data = StreamOf(Request(201, 3))->GetBuffer();
	// Level 9 is beyond the three that exist and is brought back to the last one: 64 x 32 halved
	// twice is 16 x 8.
	auto last = plugin->LoadPixmap(data, u"x", 9, 0, 0, 0);
	ASSERT_NE(last, nullptr);
	EXPECT_EQ(last->size, iVec2(16, 8));
	EXPECT_EQ(PixmapTest::Bytes(last)[0], 32);
	// The pixmap holds one image but still reports the length of the chain it came from.
	EXPECT_EQ(last->sourcetexture.mipcount, 3);
	// The index after the level is not clamped the same way: 1 with a single face gives null.
	EXPECT_EQ(plugin->LoadPixmap(data, u"x", 0, 1, 0, 0), nullptr);
	EXPECT_EQ(ContextsOpen(*plugin), 0);

	// Through pixmap loading, from a file the engine cannot read itself.
	WriteBytes(dir / "level.blk", Request(200, 3));
	// LOAD_NO_CACHE keeps the pixmap cache out of it, so the file really goes through the plug-in.
	// Level 1 is 32 x 16 and starts with 16.
	auto pixmap = LoadPixmap(WString(Wide(dir / "level.blk")), 1, 0, LOAD_QUIET | LOAD_NO_CACHE);
	ASSERT_NE(pixmap, nullptr);
	EXPECT_EQ(pixmap->size, iVec2(32, 16));
	EXPECT_EQ(PixmapTest::Bytes(pixmap)[0], 16);
}

TEST_F(PluginTextureBridgeTest, ConversionAsksThePluginFirst)
{
	auto calls = LoadersTest::TestEntry<int (*)()>(*plugin, "TestConvertCalls");
	auto rgba = PixmapOf(2, 1, TEXTURE_RGBA, {1, 2, 3, 4, 5, 6, 7, 8});
	// The plug-in's counter runs on, so the checks compare against a starting value.
	const int before = calls();
	auto bgra = rgba->Convert(TEXTURE_BGRA);
	ASSERT_NE(bgra, nullptr);
	// Red and blue change places in each pixel and alpha stays: 1, 2, 3, 4 becomes 3, 2, 1, 4.
	EXPECT_EQ(PixmapTest::Bytes(bgra), (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
	// One call to probe whether the plug-in can do it and one to convert.
	EXPECT_EQ(calls() - before, 2);
	// A probe answered 0 is not followed by a second call; the engine converts itself.
	auto rgb = rgba->Convert(TEXTURE_RGB);
	ASSERT_NE(rgb, nullptr);
	EXPECT_EQ(calls() - before, 3);
	// Asked directly, the plug-in has no engine fallback behind it, so the refused probe comes
	// back as null and adds one call.
	EXPECT_EQ(plugin->ConvertPixmap(rgba, TEXTURE_RGB), nullptr);
	EXPECT_EQ(calls() - before, 4);
}

TEST_F(PluginTextureBridgeTest, MaterialAnswersGoBackThroughTheParseOnce)
{
	auto calls = LoadersTest::TestEntry<int (*)()>(*plugin, "TestMaterialCalls");
	const int before = calls();
	auto material = CreateMaterial();
	// The echoed answer is no material either; its parse does not ask the same plug-in again.
	EXPECT_FALSE(material->Load(StreamOf({'M', 'A', 'T', 'R', '1'}), LOAD_QUIET));
	EXPECT_EQ(calls() - before, 1);
	EXPECT_FALSE(material->Load(StreamOf({'n', 'o'}), LOAD_QUIET));
	// The guard against asking twice lasts for one load only; this new load asks again.
	EXPECT_EQ(calls() - before, 2);
	EXPECT_EQ(ContextsOpen(*plugin), 0);

	// An answer that is a material file is read as one; the plug-in is free for the next load.
	const std::string json = R"(MATJ{"material": {"roughness": 0.25, "color": [1, 0, 0, 1]}})";
	for (int round = 0; round < 2; ++round)
	{
		EXPECT_TRUE(material->Load(StreamOf(std::vector<uint8_t>(json.begin(), json.end())), LOAD_QUIET));
		EXPECT_EQ(material->GetRoughness(), 0.25f);
		EXPECT_EQ(material->GetColor(), Vec4(1, 0, 0, 1));
		EXPECT_EQ(ContextsOpen(*plugin), 0);
		// Puts another value in place, so the second round cannot pass on the roughness left by
		// the first.
		material->SetRoughness(1);
	}
}

TEST_F(PluginTextureBridgeTest, SaveTextureHandsEveryImageOver)
{
	std::vector<std::shared_ptr<Pixmap>> chain = {PixmapOf(2, 2, TEXTURE_RGBA, std::vector<uint8_t>(16, 9)), PixmapOf(1, 1, TEXTURE_RGBA, {5, 0, 0, 0})};
	const auto path = dir / "x.blk";
	ASSERT_TRUE(SaveTexture(WString(Wide(path)), TEXTURE_2D, chain, 1, SAVE_QUIET));
	const auto bytes = FileBytes(path);
	// The fixture writes a text summary: size, format, image and layer counts, then each image as
	// its size and first byte. The filled 2 x 2 image shows as 2x2:9 and the 1 x 1 as 1x1:5.
	EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "blk 1 2x2 37 count 2 layers 1 flags 4 2x2:9 1x1:5");
	EXPECT_EQ(ContextsOpen(*plugin), 0);

	// No live plug-in writes PNG files.
	std::vector<std::string> lines = PrintedLines([&] { EXPECT_FALSE(SaveTexture(WString(Wide(dir / "x.png")), TEXTURE_2D, chain, 1, SAVE_QUIET)); });
	// SAVE_QUIET does not hold back errors, and the refusal comes before a file is created.
	EXPECT_EQ(lines, std::vector<std::string>{"Error: No plugin found for file extension png"});
	EXPECT_FALSE(std::filesystem::exists(dir / "x.png"));
}

TEST_F(TexturePluginTest, LoadPixmapReadsPngAndJpegThroughThePlugin)
{
	// Over the 70 columns i/w goes from 0 to 69/70, so alpha climbs from 0.2 to about 0.99. The
	// PNG keeps this ramp, which shows up any mistake in alpha; JPEG has no alpha channel.
	const std::vector<std::string> rose = {"rose:", "-alpha", "set", "-channel", "A", "-fx", "0.2+0.8*i/w", "+channel"};
	for (const char* name : {"rose.png", "rose.jpg"})
	{
		SCOPED_TRACE(name);
		const auto path = Magick(name, rose);
		std::vector<std::string> lines;
		std::shared_ptr<Pixmap> pixmap;
		lines = PrintedLines([&] { pixmap = LoadPixmap(WString(Wide(path))); });
		ASSERT_NE(pixmap, nullptr);
		// Just the loading line: trying readers that do not know the file must print nothing.
		EXPECT_EQ(lines, std::vector<std::string>{"Loading pixmap \"" + path.string() + "\""});
		EXPECT_EQ(pixmap->size, iVec2(70, 46));
		EXPECT_EQ(pixmap->format, TEXTURE_RGBA);
		const auto ours = PixmapTest::Bytes(pixmap), theirs = MagickRgba(path, dir / "magick.rgba");
		// MagickRgba gives an empty vector on failure, so the sizes must match before the loop
		// indexes both.
		ASSERT_EQ(ours.size(), theirs.size());
		int worst = 0;
		for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int(ours[i]) - int(theirs[i])));
		// PNG is lossless and must match exactly. JPEG decoders may round differently, so 2 steps
		// a channel are allowed.
		EXPECT_LE(worst, std::string(name) == "rose.png" ? 0 : 2);
		// The cache gives the same pixmap while it is held.
		EXPECT_EQ(LoadPixmap(WString(Wide(path)), 0, 0, LOAD_QUIET), pixmap);
	}
	const auto missing = dir / "missing.png";
	auto lines = PrintedLines([&] { EXPECT_EQ(LoadPixmap(WString(Wide(missing))), nullptr); });
	// The loading line comes out before the file is tried, so a missing file gives both lines in
	// this order.
	EXPECT_EQ(lines, (std::vector<std::string>{"Loading pixmap \"" + missing.string() + "\"", "Error: Failed to load pixmap \"" + missing.string() + "\""}));
}

TEST_F(TexturePluginTest, TexturesAndSavedFiles)
{
	const auto png = Magick("t.png", {"-size", "8x4", "gradient:red-blue"});
	// The pixels are kept because GetPixmap is asked for them further down.
	auto texture = LoadTexture(WString(Wide(png)), LOAD_QUIET | LOAD_KEEP_PIXELS);
	ASSERT_NE(texture, nullptr);
	EXPECT_EQ(texture->GetWidth(), 8);
	// The gradient has no transparency, yet the texture is four-channel, as the pixmaps from this
	// plug-in are.
	EXPECT_EQ(texture->GetFormat(), TEXTURE_RGBA);
	EXPECT_EQ(texture->loader, nullptr);

	auto pixmap = texture->GetPixmap(0, 0);
	ASSERT_NE(pixmap, nullptr);
	const auto saved = dir / "x.png";
	EXPECT_TRUE(pixmap->Save(WString(Wide(saved)), SAVE_QUIET));
	EXPECT_EQ(RunProgram({"/usr/bin/identify", saved.string()}), 0);
	// Decoded pixels are compared, not files, since two PNG encoders may compress the same image
	// differently.
	EXPECT_EQ(MagickRgba(saved, dir / "back.rgba"), MagickRgba(png, dir / "front.rgba"));
}
