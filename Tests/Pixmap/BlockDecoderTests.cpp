/*
 * Checks the BC1 to BC5 and BC7 block decoders in two ways. Hand-packed blocks are compared with
 * values worked out from the palette rules, and whole images, random or written by ImageMagick,
 * are compared with what Pillow decodes from the same DDS file. The helpers pack bits into blocks,
 * call the decoder and hand back pixels, for BC7 along with the line it prints. DecodeBC2 follows
 * a channel order shared by the whole process, so a test that changes it has to set it back to 0.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <thread>

#include "Classes/Pixmap/DxtDecoders.h"
#include "Libraries/bc7_gpu/BlockDecoders.h"
#include "PixmapTestSupport.h"

using namespace Orvex;
using namespace PixmapTest;

namespace
{
	// Packs a BC1 colour block of 8 bytes, low byte first: two 5:6:5 colours, then 2 bits of index
	// per pixel with pixel 0 in the lowest bits.
	std::vector<uint8_t> ColourBlock(uint16_t c0, uint16_t c1, uint32_t indices)
	{
		return {static_cast<uint8_t>(c0), static_cast<uint8_t>(c0 >> 8), static_cast<uint8_t>(c1), static_cast<uint8_t>(c1 >> 8),
			static_cast<uint8_t>(indices), static_cast<uint8_t>(indices >> 8), static_cast<uint8_t>(indices >> 16), static_cast<uint8_t>(indices >> 24)};
	}

	// Pixel k of a block uses index k (0..3) in its first four pixels, then zeros.
	constexpr uint32_t kIndices0123 = 0 | 1 << 2 | 2 << 4 | 3 << 6;

	uint32_t Px(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
	{
		return Rgba(r, g, b, a);
	}

	// Puts 8 bytes of alpha before the colour: two endpoints, then sixteen 3-bit indices in six
	// bytes. Indices 0, 1, 2 give 0 + 8 + 128, so the first index byte is 0x88. With fewer than 16
	// the rest are 0; an index above 7 would spill into its neighbour.
	std::vector<uint8_t> Bc3Block(uint8_t a0, uint8_t a1, const std::vector<uint8_t>& alphaindices, const std::vector<uint8_t>& colour)
	{
		uint64_t bits = 0;
		for (std::size_t k = 0; k < alphaindices.size(); ++k) bits |= static_cast<uint64_t>(alphaindices[k]) << (3 * k);
		std::vector<uint8_t> block = {a0, a1};
		for (int i = 0; i < 6; ++i) block.push_back(static_cast<uint8_t>(bits >> (8 * i)));
		block.insert(block.end(), colour.begin(), colour.end());
		return block;
	}

	// A BC4 block has the layout of the alpha half, so an empty colour part leaves just its 8
	// bytes.
	std::vector<uint8_t> Bc4Block(uint8_t b0, uint8_t b1, const std::vector<uint8_t>& indices)
	{
		return Bc3Block(b0, b1, indices, {});
	}

	// The data must hold 8 bytes, or 16 for BC5, for each 4x4 block, as the decoder is told only
	// the image size. The fill of 0xCD makes pixels it leaves alone stand out.
	std::vector<uint8_t> DecodeBc4Bytes(const std::vector<uint8_t>& blocks, uint32_t width, uint32_t height, bool issigned = false, bool bc5 = false)
	{
		std::vector<uint8_t> out(static_cast<std::size_t>(width) * height * 4, 0xCD);
		const auto* words = reinterpret_cast<const uint64_t*>(blocks.data());
		if (bc5)
			EXPECT_TRUE(issigned ? DecodeBC5Signed(words, out.data(), width, height, 1) : DecodeBC5(words, out.data(), width, height, 1));
		else
			EXPECT_TRUE(issigned ? DecodeBC4Signed(words, out.data(), width, height, 1) : DecodeBC4(words, out.data(), width, height, 1));
		return out;
	}

	// The decoder's printed line for a call, and its result.
	std::pair<bool, std::string> Bc7Output(const std::vector<uint8_t>& blocks, uint32_t width, uint32_t height, std::vector<uint8_t>* out = nullptr)
	{
		// Used when the caller does not want the pixels; a buffer passed in must already hold
		// width * height * 4 bytes, as it is not resized.
		std::vector<uint8_t> local(static_cast<std::size_t>(width) * height * 4);
		testing::internal::CaptureStdout();
		const bool ok = DecodeBC7(out ? out->data() : local.data(), blocks.data(), width, height);
		return {ok, testing::internal::GetCapturedStdout()};
	}
}

TEST(BlockDecoderTest, Bc1Palettes)
{
	// White over black: four-colour form.
	auto block = ColourBlock(0xFFFF, 0x0000, kIndices0123);
	uint32_t pixels[16];
	DecodeBC1(4, 4, block.data(), pixels);
	EXPECT_EQ(pixels[0], Px(255, 255, 255, 255));
	EXPECT_EQ(pixels[1], Px(0, 0, 0, 255));
	// Index 2 is two thirds of the first colour, 2 * 255 / 3 = 170, and index 3 one third, 85.
	EXPECT_EQ(pixels[2], Px(170, 170, 170, 255));
	EXPECT_EQ(pixels[3], Px(85, 85, 85, 255));

	// Equal colours are the three-colour form: index 2 is that colour, index 3 black, opaque for
	// the opaque forms and transparent for the forms that carry alpha.
	const uint16_t c = 20 << 11 | 53 << 5 | 7;
	block = ColourBlock(c, c, kIndices0123);
	DecodeBC1(4, 4, block.data(), pixels);
	EXPECT_EQ(pixels[2], Px(164, 214, 58, 255));
	EXPECT_EQ(pixels[3], Px(0, 0, 0, 255));
	DecodeBC1(4, 4, block.data(), pixels, true);
	EXPECT_EQ(pixels[2], Px(164, 214, 58, 255));
	EXPECT_EQ(pixels[3], 0u);
	// Three-colour midpoint: (c0 + c1) >> 1 per channel.
	block = ColourBlock(0x0000, 0xFFFF, kIndices0123);
	DecodeBC1(4, 4, block.data(), pixels);
	EXPECT_EQ(pixels[2], Px(127, 127, 127, 255));
}

TEST(BlockDecoderTest, EndpointExpansionIsTheSameInAllThreeDecoders)
{
	// 5-bit red 20 gives 164 and 6-bit green 53 gives 214 (not 165 and 215).
	const uint16_t c0 = 29 << 11 | 1 << 5 | 3, c1 = 20 << 11 | 53 << 5 | 25;
	// 0xE4 holds the indices 0, 1, 2, 3 from its low bits up, so each row shows the whole palette.
	const auto colour = ColourBlock(c0, c1, 0xE4E4E4E4);
	auto bc3 = Bc3Block(255, 255, std::vector<uint8_t>(16, 0), colour);
	std::vector<uint8_t> bc2(8, 0xFF);
	bc2.insert(bc2.end(), colour.begin(), colour.end());
	uint32_t p1[16], p2[16], p3[16];
	DecodeBC1(4, 4, colour.data(), p1);
	DecodeBC3(4, 4, bc3.data(), p3);
	// BC2 writes blue first in order 0; order 1 puts red first, as the other two decoders do, so
	// whole pixels can be compared. The reset follows at once because the setting outlives the
	// test.
	SetDxtChannelOrder(1);
	DecodeBC2(4, 4, bc2.data(), p2);
	SetDxtChannelOrder(0);
	EXPECT_EQ(p1[0], Px(238, 4, 25, 255));
	EXPECT_EQ(p1[1], Px(164, 214, 205, 255));
	for (int k = 0; k < 16; ++k)
	{
		EXPECT_EQ(p2[k], p3[k]) << k;
		EXPECT_EQ(p1[k], p3[k]) << k; // c0 > c1: BC1 is in its four-colour form as well
	}
	// BC2 and BC3 stay in the four-colour form when colour 0 <= colour 1.
	const auto swapped = ColourBlock(c1, c0, 0xE4E4E4E4);
	bc3 = Bc3Block(255, 255, std::vector<uint8_t>(16, 0), swapped);
	DecodeBC3(4, 4, bc3.data(), p3);
	// Index 2 is still two thirds of colour 0: (328 + 238) / 3 = 188 in red. The three-colour
	// midpoint would be 201.
	EXPECT_EQ(p3[2], Px((2 * 164 + 238) / 3, (2 * 214 + 4) / 3, (2 * 205 + 25) / 3, 255));
}

TEST(BlockDecoderTest, Bc3AlphaRamps)
{
	std::vector<uint8_t> indices = {0, 1, 2, 3, 4, 5, 6, 7};
	const auto colour = ColourBlock(0, 0, 0);
	uint32_t pixels[16];
	auto block = Bc3Block(255, 0, indices, colour);
	DecodeBC3(4, 4, block.data(), pixels);
	// The first endpoint is the larger, so the six values between go in sevenths: index 2 is 6 *
	// 255 / 7 = 218 and index 7 is 255 / 7 = 36.
	const uint32_t down[8] = {255, 0, 218, 182, 145, 109, 72, 36};
	for (int k = 0; k < 8; ++k) EXPECT_EQ(Alpha(pixels[k]), static_cast<int32_t>(down[k])) << k;
	block = Bc3Block(0, 255, indices, colour);
	DecodeBC3(4, 4, block.data(), pixels);
	// Otherwise four values go in fifths, index 2 being 255 / 5 = 51, and indices 6 and 7 stand
	// for 0 and 255.
	const uint32_t up[8] = {0, 255, 51, 102, 153, 204, 0, 255};
	for (int k = 0; k < 8; ++k) EXPECT_EQ(Alpha(pixels[k]), static_cast<int32_t>(up[k])) << k;
}

TEST(BlockDecoderTest, EdgeBlocksWriteOnlyTheImage)
{
	std::mt19937 random(7);
	for (int format : {1, 2, 3})
	{
		const std::size_t blockbytes = format == 1 ? 8 : 16;
		// 1x1: one block, one pixel; 6x6: 2x2 blocks, 36 pixels.
		for (const uint32_t side : {1u, 6u})
		{
			const uint32_t blocks = ((side + 3) / 4) * ((side + 3) / 4);
			std::vector<uint8_t> data(blocks * blockbytes);
			for (auto& b : data) b = static_cast<uint8_t>(random());
			std::vector<uint32_t> pixels(side * side + 8, 0xDEADBEEF);
			std::vector<uint32_t> whole(blocks * 16);
			// The same blocks decoded at the size rounded up, 6 to 8, give the reference; the
			// number of blocks per row is the same and only the row length differs.
			const uint32_t padded = 4 * ((side + 3) / 4);
			if (format == 1)
			{
				DecodeBC1(side, side, data.data(), pixels.data());
				DecodeBC1(padded, padded, data.data(), whole.data());
			}
			else if (format == 2)
			{
				DecodeBC2(side, side, data.data(), pixels.data());
				DecodeBC2(padded, padded, data.data(), whole.data());
			}
			else
			{
				DecodeBC3(side, side, data.data(), pixels.data());
				DecodeBC3(padded, padded, data.data(), whole.data());
			}
			for (uint32_t y = 0; y < side; ++y)
			{
				for (uint32_t x = 0; x < side; ++x) EXPECT_EQ(pixels[y * side + x], whole[y * padded + x]) << format << " " << x << "," << y;
			}
			for (std::size_t i = side * side; i < pixels.size(); ++i) EXPECT_EQ(pixels[i], 0xDEADBEEFu) << format << " past the image at " << i;
		}
	}
}

TEST(BlockDecoderTest, Bc2ChannelOrders)
{
	// The alpha nibbles run from 0 to 15 over the pixels, low nibble first, so a channel put in
	// the wrong place shows up.
	std::vector<uint8_t> block = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
	const auto colour = ColourBlock(31 << 11 | 10 << 5 | 3, 2 << 11 | 40 << 5 | 17, 0x1B1B1B1B);
	block.insert(block.end(), colour.begin(), colour.end());
	uint32_t base[16], other[16];
	SetDxtChannelOrder(0);
	DecodeBC2(4, 4, block.data(), base);
	// Order 0: blue, green, red, alpha in memory. Pixel 0 has alpha 0 and colour index 3,
	// (c0 + 2 c1) / 3 of the expanded endpoints (255, 40, 25) and (16, 162, 140).
	EXPECT_EQ(base[0], Rgba(101, 121, 95, 0));
	// 7 has no order of its own and must give the same as 0.
	for (int order : {1, 2, 3, 7})
	{
		SetDxtChannelOrder(order);
		DecodeBC2(4, 4, block.data(), other);
		for (int k = 0; k < 16; ++k)
		{
			// Unpacked from order 0, where blue is the lowest byte; Rgba puts its first argument
			// there.
			const uint32_t b = base[k] & 255, g = (base[k] >> 8) & 255, r = (base[k] >> 16) & 255, a = base[k] >> 24;
			uint32_t expected = base[k];
			if (order == 1) expected = Rgba(r, g, b, a);
			if (order == 2) expected = Rgba(a, r, g, b);
			if (order == 3) expected = Rgba(a, b, g, r);
			EXPECT_EQ(other[k], expected) << "order " << order << " pixel " << k;
		}
	}
	// Later tests decode with the order left here, so it goes back to 0.
	SetDxtChannelOrder(0);
}

TEST(BlockDecoderTest, Bc2DecodesWhileAnotherThreadChangesTheChannelOrder)
{
	std::vector<uint8_t> blocks(64 * 64 / 16 * 16);
	std::mt19937 random(3);
	for (auto& b : blocks) b = static_cast<uint8_t>(random());
	// These two are the only images allowed. A decode that read the order again part way would
	// match neither.
	std::vector<uint32_t> reference(64 * 64), red_first(64 * 64);
	SetDxtChannelOrder(0);
	DecodeBC2(64, 64, blocks.data(), reference.data());
	SetDxtChannelOrder(1);
	DecodeBC2(64, 64, blocks.data(), red_first.data());
	SetDxtChannelOrder(0);

	std::atomic<bool> stop{false};
	std::atomic<int> bad{0};
	std::thread switcher([&] {
		for (int i = 0; !stop.load(); ++i) SetDxtChannelOrder(i & 1);
	});
	std::vector<std::thread> decoders;
	for (int t = 0; t < 4; ++t)
	{
		decoders.emplace_back([&] {
			std::vector<uint32_t> out(64 * 64);
			for (int i = 0; i < 200; ++i)
			{
				DecodeBC2(64, 64, blocks.data(), out.data());
				// Each image is decoded wholly in one of the two orders.
				if (out != reference && out != red_first) ++bad;
			}
		});
	}
	// The decoders finish first, so the order keeps changing for as long as they run. The switcher
	// loops until stop is set, so it can be joined only after that.
	for (auto& d : decoders) d.join();
	stop = true;
	switcher.join();
	SetDxtChannelOrder(0);
	EXPECT_EQ(bad.load(), 0);
}

TEST(BlockDecoderTest, Bc4Palettes)
{
	const std::vector<uint8_t> ramp = {0, 1, 2, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0, 0};
	struct Case
	{
		uint8_t b0, b1;
		bool issigned;
		// One expected value per index from 0 up; the short lists check the endpoints alone.
		std::vector<uint8_t> values;
	};
	// In the last case the first endpoint is the smaller, so index 2 is a fifth of the way from 0
	// to 1, and 0.2 maps to (0.2 + 1) / 2 * 255 = 153. Indices 6 and 7 are the ends -1 and +1, so
	// 0 and 255.
	const Case cases[] = {
		{255, 0, false, {255, 0, 218, 182, 145, 109, 72, 36}},
		{0, 255, false, {0, 255, 51, 102, 153, 204, 0, 255}},
		// Signed: 0 decodes to 127, +1 (127) to 255 and -1 (-127 or -128) to 0.
		{0, 0x81, true, {127, 0}},
		{127, 0x80, true, {255, 0}},
		{0, 127, true, {127, 255, 153, 178, 204, 229, 0, 255}},
	};
	for (const Case& c : cases)
	{
		const auto out = DecodeBc4Bytes(Bc4Block(c.b0, c.b1, ramp), 4, 4, c.issigned);
		for (std::size_t k = 0; k < c.values.size(); ++k)
		{
			EXPECT_EQ(out[4 * k], c.values[k]) << int(c.b0) << "/" << int(c.b1) << " index " << k;
			EXPECT_EQ(out[4 * k + 1], c.values[k]);
			EXPECT_EQ(out[4 * k + 2], c.values[k]);
			EXPECT_EQ(out[4 * k + 3], 255);
		}
	}
	// Every unsigned endpoint byte decodes to itself.
	for (int b = 0; b < 256; ++b)
	{
		const auto out = DecodeBc4Bytes(Bc4Block(static_cast<uint8_t>(b), static_cast<uint8_t>(255 - b), std::vector<uint8_t>(16, 0)), 4, 4);
		EXPECT_EQ(out[0], b);
		const auto second = DecodeBc4Bytes(Bc4Block(static_cast<uint8_t>(255 - b), static_cast<uint8_t>(b), std::vector<uint8_t>(16, 1)), 4, 4);
		EXPECT_EQ(second[0], b);
	}
	// 2x2: one block read, four pixels written, nothing after them.
	std::vector<uint8_t> small(2 * 2 * 4 + 8, 0xCD);
	const auto block = Bc4Block(255, 0, ramp);
	EXPECT_TRUE(DecodeBC4(reinterpret_cast<const uint64_t*>(block.data()), small.data(), 2, 2, 1));
	// The image is the block's top left corner, pixels 0, 1, 4 and 5, whose indices 0, 1, 4 and 5
	// give 255, 0, 145 and 109.
	EXPECT_EQ(std::vector<uint8_t>(small.begin(), small.begin() + 16), (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 0, 255, 145, 145, 145, 255, 109, 109, 109, 255}));
	for (std::size_t i = 16; i < small.size(); ++i) EXPECT_EQ(small[i], 0xCD);
}

TEST(BlockDecoderTest, Bc5HasNoBlueAndOpaqueAlpha)
{
	std::mt19937 random(5);
	std::vector<uint8_t> blocks(16 * 4);
	for (auto& b : blocks) b = static_cast<uint8_t>(random());
	for (bool issigned : {false, true})
	{
		const auto out = DecodeBc4Bytes(blocks, 8, 8, issigned, true);
		// The first 8 bytes of a BC5 block are the red channel and form a BC4 block by themselves.
		const auto red = DecodeBc4Bytes(std::vector<uint8_t>(blocks.begin(), blocks.begin() + 8), 4, 4, issigned);
		for (int k = 0; k < 16; ++k)
		{
			const int x = k % 4, y = k / 4;
			EXPECT_EQ(out[(y * 8 + x) * 4], red[k * 4]);
		}
		for (std::size_t i = 0; i < out.size(); i += 4)
		{
			EXPECT_EQ(out[i + 2], 0);
			EXPECT_EQ(out[i + 3], 255);
		}
	}
}

TEST(BlockDecoderTest, Bc7Failures)
{
	const std::vector<uint8_t> mode6(16 * 6, 0x40);
	// The width is tested ahead of the height, so 2 by 2, wrong in both, names only the width.
	EXPECT_EQ(Bc7Output(mode6, 2, 2), std::make_pair(false, std::string("The width of the image must be a multiple of 4!\n")));
	EXPECT_EQ(Bc7Output(mode6, 6, 8), std::make_pair(false, std::string("The width of the image must be a multiple of 4!\n")));
	EXPECT_EQ(Bc7Output(mode6, 8, 6), std::make_pair(false, std::string("The height of the image must be a multiple of 4!\n")));

	std::vector<uint8_t> block(16, 0);
	// The mode is the number of zero bits before the first set one: 0x40 has six. A first set bit
	// at 8 gives mode 8 and at 127 gives 127, both refused, and a block of zeros runs the reader
	// past its 128 bits.
	block[0] = 0x40;
	EXPECT_EQ(Bc7Output(block, 4, 4).first, true); // mode 6
	block[0] = 0x00;
	block[1] = 0x01;
	EXPECT_EQ(Bc7Output(block, 4, 4), std::make_pair(false, std::string("Invalid mode '8'! Must be 0 - 7.\n")));
	block[1] = 0x00;
	block[15] = 0x80;
	EXPECT_EQ(Bc7Output(block, 4, 4), std::make_pair(false, std::string("Invalid mode '127'! Must be 0 - 7.\n")));
	block[15] = 0;
	EXPECT_EQ(Bc7Output(block, 4, 4), std::make_pair(false, std::string("bc7_get_bits: Requesting too many bits (bit index: 128, num bits: 1), buffer size is '16' bytes!\n")));

	// A failing block ends the decode; the rows of blocks before it stay.
	std::vector<uint8_t> two(32, 0);
	two[0] = 0x40;
	std::vector<uint8_t> out(4 * 8 * 4, 0xCD);
	EXPECT_FALSE(Bc7Output(two, 4, 8, &out).first);
	EXPECT_NE(out[0], 0xCD);
	// Byte 64 starts the fifth pixel row, where the second block, all zeros and so without a mode,
	// would have been written.
	EXPECT_EQ(out[16 * 4], 0xCD);

	uint32_t index = 0, value = 0;
	testing::internal::CaptureStdout();
	EXPECT_FALSE(bc7_get_bits(block.data(), index, 9, value));
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "bc7_get_bits: Too many bits requested: '9', max is 8!\n");
	// The last 8 bits of a block may be read: 120 + 8 ends exactly at 128, and the index moves on
	// to there.
	index = 120;
	EXPECT_TRUE(bc7_get_bits(two.data(), index, 8, value));
	EXPECT_EQ(index, 128u);
}

TEST(BlockDecoderTest, Bc7Mode6Block)
{
	// Mode 6: every endpoint channel 7 bits plus a P-bit; endpoint 0 all ones with P 1 is 255,
	// endpoint 1 all zeros with P 0 is 0; indices 4 bits, pixel 0 three.
	std::vector<uint8_t> block(16, 0);
	uint32_t bit = 0;
	// Appends the low count bits of value, lowest first, as BC7 fields are stored. It only sets
	// bits, so the block has to start as zeros.
	const auto put = [&](uint32_t value, uint32_t count) {
		for (uint32_t i = 0; i < count; ++i, ++bit)
		{
			if ((value >> i) & 1) block[bit / 8] |= static_cast<uint8_t>(1 << (bit % 8));
		}
	};
	put(1 << 6, 7);
	for (int c = 0; c < 4; ++c)
	{
		put(127, 7);
		put(0, 7);
	}
	// The P-bit goes below the 7 endpoint bits: 127 * 2 + 1 = 255.
	put(1, 1);
	put(0, 1);
	put(0, 3); // pixel 0: weight 0
	put(15, 4); // pixel 1: weight 64
	put(8, 4); // pixel 2: weight 34
	std::vector<uint8_t> out(64);
	ASSERT_TRUE(Bc7Output(block, 4, 4, &out).first);
	// Weight 34 of 64 towards endpoint 1 leaves (30 * 255 + 32) / 64 = 120.
	EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 12), (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 0, 0, 120, 120, 120, 120}));
}

class BlockDecoderFileTest : public TempDirTest
{
protected:
	// The image's block data from a DDS file with the 128-byte legacy header and no mipmaps.
	std::vector<uint8_t> BlockData(const std::filesystem::path& path, uint32_t width, uint32_t height, uint32_t blockbytes)
	{
		const auto bytes = FileBytes(path);
		const std::size_t size = static_cast<std::size_t>((width + 3) / 4) * ((height + 3) / 4) * blockbytes;
		if (bytes.size() < 128 + size) return {};
		return std::vector<uint8_t>(bytes.begin() + 128, bytes.begin() + 128 + static_cast<std::ptrdiff_t>(size));
	}
};

TEST_F(BlockDecoderFileTest, DxtFilesWrittenByImageMagickDecodeAsPillowDecodesThem)
{
	// A photograph with an edge that is no multiple of 4 (70 x 46) and an alpha ramp for DXT5.
	const auto dxt1 = dir / "rose1.dds", dxt5 = dir / "rose5.dds";
	ASSERT_EQ(RunProgram({"/usr/bin/convert", "rose:", "-define", "dds:compression=dxt1", "-define", "dds:mipmaps=0", dxt1.string()}), 0);
	ASSERT_EQ(RunProgram({"/usr/bin/convert", "rose:", "-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel", "-define", "dds:compression=dxt5", "-define", "dds:mipmaps=0", dxt5.string()}), 0);
	const uint32_t width = 70, height = 46;
	for (const auto& [file, bc3] : {std::pair{dxt1, false}, std::pair{dxt5, true}})
	{
		// Sides are rounded up to whole blocks, 70 by 46 pixels to 18 by 12 blocks.
		const auto blocks = BlockData(file, width, height, bc3 ? 16 : 8);
		ASSERT_FALSE(blocks.empty()) << file;
		const auto reference = PillowRgba(file, dir / "pillow.rgba");
		ASSERT_EQ(reference.size(), width * height * 4u) << file;
		std::vector<uint32_t> ours(width * height);
		if (bc3)
			DecodeBC3(width, height, blocks.data(), ours.data());
		else
			DecodeBC1(width, height, blocks.data(), ours.data(), true);
		int maxdifference = 0;
		for (uint32_t i = 0; i < width * height; ++i)
		{
			for (int c = 0; c < 4; ++c)
			{
				// Red is in the low byte of our pixel, so byte c of the word matches byte c of
				// Pillow's RGBA.
				const int a = static_cast<int>((ours[i] >> (8 * c)) & 255), b = reference[4 * i + c];
				maxdifference = std::max(maxdifference, std::abs(a - b));
				// Alpha is exact; colour endpoints may expand one apart (the rounding of 255v/31
				// against bit replication), which moves interpolated colours by at most one.
				ASSERT_LE(std::abs(a - b), c == 3 ? 0 : 1) << file << " pixel " << i << " channel " << c;
			}
		}
		EXPECT_LE(maxdifference, 1);
	}
}

TEST_F(BlockDecoderFileTest, RandomBc4AndBc5BlocksDecodeAsPillowDecodesThem)
{
	std::mt19937 random(11);
	const uint32_t width = 32, height = 32;
	for (const bool bc5 : {false, true})
	{
		std::vector<uint8_t> blocks((width / 4) * (height / 4) * (bc5 ? 16 : 8));
		for (auto& b : blocks) b = static_cast<uint8_t>(random());
		const auto file = dir / (bc5 ? "bc5.dds" : "bc4.dds");
		WriteBytes(file, DdsFile(width, height, bc5 ? "ATI2" : "ATI1", 0, blocks));
		const auto reference = PillowRgba(file, dir / "pillow.rgba");
		ASSERT_EQ(reference.size(), width * height * 4u);
		const auto ours = DecodeBc4Bytes(blocks, width, height, false, bc5);
		for (uint32_t i = 0; i < width * height; ++i)
		{
			// Pillow interpolates in integers, the engine in single precision with floor: one apart at most.
			ASSERT_LE(std::abs(ours[4 * i] - reference[4 * i]), 1) << (bc5 ? "BC5" : "BC4") << " pixel " << i;
			if (bc5) ASSERT_LE(std::abs(ours[4 * i + 1] - reference[4 * i + 1]), 1) << "BC5 pixel " << i;
		}
	}
}

TEST_F(BlockDecoderFileTest, RandomBc7BlocksOfEveryModeDecodeBitExactlyAsPillowDecodesThem)
{
	std::mt19937 random(13);
	// 64 blocks per mode, each with random bits after the mode prefix (every partition occurs).
	const uint32_t width = 8 * 4 * 4, height = 16 * 4 * 4;
	// The image is 128 by 256, which makes 2048 blocks; with the mode taken as n % 8, each mode
	// has 256 of them.
	const uint32_t count = (width / 4) * (height / 4);
	std::vector<uint8_t> blocks(count * 16);
	for (uint32_t n = 0; n < count; ++n)
	{
		uint8_t* block = blocks.data() + n * 16;
		for (int i = 0; i < 16; ++i) block[i] = static_cast<uint8_t>(random());
		const uint32_t mode = n % 8;
		// Clears the lowest mode + 1 bits and sets the highest of them: mode 3 clears 0x0F and
		// sets 0x08.
		block[0] = static_cast<uint8_t>((block[0] & ~((2u << mode) - 1)) | (1u << mode));
		// Partition numbers in turn, so every table row is used.
		if (mode == 1 || mode == 2 || mode == 3 || mode == 7)
		{
			// In these modes a 6-bit partition number follows the mode prefix; 256 blocks per mode
			// give each of the 64 numbers four times.
			const uint32_t partition = (n / 8) % 64;
			block[0] = static_cast<uint8_t>((block[0] & ((2u << mode) - 1)) | (partition << (mode + 1)));
			// What did not fit in byte 0 goes into the low bits of byte 1. For partition 37 in
			// mode 3, the low four bits, 5, make byte 0 equal 0x58, and 37 >> 4 = 2 goes in here.
			// In mode 1 all six bits fit in byte 0 and nothing changes.
			block[1] = static_cast<uint8_t>((block[1] & ~((1u << (mode + 7 - 8)) - 1)) | (partition >> (7 - mode)));
		}
	}
	const auto file = dir / "bc7.dds";
	WriteBytes(file, DdsFile(width, height, "DX10", 98, blocks));
	const auto reference = PillowRgba(file, dir / "pillow.rgba");
	ASSERT_EQ(reference.size(), width * height * 4u);
	std::vector<uint8_t> ours(width * height * 4);
	ASSERT_TRUE(Bc7Output(blocks, width, height, &ours).first);
	for (uint32_t i = 0; i < width * height; ++i)
	{
		const uint32_t x = i % width, y = i / width;
		const uint32_t block = (y / 4) * (width / 4) + x / 4;
		// There is no tolerance here: BC7 decoding is defined to the bit, so a difference of one
		// is already an error.
		ASSERT_EQ(std::vector<uint8_t>(ours.begin() + 4 * i, ours.begin() + 4 * i + 4), std::vector<uint8_t>(reference.begin() + 4 * i, reference.begin() + 4 * i + 4))
			<< "pixel " << x << "," << y << " of block " << block << " (mode " << block % 8 << ")";
	}
}
