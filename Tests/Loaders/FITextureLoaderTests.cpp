#include <gtest/gtest.h>

#include <dlfcn.h>

#include "Classes/Loaders/PluginTextureBridges.h"
#include "Classes/Pixmap/Pixmap.h"
#include "TextureTestSupport.h"
#include "PluginSDK/PluginInterface.h"
#include "PluginSDK/TextureBlock.h"
#include "TestPaths.h"

using namespace Orvex;
using namespace TextureTest;

namespace
{
	// The texture plug-in's exports, called as the engine calls them.
	class FITextureLoaderTest : public TempDirTest
	{
	protected:
		void* library = nullptr;
		PluginSDK::CreateContextFunction createcontext = nullptr;
		PluginSDK::FreeContextFunction freecontext = nullptr;
		PluginSDK::LoadTextureFunction loadtexture = nullptr;
		PluginSDK::SaveTextureFunction savetexture = nullptr;

		void SetUp() override
		{
			TempDirTest::SetUp();
			library = dlopen((OrvexTest::TestPath("ORVEX_PLUGIN_DIR") + "/FITextureLoader.so").c_str(), RTLD_NOW | RTLD_LOCAL);
			ASSERT_NE(library, nullptr) << dlerror();
			createcontext = reinterpret_cast<PluginSDK::CreateContextFunction>(dlsym(library, "CreateContext"));
			freecontext = reinterpret_cast<PluginSDK::FreeContextFunction>(dlsym(library, "FreeContext"));
			loadtexture = reinterpret_cast<PluginSDK::LoadTextureFunction>(dlsym(library, "LoadTexture"));
			savetexture = reinterpret_cast<PluginSDK::SaveTextureFunction>(dlsym(library, "SaveTexture"));
			ASSERT_TRUE(createcontext && freecontext && loadtexture && savetexture);
		}

		void TearDown() override
		{
			if (library) dlclose(library);
			TempDirTest::TearDown();
		}

		std::filesystem::path Magick(const std::string& name, const std::vector<std::string>& arguments)
		{
			const auto path = dir / name;
			std::vector<std::string> command = {"/usr/bin/convert"};
			command.insert(command.end(), arguments.begin(), arguments.end());
			command.push_back(path.string());
			EXPECT_EQ(RunProgram(command), 0);
			return path;
		}

		// The file through LoadTexture, level 0 face 0 as a pixmap; null when declined.
		std::shared_ptr<Pixmap> Load(const std::vector<uint8_t>& bytes)
		{
			void* context = createcontext();
			uint64_t size = 0;
			void* block = loadtexture(context, bytes.data(), bytes.size(), u"file", &size);
			std::shared_ptr<Pixmap> pixmap;
			Core::PluginTextureBlock read;
			if (block != nullptr && Core::ReadPluginTextureBlock(block, size, read) == Core::TextureBlockResult::Ok) pixmap = Core::PixmapFromPluginBlock(read, 0, 0, 0);
			freecontext(context);
			return pixmap;
		}
	};
}

TEST_F(FITextureLoaderTest, ImageFilesMatchImageMagick)
{
	// A photograph with an alpha ramp, so every channel differs between pixels.
	const std::vector<std::string> rose = {"rose:", "-alpha", "set", "-channel", "A", "-fx", "0.2+0.8*i/w", "+channel"};
	struct Case
	{
		const char* name;
		std::vector<std::string> extra;
		int32_t format;
		// Largest difference allowed per channel against ImageMagick's decode.
		int tolerance;
		// ImageMagick writes TGA rows top first under a bottom-up origin flag: Pillow, like the
		// plug-in, reads the flag, so it is the reference there.
		bool pillow = false;
	};
	const Case cases[] = {
		{"a.png", {}, 37, 0},
		{"a.tga", {}, 37, 0, true},
		// ImageMagick's default bitmap has the 124-byte header; bmp4 the 108-byte one.
		{"a.bmp", {}, 37, 0},
		{"v4.bmp", {"-define", "bmp:format=bmp4"}, 37, 0},
		{"opaque.bmp", {"-alpha", "off", "-define", "bmp:format=bmp3"}, 37, 0},
		{"grey.png", {"-colorspace", "Gray", "-alpha", "off"}, 37, 0},
		// Two decoders of one libjpeg may still round differently.
		{"a.jpg", {"-quality", "90"}, 37, 2},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		std::vector<std::string> arguments = rose;
		arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
		const auto path = Magick(c.name, arguments);
		auto pixmap = Load(FileBytes(path));
		ASSERT_NE(pixmap, nullptr);
		EXPECT_EQ(pixmap->size, iVec2(70, 46));
		EXPECT_EQ(pixmap->format, c.format);
		auto rgba = pixmap->format == 37 ? pixmap : pixmap->Convert(37);
		ASSERT_NE(rgba, nullptr);
		const auto ours = PixmapTest::Bytes(rgba);
		const auto theirs = c.pillow ? PillowRgba(path, dir / "pillow.rgba") : MagickRgba(path, dir / "magick.rgba");
		ASSERT_EQ(ours.size(), theirs.size());
		int worst = 0;
		for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int(ours[i]) - int(theirs[i])));
		EXPECT_LE(worst, c.tolerance);
	}
}

TEST_F(FITextureLoaderTest, SixteenBitGreyAndFloatImages)
{
	// PNG64 forces 16 bits a channel, which a gradient with an alpha ramp then uses.
	const auto deep = dir / "deep.png";
	ASSERT_EQ(RunProgram({"/usr/bin/convert", "-size", "70x46", "gradient:red-blue", "-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel", "-depth", "16", "PNG64:" + deep.string()}), 0);
	auto wide = Load(FileBytes(deep));
	ASSERT_NE(wide, nullptr);
	EXPECT_EQ(wide->format, 91);
	// Every 16-bit value as ImageMagick decodes it, little-endian.
	ASSERT_EQ(RunProgram({"/usr/bin/convert", deep.string(), "-depth", "16", "-endian", "LSB", "rgba:" + (dir / "deep.rgba").string()}), 0);
	EXPECT_EQ(PixmapTest::Bytes(wide), FileBytes(dir / "deep.rgba"));

	const auto grey = Magick("grey16.png", {"-size", "16x8", "gradient:black-white", "-colorspace", "Gray", "-depth", "16"});
	auto pixmap = Load(FileBytes(grey));
	ASSERT_NE(pixmap, nullptr);
	EXPECT_EQ(pixmap->format, 70);
	// The top row is black, the bottom one white, at full depth.
	EXPECT_EQ(pixmap->ReadPixel(0, 0), 0u);
	EXPECT_EQ(pixmap->ReadPixel(0, 7), 65535u);

	const auto exr = Magick("a.exr", {"-size", "8x4", "xc:rgb(255,0,0)"});
	pixmap = Load(FileBytes(exr));
	ASSERT_NE(pixmap, nullptr);
	EXPECT_EQ(pixmap->format, 109);
	float red[4];
	std::memcpy(red, pixmap->pixels->GetData(), 16);
	EXPECT_NEAR(red[0], 1.0f, 1e-3f);
	EXPECT_NEAR(red[1], 0.0f, 1e-3f);
	EXPECT_NEAR(red[3], 1.0f, 1e-3f);
}

TEST_F(FITextureLoaderTest, DeclinesWhatItDoesNotRead)
{
	const auto dds = Magick("a.dds", {"rose:", "-define", "dds:compression=dxt1"});
	for (const auto& bytes : {FileBytes(dds), std::vector<uint8_t>{'T', 'E', 'X', 0, 1, 0, 0, 0}, std::vector<uint8_t>(100, 0x42)})
	{
		EXPECT_EQ(Load(bytes), nullptr);
	}
	// A PNG header that claims a 100000-pixel side.
	auto png = FileBytes(Magick("b.png", {"-size", "4x4", "xc:red"}));
	png[16] = 0;
	png[17] = 1;
	png[18] = 0x86;
	png[19] = 0xA0;
	EXPECT_EQ(Load(png), nullptr);
}

TEST_F(FITextureLoaderTest, SavesFilesOtherToolsRead)
{
	auto pixmap = CreatePixmap(9, 5, TEXTURE_RGBA);
	for (int32_t y = 0; y < 5; ++y)
		for (int32_t x = 0; x < 9; ++x) pixmap->WritePixel(x, y, Rgba(x * 20, y * 40, 7, 255 - x));
	for (const char16_t* extension : {u"png", u"PNG", u"tga", u"bmp", u"jpg"})
	{
		void* context = createcontext();
		const void* images[1] = {pixmap->pixels->GetData()};
		const int sizes[2] = {9, 5};
		uint64_t size = 0;
		void* file = savetexture(context, extension, TEXTURE_2D, 9, 5, 37, images, sizes, 1, 1, &size, 0);
		ASSERT_NE(file, nullptr);
		const std::string name = "saved." + std::string(extension, extension + std::char_traits<char16_t>::length(extension));
		WriteBytes(dir / name, std::vector<uint8_t>(static_cast<uint8_t*>(file), static_cast<uint8_t*>(file) + size));
		freecontext(context);
		EXPECT_EQ(RunProgram({"/usr/bin/identify", (dir / name).string()}), 0) << name;
		if (name != "saved.jpg" && name != "saved.bmp")
		{
			// ImageMagick reads a bottom-up TGA top first (see above); Pillow follows the flag.
			const auto back = name == "saved.tga" ? PillowRgba(dir / name, dir / "back.rgba") : MagickRgba(dir / name, dir / "back.rgba");
			EXPECT_EQ(back, PixmapTest::Bytes(pixmap)) << name;
		}
	}
	void* context = createcontext();
	const void* images[1] = {pixmap->pixels->GetData()};
	const int sizes[2] = {9, 5};
	uint64_t size = 0;
	EXPECT_EQ(savetexture(context, u"dds", TEXTURE_2D, 9, 5, 37, images, sizes, 1, 1, &size, 0), nullptr);
	EXPECT_EQ(savetexture(context, u"nothing", TEXTURE_2D, 9, 5, 37, images, sizes, 1, 1, &size, 0), nullptr);
	freecontext(context);
}
