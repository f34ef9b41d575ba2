/*
 * Follows texture assets from a file or pixmap to the device image and compares what is read back
 * with ImageMagick's decoding or with the pixels kept in memory. Loading, reloading and
 * SetSubPixels post commands to the fixture's manager; Settle runs them and flushes the uploads,
 * and only then does DeviceRgba see the result. Images are made on the spot in a temporary folder.
 */
#include "EngineManagerStandIn.h"
#include "TextureFixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <Classes/Assets/Texture.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Files/LoadFlags.h>
#include <Classes/Loaders/Plugin.h>
#include <Classes/Rendering/Vulkan/RenderingThreadManager.h>

#include "../Loaders/TextureTestSupport.h"
#include "TestPaths.h"

using namespace Orvex;

namespace
{
	// Textures whose commands reach a started device: the fixture's manager stands in as the
	// engine's and runs each batch on this thread when asked.
	class TextureAssetTest : public TextureFixture
	{
	protected:
		EngineManagerStandIn standin;
		// Held for the whole test because the loader it brings has to stay available for Reload as
		// well as for the first load.
		std::shared_ptr<Plugin> plugin;
		std::filesystem::path dir;

		void SetUp() override
		{
			TextureFixture::SetUp();
			if (HasFatalFailure()) return;
			standin.Begin(manager);
			std::string pattern = (std::filesystem::temp_directory_path() / "orvex-texture-XXXXXX").string();
			ASSERT_NE(mkdtemp(pattern.data()), nullptr);
			dir = pattern;
		}

		void TearDown() override
		{
			// The textures are gone by now; their last commands let go of the twins while the
			// device still exists.
			standin.Restore();
			plugin.reset();
			std::error_code ignored;
			if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
			TextureFixture::TearDown();
		}

		// The texture plug-in, for the files no built-in reader takes.
		bool UsePlugin()
		{
			// ASSERT macros need a function that returns void, so the check is an EXPECT and the
			// result goes to the caller, who can stop the test with ASSERT_TRUE.
			plugin = LoadPlugin(WString(OrvexTest::TestPath("ORVEX_PLUGIN_DIR") + "/FITextureLoader"), LOAD_QUIET);
			EXPECT_NE(plugin, nullptr);
			return plugin != nullptr;
		}

		// Runs what the textures posted, then uploads it.
		void Settle()
		{
			// The order matters: Submit hands the pixels to the render textures, and FlushUploads
			// can send only what has already arrived there.
			manager->Submit();
			device->FlushUploads();
		}

		std::filesystem::path Magick(const std::string& name, const std::vector<std::string>& arguments)
		{
			const auto path = dir / name;
			std::vector<std::string> command = {"/usr/bin/convert"};
			command.insert(command.end(), arguments.begin(), arguments.end());
			command.push_back(path.string());
			EXPECT_EQ(PixmapTest::RunProgram(command), 0);
			return path;
		}

		// Level 0 of the texture's device image as RGBA8.
		std::vector<uint8_t> DeviceRgba(const std::shared_ptr<Orvex::Texture>& texture, int32_t level = 0)
		{
			// The raw bytes are in the texture's own format, so they are wrapped in a pixmap of
			// that format and converted if it is not RGBA. If either step yields nothing the
			// result is empty, which does not match a real image.
			const std::vector<uint8_t> raw = ReadBack(texture->GetRenderTexture(), level, 0);
			auto image = CreatePixmap(texture->GetMipmapWidth(level), texture->GetMipmapHeight(level), texture->GetFormat(), Bytes(raw));
			if (image == nullptr) return {};
			if (image->format != TEXTURE_RGBA) image = image->Convert(TEXTURE_RGBA);
			return image ? PixmapTest::Bytes(image) : std::vector<uint8_t>();
		}

		static int Worst(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
		{
			// Two bytes differ by 255 at most, so 256 marks a size mismatch that no tolerance in
			// use here lets through.
			if (a.size() != b.size()) return 256;
			int worst = 0;
			for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
			return worst;
		}
	};
}

TEST_F(TextureAssetTest, FilesThroughThePluginReachTheDevice)
{
	struct Case
	{
		const char* name;
		std::vector<std::string> arguments;
		// Largest difference allowed in any one channel. The 8-bit PNG is lossless and must match
		// exactly, while two JPEG decoders may round differently.
		int tolerance;
	} cases[] = {
		{"ramp.png", {"-size", "37x21", "gradient:red-blue", "-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", "+channel", "-depth", "8"}, 0},
		{"photo.jpg", {"-size", "40x24", "plasma:fractal", "-seed", "3", "-quality", "90"}, 2},
		// 16-bit channels narrowed to 8 bits on both sides may round a step apart.
		{"deep.png", {"-size", "16x12", "gradient:white-green", "-depth", "16"}, 1},
	};
	ASSERT_TRUE(UsePlugin());
	for (const Case& c : cases)
	{
		const auto path = Magick(c.name, c.arguments);
		auto texture = LoadTexture(WString(TextureTest::Wide(path)), LOAD_QUIET);
		ASSERT_NE(texture, nullptr) << c.name;
		Settle();
		const auto theirs = TextureTest::MagickRgba(path, dir / "magick.rgba");
		// Checked on its own because Worst returns 0 for two empty vectors, and a failed
		// conversion on both sides would otherwise pass.
		EXPECT_EQ(int64_t(theirs.size()), int64_t(texture->GetWidth()) * texture->GetHeight() * 4) << c.name;
		EXPECT_LE(Worst(DeviceRgba(texture), theirs), c.tolerance) << c.name;
	}
}

TEST_F(TextureAssetTest, SubPixelsLandClipped)
{
	auto texture = CreateTexture(TEXTURE_2D, 8, 4, TEXTURE_RGBA, {}, 1, 0, 0);
	ASSERT_NE(texture, nullptr);
	auto source = CreatePixmap(8, 4, TEXTURE_RGBA);
	auto* bytes = static_cast<uint8_t*>(source->pixels->GetData());
	for (int32_t i = 0; i < 8 * 4; ++i)
	{
		// Red holds 10 plus the column, so each texel tells which source column it came from.
		bytes[i * 4] = uint8_t(10 + i % 8);
		bytes[i * 4 + 3] = 255;
	}
	// Target column -2 cuts off the first two source columns, so columns 2 and 3 land on 0 and 1
	// with red 12 and 13. Clipping the width without moving the source start would give 10 and 11.
	texture->SetSubPixels(source, 0, 0, 4, 4, -2, 0, 0, 0);
	// Wholly left of the texture: nothing changes.
	texture->SetSubPixels(source, 0, 0, 4, 4, -4, 0, 0, 0);
	Settle();
	const std::vector<uint8_t> read = DeviceRgba(texture);
	for (int32_t y = 0; y < 4; ++y)
	{
		EXPECT_EQ(read[size_t(y * 8 + 0) * 4], 12) << y;
		EXPECT_EQ(read[size_t(y * 8 + 1) * 4], 13) << y;
		// Column 2 lies just past the clipped block. The source alpha is 255, so a 0 here shows
		// that nothing was written beyond it.
		EXPECT_EQ(read[size_t(y * 8 + 2) * 4 + 3], 0) << y;
	}
}

TEST_F(TextureAssetTest, ReloadShowsTheChangedFile)
{
	ASSERT_TRUE(UsePlugin());
	const auto path = Magick("swap.png", {"-size", "8x8", "xc:red"});
	auto texture = LoadTexture(WString(TextureTest::Wide(path)), LOAD_QUIET);
	ASSERT_NE(texture, nullptr);
	Settle();
	EXPECT_EQ(DeviceRgba(texture)[0], 255);
	// Overwrites the same path, which is where Reload looks for the new pixels.
	Magick("swap.png", {"-size", "8x8", "xc:blue"});
	ASSERT_TRUE(texture->Reload(LOAD_QUIET));
	Settle();
	const std::vector<uint8_t> read = DeviceRgba(texture);
	EXPECT_EQ(read[0], 0);
	EXPECT_EQ(read[2], 255);
}

TEST_F(TextureAssetTest, DdsLevelsReachTheDevice)
{
	// Every level of a mipmapped DDS file made by ImageMagick, against our own reading of it.
	const auto path = Magick("chain.dds", {"-size", "16x8", "gradient:yellow-navy", "-define", "dds:compression=none", "-define", "dds:mipmaps=4"});
	// Keeping the pixels lets GetPixmap return each level in memory after the upload, which the
	// loop below compares with the device.
	auto texture = LoadTexture(WString(TextureTest::Wide(path)), LOAD_QUIET | LOAD_KEEP_PIXELS);
	ASSERT_NE(texture, nullptr);
	// With a single level the loop would pass without testing any of the smaller ones.
	ASSERT_GT(texture->CountMipmaps(), 1);
	Settle();
	EXPECT_EQ(DeviceRgba(texture), TextureTest::MagickRgba(path, dir / "level0.rgba"));
	for (int32_t level = 0; level < texture->CountMipmaps(); ++level)
	{
		// Both sides are brought to RGBA before the comparison, so the channel order of the file
		// does not matter.
		auto kept = texture->GetPixmap(level, 0)->Convert(TEXTURE_RGBA);
		EXPECT_EQ(DeviceRgba(texture, level), PixmapTest::Bytes(kept)) << level;
	}
}
