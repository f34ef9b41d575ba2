#include "EngineManagerStandIn.h"
#include "TextureFixture.h"

#include <filesystem>

#include <Classes/Assets/Font.h>
#include <Classes/Assets/Texture.h>
#include <Classes/Core/GameEngine.h>
#include <Classes/Rendering/Vulkan/RenderingThreadManager.h>

#include "../Assets/FontTestSupport.h"

using namespace Orvex;

namespace
{
	// Fonts whose atlases reach a started device and are read back from it.
	class FontAtlasTest : public TextureFixture
	{
	protected:
		EngineManagerStandIn standin;
		std::filesystem::path dir;

		void SetUp() override
		{
			TextureFixture::SetUp();
			// A fatal failure in the base SetUp returns from that function alone, so without this
			// check the code would go on with a fixture that is not ready.
			if (HasFatalFailure()) return;
			standin.Begin(manager);
			std::string pattern = (std::filesystem::temp_directory_path() / "orvex-font-XXXXXX").string();
			// mkdtemp writes the real name over the X characters in place. dir is set only after
			// it succeeds, so TearDown has nothing to remove otherwise.
			ASSERT_NE(mkdtemp(pattern.data()), nullptr);
			dir = pattern;
		}

		void TearDown() override
		{
			// Must come before the base TearDown, since the last batch needs the device. It does
			// no harm if Begin was not reached: there is no manager to submit and nothing to put
			// back.
			standin.Restore();
			std::error_code ignored;
			if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
			TextureFixture::TearDown();
		}

		std::shared_ptr<Font> Load(const std::filesystem::path& path)
		{
			testing::internal::CaptureStdout();
			auto font = LoadFont(WString(path.string()), LOAD_UNMANAGED);
			testing::internal::GetCapturedStdout();
			return font;
		}

		std::vector<uint8_t> Texels(const std::shared_ptr<Orvex::Texture>& atlas)
		{
			// Submit runs the posted texture commands, and the flush pushes out the uploads they
			// queued; reading earlier could miss the glyphs.
			manager->Submit();
			device->FlushUploads();
			return ReadBack(atlas->GetRenderTexture(), 0, 0);
		}
	};
}

TEST_F(FontAtlasTest, GlyphCoverageLandsInAlphaOverWhite)
{
	const auto path = FontReference::CutFont(dir, "abc.ttf", "U+41-43");
	auto font = Load(path);
	ASSERT_NE(font, nullptr);
	const auto reference = FontReference::FreeTypeReference(dir, path, 14, "ABC");
	auto atlas = font->GetAtlas(14);
	ASSERT_NE(atlas, nullptr);
	ASSERT_EQ(atlas->GetWidth(), 256);
	const std::vector<uint8_t> texels = Texels(atlas);
	ASSERT_EQ(texels.size(), 256u * 256u * 4u);

	std::vector<bool> covered(256 * 256, false);
	for (const auto& [code, expected] : reference.glyphs)
	{
		const Font::Glyph& glyph = font->glyphs[14][code];
		ASSERT_EQ(glyph.width * glyph.height, int(expected.coverage.size())) << code;
		for (int row = 0; row < glyph.height; ++row)
		{
			for (int column = 0; column < glyph.width; ++column)
			{
				// With a glyph at x 3, y 2, its row 1 and column 4 give texel (2 + 1) * 256 + 7 =
				// 775, whose alpha is byte 775 * 4 + 3 = 3103.
				const size_t texel = size_t(glyph.y + row) * 256 + size_t(glyph.x + column);
				covered[texel] = true;
				ASSERT_EQ(texels[texel * 4 + 3], expected.coverage[size_t(row) * size_t(glyph.width) + size_t(column)]) << code << " at " << column << ", " << row;
			}
		}
	}
	// Every texel is white; only glyph texels carry alpha, and the gutters keep glyphs apart.
	for (size_t texel = 0; texel < covered.size(); ++texel)
	{
		ASSERT_EQ(texels[texel * 4], 255);
		ASSERT_EQ(texels[texel * 4 + 1], 255);
		ASSERT_EQ(texels[texel * 4 + 2], 255);
		if (!covered[texel]) ASSERT_EQ(texels[texel * 4 + 3], 0) << "texel " << texel;
	}
	EXPECT_EQ(device->validationerrors.load(), 0);
}

TEST_F(FontAtlasTest, AFaceWithoutCharactersGivesAClearAtlas)
{
	auto font = Load(FontReference::CutFont(dir, "none.ttf", ""));
	ASSERT_NE(font, nullptr);
	auto atlas = font->GetAtlas(14);
	ASSERT_NE(atlas, nullptr);
	EXPECT_EQ(atlas->GetWidth(), 256);
	const std::vector<uint8_t> texels = Texels(atlas);
	ASSERT_EQ(texels.size(), 256u * 256u * 4u);
	const uint8_t clear[4] = {255, 255, 255, 0};
	// The remainder picks the channel: bytes 0 to 2 of a texel must be 255 and byte 3, the alpha,
	// 0.
	for (size_t n = 0; n < texels.size(); ++n) ASSERT_EQ(texels[n], clear[n % 4]) << "byte " << n;
	EXPECT_EQ(device->validationerrors.load(), 0);
}
