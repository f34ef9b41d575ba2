/*
 * Exercises the in-memory image class: storage layout per format, single-pixel access, filling,
 * copying, clipped rectangle copies, the Colorize command and the premultiplied bitmap built from
 * the pixels. A typical test builds a small pixmap, makes a call, then compares ReadPixel results
 * or the raw bytes of the pixels buffer, so both the decoded value and its storage are pinned.
 * Errors are matched by exact text through ErrorOf, so rewording a message breaks these tests. The
 * tests share no state, and each builds its own pixmaps.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <nlohmann/json.hpp>

#include "Classes/Files/Buffer.h"
#include "Classes/Pixmap/Pixmap.h"
#include "Platform/Bitmap.h"
#include "PixmapTestSupport.h"

using namespace Orvex;
using PixmapTest::Bytes;
using PixmapTest::ErrorOf;
using PixmapTest::PixmapOf;

namespace
{
	// Pixel (x, y) of a pixmap filled with distinct values: its index plus one.
	std::shared_ptr<Pixmap> Numbered(int32_t width, int32_t height, TextureFormat format = TEXTURE_RGBA)
	{
		// Starting at one keeps zero free to mean "never written", since new pixmaps are
		// zero-filled. In a 4x4 image pixel (2, 1) holds 1 * 4 + 2 + 1 = 7.
		auto pixmap = CreatePixmap(width, height, format);
		for (int32_t y = 0; y < height; ++y)
		{
			for (int32_t x = 0; x < width; ++x) pixmap->WritePixel(x, y, static_cast<uint32_t>(y * width + x + 1));
		}
		return pixmap;
	}
}

TEST(PixmapTest, CreateLayoutTable)
{
	struct Case
	{
		int32_t width, height, format;
		bool made;
		iVec2 blocks;
		int32_t blocksize, bytesperblock;
		uint64_t bytes;
	};
	// Sizes follow from the block counts. A 10x5 image in format 145 needs 3 blocks across and 2
	// down, both rounded up from quarters, so 3 * 2 * 16 = 96 bytes. Formats with a blocksize of 1
	// count pixels instead: 3x3 at 3 bytes is 27, with no row padding.
	const Case cases[] = {
		{0, 10, 37, false, {}, 0, 0, 0},
		{10, 0, 37, false, {}, 0, 0, 0},
		{-3, 4, 37, false, {}, 0, 0, 0},
		// Block formats pad any side to whole blocks.
		{6, 6, 131, true, {2, 2}, 4, 8, 32},
		{4, 6, 137, true, {1, 2}, 4, 16, 32},
		{10, 5, 145, true, {3, 2}, 4, 16, 96},
		{2, 2, 131, true, {1, 1}, 4, 8, 8},
		{3, 8, 145, true, {1, 2}, 4, 16, 32},
		{8, 4, 137, true, {2, 1}, 4, 16, 32},
		{3, 3, 23, true, {3, 3}, 1, 3, 27},
		{4, 4, 97, true, {4, 4}, 1, 8, 128},
		{5, 1, -1002, true, {5, 1}, 1, 4, 20},
		{1000000, 1, 37, false, {}, 0, 0, 0}, // refused before anything is allocated
		{65536, 65536, 109, false, {}, 0, 0, 0}, // 64 GiB
	};
	for (const Case& c : cases)
	{
		auto pixmap = CreatePixmap(c.width, c.height, c.format);
		ASSERT_EQ(pixmap != nullptr, c.made) << c.width << "x" << c.height << " format " << c.format;
		// Refused rows have no pixmap to inspect; their remaining columns are fillers.
		if (!pixmap) continue;
		EXPECT_EQ(pixmap->format, c.format);
		EXPECT_EQ(pixmap->size, iVec2(c.width, c.height));
		EXPECT_EQ(pixmap->blocks, c.blocks);
		EXPECT_EQ(pixmap->blocksize, c.blocksize);
		EXPECT_EQ(pixmap->bytesperblock, c.bytesperblock);
		// The size is asserted before the loop below, which relies on it to prove that the whole
		// new buffer is zeroed.
		ASSERT_EQ(pixmap->pixels->GetSize(), c.bytes);
		for (uint8_t b : Bytes(pixmap)) ASSERT_EQ(b, 0);
	}
	EXPECT_EQ(CreatePixmap(iVec2(8, 4), 137)->blocks, iVec2(2, 1));
	// An unknown format raises an error, while a refused size quietly returns null. Callers have
	// to handle both outcomes.
	EXPECT_EQ(ErrorOf([] { CreatePixmap(4, 4, 27); }), "Unknown texture format");
	// A refused size answers null before the format is looked at.
	EXPECT_EQ(CreatePixmap(0, 4, 27), nullptr);
}

TEST(PixmapTest, GivenBufferMustFitAndIsShared)
{
	// A 4x4 image of 4-byte pixels needs exactly 64 bytes. One byte too few and one too many are
	// both refused, so a larger buffer is not accepted as a fit.
	EXPECT_EQ(ErrorOf([] { CreatePixmap(4, 4, 37, CreateBuffer(63)); }), "Incorrect buffer size.");
	EXPECT_EQ(ErrorOf([] { CreatePixmap(4, 4, 37, CreateBuffer(65)); }), "Incorrect buffer size.");
	auto buffer = CreateBuffer(64);
	buffer->Clear();
	auto pixmap = CreatePixmap(4, 4, 37, buffer);
	ASSERT_NE(pixmap, nullptr);
	EXPECT_EQ(pixmap->pixels, buffer);
	// Byte 4 is the lowest byte of pixel (1, 0). Seeing 77 through ReadPixel shows that the pixmap
	// reads the caller's buffer and not a private copy.
	buffer->PokeByte(4, 77);
	EXPECT_EQ(pixmap->ReadPixel(1, 0), 77u);
	// A failed SetData leaves the pixmap as it was.
	EXPECT_EQ(ErrorOf([&] { pixmap->SetData(2, 2, 37, CreateBuffer(3)); }), "Incorrect buffer size.");
	// A zero height makes SetData return false instead of raising an error, and the old size and
	// buffer must survive that path too.
	EXPECT_FALSE(pixmap->SetData(6, 0, 131));
	EXPECT_EQ(pixmap->size, iVec2(4, 4));
	EXPECT_EQ(pixmap->pixels, buffer);
}

TEST(PixmapTest, ReadAndWritePixels)
{
	auto pixmap = CreatePixmap(4, 4);
	EXPECT_EQ(pixmap->ReadPixel(3, 3), 0u);
	pixmap->WritePixel(1, 2, Rgba(10, 20, 30, 40));
	// Red sits in the lowest byte and alpha in the highest: 10, 20, 30, 40 are 0x0A, 0x14, 0x1E,
	// 0x28, read from the low end up.
	EXPECT_EQ(pixmap->ReadPixel(1, 2), 0x281E140Au);
	EXPECT_EQ(pixmap->pixels->PeekByte((1 + 2 * 4) * 4), 10);

	// Each format keeps the low bytes of the value, little-endian.
	struct Case
	{
		int32_t format;
		uint32_t written, read;
		std::vector<uint8_t> bytes;
	};
	// The bytes column also gives the pixel size through its length, which the loop uses to find
	// the second pixel.
	const Case cases[] = {
		{9, 0x12345678, 0x78, {0x78}},
		{16, 0x12345678, 0x5678, {0x78, 0x56}},
		{23, 0x12345678, 0x345678, {0x78, 0x56, 0x34}},
		{44, 0x12345678, 0x12345678, {0x78, 0x56, 0x34, 0x12}},
		{70, 0x1234FFFF, 0xFFFF, {0xFF, 0xFF}}, // 16-bit integers zero-extended
		{71, 0x8001, 0x8001, {0x01, 0x80}},
		{75, 0xFFFF8001, 0x8001, {0x01, 0x80}},
		{100, 0x3F800000, 0x3F800000, {0x00, 0x00, 0x80, 0x3F}}, // the float's bits
		{76, 0x3C00, 0x3F800000, {0x00, 0x3C}}, // stores the half's bits, reads the float's
		{76, 0xC000, 0xC0000000, {0x00, 0xC0}},
	};
	for (const Case& c : cases)
	{
		// Two pixels are made and the second is written, so a write that is too wide or at the
		// wrong offset shows up in the first or in the byte comparison.
		auto p = CreatePixmap(2, 1, c.format);
		p->WritePixel(1, 0, c.written);
		EXPECT_EQ(p->ReadPixel(1, 0), c.read) << c.format;
		const auto bytes = Bytes(p);
		// The second pixel starts one pixel size into the buffer. For format 23 that is byte 3 of
		// 6, leaving the last three bytes to compare.
		EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + c.bytes.size(), bytes.end()), c.bytes) << c.format;
		EXPECT_EQ(p->ReadPixel(0, 0), 0u) << c.format;
	}
}

TEST(PixmapTest, PixelAccessErrors)
{
	auto pixmap = CreatePixmap(3, 2);
	// Each position lies one step beyond a different edge of the 3x2 image.
	for (const iVec2 at : {iVec2(-1, 0), iVec2(3, 0), iVec2(0, 2), iVec2(0, -1)})
	{
		EXPECT_EQ(ErrorOf([&] { pixmap->ReadPixel(at.x, at.y); }), "Read pixel out of bounds.");
		EXPECT_EQ(ErrorOf([&] { pixmap->WritePixel(at.x, at.y, 1); }), "Write pixel out of bounds.");
	}
	// These formats take 8 or 16 bytes per pixel or block, more than the 32-bit value used by
	// these calls can hold. The coordinates are valid, so the error can't come from the bounds
	// check.
	for (int32_t format : {97, 109, 131, 145})
	{
		auto wide = CreatePixmap(4, 4, format);
		EXPECT_EQ(ErrorOf([&] { wide->ReadPixel(0, 0); }), "Bytes per block must be four or less.") << format;
		EXPECT_EQ(ErrorOf([&] { wide->WritePixel(0, 0, 0); }), "Bytes per block must be four or less.") << format;
		EXPECT_EQ(ErrorOf([&] { wide->Fill(0); }), "Bytes per block must be four or less.") << format;
	}
	// A pixel buffer that a script shrank is never read or written past its end.
	pixmap->pixels->Resize(8);
	// Only 8 of the 24 bytes are left. Pixel (2, 1) is still inside the image but starts at byte
	// 20, so the buffer's own check has to stop it. Pixel (1, 0) ends at byte 7 and stays readable
	// below.
	EXPECT_EQ(ErrorOf([&] { pixmap->ReadPixel(2, 1); }), "Illegal buffer offset.");
	EXPECT_EQ(ErrorOf([&] { pixmap->WritePixel(2, 1, 1); }), "Illegal buffer offset.");
	EXPECT_EQ(ErrorOf([&] { pixmap->Fill(1); }), "Illegal buffer offset.");
	EXPECT_EQ(pixmap->ReadPixel(1, 0), 0u);
}

TEST(PixmapTest, PixmapWithoutDataDoesNothing)
{
	Pixmap empty;
	EXPECT_EQ(empty.ReadPixel(5, 5), 0u);
	empty.WritePixel(0, 0, 1);
	empty.Fill(1);
	EXPECT_EQ(empty.Copy(), nullptr);
	EXPECT_FALSE(empty.ApplyCommand(u"Colorize", nlohmann::json{{"color", {1, 1, 1, 1}}}));
	auto target = CreatePixmap(2, 2);
	empty.CopyRect(0, 0, 2, 2, target, 0, 0);
	// The empty pixmap lives on the stack, so the shared pointer gets a deleter that does nothing;
	// the default one would delete a local variable.
	target->CopyRect(0, 0, 2, 2, std::shared_ptr<Pixmap>(&empty, [](Pixmap*) {}), 0, 0);
	EXPECT_EQ(empty.format, 37);
	EXPECT_EQ(empty.blocksize, 1);
	EXPECT_EQ(empty.bytesperblock, 4);
}

TEST(PixmapTest, ColorHelpers)
{
	EXPECT_EQ(Rgba(256, 0, 0, 255), 0xFF000000u); // cut to the low byte, not clamped
	EXPECT_EQ(Rgba(1, 2, 3, 4), 0x04030201u);
	EXPECT_EQ(Rgba(-1, 0, 0, 0), 0xFFu);
	EXPECT_EQ(Alpha(0xFF000000u), 255);
	EXPECT_EQ(Red(0x04030201u), 1);
	EXPECT_EQ(Green(0x04030201u), 2);
	EXPECT_EQ(Blue(0x04030201u), 3);
	// With the top bit set the result must still be 0x84, not a negative number from sign
	// extension.
	EXPECT_EQ(Alpha(0x84030201u), 0x84);
}

TEST(PixmapTest, FillWritesEveryPixelAndDropsTheCanvasCopy)
{
	auto pixmap = CreatePixmap(3, 2, 23);
	// The bitmap is built first so that there is a cached one for Fill to drop; otherwise the null
	// check below would prove nothing.
	ASSERT_NE(pixmap->GetBitmap(), nullptr);
	pixmap->Fill(0xAABBCCDD);
	EXPECT_EQ(pixmap->bitmap, nullptr);
	for (int32_t y = 0; y < 2; ++y)
	{
		// Three-byte pixels keep the low three bytes of the fill value, so the 0xAA is lost.
		for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(pixmap->ReadPixel(x, y), 0xBBCCDDu);
	}
	// WritePixel leaves the cached copy alone: only Fill and Reset drop it.
	auto bitmap = pixmap->GetBitmap();
	pixmap->WritePixel(0, 0, 1);
	// The same bitmap comes back although a pixel has changed. Code that writes single pixels must
	// call Reset before the bitmap will be rebuilt.
	EXPECT_EQ(pixmap->GetBitmap(), bitmap);
	pixmap->Reset();
	EXPECT_NE(pixmap->GetBitmap(), bitmap);
}

TEST(PixmapTest, CopyDuplicatesDataButNotPlacement)
{
	auto pixmap = Numbered(3, 3);
	// Layer and miplevel are set to nonzero values so that a copy that carried them over would be
	// noticed.
	pixmap->layer = 2;
	pixmap->miplevel = 1;
	auto copy = std::dynamic_pointer_cast<Pixmap>(pixmap->Copy());
	ASSERT_NE(copy, nullptr);
	EXPECT_NE(copy->pixels, pixmap->pixels);
	EXPECT_EQ(Bytes(copy), Bytes(pixmap));
	EXPECT_EQ(copy->layer, 0);
	EXPECT_EQ(copy->miplevel, 0);
	auto block = CreatePixmap(8, 4, 137);
	// Byte 31 is the last byte of the two 16-byte blocks, so a copy that stopped short would miss
	// it.
	block->pixels->PokeByte(31, 9);
	EXPECT_EQ(Bytes(std::dynamic_pointer_cast<Pixmap>(block->Copy())), Bytes(block));
}

TEST(PixmapTest, CopyRectCases)
{
	// The top-left 2x2 lands in the destination's bottom-right corner.
	auto source = Numbered(4, 4);
	auto dest = CreatePixmap(4, 4);
	// The 4x4 request is cut to the 2x2 pixels that fit from (2, 2) on.
	source->CopyRect(0, 0, 4, 4, dest, 2, 2);
	for (int32_t y = 0; y < 4; ++y)
	{
		for (int32_t x = 0; x < 4; ++x)
		{
			const uint32_t expected = (x >= 2 && y >= 2) ? source->ReadPixel(x - 2, y - 2) : 0;
			EXPECT_EQ(dest->ReadPixel(x, y), expected) << x << "," << y;
		}
	}

	// Rectangles that miss either image do nothing, without an error.
	auto untouched = CreatePixmap(4, 4);
	// The four calls miss in turn beyond the source's right edge, beyond the destination's right
	// edge, left of the source and above the destination. In the last two the offset of -2 uses up
	// the whole size of 2.
	source->CopyRect(5, 0, 2, 2, untouched, 0, 0);
	source->CopyRect(0, 0, 2, 2, untouched, 4, 0);
	source->CopyRect(-2, 0, 2, 2, untouched, 0, 0);
	source->CopyRect(0, 0, 2, 2, untouched, 0, -2);
	for (uint8_t b : Bytes(untouched)) EXPECT_EQ(b, 0);

	// Formats and block sizes must agree, the whole-image shortcut included.
	auto bgra = CreatePixmap(4, 4, 44);
	EXPECT_EQ(ErrorOf([&] { source->CopyRect(0, 0, 4, 4, bgra, 0, 0); }), "CopyRect requires identical format.");
	auto block = CreatePixmap(8, 8, 131);
	// Format differs here as well, yet the block size message is the one raised, so that
	// comparison comes before the format comparison.
	EXPECT_EQ(ErrorOf([&] { source->CopyRect(0, 0, 4, 4, block, 0, 0); }), "CopyRect requires identical block size.");
	EXPECT_EQ(ErrorOf([&] { block->CopyRect(2, 0, 4, 4, CreatePixmap(8, 8, 131), 0, 0); }), "Image offset and size must be evenly divisible for 4 with compressed formats.");
	// A negative size is an error, unlike a rectangle that merely misses. The number in the
	// message tells width (1) from height (2).
	EXPECT_EQ(ErrorOf([&] { source->CopyRect(2, 2, -1, 2, dest, 2, 2); }), "Error: Rect out of bounds. (1)");
	EXPECT_EQ(ErrorOf([&] { source->CopyRect(2, 2, 2, -1, dest, 2, 2); }), "Error: Rect out of bounds. (2)");
}

TEST(PixmapTest, CopyRectClipsNegativeOffsetsInBothImages)
{
	struct Case
	{
		int32_t x, y, width, height, destx, desty;
	};
	// Each case is checked against a pixel-by-pixel reference of the clipped copy: a pixel of
	// the rectangle is copied exactly when it lies inside both images.
	const Case cases[] = {
		{0, 0, 4, 4, -1, -2}, {-1, -1, 3, 3, 0, 0}, {-2, 1, 5, 2, 1, -1},
		{1, -3, 2, 6, -1, 0}, {-3, -3, 10, 10, -1, -1}, {2, 2, 9, 9, 1, 1},
	};
	// The 5x4 source and 3x5 destination differ in both sides, so using one image's width or
	// height for the other gives wrong pixels.
	auto source = Numbered(5, 4);
	for (const Case& c : cases)
	{
		auto dest = CreatePixmap(3, 5);
		// The source holds 1 to 20, so this fill value can't be mistaken for a copied pixel.
		dest->Fill(0xEEEEEEEE);
		source->CopyRect(c.x, c.y, c.width, c.height, dest, c.destx, c.desty);
		for (int32_t y = 0; y < 5; ++y)
		{
			for (int32_t x = 0; x < 3; ++x)
			{
				// Maps a destination pixel back to its source. In the first case (0, 0) comes from
				// (1, 2), which holds 2 * 5 + 1 + 1 = 12. The destination's own bounds are covered
				// by the loop limits.
				const int32_t sx = x - c.destx + c.x, sy = y - c.desty + c.y;
				const bool inside = sx >= c.x && sx < c.x + c.width && sy >= c.y && sy < c.y + c.height && sx >= 0 && sy >= 0 && sx < 5 && sy < 4;
				EXPECT_EQ(dest->ReadPixel(x, y), inside ? source->ReadPixel(sx, sy) : 0xEEEEEEEEu) << c.x << "," << c.y << " " << c.width << "x" << c.height << " at " << c.destx << "," << c.desty << ": pixel " << x << "," << y;
			}
		}
	}
}

TEST(PixmapTest, CopyRectWithinOnePixmapMovesLikeABlit)
{
	auto pixmap = Numbered(4, 3);
	auto before = CreatePixmap(4, 3);
	pixmap->CopyRect(0, 0, 4, 3, before, 0, 0);
	// Source and destination overlap by two columns. Row 0 goes from 1, 2, 3, 4 to 1, 1, 2, 3; a
	// plain left-to-right copy would read pixels it had already overwritten and smear the 1
	// across.
	pixmap->CopyRect(0, 0, 3, 3, pixmap, 1, 0);
	for (int32_t y = 0; y < 3; ++y)
	{
		EXPECT_EQ(pixmap->ReadPixel(0, y), before->ReadPixel(0, y));
		for (int32_t x = 1; x < 4; ++x) EXPECT_EQ(pixmap->ReadPixel(x, y), before->ReadPixel(x - 1, y)) << x << "," << y;
	}
}

TEST(PixmapTest, CopyRectOfBlocksMovesWholeBlocks)
{
	auto source = CreatePixmap(8, 8, 137);
	// Four 16-byte blocks make 64 bytes, so each byte can hold its own index and reveal where it
	// was copied from.
	for (uint64_t i = 0; i < source->pixels->GetSize(); ++i) source->pixels->PokeByte(i, static_cast<uint8_t>(i));
	auto dest = CreatePixmap(8, 4, 137);
	source->CopyRect(4, 4, 4, 4, dest, 0, 0);
	// Block (1, 1) of the source, 16 bytes from byte (1 + 1 * 2) * 16, is block (0, 0) of the destination.
	for (int i = 0; i < 16; ++i) EXPECT_EQ(dest->pixels->PeekByte(i), 48 + i);
	for (int i = 16; i < 32; ++i) EXPECT_EQ(dest->pixels->PeekByte(i), 0);
	// Block images smaller than a block copy their one block.
	auto tiny = CreatePixmap(2, 2, 131);
	// Byte 7 is the last of the single 8-byte block, and the 4x4 rectangle below is larger than
	// the 2x2 image it addresses.
	tiny->pixels->PokeByte(7, 5);
	auto tinydest = CreatePixmap(2, 2, 131);
	tiny->CopyRect(0, 0, 4, 4, tinydest, 0, 0);
	EXPECT_EQ(tinydest->pixels->PeekByte(7), 5);
}

TEST(PixmapTest, Colorize)
{
	const nlohmann::json half = {{"color", {1, 0.5, 0, 1}}};
	auto rgba = PixmapOf(1, 1, 37, {200, 101, 50, 255});
	EXPECT_TRUE(rgba->ApplyCommand(u"Colorize", half));
	EXPECT_EQ(Bytes(rgba), (std::vector<uint8_t>{200, 51, 0, 255})); // 50.5 rounds away from zero
	// The same picture in blue-first order: factors belong to colour channels, not byte positions,
	// so the zero for blue now hits the first byte.
	auto bgra = PixmapOf(1, 1, 44, {50, 101, 200, 255});
	EXPECT_TRUE(bgra->ApplyCommand(u"Colorize", half));
	EXPECT_EQ(Bytes(bgra), (std::vector<uint8_t>{0, 51, 200, 255}));
	auto rgb = PixmapOf(2, 1, 23, {10, 20, 30, 40, 50, 60});
	// Results are clamped to a byte: 20 * 100 becomes 255 and 30 * -1 becomes 0. The alpha factor
	// of 0 has no effect, as these pixels store no alpha.
	EXPECT_TRUE(rgb->ApplyCommand(u"Colorize", nlohmann::json{{"color", {2.0, 100, -1, 0}}}));
	EXPECT_EQ(Bytes(rgb), (std::vector<uint8_t>{20, 255, 0, 80, 255, 0}));

	const std::vector<uint8_t> kept = {1, 2, 3, 4};
	auto other = PixmapOf(1, 1, 37, kept);
	// The color must be an array of exactly four numbers under the right key. Bad parameters
	// return false and leave the pixels untouched.
	for (const nlohmann::json& bad : {nlohmann::json{{"color", {1, 0.5, 0}}}, nlohmann::json{{"color", {1, 0.5, 0, "1"}}},
			 nlohmann::json{{"colour", {1, 1, 1, 1}}}, nlohmann::json::array(), nlohmann::json{{"color", {1, 1, 1, 1, 1}}}})
	{
		EXPECT_FALSE(other->ApplyCommand(u"Colorize", bad)) << bad.dump();
	}
	EXPECT_FALSE(other->ApplyCommand(u"Tint", half));
	EXPECT_EQ(Bytes(other), kept);
	auto grey = PixmapOf(1, 1, 9, {100});
	EXPECT_FALSE(grey->ApplyCommand(u"Colorize", half));
	EXPECT_EQ(Bytes(grey), std::vector<uint8_t>{100});
}

TEST(PixmapTest, BitmapRowsFollowTheStrideAndAlphaIsPremultiplied)
{
	// Three-byte pixels of an odd width: each row must start at the bitmap's stride.
	auto rgb = PixmapOf(3, 2, 23, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
	auto bitmap = rgb->GetBitmap();
	ASSERT_NE(bitmap, nullptr);
	EXPECT_EQ(rgb->GetBitmap(), bitmap);
	ASSERT_EQ(bitmap->GetWidth(), 3);
	ASSERT_EQ(bitmap->GetHeight(), 2);
	EXPECT_EQ(bitmap->GetFormat(), Platform::Bitmap::Format::RGB);
	const uint8_t* row1 = bitmap->GetData() + bitmap->GetStride();
	// The second row's first pixel is 10, 11, 12 in the pixmap and 12, 11, 10 in the bitmap, which
	// stores blue first and fills the fourth byte with 255.
	EXPECT_EQ(std::vector<uint8_t>(row1, row1 + 12), (std::vector<uint8_t>{12, 11, 10, 255, 15, 14, 13, 255, 18, 17, 16, 255}));

	auto bgr = PixmapOf(1, 1, 30, {1, 2, 3});
	// The raw pointer outlives this statement because the pixmap keeps its bitmap cached.
	const uint8_t* p = bgr->GetBitmap()->GetData();
	EXPECT_EQ(std::vector<uint8_t>(p, p + 3), (std::vector<uint8_t>{1, 2, 3}));

	auto rgba = PixmapOf(2, 1, 37, {255, 128, 10, 128, 200, 100, 50, 0});
	const uint8_t* q = rgba->GetBitmap()->GetData();
	EXPECT_EQ(rgba->bitmap->GetFormat(), Platform::Bitmap::Format::ARGB);
	// Colours are scaled by alpha / 255 and stored blue first. With alpha 128, 255 gives 128, 128
	// gives 64 and 10 gives 5. Alpha 0 clears the whole pixel.
	EXPECT_EQ(std::vector<uint8_t>(q, q + 8), (std::vector<uint8_t>{5, 64, 128, 128, 0, 0, 0, 0}));
	auto bgra = PixmapOf(1, 1, 44, {255, 128, 10, 255});
	const uint8_t* r = bgra->GetBitmap()->GetData();
	EXPECT_EQ(std::vector<uint8_t>(r, r + 4), (std::vector<uint8_t>{255, 128, 10, 255}));
}
