/*
 * Checks that SVG documents load as icons, rasterise at several scales, are cached, saved and
 * copied, and that unacceptable documents and oversized rasters are refused. Many tests pass SVG
 * text to LoadIcon through a memory stream; those that need real paths, printed messages or
 * neighbouring files work in a folder that the fixture makes before the test and removes after it.
 * Icon rasters are read as straight RGBA bytes while cairo holds premultiplied 32-bit words, so
 * the helpers convert before comparing or drawing. The comparison with rsvg-convert skips itself
 * where the tool or the sample icons are absent.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Classes/Core/Unicode.h"
#include "Classes/Files/Buffer.h"
#include "Classes/Files/BufferStream.h"
#include "Classes/Files/Stream.h"
#include "Classes/Pixmap/Icon.h"
#include "Classes/Pixmap/Pixmap.h"
#include "PixmapTestSupport.h"
#include "Platform/SvgImage.h"
#include "TestPaths.h"

using namespace Orvex;

namespace
{
	namespace fs = std::filesystem;

	// The shapes the interface draws its check marks, arrows and knobs with.
	const char* const CHECK = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16"><polygon fill="#fff" points="14.223,5.228 12.689,3.694 6.333,10.051 3.31,7.027 1.777,8.561 6.319,13.102 6.333,13.088 6.348,13.102"/></svg>)";
	const char* const DOWN = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 13 10"><polygon fill="#fff" points="0.5,2.477 6.499,8.633 12.5,2.477"/></svg>)";
	const char* const RIGHT = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 13"><polygon fill="#fff" points="1.922,12.5 8.078,6.501 1.922,0.5"/></svg>)";
	const char* const CORNER = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 13 13"><polygon fill="#fff" points="2.202,10.781 10.797,10.797 10.797,2.203"/></svg>)";
	const char* const VKNOB = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 18 9"><polygon fill="#fff" points="13.549,0 17.727,4.5 13.549,9 0,9 0,0"/></svg>)";
	const char* const HKNOB = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 9 18"><polygon fill="#fff" points="9,13.549 4.5,17.728 0,13.549 0,0 9,0"/></svg>)";

	std::shared_ptr<Stream> MemoryStream(const std::string& text)
	{
		auto buffer = CreateBuffer(text.size());
		// Empty text skips the copy and gives a stream over a buffer of size zero.
		if (!text.empty()) buffer->PokeMem(0, text.data(), text.size());
		return CreateBufferStream(buffer);
	}

	std::shared_ptr<Icon> IconOf(const std::string& text)
	{
		return LoadIcon(MemoryStream(text));
	}

	// Reads in binary so that saved files can be compared byte for byte. A file that cannot be
	// opened gives an empty string, not an error.
	std::string ReadAll(const fs::path& path)
	{
		std::ifstream in(path, std::ios::binary);
		// The empty braces stand for a default-made iterator, which marks the end of the stream.
		return std::string(std::istreambuf_iterator<char>(in), {});
	}

	// A fresh folder under the build tree, removed with the fixture.
	class IconTest : public ::testing::Test
	{
	protected:
		// Empty until SetUp runs. Write and the tests build their paths on it.
		fs::path folder;

		void SetUp() override
		{
			// The test's name keeps the folders of different tests apart. LoadingSavingAndCopies
			// spells this folder name out in the messages it expects, so changing the prefix or
			// renaming that test means changing both places.
			folder = fs::path(OrvexTest::BinaryDir()) / ("icons-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
			// A run that was cut short never reached TearDown, and its leftovers could change what
			// this run finds.
			fs::remove_all(folder);
			fs::create_directories(folder);
		}

		// Runs even when an ASSERT ended the test early, so a failed test leaves no folder behind
		// either.
		void TearDown() override
		{
			fs::remove_all(folder);
		}

		fs::path Write(const std::string& name, const std::string& text)
		{
			// The temporary stream is closed at the end of this statement, so the file is complete
			// before its path is returned. An existing file of that name is replaced.
			std::ofstream(folder / name, std::ios::binary) << text;
			return folder / name;
		}
	};

	// Premultiplied 0xAARRGGBB words of a PNG file, row after row.
	bool LoadPng(const fs::path& path, int& width, int& height, std::vector<uint32_t>& pixels)
	{
		cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
		// Cairo returns a surface object even on failure, so the status has to be asked for, and
		// the surface is destroyed on both outcomes. A picture that loads in another pixel format
		// is also turned down, leaving the output arguments untouched.
		const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
		if (ok)
		{
			width = cairo_image_surface_get_width(surface);
			height = cairo_image_surface_get_height(surface);
			const int stride = cairo_image_surface_get_stride(surface);
			const uint8_t* data = cairo_image_surface_get_data(surface);
			pixels.clear();
			for (int y = 0; y < height; ++y)
			{
				// Rows lie stride bytes apart, which may be more than width x 4, so they are
				// copied one at a time to give a list without padding.
				const uint32_t* row = reinterpret_cast<const uint32_t*>(data + std::size_t(y) * stride);
				pixels.insert(pixels.end(), row, row + width);
			}
		}
		cairo_surface_destroy(surface);
		return ok;
	}

	// The largest channel difference between a raster (straight RGBA) and premultiplied
	// reference pixels, compared premultiplied.
	int LargestDifference(const std::shared_ptr<Pixmap>& raster, const std::vector<uint32_t>& reference)
	{
		const std::vector<uint8_t> bytes = PixmapTest::Bytes(raster);
		int largest = 0;
		for (std::size_t i = 0; i < reference.size(); ++i)
		{
			const uint32_t q = reference[i];
			const int a = bytes[4 * i + 3];
			// Adding 127 before dividing by 255 rounds to the nearest value: 100 at alpha 130 is
			// 13000 / 255 = 50.98 and becomes 51, where plain division gives 50. Premultiplying
			// also makes the colour of fully transparent pixels 0 on both sides, so it cannot
			// count as a difference.
			const int mine[4] = {(bytes[4 * i] * a + 127) / 255, (bytes[4 * i + 1] * a + 127) / 255, (bytes[4 * i + 2] * a + 127) / 255, a};
			// The word holds alpha in its top byte, then red, green and blue; they are taken out
			// in RGBA order to line up with the raster's channels.
			const int theirs[4] = {int((q >> 16) & 255), int((q >> 8) & 255), int(q & 255), int(q >> 24)};
			for (int c = 0; c < 4; ++c) largest = std::max(largest, std::abs(mine[c] - theirs[c]));
		}
		return largest;
	}

	// Rasters side by side on grey, written beside the test for a look.
	void WriteSheet(const std::vector<std::shared_ptr<Pixmap>>& rasters, const fs::path& path)
	{
		// Four pixels of margin go before the first raster and after each one, and four above and
		// below. Rasters of 16 x 16 and 24 x 24 need 4 + 20 + 28 = 52 by 24 + 8 = 32.
		int width = 4, height = 0;
		for (const auto& raster : rasters)
		{
			width += raster->size.x + 4;
			height = std::max(height, raster->size.y + 8);
		}
		cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
		cairo_t* cr = cairo_create(sheet);
		cairo_set_source_rgb(cr, 0.3, 0.3, 0.35);
		cairo_paint(cr);
		int x = 4;
		for (const auto& raster : rasters)
		{
			cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, raster->size.x, raster->size.y);
			uint8_t* data = cairo_image_surface_get_data(picture);
			const int stride = cairo_image_surface_get_stride(picture);
			const std::vector<uint8_t> bytes = PixmapTest::Bytes(raster);
			for (int py = 0; py < raster->size.y; ++py)
			{
				for (int px = 0; px < raster->size.x; ++px)
				{
					const uint8_t* in = &bytes[4 * (std::size_t(py) * raster->size.x + px)];
					const uint32_t a = in[3];
					// Cairo's ARGB32 wants premultiplied colour. Division here rounds down, so a
					// channel can be one less than in LargestDifference, which does not matter for
					// a picture meant for the eye.
					reinterpret_cast<uint32_t*>(data + py * stride)[px] = (a << 24) | ((in[0] * a / 255) << 16) | ((in[1] * a / 255) << 8) | (in[2] * a / 255);
				}
			}
			// The pixels were written behind cairo's back; it must be told before it uses the
			// surface as a source.
			cairo_surface_mark_dirty(picture);
			// Outside its own area the picture counts as transparent, so painting over the whole
			// sheet leaves the other rasters as they are.
			cairo_set_source_surface(cr, picture, x, 4);
			cairo_paint(cr);
			cairo_surface_destroy(picture);
			x += raster->size.x + 4;
		}
		cairo_destroy(cr);
		cairo_surface_write_to_png(sheet, path.c_str());
		cairo_surface_destroy(sheet);
	}

	// Counts pixels with any alpha above 0, so a faint edge pixel counts as much as a solid one.
	int CountOpaque(const std::shared_ptr<Pixmap>& raster)
	{
		const std::vector<uint8_t> bytes = PixmapTest::Bytes(raster);
		int count = 0;
		for (std::size_t i = 3; i < bytes.size(); i += 4) count += bytes[i] > 0;
		return count;
	}
}

TEST_F(IconTest, InterfaceShapesHaveTheirSizesAtEveryScale)
{
	struct Case
	{
		const char* svg;
		iVec2 size;
	};
	// None of these documents gives a width or height, so the expected sizes are those of their
	// view boxes.
	const Case cases[] = {{CHECK, {16, 16}}, {DOWN, {13, 10}}, {RIGHT, {10, 13}}, {CORNER, {13, 13}}, {VKNOB, {18, 9}}, {HKNOB, {9, 18}}};
	std::vector<std::shared_ptr<Pixmap>> sheet;
	for (const Case& c : cases)
	{
		std::shared_ptr<Icon> icon = IconOf(c.svg);
		ASSERT_NE(icon, nullptr) << c.svg;
		EXPECT_EQ(icon->size, c.size);
		for (float scale : {1.0f, 1.5f, 2.0f})
		{
			std::shared_ptr<Pixmap> raster = icon->Rasterize(scale, true);
			ASSERT_NE(raster, nullptr);
			// Sides round halves away from zero: 13 x 1.5 = 19.5 gives 20.
			EXPECT_EQ(raster->size, iVec2(int32_t(std::lround(c.size.x * scale)), int32_t(std::lround(c.size.y * scale)))) << c.svg << " at " << scale;
			EXPECT_EQ(raster->format, TEXTURE_RGBA);
			sheet.push_back(raster);
			// The bound is an eighth of the area: a 16 x 16 raster needs more than 32 touched
			// pixels, which rules out an empty or nearly empty one.
			EXPECT_GT(CountOpaque(raster), raster->size.x * raster->size.y / 8) << "the shape is drawn";
			// White stays white where covered: the pixels are not premultiplied.
			const std::vector<uint8_t> bytes = PixmapTest::Bytes(raster);
			for (std::size_t i = 0; i < bytes.size(); i += 4)
			{
				// Red alone is looked at, as the fill is white. In premultiplied pixels a
				// half-covered edge would have red near 128 and fail; 250 instead of 255 leaves
				// room for rounding.
				if (bytes[i + 3] > 0) ASSERT_GE(bytes[i], 250);
			}
		}
	}
	// Written beside the fixture's folder, not in it, so the sheet is still there after TearDown.
	WriteSheet(sheet, fs::path(OrvexTest::BinaryDir()) / "icon-shapes.png");
}

TEST_F(IconTest, RealIconsRasteriseAsTheReferenceTool)
{
	if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "rsvg-convert missing";
	const char* const icons[] = {
		"/usr/share/icons/Adwaita/scalable/places/folder-symbolic.svg",
		"/usr/share/icons/Adwaita/scalable/devices/computer-symbolic.svg",
		"/usr/share/icons/Adwaita/scalable/legacy/accessories-calculator-symbolic.svg"};
	// Numbers the reference files, so that each icon and scale gets its own, and tells at the end
	// whether any icon was found.
	int compared = 0;
	for (const char* path : icons)
	{
		if (!fs::exists(path)) continue;
		std::shared_ptr<Icon> icon = LoadIcon(WString(path), LOAD_QUIET);
		ASSERT_NE(icon, nullptr) << path;
		for (float scale : {1.0f, 1.5f, 2.0f})
		{
			const fs::path png = folder / ("reference-" + std::to_string(compared) + ".png");
			// The scale goes out as decimal text, 1.5 as 1.500000, and the quotes keep paths with
			// spaces in one piece.
			const std::string command = "rsvg-convert -z " + std::to_string(scale) + " -o '" + png.string() + "' '" + path + "'";
			ASSERT_EQ(std::system(command.c_str()), 0) << command;
			int width = 0, height = 0;
			std::vector<uint32_t> reference;
			ASSERT_TRUE(LoadPng(png, width, height, reference));
			std::shared_ptr<Pixmap> raster = icon->Rasterize(scale, false);
			ASSERT_NE(raster, nullptr);
			// This has to stop the test before the pixels are compared: LargestDifference indexes
			// the raster by the reference's pixel count and would read past the end of a smaller
			// one.
			ASSERT_EQ(raster->size, iVec2(width, height)) << path << " at " << scale;
			// Two steps out of 255 are allowed per channel, because converting between straight
			// and premultiplied colour loses a little to rounding.
			EXPECT_LE(LargestDifference(raster, reference), 2) << path << " at " << scale;
			++compared;
		}
	}
	if (compared == 0) GTEST_SKIP() << "no icon theme installed";
}

TEST_F(IconTest, DocumentsMustStartWithTheDeclarationOrTheSvgElement)
{
	EXPECT_NE(IconOf(std::string("<?xml version=\"1.0\"?>") + CHECK), nullptr);
	EXPECT_NE(IconOf(CHECK), nullptr);
	// Even one blank before the element is too much, and so is the UTF-8 byte order mark on the
	// next line.
	EXPECT_EQ(IconOf(std::string(" ") + CHECK), nullptr);
	EXPECT_EQ(IconOf(std::string("\xef\xbb\xbf<?xml version=\"1.0\"?>") + CHECK), nullptr);
	EXPECT_EQ(IconOf("<svg"), nullptr) << "too short to be a document";
	EXPECT_EQ(IconOf("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\""), nullptr) << "not well formed";
	EXPECT_EQ(IconOf("<html><body/></html>"), nullptr);

	// The stream is left where the document began, whatever happened.
	auto stream = MemoryStream(std::string("head") + CHECK);
	// "head" is four bytes long, so the document begins at 4.
	stream->Seek(4);
	auto icon = std::make_shared<Icon>();
	EXPECT_TRUE(icon->Load(stream, 0));
	EXPECT_EQ(stream->GetPosition(), 4u);
	// From 1 the stream reads "ead" before the element, so loading must fail, and the position
	// must come back to 1 and not to 0 or the end.
	stream->Seek(1);
	EXPECT_FALSE(icon->Load(stream, 0));
	EXPECT_EQ(stream->GetPosition(), 1u);
}

TEST_F(IconTest, RasterSizesAndTheCache)
{
	std::shared_ptr<Icon> icon = IconOf(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16" fill="red"/></svg>)");
	ASSERT_NE(icon, nullptr);
	std::shared_ptr<Pixmap> big = icon->Rasterize(1.5f, true);
	ASSERT_NE(big, nullptr);
	EXPECT_EQ(big->size, iVec2(24, 24));
	EXPECT_EQ(icon->Rasterize(0.01f, true), nullptr) << "16 x 0.01 rounds to 0";
	EXPECT_EQ(icon->Rasterize(0.0f, true), nullptr);
	EXPECT_EQ(icon->Rasterize(-1.0f, true), nullptr);

	std::shared_ptr<Pixmap> first = icon->Rasterize(2.0f, true);
	EXPECT_EQ(icon->Rasterize(2.0f, true), first);
	// Passing false neither hands out the cached raster nor replaces it: the entry for 2.0 is
	// still first further down.
	std::shared_ptr<Pixmap> uncached = icon->Rasterize(2.0f, false);
	EXPECT_NE(uncached, first);
	EXPECT_NE(icon->Rasterize(2.0f, false), uncached);
	// The entries are 1.5 and 2.0. The refused scales and the uncached requests have added none.
	EXPECT_EQ(icon->rasters.size(), 2u);
	EXPECT_EQ(icon->rasters[2.0f].lock(), first);
	// The cache holds weakly: once the last user lets go, the next request makes it again.
	first.reset();
	// The test held the last strong reference, so an icon that quietly kept its own would fail
	// here.
	EXPECT_TRUE(icon->rasters[2.0f].expired());
	EXPECT_NE(icon->Rasterize(2.0f, true), nullptr);

	// Reset empties the icon but keeps its size.
	icon->Reset();
	// Scale 1 on a 16 x 16 icon is an ordinary request, so null can only come from the reset.
	EXPECT_EQ(icon->Rasterize(1.0f, true), nullptr);
	EXPECT_EQ(icon->size, iVec2(16, 16));
}

TEST_F(IconTest, HostileDocumentsAreRefused)
{
	// A size that no raster could hold.
	EXPECT_EQ(IconOf(R"(<svg xmlns="http://www.w3.org/2000/svg" width="1e9" height="16"/>)"), nullptr);
	EXPECT_EQ(IconOf(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="inf"/>)"), nullptr);
	// Entities, internal or external, are never expanded: such documents are refused.
	EXPECT_EQ(IconOf(R"(<?xml version="1.0"?>
<!DOCTYPE svg [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>
<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><text>&b;</text></svg>)"), nullptr);
	// The entity names a file on the machine. Null means that the document is refused as a whole,
	// not loaded with the entity left out.
	EXPECT_EQ(IconOf(R"(<?xml version="1.0"?>
<!DOCTYPE svg [<!ENTITY secret SYSTEM "file:///etc/passwd">]>
<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><text>&secret;</text></svg>)"), nullptr);
	// Whatever the encoding: UTF-16 with a byte order mark, UTF-7 writing "<!" as "+ADwAIQ-".
	const std::string entitywidth = R"(<!DOCTYPE svg [<!ENTITY w "20">]><svg xmlns="http://www.w3.org/2000/svg" width="&w;" height="16"/>)";
	// The counterpart of the document above, with the width written out and no entity.
	const std::string plain = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="16"/>)";
	// Builds little-endian UTF-16: the mark FF FE, then each character followed by a zero byte, so
	// "w" becomes 77 00. This holds for ASCII input only.
	auto utf16 = [](const std::string& ascii) {
		std::string bytes = "\xff\xfe";
		// The braces make a string of exactly two characters, zero byte included; appending a C
		// string would stop at the zero.
		for (char c : ascii) bytes += std::string{c, '\0'};
		return bytes;
	};
	// Icons must start with their declaration or svg element; the theme's file icons are parsed
	// straight from their bytes.
	auto parse = [](const std::string& bytes) { return Platform::SvgImage::Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); };
	// IconOf has to refuse these bytes for how they start, so only a direct parse shows that the
	// entity itself is noticed in UTF-16.
	EXPECT_EQ(parse(utf16(entitywidth)), nullptr);
	// The declaration is plain ASCII and satisfies the rule about how icons start, while a search
	// of the raw bytes for "<!ENTITY" would find nothing.
	EXPECT_EQ(IconOf(R"(<?xml version="1.0" encoding="UTF-7"?>+ADwAIQ-DOCTYPE svg [+ADwAIQ-ENTITY w "20">]><svg xmlns="http://www.w3.org/2000/svg" width="&w;" height="16"/>)"), nullptr);
	// Shows that the refusal of the UTF-16 document above is due to its entity and not to its
	// encoding.
	const std::unique_ptr<Platform::SvgImage> wide16 = parse(utf16(plain));
	ASSERT_NE(wide16, nullptr) << "a UTF-16 document without entities is fine";
	EXPECT_EQ(wide16->GetWidth(), 20.0);
	EXPECT_EQ(wide16->GetHeight(), 16.0);
	// A plain document type names a DTD that is never fetched; the document itself is fine.
	EXPECT_NE(IconOf(R"(<?xml version="1.0"?>
<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">
<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="8" height="8"/></svg>)"), nullptr);

	// Rasters beyond 16384 pixels a side or 256 MiB are not made.
	std::shared_ptr<Icon> wide = IconOf(R"(<svg xmlns="http://www.w3.org/2000/svg" width="16384" height="4"/>)");
	ASSERT_NE(wide, nullptr);
	// 16384 x 1.001 = 16400.4 rounds to 16400, just over the side limit. At four pixels high the
	// raster would take little memory, so the byte limit plays no part.
	EXPECT_EQ(wide->Rasterize(1.001f, false), nullptr);
	std::shared_ptr<Icon> square = IconOf(R"(<svg xmlns="http://www.w3.org/2000/svg" width="9000" height="9000"/>)");
	ASSERT_NE(square, nullptr);
	// Both sides are below 16384, so here it is the byte limit that refuses: 324,000,000 bytes
	// against 268,435,456.
	EXPECT_EQ(square->Rasterize(1.0f, false), nullptr) << "9000 x 9000 x 4 bytes exceed 256 MiB";
	// The limits apply to the raster and not to the icon: at 0.01 the same icon gives 90 x 90.
	EXPECT_NE(square->Rasterize(0.01f, false), nullptr);
}

TEST_F(IconTest, ReferencesOutsideTheDocumentAreNotFollowed)
{
	// A red picture beside the icon, named by an absolute and by a relative address.
	cairo_surface_t* red = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
	cairo_t* cr = cairo_create(red);
	cairo_set_source_rgb(cr, 1, 0, 0);
	cairo_paint(cr);
	cairo_destroy(cr);
	const fs::path picture = folder / "red.png";
	ASSERT_EQ(cairo_surface_write_to_png(red, picture.c_str()), CAIRO_STATUS_SUCCESS);
	cairo_surface_destroy(red);
	// The target of the use element in the third document below.
	Write("other.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect id="r" width="16" height="16" fill="red"/></svg>)");

	// Four ways to reach outside: an absolute picture address, a relative one, an element of
	// another file and an imported style sheet. Each would bring red into the raster if it were
	// followed; the rectangle in the last document is black by default.
	const std::string documents[] = {
		R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="16" height="16"><image width="16" height="16" xlink:href="file://)" + picture.string() + R"("/></svg>)",
		R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><image width="16" height="16" href="red.png"/></svg>)",
		R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><use href="other.svg#r"/></svg>)",
		R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><style>@import url("file://)" + (folder / "style.css").string() + R"(");</style><rect width="16" height="16"/></svg>)"};
	// The sheet must exist before the loop loads anything, or the import would find nothing and
	// the check would pass without proving its point.
	std::ofstream(folder / "style.css") << "rect { fill: red; }";
	for (const std::string& text : documents)
	{
		const fs::path path = Write("icon.svg", text);
		// Loading from a path gives relative addresses a folder to start from, the one that holds
		// red.png and other.svg. The passes reuse one file name with different text, so the cache
		// is bypassed to make sure the new text is read.
		std::shared_ptr<Icon> icon = LoadIcon(WString(Utf8ToUtf16(path.string())), LOAD_QUIET | LOAD_NO_CACHE);
		// The reference is ignored but the document is still accepted, unlike those with entities.
		ASSERT_NE(icon, nullptr) << text;
		std::shared_ptr<Pixmap> raster = icon->Rasterize(1.0f, false);
		ASSERT_NE(raster, nullptr);
		const std::vector<uint8_t> bytes = PixmapTest::Bytes(raster);
		bool anyred = false;
		// Only the red channel and alpha are tested, so white would count as red too; nothing in
		// these documents or their targets is white.
		for (std::size_t i = 0; i < bytes.size(); i += 4) anyred |= bytes[i] > 128 && bytes[i + 3] > 128;
		EXPECT_FALSE(anyred) << text;
	}

	// Pictures inside the document (data: addresses) do draw.
	std::shared_ptr<Icon> inline_ = IconOf(R"(<svg xmlns="http://www.w3.org/2000/svg" width="2" height="2"><image width="2" height="2" href="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg=="/></svg>)");
	ASSERT_NE(inline_, nullptr);
	std::shared_ptr<Pixmap> raster = inline_->Rasterize(1.0f, false);
	ASSERT_NE(raster, nullptr);
	// Without this the checks above could pass simply because image elements were never drawn.
	EXPECT_GT(CountOpaque(raster), 0);
}

TEST_F(IconTest, LoadingSavingAndCopies)
{
	// The declaration, the line breaks and the comment after the root element are there to show up
	// any change if saving wrote the document anew instead of giving back its text.
	const std::string text = std::string("<?xml version=\"1.0\"?>\n") + CHECK + "\n<!-- kept as read -->\n";
	const fs::path path = Write("check.svg", text);
	const WString wpath = Utf8ToUtf16(path.string());

	// Only one capture of standard output can be open at a time, so each is read back before the
	// next begins.
	testing::internal::CaptureStdout();
	std::shared_ptr<Icon> icon = LoadIcon(wpath);
	const std::string printed = testing::internal::GetCapturedStdout();
	ASSERT_NE(icon, nullptr);
	// The application's folder (here the test's) is left out of the path shown.
	const std::string shown = "icons-LoadingSavingAndCopies/";
	EXPECT_EQ(printed, "Loading icon \"" + shown + "check.svg\"\n");
	EXPECT_EQ(icon->GetPath(), wpath);

	// One icon per path while it lives, unless the cache is bypassed.
	EXPECT_EQ(LoadIcon(wpath, LOAD_QUIET), icon);
	std::shared_ptr<Icon> fresh = LoadIcon(wpath, LOAD_QUIET | LOAD_NO_CACHE);
	EXPECT_NE(fresh, icon);
	// The icon in fresh is still alive, so a different pointer means another icon and not a reused
	// address.
	EXPECT_NE(LoadIcon(wpath, LOAD_QUIET | LOAD_NO_CACHE), fresh);

	// Saved exactly as read, only to ".svg" paths.
	testing::internal::CaptureStdout();
	EXPECT_TRUE(icon->Save(Utf8ToUtf16((folder / "saved.svg").string()), 0));
	// The saving message gives the path in full and ends in a full stop, where the loading message
	// shortens it.
	EXPECT_NE(testing::internal::GetCapturedStdout().find("Saving icon \"" + (folder / "saved.svg").string() + "\"."), std::string::npos);
	EXPECT_EQ(ReadAll(folder / "saved.svg"), text);
	EXPECT_FALSE(icon->Save(Utf8ToUtf16((folder / "saved.png").string()), 4));
	// A refused save must not leave an empty file behind.
	EXPECT_FALSE(fs::exists(folder / "saved.png"));

	// A copy has the same size and path, draws the same pixels and can be saved too.
	std::shared_ptr<Icon> copy = std::dynamic_pointer_cast<Icon>(icon->Copy());
	// Null would also result if Copy returned an object that is not an Icon, since the cast then
	// fails.
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->size, icon->size);
	EXPECT_EQ(copy->GetPath(), wpath);
	// Both rasters are made uncached, so equal bytes mean that the copy can draw by itself.
	EXPECT_EQ(PixmapTest::Bytes(copy->Rasterize(1.5f, false)), PixmapTest::Bytes(icon->Rasterize(1.5f, false)));
	EXPECT_TRUE(copy->Save(Utf8ToUtf16((folder / "copy.svg").string()), 4));
	EXPECT_EQ(ReadAll(folder / "copy.svg"), text);

	// Failures: no file is silent; a file that is no icon says so.
	testing::internal::CaptureStdout();
	EXPECT_EQ(LoadIcon(Utf8ToUtf16((folder / "missing.svg").string())), nullptr);
	const fs::path bad = Write("bad.svg", "not an icon");
	EXPECT_EQ(LoadIcon(Utf8ToUtf16(bad.string())), nullptr);
	const std::string failures = testing::internal::GetCapturedStdout();
	// The missing file gives only its loading line; the bad one gives a loading line and then the
	// failure.
	EXPECT_EQ(failures, "Loading icon \"" + shown + "missing.svg\"\nLoading icon \"" + shown + "bad.svg\"\nFailed to load icon \"" + shown + "bad.svg\"\n");
	testing::internal::CaptureStdout();
	// LOAD_QUIET drops both lines, so the null result is then the only sign of failure.
	EXPECT_EQ(LoadIcon(Utf8ToUtf16(bad.string()), LOAD_QUIET), nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}
