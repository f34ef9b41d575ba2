#include "TextureFixture.h"

#include <string>
#include <vector>

#include <Classes/Pixmap/Pixmap.h>
#include <Classes/Pixmap/TextureFormat.h>
#include <Classes/Rendering/Vulkan/GPUDevice.h>
#include <Classes/Rendering/Vulkan/TextureAtlas.h>
#include <Classes/Rendering/Vulkan/VirtualTexture.h>

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	class TextureAtlasTest : public TextureFixture
	{
	protected:
		std::shared_ptr<TextureAtlas> Atlas(int32_t width, int32_t height)
		{
			auto atlas = CreateTextureAtlas(width, height);
			atlas->manager = manager;
			return atlas;
		}

		// An RGBA pixmap every texel of which is the value.
		static std::shared_ptr<Orvex::Pixmap> Filled(int32_t width, int32_t height, uint32_t value, TextureFormat format = TEXTURE_RGBA)
		{
			auto pixmap = CreatePixmap(width, height, format);
			auto* texels = static_cast<uint32_t*>(pixmap->pixels->GetData());
			for (int32_t i = 0; i < width * height; ++i) texels[i] = value;
			return pixmap;
		}

		static bool SameRegion(const iVec4& a, const iVec4& b)
		{
			return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
		}
	};
}

// Rows fill left to right and break where the next image would pass the right edge, the first
// placement makes the atlas texture cleared to zero, and each placement uploads only its own
// rectangle.
TEST_F(TextureAtlasTest, ImagesAreShelvedInRowsAndUploadOnlyTheirRectangles)
{
	auto atlas = Atlas(256, 256);
	EXPECT_EQ(atlas->texture, nullptr);
	struct Case
	{
		int32_t w, h;
		uint32_t value;
		iVec4 region;
	};
	const Case cases[] = {
		{100, 50, 0xFF0000FFu, iVec4(0, 0, 100, 50)},
		{100, 80, 0xFF00FF00u, iVec4(100, 0, 100, 80)},
		{100, 30, 0xFFFF0000u, iVec4(0, 80, 100, 30)},
	};
	std::vector<std::shared_ptr<VirtualTexture>> placed;
	for (const Case& c : cases)
	{
		placed.push_back(atlas->Add(Filled(c.w, c.h, c.value)));
		ASSERT_NE(placed.back(), nullptr);
		EXPECT_TRUE(SameRegion(placed.back()->region, c.region)) << c.w << " x " << c.h;
		EXPECT_EQ(placed.back()->atlas, atlas);
		EXPECT_EQ(placed.back()->GetImage(), VK_NULL_HANDLE);
	}
	ASSERT_NE(atlas->texture, nullptr);
	EXPECT_EQ(atlas->texture->format, int32_t(TEXTURE_RGBA));
	EXPECT_EQ(atlas->cursor, iVec2(100, 80));
	EXPECT_EQ(atlas->rowBottom, 110);

	device->FlushUploads();
	const std::vector<uint8_t> bytes = ReadBack(atlas->texture, 0, 0);
	ASSERT_EQ(bytes.size(), size_t(256 * 256 * 4));
	const auto texel = [&](int32_t x, int32_t y) {
		uint32_t v;
		std::memcpy(&v, bytes.data() + (size_t(y) * 256 + size_t(x)) * 4, 4);
		return v;
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(texel(c.region.x, c.region.y), c.value);
		EXPECT_EQ(texel(c.region.x + c.w - 1, c.region.y + c.h - 1), c.value);
	}
	// Outside every rectangle: the cleared zeros.
	for (const auto& [x, y] : {std::pair{150, 85}, std::pair{50, 60}, std::pair{255, 255}, std::pair{100, 110}}) EXPECT_EQ(texel(x, y), 0u) << x << "," << y;
}

// When no free rectangle fits and the rows are used up, placement gives null with one warning
// however often it is tried, and leaves the cursor where it was; a pixmap larger than the atlas
// is refused before anything changes, even before the atlas texture exists.
TEST_F(TextureAtlasTest, AFullAtlasGivesNullWithOneWarningAndChangesNothing)
{
	auto atlas = Atlas(128, 64);
	EXPECT_EQ(atlas->Add(Filled(129, 10, 1)), nullptr);
	EXPECT_EQ(atlas->Add(Filled(10, 65, 1)), nullptr);
	EXPECT_EQ(atlas->texture, nullptr);
	EXPECT_EQ(atlas->cursor, iVec2(0, 0));

	auto a = atlas->Add(Filled(100, 40, 1));
	ASSERT_NE(a, nullptr);
	testing::internal::CaptureStdout();
	for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(atlas->Add(Filled(100, 30, 2)), nullptr);
	const std::string output = testing::internal::GetCapturedStdout();
	EXPECT_EQ(atlas->cursor, iVec2(100, 0));
	EXPECT_EQ(atlas->rowBottom, 40);
	const std::string warning = "Texture atlas ran out of space. Consider increasing the size.";
	const size_t first = output.find(warning);
	EXPECT_NE(first, std::string::npos) << output;
	EXPECT_EQ(output.find(warning, first + 1), std::string::npos) << output;

	// Still room in the row for a narrow one.
	auto b = atlas->Add(Filled(28, 20, 3));
	ASSERT_NE(b, nullptr);
	EXPECT_TRUE(SameRegion(b->region, iVec4(100, 0, 28, 20)));
}

// A destroyed virtual texture gives its rectangle back; the next image that fits takes it whole,
// oldest first, and an image that fits none goes to the cursor. Another format than the atlas's
// fails its assertion.
TEST_F(TextureAtlasTest, FreedRectanglesAreReusedWholeOldestFirst)
{
	auto atlas = Atlas(256, 256);
	auto first = atlas->Add(Filled(100, 50, 1));
	auto second = atlas->Add(Filled(100, 80, 2));
	auto third = atlas->Add(Filled(100, 30, 3));
	ASSERT_TRUE(first && second && third);
	first.reset();
	third.reset();
	ASSERT_EQ(atlas->freeRectangles.size(), 2u);

	auto reused = atlas->Add(Filled(60, 40, 4));
	ASSERT_NE(reused, nullptr);
	EXPECT_TRUE(SameRegion(reused->region, iVec4(0, 0, 100, 50)));
	ASSERT_EQ(atlas->freeRectangles.size(), 1u);
	EXPECT_TRUE(SameRegion(atlas->freeRectangles[0], iVec4(0, 80, 100, 30)));

	auto tall = atlas->Add(Filled(90, 40, 5));
	ASSERT_NE(tall, nullptr);
	EXPECT_TRUE(SameRegion(tall->region, iVec4(100, 80, 90, 40)));
	EXPECT_EQ(atlas->freeRectangles.size(), 1u);

	const iVec2 before = atlas->cursor;
	EXPECT_EQ(Raised([&] { atlas->Add(Filled(8, 8, 6, TEXTURE_BGRA)); }), "Assert failed.");
	EXPECT_EQ(atlas->cursor, before);
}
