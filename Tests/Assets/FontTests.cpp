/*
 * Checks font loading, caching, metrics, atlas building and the script binding against real font
 * files. Most tests cut a three-letter font with CutFont, load it inside PrintedLines so that its
 * log lines can be examined or kept out of the output, and then ask for sizes. Metrics and atlas
 * sides are compared with what FreeTypeReference gets from FreeType for the same file. Glyphs and
 * atlases are kept per pixel size and made when a size is first asked for, so the order of the
 * calls within a test matters.
 */
#include "AssetsTestSupport.h"
#include "FontTestSupport.h"

#include <Classes/Assets/Font.h>
#include <Classes/Files/BufferStream.h>

using namespace Orvex;
using AssetsTest::PrintedLines;

namespace
{
	class FontTest : public AssetsTest::ScriptFixture
	{
	protected:
		static WString Wide(const std::filesystem::path& path)
		{
			return WString(path.string());
		}

		// Looks for the text anywhere within a line, so a test can name just the stable part of a
		// message.
		static bool Contains(const std::vector<std::string>& lines, const std::string& text)
		{
			for (const auto& line : lines)
			{
				if (line.find(text) != std::string::npos) return true;
			}
			return false;
		}
	};
}

TEST_F(FontTest, OnePathLoadsOnceUnlessUnmanaged)
{
	const auto path = FontReference::CutFont(dir, "abc.ttf", "U+41-43");
	std::shared_ptr<Font> first, again, apart;
	const auto loading = PrintedLines([&] {
		first = LoadFont(Wide(path));
		again = LoadFont(Wide(path));
		apart = LoadFont(Wide(path), LOAD_UNMANAGED);
	});
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(again, first);
	ASSERT_NE(apart, nullptr);
	EXPECT_NE(apart, first);
	// Read twice: once for the cached font, once for the unmanaged one.
	EXPECT_EQ(std::count_if(loading.begin(), loading.end(), [](const std::string& line) { return line.starts_with("Loading font \""); }), 2);
	// The unmanaged load came last and still did not replace the cached entry.
	EXPECT_EQ(FindLoadedAsset(Wide(path)), first);
	// Dropping the two shared references deletes the font, so the cache itself does not keep it
	// alive. The unmanaged font is still held here and adds no line of its own.
	EXPECT_EQ(PrintedLines([&] { first.reset(); again.reset(); }), std::vector<std::string>{std::string("Deleting font \"") + path.string() + "\""});
	EXPECT_EQ(FindLoadedAsset(Wide(path)), nullptr);
}

TEST_F(FontTest, WhatIsNoFontGivesNull)
{
	// A texture already cached at the path: the font load reads the file, which is no font, and
	// the texture keeps its entry.
	const auto dds = WriteDds("stone.dds", 4, 10);
	// The texture stays referenced through the test; otherwise its cache entry could go before the
	// font load meets it.
	auto texture = LoadTexture(Wide(dds));
	ASSERT_NE(texture, nullptr);
	std::shared_ptr<Font> font;
	EXPECT_TRUE(Contains(PrintedLines([&] { font = LoadFont(Wide(dds)); }), "Error: Failed to load font."));
	EXPECT_EQ(font, nullptr);
	EXPECT_EQ(FindLoadedAsset(Wide(dds)), texture);

	std::ofstream(dir / "notes.ttf") << "not a font";
	const auto lines = PrintedLines([&] { font = LoadFont(Wide(dir / "notes.ttf")); });
	EXPECT_EQ(font, nullptr);
	EXPECT_TRUE(Contains(lines, "Error: Failed to load font."));
	// This does not repeat the check above: there a full stop follows "font", here a space and the
	// quoted path, so two separate lines must have been printed.
	EXPECT_TRUE(Contains(lines, "Error: Failed to load font \"" + (dir / "notes.ttf").string() + "\""));
	EXPECT_EQ(FindLoadedAsset(Wide(dir / "notes.ttf")), nullptr);

	PrintedLines([&] { font = LoadFont(Wide(dir / "missing.ttf")); });
	EXPECT_EQ(font, nullptr);
	// Loading from a stream has the same outcome as loading from a path: content that is no font
	// gives null, and so does a null stream.
	auto garbage = CreateBuffer(64);
	garbage->Clear();
	PrintedLines([&] { font = LoadFont(CreateBufferStream(garbage)); });
	EXPECT_EQ(font, nullptr);
	EXPECT_EQ(LoadFont(std::shared_ptr<Stream>()), nullptr);
}

TEST_F(FontTest, SizesMatchFreeTypesOwnReading)
{
	const auto path = FontReference::CutFont(dir, "abc.ttf", "U+41-43");
	std::shared_ptr<Font> font;
	PrintedLines([&] { font = LoadFont(Wide(path)); });
	ASSERT_NE(font, nullptr);
	// Two sizes on one font show that the results of one do not leak into the other.
	for (int size : {14, 40})
	{
		const auto reference = FontReference::FreeTypeReference(dir, path, size, "ABC");
		// Ascender minus descender over 96, not 64.
		EXPECT_FLOAT_EQ(font->GetHeight(size), float(reference.ascender - reference.descender) / 96.0f) << size;
		// Adds up the reference advances, which is the text width expected when no kerning is
		// applied.
		int32_t width = 0;
		for (const auto& [code, expected] : reference.glyphs)
		{
			// Only GetHeight has been asked for this size so far, so that call alone must have
			// filled the glyph map.
			ASSERT_TRUE(font->glyphs[size].contains(code)) << size << " " << code;
			const Font::Glyph& glyph = font->glyphs[size][code];
			EXPECT_EQ(glyph.advance, expected.advance) << size << " " << code;
			EXPECT_EQ(glyph.bearingX, expected.bearingx) << size << " " << code;
			EXPECT_EQ(glyph.bearingY, expected.bearingy) << size << " " << code;
			EXPECT_EQ(glyph.width, expected.width) << size << " " << code;
			EXPECT_EQ(glyph.height, expected.height) << size << " " << code;
			EXPECT_EQ(glyph.pixels, nullptr) << "the atlas holds the coverage now";
			width += expected.advance;
		}
		EXPECT_EQ(font->GetTextWidth(u"ABC", size), width);
		// A character the face lacks adds nothing; kerning is not applied.
		EXPECT_EQ(font->GetTextWidth(u"AzB", size), font->GetTextWidth(u"AB", size));
		EXPECT_EQ(font->GetTextWidth(u"", size), 0);
		auto atlas = font->GetAtlas(size);
		ASSERT_NE(atlas, nullptr);
		// The atlas is square, so one reference side serves for both checks.
		EXPECT_EQ(atlas->GetWidth(), reference.atlas);
		EXPECT_EQ(atlas->GetHeight(), reference.atlas);
		EXPECT_EQ(atlas->GetFilter(), 1);
	}
	// Three small glyphs fit the side the packing starts with, so nothing doubles.
	EXPECT_EQ(font->GetAtlas(14)->GetWidth(), 256);
}

TEST_F(FontTest, LargerSizesDoubleTheAtlasAsThePackingNeeds)
{
	std::shared_ptr<Font> font;
	PrintedLines([&] { font = LoadFont(WString(FontReference::DejaVuSans), LOAD_UNMANAGED); });
	ASSERT_NE(font, nullptr);
	for (int size : {14, 40})
	{
		// No characters are asked for, since only the atlas side, which is worked out over the
		// whole face, is needed.
		const auto reference = FontReference::FreeTypeReference(dir, FontReference::DejaVuSans, size, "");
		// Guards the test itself: with a side of 256 no doubling would have happened and the
		// checks below would prove little.
		ASSERT_GT(reference.atlas, 256);
		auto atlas = font->GetAtlas(size);
		ASSERT_NE(atlas, nullptr) << size;
		EXPECT_EQ(atlas->GetWidth(), reference.atlas) << size;
		// Texture coordinates are pixel positions over the side.
		const Font::Glyph& a = font->glyphs[size][65];
		// In the coordinates x is the left edge and w the bottom edge, hence y plus height.
		EXPECT_FLOAT_EQ(a.texcoords.x, float(a.x) / float(reference.atlas));
		EXPECT_FLOAT_EQ(a.texcoords.w, float(a.y + a.height) / float(reference.atlas));
	}
}

TEST_F(FontTest, RejectedSizesGiveNothing)
{
	const auto path = FontReference::CutFont(dir, "abc.ttf", "U+41-43");
	std::shared_ptr<Font> font;
	PrintedLines([&] { font = LoadFont(Wide(path)); });
	ASSERT_NE(font, nullptr);
	for (int size : {0, -3})
	{
		std::vector<std::string> lines = PrintedLines([&] {
			EXPECT_EQ(font->GetHeight(size), 0.0f);
			EXPECT_EQ(font->GetTextWidth(u"ABC", size), 0);
			EXPECT_EQ(font->GetAtlas(size), nullptr);
		});
		EXPECT_TRUE(Contains(lines, "Error: Error setting font size.")) << size;
		// A refused size must not leave an empty entry behind that a later lookup would take for a
		// prepared atlas.
		EXPECT_FALSE(font->atlases.contains(size));
	}
	// A size whose glyphs could never share one atlas stops before rendering the whole face.
	std::shared_ptr<Font> full;
	PrintedLines([&] { full = LoadFont(WString(FontReference::DejaVuSans), LOAD_UNMANAGED); });
	const auto lines = PrintedLines([&] { EXPECT_EQ(full->GetAtlas(3000), nullptr); });
	// The first printed line is shown on failure, but only if there is one, as indexing an empty
	// vector is undefined.
	EXPECT_TRUE(Contains(lines, "Font texture atlas size (")) << (lines.empty() ? "" : lines[0]);
	EXPECT_FALSE(full->glyphs.contains(3000));
}

TEST_F(FontTest, ResetKeepsWindowHandlesAndReloadPreparesOnlyWhatIsAsked)
{
	const auto path = FontReference::CutFont(dir, "abc.ttf", "U+41-43");
	std::shared_ptr<Font> font;
	PrintedLines([&] { font = LoadFont(Wide(path)); });
	ASSERT_NE(font, nullptr);
	const FontHandle handle = font->GetFontHandle(20);
	EXPECT_TRUE(handle.Valid());
	// Asking for the same size again gives the same face instead of making a second one.
	EXPECT_EQ(font->GetFontHandle(20).face, handle.face);
	EXPECT_FALSE(font->GetFontHandle(0).Valid());
	// The atlas has to exist before the copy is made, so that there is one to share.
	ASSERT_NE(font->GetAtlas(14), nullptr);

	// A copy shares the atlas and face and keeps its own metrics.
	auto copy = std::dynamic_pointer_cast<Font>(font->Copy());
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->GetAtlas(14), font->GetAtlas(14));
	EXPECT_EQ(copy->face, font->face);
	// The copy carries no path, unlike the font that was loaded from the file.
	EXPECT_TRUE(copy->path.empty());

	font->Reset();
	EXPECT_EQ(font->face, nullptr);
	EXPECT_TRUE(font->atlases.empty());
	EXPECT_EQ(font->GetFontHandle(20).face, handle.face);
	// Without a face no size can be prepared, so the height falls back to 0.
	EXPECT_EQ(font->GetHeight(14), 0.0f);
	EXPECT_NE(copy->GetHeight(14), 0.0f) << "the copy's face lives on";

	PrintedLines([&] { EXPECT_TRUE(font->Reload(0)); });
	// Size 14 was prepared before the reset, yet reloading does not bring it back. The height
	// query below prepares it, which leaves exactly one atlas.
	EXPECT_TRUE(font->atlases.empty());
	EXPECT_NE(font->GetHeight(14), 0.0f);
	EXPECT_EQ(font->atlases.size(), 1u);
}

TEST_F(FontTest, ScriptsLoadFontsAndReadTheirHeight)
{
	const auto path = FontReference::CutFont(dir, "abc.ttf", "U+41-43");
	std::shared_ptr<Font> font;
	PrintedLines([&] { font = LoadFont(Wide(path)); });
	ASSERT_NE(font, nullptr);
	const std::string load = "f = LoadFont('" + path.string() + "')";
	EXPECT_FLOAT_EQ(std::stof(Eval(load, "f:GetHeight(14)")), font->GetHeight(14));
	// Flags of 0 give the cached font, while 1 gives a separate one, as LOAD_UNMANAGED does in
	// C++.
	EXPECT_EQ(Eval(load, "f == LoadFont('" + path.string() + "', 0) and f ~= LoadFont('" + path.string() + "', 1)"), "true");
	EXPECT_EQ(Eval("", "LoadFont('" + (dir / "missing.ttf").string() + "')"), "nil");
}
