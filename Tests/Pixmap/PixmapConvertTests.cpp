/*
 * Feeds small pixmaps with known bytes through conversion, block coding, halving, resizing,
 * sampling, normal maps and bitmaps, and mostly compares the raw bytes that come back. Formats are
 * plain numbers: 37 is RGBA8, 44 BGRA8, 131 BC1, 135 BC2, 137 BC3, 139 BC4, 141 BC5 and 145 BC7.
 * The helpers turn typed values into bytes and back, so one byte comparison serves integer, half
 * and float formats alike. Random data comes from fixed seeds, and expected blocks from the same
 * compressor library called directly. The photograph test at the end runs an external program to
 * get its input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include <Imath/half.h>
#include <stb_dxt.h>

#include "Classes/Files/Buffer.h"
#include "Classes/Pixmap/Pixmap.h"
#include "Libraries/bc7_gpu/BlockDecoders.h"
#include "Platform/Bitmap.h"
#include "PixmapTestSupport.h"

using namespace Orvex;
using namespace PixmapTest;

namespace
{
	// Copies the floats as they lie in memory, four bytes each, so the result is in the machine's
	// own byte order.
	std::vector<uint8_t> FloatBytes(const std::vector<float>& values)
	{
		std::vector<uint8_t> bytes(values.size() * 4);
		std::memcpy(bytes.data(), values.data(), bytes.size());
		return bytes;
	}

	// The same for 16-bit values. A value such as 257 (0x0101) gives {1, 1}, which reads the same
	// in either byte order.
	std::vector<uint8_t> ShortBytes(const std::vector<uint16_t>& values)
	{
		std::vector<uint8_t> bytes(values.size() * 2);
		std::memcpy(bytes.data(), values.data(), bytes.size());
		return bytes;
	}

	// Reads the pixel buffer back as 16-bit values. The buffer size must be even, because the copy
	// moves all the bytes into a vector sized by the halved count.
	std::vector<uint16_t> Shorts(const std::shared_ptr<Pixmap>& p)
	{
		const auto bytes = Bytes(p);
		std::vector<uint16_t> out(bytes.size() / 2);
		std::memcpy(out.data(), bytes.data(), bytes.size());
		return out;
	}

	// As Shorts, but for floats, so the buffer size must be a multiple of four.
	std::vector<float> Floats(const std::shared_ptr<Pixmap>& p)
	{
		const auto bytes = Bytes(p);
		std::vector<float> out(bytes.size() / 4);
		std::memcpy(out.data(), bytes.data(), bytes.size());
		return out;
	}

	// Rounds to the nearest half float and returns its bit pattern, so halves can stand in
	// ShortBytes lists: Half(1) is 0x3C00.
	uint16_t Half(float f)
	{
		return Imath::half(f).bits();
	}

	// The standard fixes the sequence of mt19937, so a seed gives the same picture on each run.
	// Only the low byte of each number is kept, and alpha is random too.
	std::shared_ptr<Pixmap> RandomRgba(int32_t width, int32_t height, uint32_t seed)
	{
		std::mt19937 random(seed);
		auto p = CreatePixmap(width, height, 37);
		auto* data = static_cast<uint8_t*>(p->pixels->GetData());
		for (uint64_t i = 0; i < p->pixels->GetSize(); ++i) data[i] = static_cast<uint8_t>(random());
		return p;
	}

	// Signal to noise ratio in decibels over the first channels bytes of each stride-sized pixel;
	// the rest is ignored. A mean squared error of 65.025 gives 65025 / 65.025 = 1000, so 30 dB.
	// Equal inputs return 99 because the formula would divide by zero. Here b must be at least as
	// long as a.
	double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int channels, int stride = 4)
	{
		double sum = 0;
		std::size_t n = 0;
		for (std::size_t i = 0; i + stride <= a.size(); i += stride)
		{
			for (int c = 0; c < channels; ++c, ++n)
			{
				const double d = static_cast<double>(a[i + c]) - static_cast<double>(b[i + c]);
				sum += d * d;
			}
		}
		const double mse = sum / static_cast<double>(n);
		return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
	}
}

// Each row fixes channel order, fill values and rounding at once by giving the exact bytes on both
// sides. Colours the source lacks come out as 0, and a missing alpha as full: 255, 65535 or 1.0 by
// type.
TEST(PixmapTest, ConvertTable)
{
	// Both byte lists must have exactly the size of their format's pixels, or PixmapOf reports a
	// failure on the input and the comparison fails on the output.
	struct Case
	{
		int32_t width, height, from, to;
		std::vector<uint8_t> in, out;
	};
	// Widening a byte to 16 bits multiplies it by 257, so 2 becomes 514 and 255 becomes 65535.
	// Going back, 32768 / 257 = 127.5 is cut to 127 for format 70. Floats round and clamp instead:
	// 0.5 * 255 = 127.5 gives 128, 2.0 gives 255 and -1.0 gives 0.
	const Case cases[] = {
		{1, 1, 37, 44, {10, 20, 30, 40}, {30, 20, 10, 40}},
		{1, 1, 30, 37, {30, 20, 10}, {10, 20, 30, 255}},
		{2, 1, 30, 9, {30, 20, 10, 3, 2, 1}, {10, 1}}, // through RGBA8: the red bytes
		{2, 1, 23, 16, {1, 2, 3, 4, 5, 6}, {1, 2, 4, 5}},
		{1, 1, 16, 23, {7, 8}, {7, 8, 0}},
		{1, 1, 37, 23, {1, 2, 3, 4}, {1, 2, 3}},
		{1, 1, 44, 9, {1, 2, 3, 4}, {3}},
		{1, 1, 9, 44, {9}, {0, 0, 9, 255}},
		{1, 1, 16, 30, {1, 2}, {0, 2, 1}},
		{1, 1, 30, 44, {1, 2, 3}, {1, 2, 3, 255}},
		{1, 1, 44, 30, {1, 2, 3, 4}, {1, 2, 3}},
		{1, 1, 9, 37, {5}, {5, 0, 0, 255}},
		{1, 1, 9, 38, {5}, {5, 0, 0, 255}}, // the signed form takes the same bytes
		{1, 1, 37, 38, {1, 2, 3, 4}, {1, 2, 3, 4}},
		{1, 1, 38, 37, {1, 2, 3, 4}, {1, 2, 3, 4}},
		{1, 1, 38, 30, {1, 2, 3, 4}, {3, 2, 1}},
		{1, 1, 37, 84, {1, 2, 3, 4}, ShortBytes({257, 514, 771})},
		{1, 1, 9, 91, {5}, ShortBytes({1285, 0, 0, 65535})},
		{1, 1, 37, 109, {0, 255, 51, 102}, FloatBytes({0.0f, 1.0f, 0.2f, 0.4f})},
		{1, 1, 23, 106, {255, 0, 51}, FloatBytes({1.0f, 0.0f, 0.2f})},
		{1, 1, 97, 109, ShortBytes({Half(1), Half(2), Half(0.5f), Half(-1)}), FloatBytes({1, 2, 0.5f, -1})},
		{1, 1, 90, 103, ShortBytes({Half(3), Half(4), Half(5)}), FloatBytes({3, 4})},
		{1, 1, 76, 97, ShortBytes({Half(3)}), ShortBytes({Half(3), 0, 0, Half(1)})},
		{1, 1, 100, 83, FloatBytes({0.25f}), ShortBytes({Half(0.25f), 0})},
		{1, 1, 9, 70, {255}, {255, 255}},
		{1, 1, 37, 70, {2, 9, 9, 9}, {2, 2}}, // the first byte times 257
		{1, 1, 23, 70, {3, 9, 9}, {3, 3}},
		{2, 1, 70, 37, ShortBytes({65535, 32768}), {255, 255, 255, 255, 127, 127, 127, 255}},
		{1, 1, 70, 9, ShortBytes({65535}), {255}},
		{1, 1, 84, 37, ShortBytes({65535, 32896, 0}), {255, 128, 0, 255}},
		{1, 1, 91, 37, ShortBytes({0, 257, 514, 65535}), {0, 1, 2, 255}},
		{1, 1, 106, 37, FloatBytes({0.5f, 2.0f, -1.0f}), {128, 255, 0, 255}},
		{1, 1, 109, 37, FloatBytes({0.0f, 1.0f, 0.2f, 0.50196f}), {0, 255, 51, 128}},
		{1, 1, 109, 38, FloatBytes({0.0f, 1.0f, 0.2f, 0.5f}), {0, 255, 51, 128}},
		{1, 1, 100, 97, FloatBytes({0.5f}), ShortBytes({Half(0.5f), 0, 0, Half(1.0f)})},
		{1, 1, 106, 90, FloatBytes({1, 2, 3}), ShortBytes({Half(1), Half(2), Half(3)})},
		{1, 1, 109, 100, FloatBytes({1, 2, 3, 4}), FloatBytes({1})},
		{1, 1, 100, 103, FloatBytes({1}), FloatBytes({1, 0})},
		{1, 1, 103, 106, FloatBytes({1, 2}), FloatBytes({1, 2, 0})},
		{1, 1, 103, 109, FloatBytes({1, 2}), FloatBytes({1, 2, 0, 1})},
		{1, 1, 106, 109, FloatBytes({1, 2, 3}), FloatBytes({1, 2, 3, 1})},
	};
	for (const Case& c : cases)
	{
		auto source = PixmapOf(c.width, c.height, c.from, c.in);
		auto result = source->Convert(c.to);
		// Stops the test here on a null result, since the next checks read through the pointer.
		ASSERT_NE(result, nullptr) << c.from << " -> " << c.to;
		EXPECT_EQ(result->format, c.to) << c.from << " -> " << c.to;
		EXPECT_EQ(result->size, source->size);
		EXPECT_EQ(Bytes(result), c.out) << c.from << " -> " << c.to;
		EXPECT_EQ(Bytes(source), c.in) << "the source is left as it was";
	}
}

// A pair of formats with no route must give null, not an error and not a partly filled pixmap.
TEST(PixmapTest, ConvertWithoutARoute)
{
	const struct
	{
		int32_t from, to;
	} none[] = {
		{76, 37}, {83, 37}, {90, 9}, {97, 37}, {100, 37}, {103, 44}, // half floats, R32 and R32G32 have no way to bytes
		{37, 41}, {37, 145}, {44, 145}, {37, 143}, // no encoder for BC6H and BC7
	};
	for (const auto& c : none)
	{
		auto source = CreatePixmap(4, 4, c.from);
		EXPECT_EQ(source->Convert(c.to), nullptr) << c.from << " -> " << c.to;
	}
	// A default-constructed pixmap, which was given neither size nor format, must also answer
	// null.
	Pixmap empty;
	EXPECT_EQ(empty.Convert(44), nullptr);
	// Data a script shrank is refused rather than read past its end.
	auto shrunk = CreatePixmap(4, 4, 37);
	// A 4x4 RGBA8 image needs 64 bytes, so with 10 left the conversion has to compare the buffer
	// size with the layout first.
	shrunk->pixels->Resize(10);
	EXPECT_EQ(shrunk->Convert(44), nullptr);
	// The buffer itself accepts being cut from 32 bytes (four BC1 blocks) to 8, so the refusal has
	// to come from the pixmap's side.
	EXPECT_EQ(CreatePixmap(8, 8, 131)->pixels->Resize(8), true);
}

// Tries each ordered pair of known formats and demands that a route one way implies a route back.
// A pair that converts in neither direction is fine.
TEST(PixmapTest, EveryConversionConvertsBack)
{
	std::vector<int32_t> formats;
	// Finds the formats by asking for their layout, where 0 bytes means unknown. The range starts
	// at -1002 because that is the value of TEXTURE_DEPTH.
	for (int32_t f = -1002; f < 200; ++f)
	{
		if (GetTextureFormatLayout(f).bytes != 0) formats.push_back(f);
	}
	const auto converts = [](int32_t from, int32_t to) {
		// Sides of 8 give whole 4x4 blocks, so block formats can take part on either side.
		auto source = CreatePixmap(8, 8, from);
		// BC7 blocks of mode 6, which decode.
		if (from == 145 || from == 146)
		{
			// The mode of a BC7 block is the position of the lowest set bit in its first byte, and
			// 0x40 sets bit 6.
			for (uint64_t i = 0; i < source->pixels->GetSize(); i += 16) source->pixels->PokeByte(i, 0x40);
		}
		return source->Convert(to) != nullptr;
	};
	for (int32_t a : formats)
	{
		for (int32_t b : formats)
		{
			// BC7 decodes but has no encoder.
			if (a == b || a == 145 || a == 146) continue;
			if (converts(a, b)) EXPECT_TRUE(converts(b, a)) << a << " -> " << b << " converts, " << b << " -> " << a << " does not";
		}
	}
	// Where the way there loses nothing, the way back gives the same bytes.
	auto rgba = RandomRgba(4, 4, 5);
	// These formats hold every byte value exactly: 38 keeps the bytes, 44 reorders them, and 91
	// and 109 widen them. Narrower formats would lose data and cannot be listed here.
	for (int32_t format : {38, 44, 91, 109})
	{
		auto there = rgba->Convert(format);
		ASSERT_NE(there, nullptr) << format;
		auto back = there->Convert(37);
		ASSERT_NE(back, nullptr) << format;
		EXPECT_EQ(Bytes(back), Bytes(rgba)) << format;
	}
}

// A destination passed in must be filled and returned itself, not replaced by a new pixmap, and it
// must match the source's size and the requested format.
TEST(PixmapTest, ConvertIntoADestination)
{
	auto source = PixmapOf(2, 1, 37, {1, 2, 3, 4, 5, 6, 7, 8});
	auto dest = CreatePixmap(2, 1, 44);
	EXPECT_EQ(source->Convert(44, dest), dest);
	EXPECT_EQ(Bytes(dest), (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
	auto same = CreatePixmap(2, 1, 37);
	EXPECT_EQ(source->Convert(37, same), same);
	EXPECT_EQ(Bytes(same), Bytes(source));
	// A copy, not the source itself.
	auto copy = source->Convert(37);
	EXPECT_NE(copy, source);
	// The copy needs its own buffer, or writing to it would change the source as well.
	EXPECT_NE(copy->pixels, source->pixels);
	EXPECT_EQ(Bytes(copy), Bytes(source));
	// The mismatch is raised before anything else, even for the same format.
	EXPECT_EQ(ErrorOf([&] { source->Convert(37, CreatePixmap(3, 1, 37)); }), "Destination pixmap does not match source pixmap size or destination format.");
	EXPECT_EQ(ErrorOf([&] { source->Convert(44, CreatePixmap(2, 1, 37)); }), "Destination pixmap does not match source pixmap size or destination format.");
	// Format 145 has no encoder and would otherwise give null. Getting the error instead shows
	// that the destination is checked before a route is looked for.
	EXPECT_EQ(ErrorOf([&] { source->Convert(145, CreatePixmap(4, 4, 145)); }), "Destination pixmap does not match source pixmap size or destination format.");
	// Through RGBA8 into the destination.
	auto bgr = PixmapOf(1, 1, 30, {1, 2, 3});
	auto r8 = CreatePixmap(1, 1, 9);
	EXPECT_EQ(bgr->Convert(9, r8), r8);
	// In BGR order the red byte is the last of {1, 2, 3}, so 3 is what the single channel keeps.
	EXPECT_EQ(Bytes(r8), std::vector<uint8_t>{3});
}

// Builds each expected block by calling the compressor on the same 16 pixels, so a mistake in
// gathering pixels, choosing channels or ordering blocks shows as a byte difference.
TEST(PixmapTest, BlockEncodingMatchesTheCompressorAndDecodesBack)
{
	auto source = RandomRgba(8, 4, 1);
	const uint8_t* rgba = static_cast<const uint8_t*>(source->pixels->GetData());
	// The blocks the compressor gives for the same 16 pixels, block by block.
	const auto gather = [&](int bx, uint8_t block[64]) {
		for (int y = 0; y < 4; ++y) std::memcpy(block + 16 * y, rgba + (y * 8 + 4 * bx) * 4, 16);
	};
	for (int32_t format : {131, 133, 135, 137, 139, 141})
	{
		auto encoded = source->Convert(format);
		ASSERT_NE(encoded, nullptr) << format;
		EXPECT_EQ(encoded->blocks, iVec2(2, 1));
		const auto bytes = Bytes(encoded);
		const std::size_t blockbytes = GetTextureFormatLayout(format).bytes;
		ASSERT_EQ(bytes.size(), 2 * blockbytes);
		for (int bx = 0; bx < 2; ++bx)
		{
			uint8_t block[64], expected[16], channel[32];
			gather(bx, block);
			// stb_dxt has no call for BC2, so its block is put together by hand: 8 bytes of alpha
			// followed by a BC1 colour block.
			if (format == 135)
			{
				// Each alpha the nearest of 16 steps of 17, four bits a pixel, then the colours.
				std::memset(expected, 0, 8);
				// Adding 8 before dividing by 17 rounds to the nearest step: alpha 100 gives 108 /
				// 17 = 6, which stands for 102. Even pixels take the low four bits and odd ones
				// the high four, and the OR relies on the bytes being cleared first.
				for (int k = 0; k < 16; ++k) expected[k / 2] |= static_cast<uint8_t>(((block[4 * k + 3] + 8) / 17) << (4 * (k % 2)));
				stb_compress_dxt_block(expected + 8, block, 0, STB_DXT_HIGHQUAL);
			}
			else if (format <= 137)
			{
				// With the alpha argument set, stb writes 16 bytes, alpha part first; without it,
				// 8 bytes of colour. Formats 131 and 133 therefore share the same expected blocks.
				stb_compress_dxt_block(expected, block, format == 137 ? 1 : 0, STB_DXT_HIGHQUAL);
			}
			else if (format == 139)
			{
				// The BC4 call takes 16 values of one channel, here red.
				for (int k = 0; k < 16; ++k) channel[k] = block[4 * k];
				stb_compress_bc4_block(expected, channel);
			}
			else
			{
				// The BC5 call takes red and green interleaved, two bytes per pixel.
				for (int k = 0; k < 16; ++k) channel[2 * k] = block[4 * k], channel[2 * k + 1] = block[4 * k + 1];
				stb_compress_bc5_block(expected, channel);
			}
			// Only blockbytes of expected are compared, because for 8-byte blocks the second half
			// was never written.
			EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + bx * blockbytes, bytes.begin() + (bx + 1) * blockbytes), std::vector<uint8_t>(expected, expected + blockbytes)) << format << " block " << bx;
		}
		// Block coding of random pixels is lossy, so only the size of the decoded image is
		// checked.
		auto decoded = encoded->Convert(37);
		ASSERT_NE(decoded, nullptr) << format;
		EXPECT_EQ(decoded->size, iVec2(8, 4));
		// Every encoder takes any source that converts to RGBA8, through it.
		auto throughbgra = source->Convert(44)->Convert(format);
		ASSERT_NE(throughbgra, nullptr) << format;
		EXPECT_EQ(Bytes(throughbgra), bytes) << format;
	}
	// A 4x4 RGBA8 pixmap becomes one BC1 block and comes back as 4x4 RGBA8.
	auto one = RandomRgba(4, 4, 2)->Convert(131);
	ASSERT_NE(one, nullptr);
	EXPECT_EQ(one->pixels->GetSize(), 8u);
	EXPECT_EQ(one->Convert(37)->size, iVec2(4, 4));
	// Other sources reach BC4 and BC5 through RGBA8.
	auto bgra = PixmapOf(4, 4, 44, std::vector<uint8_t>(64, 200));
	auto bc4 = bgra->Convert(139);
	ASSERT_NE(bc4, nullptr);
	// A block of one value survives exactly, because an endpoint can hold 200 itself. All 64 input
	// bytes are equal, so the channel order plays no part.
	EXPECT_EQ(Bytes(bc4->Convert(37))[0], 200);
	auto rg = PixmapOf(4, 4, 16, std::vector<uint8_t>(32, 90));
	auto bc5 = rg->Convert(141);
	ASSERT_NE(bc5, nullptr);
	EXPECT_EQ(Bytes(bc5->Convert(37))[1], 90);
}

// Measures the signed result against the unsigned one rather than the source, so the loss that
// both encoders share does not count as a difference.
TEST(PixmapTest, SignedBlockFormatsRoundTrip)
{
	// Signed blocks store each byte v as v - 128, so decoding gives what the unsigned form gives
	// (within a rounding step), and the signed decoders' RGBA8 converts to the signed RGBA8 format.
	auto source = CreatePixmap(8, 8, 37);
	for (int y = 0; y < 8; ++y)
	{
		// Red climbs by 36 per column to 252 and green falls by 36 per row to 3, so both stay in
		// byte range and cross the middle value where the signed form changes sign.
		for (int x = 0; x < 8; ++x) source->WritePixel(x, y, Rgba(x * 36, 255 - y * 36, 0, 255));
	}
	for (int32_t format : {140, 142})
	{
		auto encoded = source->Convert(format);
		ASSERT_NE(encoded, nullptr);
		auto back = encoded->Convert(37);
		ASSERT_NE(back, nullptr);
		const auto a = Bytes(source->Convert(format == 140 ? 139 : 141)->Convert(37)), b = Bytes(back);
		for (std::size_t i = 0; i < a.size(); i += 4)
		{
			EXPECT_LE(std::abs(a[i] - b[i]), 2) << format << " at " << i / 4;
			// Green is compared for 142 only, since the other format stores just one channel.
			if (format == 142) EXPECT_LE(std::abs(a[i + 1] - b[i + 1]), 2) << format << " at " << i / 4;
		}
		auto snorm = encoded->Convert(38);
		ASSERT_NE(snorm, nullptr) << format;
		EXPECT_EQ(Bytes(snorm), b);
	}
}

// Covers images smaller than a block and images whose last column or row of blocks is only partly
// used.
TEST(PixmapTest, BlockImagesOfSidesNotMultiplesOfFour)
{
	// Each decoder's output for an image with partial blocks is the top-left of the decode of
	// the same blocks as a whole-block image.
	std::mt19937 random(9);
	for (const iVec2 size : {iVec2(2, 2), iVec2(10, 10), iVec2(5, 3), iVec2(4, 9)})
	{
		// Rounds each side up to a multiple of four: 10 becomes 13 / 4 * 4 = 12, and 5x3 becomes
		// 8x4.
		const iVec2 padded((size.x + 3) / 4 * 4, (size.y + 3) / 4 * 4);
		for (int32_t format : {131, 133, 135, 137, 139, 140, 141, 142, 145})
		{
			const std::size_t blockbytes = GetTextureFormatLayout(format).bytes;
			// Counts the blocks of the padded size, so 10x10 needs 3 * 3 = 9 of them.
			std::vector<uint8_t> blocks(blockbytes * static_cast<std::size_t>(padded.x / 4 * padded.y / 4));
			for (auto& b : blocks) b = static_cast<uint8_t>(random());
			if (format == 145)
			{
				// A random first byte could be 0, which names no mode and would make the decode
				// fail.
				for (std::size_t i = 0; i < blocks.size(); i += 16) blocks[i] = 0x40; // mode 6
			}
			// Both pixmaps take the same byte list, so this also checks that a partial image
			// reserves room for its whole edge blocks.
			auto partial = PixmapOf(size.x, size.y, format, blocks);
			auto whole = PixmapOf(padded.x, padded.y, format, blocks);
			ASSERT_NE(partial, nullptr) << format;
			auto a = partial->Convert(37), b = whole->Convert(37);
			ASSERT_NE(a, nullptr) << format;
			ASSERT_NE(b, nullptr) << format;
			EXPECT_EQ(a->size, size);
			for (int y = 0; y < size.y; ++y)
			{
				for (int x = 0; x < size.x; ++x) ASSERT_EQ(a->ReadPixel(x, y), b->ReadPixel(x, y)) << format << " " << size.x << "x" << size.y << " at " << x << "," << y;
			}
			// Copies move whole blocks, the padded ones included.
			EXPECT_EQ(Bytes(std::static_pointer_cast<Pixmap>(partial->Copy())), blocks);
			auto target = CreatePixmap(size, format);
			partial->CopyRect(0, 0, padded.x, padded.y, target, 0, 0);
			EXPECT_EQ(Bytes(target), blocks) << format;
		}
	}
	// Encoding a 10x10 image fills the right and bottom blocks by repeating the edge pixels.
	auto odd = CreatePixmap(10, 10, 37);
	odd->Fill(Rgba(0, 0, 255, 255));
	for (int32_t y = 0; y < 10; ++y) odd->WritePixel(9, y, Rgba(255, 0, 0, 255));
	auto encoded = odd->Convert(131);
	ASSERT_NE(encoded, nullptr);
	// Ten pixels need three blocks a side, so nine blocks of 8 bytes.
	EXPECT_EQ(encoded->pixels->GetSize(), 9u * 8);
	auto decoded = encoded->Convert(37);
	// The corner block has blue in column 8, red in column 9 and repeated red in columns 10 and
	// 11. Two pure colours fit the two endpoints of BC1, so both come back exactly.
	EXPECT_EQ(decoded->ReadPixel(9, 9), Rgba(255, 0, 0, 255));
	EXPECT_EQ(decoded->ReadPixel(8, 9), Rgba(0, 0, 255, 255));
	// Encoding a 2x2 image fills its block by repeating the edge pixels.
	auto tiny = PixmapOf(2, 2, 37, {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255});
	auto bc1 = tiny->Convert(131);
	ASSERT_NE(bc1, nullptr);
	EXPECT_EQ(bc1->Convert(37)->ReadPixel(1, 1), Rgba(255, 0, 0, 255));
	// BC2 decodes to BGRA8 and from there to RGBA8 and BGR8.
	std::vector<uint8_t> bc2(16, 0xFF);
	// The little-endian value 0xF800 is full red in 5:6:5. With both endpoints equal, each index
	// picks red, and the 0xFF bytes in front give full alpha.
	bc2[8] = 0x00, bc2[9] = 0xF8, bc2[10] = 0x00, bc2[11] = 0xF8; // pure red endpoints
	auto red = PixmapOf(4, 4, 135, bc2);
	// ReadPixel puts the first stored byte lowest, so a red BGRA8 pixel equals Rgba(0, 0, 255,
	// 255). The three-byte format below leaves the top byte 0.
	EXPECT_EQ(red->Convert(44)->ReadPixel(0, 0), Rgba(0, 0, 255, 255));
	EXPECT_EQ(red->Convert(37)->ReadPixel(3, 3), Rgba(255, 0, 0, 255));
	EXPECT_EQ(red->Convert(30)->ReadPixel(3, 3), 0xFF0000u);
	// A BC7 block that cannot be decoded fails the conversion.
	testing::internal::CaptureStdout();
	EXPECT_EQ(CreatePixmap(4, 4, 145)->Convert(37), nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "bc7_get_bits: Requesting too many bits (bit index: 128, num bits: 1), buffer size is '16' bytes!\n");
}

// Halving needs even sides, apart from a side of 1 beside a longer one. Odd sides, 1x1 and block
// formats give null.
TEST(PixmapTest, DownsampleCases)
{
	EXPECT_EQ(CreatePixmap(4, 4)->Downsample()->size, iVec2(2, 2));
	EXPECT_EQ(CreatePixmap(3, 4)->Downsample(), nullptr);
	EXPECT_EQ(CreatePixmap(1, 1)->Downsample(), nullptr);
	EXPECT_EQ(CreatePixmap(8, 8, 131)->Downsample(), nullptr);
	EXPECT_EQ(CreatePixmap(2, 2, 116)->Downsample(), nullptr);
	// A side of 1 pairs each pixel with itself.
	auto column = PixmapOf(1, 4, 9, {10, 20, 30, 41});
	auto halved = column->Downsample();
	ASSERT_EQ(halved->size, iVec2(1, 2));
	// (10 + 20) / 2 = 15, and (30 + 41) / 2 = 35.5 rounds up to 36.
	EXPECT_EQ(Bytes(halved), (std::vector<uint8_t>{15, 36}));
	EXPECT_EQ(Bytes(PixmapOf(2, 2, 37, {0, 9, 9, 9, 1, 9, 9, 9, 1, 9, 9, 9, 1, 9, 9, 9})->Downsample())[0], 1); // 0.75 rounds up
	// A single 1 among three zeros averages 0.25, which rounds down.
	EXPECT_EQ(Bytes(PixmapOf(2, 2, 37, {0, 9, 9, 9, 0, 9, 9, 9, 0, 9, 9, 9, 1, 9, 9, 9})->Downsample())[0], 0);

	// Wider channels average in their own type, never byte by byte.
	EXPECT_EQ(Shorts(PixmapOf(2, 2, 70, ShortBytes({255, 256, 256, 256}))->Downsample()), std::vector<uint16_t>{256});
	// Read as unsigned, 65535 and 3 would average 32769, so this fixes the signed reading. The
	// byte case below does the same, where unsigned would give 128.
	EXPECT_EQ(Shorts(PixmapOf(2, 1, 71, ShortBytes({0xFFFF, 0x0003}))->Downsample()), std::vector<uint16_t>{1}); // -1 and 3
	EXPECT_EQ(Bytes(PixmapOf(2, 1, 10, {0xFF, 0x01})->Downsample()), std::vector<uint8_t>{0}); // -1 and 1
	EXPECT_EQ(Floats(PixmapOf(2, 1, 100, FloatBytes({1.0f, 2.0f}))->Downsample()), std::vector<float>{1.5f});
	EXPECT_EQ(Floats(PixmapOf(2, 1, 109, FloatBytes({1, 2, 3, 4, 3, 4, 5, 6}))->Downsample()), (std::vector<float>{2, 3, 4, 5}));
	EXPECT_EQ(Shorts(PixmapOf(2, 1, 97, ShortBytes({Half(1), Half(2), 0, Half(1), Half(2), Half(3), 0, Half(1)}))->Downsample()), (std::vector<uint16_t>{Half(1.5f), Half(2.5f), 0, Half(1)}));
}

// Resampling maps the first and last pixels of the source onto those of the target and
// interpolates between them.
TEST(PixmapTest, ResizeCases)
{
	// Corners stay, the centre is the average of the four.
	auto source = PixmapOf(2, 2, 37, {0, 0, 0, 0, 100, 0, 0, 0, 0, 200, 0, 0, 100, 200, 40, 0});
	auto grown = source->Resize(3, 3);
	ASSERT_NE(grown, nullptr);
	EXPECT_EQ(grown->ReadPixel(0, 0), source->ReadPixel(0, 0));
	EXPECT_EQ(grown->ReadPixel(2, 0), source->ReadPixel(1, 0));
	EXPECT_EQ(grown->ReadPixel(0, 2), source->ReadPixel(0, 1));
	EXPECT_EQ(grown->ReadPixel(2, 2), source->ReadPixel(1, 1));
	// Red is (0 + 100 + 0 + 100) / 4 = 50, green (200 + 200) / 4 = 100 and blue 40 / 4 = 10.
	EXPECT_EQ(grown->ReadPixel(1, 1), Rgba(50, 100, 10, 0));
	// Halfway along the top edge only the two upper pixels count, so green and blue stay 0.
	EXPECT_EQ(grown->ReadPixel(1, 0), Rgba(50, 0, 0, 0));
	// Any size of at least 1x1: exactly half of an odd side (which Downsample refuses) is
	// resampled like any other size, still corner to corner.
	struct Case
	{
		iVec2 from, to;
	};
	for (const Case& c : {Case{{3, 5}, {1, 2}}, Case{{5, 5}, {2, 2}}, Case{{7, 1}, {3, 1}}, Case{{1, 1}, {1, 1}}, Case{{2, 3}, {5, 1}}})
	{
		auto from = CreatePixmap(c.from);
		// Each pixel's colour encodes its position, so a corner taken from the wrong place is
		// noticed. The widest source has x up to 6, and 40 * 6 = 240 still fits a byte.
		for (int32_t y = 0; y < c.from.y; ++y)
			for (int32_t x = 0; x < c.from.x; ++x) from->WritePixel(x, y, Rgba(40 * x, 40 * y, 7, 255));
		auto to = from->Resize(c.to.x, c.to.y);
		ASSERT_NE(to, nullptr) << c.from.x << "x" << c.from.y << " to " << c.to.x << "x" << c.to.y;
		EXPECT_EQ(to->size, c.to);
		EXPECT_EQ(to->ReadPixel(0, 0), from->ReadPixel(0, 0));
		// A target one row high has no bottom corner, and its single row comes from the top of the
		// source.
		EXPECT_EQ(to->ReadPixel(0, c.to.y - 1), from->ReadPixel(0, c.to.y > 1 ? c.from.y - 1 : 0));
	}
	EXPECT_EQ(CreatePixmap(4, 6)->Resize(2, 3)->size, iVec2(2, 3));
	// A side below 1 is refused, also where half of a side of 1 is 0.
	for (const Case& c : {Case{{4, 1}, {2, 0}}, Case{{1, 4}, {0, 2}}, Case{{4, 4}, {0, 3}}, Case{{1, 1}, {0, 0}}, Case{{4, 4}, {-2, 2}}})
	{
		EXPECT_EQ(CreatePixmap(c.from)->Resize(c.to.x, c.to.y), nullptr) << c.from.x << "x" << c.from.y << " to " << c.to.x << "x" << c.to.y;
	}
	// Block formats cannot be resized, just as they cannot be halved.
	EXPECT_EQ(CreatePixmap(4, 4, 131)->Resize(8, 8), nullptr);
	// 16-bit and float channels interpolate in their own type.
	EXPECT_EQ(Shorts(PixmapOf(2, 1, 70, ShortBytes({255, 257}))->Resize(3, 1)), (std::vector<uint16_t>{255, 256, 257}));
	EXPECT_EQ(Floats(PixmapOf(2, 1, 100, FloatBytes({1, 2}))->Resize(3, 1)), (std::vector<float>{1, 1.5f, 2}));
	EXPECT_EQ(Shorts(PixmapOf(2, 1, 76, ShortBytes({Half(1), Half(2)}))->Resize(3, 1)), (std::vector<uint16_t>{Half(1), Half(1.5f), Half(2)}));
}

TEST(PixmapTest, SampleIsBilinear)
{
	auto row = PixmapOf(2, 1, 37, {0, 0, 0, 0, 255, 255, 255, 255});
	EXPECT_FLOAT_EQ(row->Sample(0.0f, 0.0f).x, 0.0f);
	EXPECT_FLOAT_EQ(row->Sample(0.25f, 0.0f).x, 0.5f);
	EXPECT_FLOAT_EQ(row->Sample(Vec2(0.375f, 0.5f)).y, 0.75f);
	EXPECT_FLOAT_EQ(row->Sample(2.0f, 0.0f).w, 1.0f); // clamped to the edge
	EXPECT_FLOAT_EQ(row->Sample(-1.0f, 0.0f).w, 0.0f);
	// The upper row weighs 1 - ty: a quarter of the way down from it is three quarters of it.
	auto column = PixmapOf(1, 2, 37, {0, 0, 0, 0, 255, 255, 255, 255});
	// 0.125 * 2 = 0.25, so the white lower pixel contributes a quarter.
	EXPECT_FLOAT_EQ(column->Sample(0.0f, 0.125f).x, 0.25f);
	const Vec4 c = PixmapOf(1, 1, 37, {255, 51, 0, 102})->Sample(0.5f, 0.5f);
	EXPECT_FLOAT_EQ(c.x, 1.0f);
	EXPECT_FLOAT_EQ(c.y, 0.2f);
	EXPECT_FLOAT_EQ(c.z, 0.0f);
	EXPECT_FLOAT_EQ(c.w, 0.4f);
	Pixmap empty;
	// With no pixels to read, the answer is a default Vec4.
	EXPECT_EQ(empty.Sample(0.5f, 0.5f), Vec4());
}

// Checks the map of level heights exactly, then the accepted formats, then that the height format
// hardly matters.
TEST(PixmapTest, NormalMaps)
{
	auto flat = CreatePixmap(3, 3, 9);
	flat->Fill(90);
	// Nine pixels of two bytes each. Level heights must give one normal everywhere, the border
	// pixels included.
	EXPECT_EQ(Bytes(flat->BuildNormalMap(1.0f, 16)), (std::vector<uint8_t>{127, 254, 127, 254, 127, 254, 127, 254, 127, 254, 127, 254, 127, 254, 127, 254, 127, 254}));
	EXPECT_EQ(flat->BuildNormalMap(1.0f, 23)->ReadPixel(1, 1), Rgba(127, 254, 127, 0));
	EXPECT_EQ(flat->BuildNormalMap(1.0f, 37)->ReadPixel(1, 1), Rgba(127, 255, 127, 0)); // tangent (1, 0, 0)
	// Target format 44 is refused, and so is an RGBA8 source on the next line.
	EXPECT_EQ(flat->BuildNormalMap(1.0f, 44), nullptr);
	EXPECT_EQ(CreatePixmap(3, 3, 37)->BuildNormalMap(1.0f, 16), nullptr);
	EXPECT_EQ(ErrorOf([&] { flat->BuildNormalMap(1.0f, 16, CreatePixmap(2, 3, 16)); }), "Destination pixmap does not match source pixmap size or destination format.");

	// A slope from half-float heights gives the same map as the same heights in bytes.
	auto bytes = CreatePixmap(4, 4, 9);
	auto halves = CreatePixmap(4, 4, 76);
	for (int y = 0; y < 4; ++y)
	{
		for (int x = 0; x < 4; ++x)
		{
			bytes->WritePixel(x, y, static_cast<uint32_t>(x * 60 + y * 5));
			// WritePixel takes the raw bit pattern here. Dividing by 255 puts the halves on the
			// same 0 to 1 scale as the bytes, whose largest height is 3 * 60 + 3 * 5 = 195.
			halves->WritePixel(x, y, Half(static_cast<float>(x * 60 + y * 5) / 255.0f));
		}
	}
	auto a = bytes->BuildNormalMap(4.0f, 37), b = halves->BuildNormalMap(4.0f, 37);
	const auto ab = Bytes(a), bb = Bytes(b);
	// Half floats round the heights slightly, so a difference of one step is allowed.
	for (std::size_t i = 0; i < ab.size(); ++i) EXPECT_LE(std::abs(ab[i] - bb[i]), 1) << i;
	EXPECT_NE(a->ReadPixel(1, 1), Rgba(127, 255, 127, 0)); // the slope tilts the normal
}

// The single channel lands in red, the third byte of BGRA, with blue and green 0 and alpha full.
// Format 97 gives no bitmap.
TEST(PixmapTest, BitmapOfOtherFormatsGoesThroughBgra)
{
	auto grey = PixmapOf(2, 1, 9, {10, 200});
	auto bitmap = grey->GetBitmap();
	ASSERT_NE(bitmap, nullptr);
	const uint8_t* p = bitmap->GetData();
	EXPECT_EQ(std::vector<uint8_t>(p, p + 8), (std::vector<uint8_t>{0, 0, 10, 255, 0, 0, 200, 255}));
	EXPECT_EQ(CreatePixmap(2, 2, 97)->GetBitmap(), nullptr);
}

// Supplies real pictures, since random pixels say little about compression quality. It needs
// ImageMagick's convert at the fixed path, and the raw file goes into the folder made for each
// test.
class PixmapPhotoTest : public TempDirTest
{
protected:
	// A photograph from ImageMagick's built-in images, scaled to a whole number of blocks.
	std::shared_ptr<Pixmap> Photo(const std::string& image, int32_t width, int32_t height)
	{
		const auto raw = dir / "photo.rgba";
		// The exclamation mark makes ImageMagick ignore the aspect ratio, so the output has
		// exactly the requested size.
		const std::string size = std::to_string(width) + "x" + std::to_string(height) + "!";
		if (RunProgram({"/usr/bin/convert", image, "-resize", size, "-alpha", "opaque", "-depth", "8", "rgba:" + raw.string()}) != 0) return nullptr;
		const auto bytes = FileBytes(raw);
		// PixmapOf needs exactly four bytes per pixel, so a missing or short file ends here as
		// null.
		if (bytes.size() != static_cast<std::size_t>(width) * height * 4) return nullptr;
		return PixmapOf(width, height, 37, bytes);
	}
};

// Encodes and decodes each picture and sets a lower bound on the quality. Both sizes are whole
// blocks: 140x92 is 35x23 of them.
TEST_F(PixmapPhotoTest, EncodeDecodeQualityOnPhotographs)
{
	for (const auto& [image, width, height] : {std::tuple{"rose:", 140, 92}, std::tuple{"granite:", 128, 128}})
	{
		auto photo = Photo(image, width, height);
		ASSERT_NE(photo, nullptr) << image;
		const auto original = Bytes(photo);
		const double bc1 = Psnr(original, Bytes(photo->Convert(131)->Convert(37)), 3);
		// BC4 keeps only red, so one channel is measured. It also has the higher bound below, as
		// eight levels for one channel follow the pixels more closely than four colours for three.
		const double bc4 = Psnr(original, Bytes(photo->Convert(139)->Convert(37)), 1);
		const double bc3 = Psnr(original, Bytes(photo->Convert(137)->Convert(37)), 3);
		// The figures are recorded and printed too, so a drop that still passes the bounds can be
		// seen.
		RecordProperty(std::string(image) + "_bc1_psnr", std::to_string(bc1));
		RecordProperty(std::string(image) + "_bc4_psnr", std::to_string(bc4));
		std::printf("%s: BC1 %.1f dB, BC3 %.1f dB, BC4 %.1f dB\n", image, bc1, bc3, bc4);
		EXPECT_GT(bc1, 30.0) << image;
		EXPECT_GT(bc3, 30.0) << image;
		EXPECT_GT(bc4, 38.0) << image;
	}
}
