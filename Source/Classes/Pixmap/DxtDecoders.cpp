/*
 * Turns 4 x 4 pixel blocks of BC1, BC2 and BC3 data into 32-bit pixels on the CPU. Each decoder
 * hands ForEachBlock a function that reads one block's endpoints and indices and writes the part
 * of the tile inside the image. BC1 and BC3 work out a small palette per block, while BC2 combines
 * words from lookup tables. The shared state is those tables, built once on first use, and the BC2
 * channel order, an atomic that is read once per image.
 */
#include "DxtDecoders.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace Orvex
{
	namespace
	{
		// 255v/31 and 255v/63 rounded, by the integer formula the format's decoders share (which
		// rounds 5-bit 20, 25, 29 and 6-bit 53 down).
		constexpr uint32_t Expand5(uint32_t v)
		{
			// The shifts stand in for a division by 31: v = 20 gives t = 5116, then (5116 + 159)
			// >> 5 = 164, and v = 31 gives exactly 255.
			const uint32_t t = 255 * v + 16;
			return (t + (t >> 5)) >> 5;
		}

		constexpr uint32_t Expand6(uint32_t v)
		{
			// v = 63 gives t = 16097, then (16097 + 251) >> 6 = 255, so full intensity stays full.
			const uint32_t t = 255 * v + 32;
			return (t + (t >> 6)) >> 6;
		}

		uint16_t Read16(const uint8_t* p)
		{
			// Put together byte by byte, low byte first, so p needs no alignment and the host's
			// byte order does not matter.
			return static_cast<uint16_t>(p[0] | p[1] << 8);
		}

		uint32_t Read32(const uint8_t* p)
		{
			return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
		}

		uint64_t Read64(const uint8_t* p)
		{
			return static_cast<uint64_t>(Read32(p)) | static_cast<uint64_t>(Read32(p + 4)) << 32;
		}

		uint32_t PackRgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
		{
			// Nothing is masked here, so a channel above 255 would spill into the next one.
			return r | g << 8 | b << 16 | a << 24;
		}

		// The four colours of a colour block as R, G, B, A words. fourcolour forces the
		// four-colour form (BC2 and BC3 colour blocks).
		void ColourPalette(const uint8_t* block, bool fourcolour, bool punchthrough, uint32_t palette[4])
		{
			const uint32_t c0 = Read16(block), c1 = Read16(block + 2);
			const uint32_t r0 = Expand5(c0 >> 11), g0 = Expand6((c0 >> 5) & 63), b0 = Expand5(c0 & 31);
			const uint32_t r1 = Expand5(c1 >> 11), g1 = Expand6((c1 >> 5) & 63), b1 = Expand5(c1 & 31);
			palette[0] = PackRgba(r0, g0, b0, 255);
			palette[1] = PackRgba(r1, g1, b1, 255);
			// The packed 16-bit values are compared, not the expanded colours, and equal endpoints
			// take the three-colour form.
			if (fourcolour || c1 < c0)
			{
				// Thirds, cut down: reds of 255 and 0 give 170 and 85.
				palette[2] = PackRgba((2 * r0 + r1) / 3, (2 * g0 + g1) / 3, (2 * b0 + b1) / 3, 255);
				palette[3] = PackRgba((r0 + 2 * r1) / 3, (g0 + 2 * g1) / 3, (b0 + 2 * b1) / 3, 255);
			}
			else
			{
				palette[2] = PackRgba((r0 + r1) >> 1, (g0 + g1) >> 1, (b0 + b1) >> 1, 255);
				palette[3] = punchthrough ? 0 : PackRgba(0, 0, 0, 255);
			}
		}

		// Calls write(x, y, k) for pixel k of every block's tile that lies inside the image.
		template <uint32_t BlockBytes, typename Write>
		void ForEachBlock(uint32_t width, uint32_t height, const uint8_t* blocks, Write&& write)
		{
			const uint32_t across = (width + 3) / 4, down = (height + 3) / 4;
			for (uint32_t by = 0; by < down; ++by)
			{
				for (uint32_t bx = 0; bx < across; ++bx)
				{
					const uint8_t* block = blocks + (static_cast<uint64_t>(by) * across + bx) * BlockBytes;
					// Tiles at the right and bottom edges are cut to the image: at width 10 the
					// third block starts at pixel 8 and gets w = 2.
					const uint32_t w = std::min(4u, width - 4 * bx), h = std::min(4u, height - 4 * by);
					write(block, 4 * bx, 4 * by, w, h);
				}
			}
		}

		// The BC2 tables, built once in the order blue, green, red, alpha (blue in the low byte);
		// other channel orders are a permutation of the finished words.
		struct Bc2Tables
		{
			// Each table holds its value already shifted into its own byte, so a pixel is the OR
			// of four entries. Red and blue are indexed by two 5-bit endpoints and a 2-bit index
			// (12 bits, 4096 entries), green by two 6-bit endpoints and the index (14 bits, 16384
			// entries).
			std::array<uint32_t, 16> alpha;
			std::array<uint32_t, 4096> red;
			std::array<uint32_t, 16384> green;
			std::array<uint32_t, 4096> blue;

			Bc2Tables()
			{
				uint32_t e5[32], e6[64];
				for (uint32_t v = 0; v < 32; ++v) e5[v] = Expand5(v);
				for (uint32_t v = 0; v < 64; ++v) e6[v] = Expand6(v);
				// The same interpolation as the four-colour form of ColourPalette, whatever the
				// order of the endpoints.
				const auto entry = [](uint32_t a, uint32_t b, uint32_t i) {
					switch (i)
					{
					case 0: return a;
					case 1: return b;
					case 2: return (2 * a + b) / 3;
					default: return (a + 2 * b) / 3;
					}
				};
				// Multiplying by 17 repeats the 4 bits, so 15 becomes 255 and 8 becomes 136.
				for (uint32_t v = 0; v < 16; ++v) alpha[v] = (17 * v) << 24;
				for (uint32_t c0 = 0; c0 < 32; ++c0)
				{
					for (uint32_t c1 = 0; c1 < 32; ++c1)
					{
						for (uint32_t i = 0; i < 4; ++i)
						{
							const uint32_t value = entry(e5[c0], e5[c1], i);
							red[(c0 << 7) | (c1 << 2) | i] = value << 16;
							blue[(c0 << 7) | (c1 << 2) | i] = value;
						}
					}
				}
				for (uint32_t c0 = 0; c0 < 64; ++c0)
				{
					for (uint32_t c1 = 0; c1 < 64; ++c1)
					{
						for (uint32_t i = 0; i < 4; ++i) green[(c0 << 8) | (c1 << 2) | i] = entry(e6[c0], e6[c1], i) << 8;
					}
				}
			}
		};

		const Bc2Tables& Tables()
		{
			// Built by the first caller; every other thread waits for the finished tables.
			static const Bc2Tables tables;
			return tables;
		}

		std::atomic<int32_t>& ChannelOrder()
		{
			static std::atomic<int32_t> order{0};
			return order;
		}

		// A blue, green, red, alpha word (blue low) in the byte order of the given channel order.
		uint32_t Reorder(uint32_t word, int32_t order)
		{
			// The word 0xFF302010 (red 0x30, green 0x20, blue 0x10) becomes 0xFF102030 in order 1
			// and 0x102030FF in order 2.
			const uint32_t b = word & 255, g = (word >> 8) & 255, r = (word >> 16) & 255, a = word >> 24;
			switch (order)
			{
			case 1: return r | g << 8 | b << 16 | a << 24;
			case 2: return a | r << 8 | g << 16 | b << 24;
			case 3: return a | b << 8 | g << 16 | r << 24;
			default: return word;
			}
		}
	}

	void DecodeBC1(uint32_t width, uint32_t height, const uint8_t* blocks, uint32_t* pixels, bool punchthrough)
	{
		ForEachBlock<8>(width, height, blocks, [&](const uint8_t* block, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
			uint32_t palette[4];
			ColourPalette(block, false, punchthrough, palette);
			const uint32_t indices = Read32(block + 4);
			for (uint32_t y = 0; y < h; ++y)
			{
				uint32_t* row = pixels + static_cast<uint64_t>(y0 + y) * width + x0;
				// Two bits per pixel, row by row from the lowest bit: x = 1, y = 2 is pixel 9, at
				// bits 18 and 19.
				for (uint32_t x = 0; x < w; ++x) row[x] = palette[(indices >> (2 * (4 * y + x))) & 3];
			}
		});
	}

	void DecodeBC3(uint32_t width, uint32_t height, const uint8_t* blocks, uint32_t* pixels)
	{
		ForEachBlock<16>(width, height, blocks, [&](const uint8_t* block, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
			const uint32_t a0 = block[0], a1 = block[1];
			uint32_t alphas[8] = {a0, a1};
			// The order of the endpoints picks the form. With a0 = 255 and a1 = 0, entry 2 is 1530
			// / 7 = 218 and entry 7 is 36.
			if (a1 < a0)
			{
				for (uint32_t v = 2; v < 8; ++v) alphas[v] = ((8 - v) * a0 + (v - 1) * a1) / 7;
			}
			else
			{
				// Only four steps lie between the endpoints here, because entries 6 and 7 are
				// fixed: a0 = 0 and a1 = 255 give 51, 102, 153 and 204.
				for (uint32_t v = 2; v < 6; ++v) alphas[v] = ((6 - v) * a0 + (v - 1) * a1) / 5;
				alphas[6] = 0;
				alphas[7] = 255;
			}
			// Bytes 2-7 as one 48-bit number: the 3-bit alpha indices.
			const uint64_t alphabits = Read64(block) >> 16;
			uint32_t palette[4];
			ColourPalette(block + 8, true, false, palette);
			const uint32_t indices = Read32(block + 12);
			for (uint32_t y = 0; y < h; ++y)
			{
				uint32_t* row = pixels + static_cast<uint64_t>(y0 + y) * width + x0;
				for (uint32_t x = 0; x < w; ++x)
				{
					const uint32_t k = 4 * y + x;
					const uint32_t alpha = alphas[(alphabits >> (3 * k)) & 7];
					// The palette's own alpha of 255 is masked off first, or the OR would leave
					// each pixel opaque.
					row[x] = (palette[(indices >> (2 * k)) & 3] & 0x00FFFFFFu) | alpha << 24;
				}
			}
		});
	}

	void DecodeBC2(uint32_t width, uint32_t height, const uint8_t* blocks, uint32_t* pixels)
	{
		const Bc2Tables& t = Tables();
		// One order for the whole image, even when another thread changes it meanwhile.
		const int32_t order = ChannelOrder().load(std::memory_order_relaxed);
		ForEachBlock<16>(width, height, blocks, [&](const uint8_t* block, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h) {
			const uint64_t alphabits = Read64(block);
			const uint32_t c0 = Read16(block + 8), c1 = Read16(block + 10);
			// Row starts in the tables, with the low two bits left clear for the pixel's index. A
			// c0 of 0xF800 and a c1 of 0 give 31 << 7 = 3968 for red, and index 2 then reads entry
			// 3970, which holds 170.
			const uint32_t red = ((c0 >> 11) << 7) | ((c1 >> 11) << 2);
			const uint32_t green = (((c0 >> 5) & 63) << 8) | (((c1 >> 5) & 63) << 2);
			const uint32_t blue = ((c0 & 31) << 7) | ((c1 & 31) << 2);
			const uint32_t indices = Read32(block + 12);
			for (uint32_t y = 0; y < h; ++y)
			{
				uint32_t* row = pixels + static_cast<uint64_t>(y0 + y) * width + x0;
				for (uint32_t x = 0; x < w; ++x)
				{
					const uint32_t k = 4 * y + x;
					const uint32_t i = (indices >> (2 * k)) & 3;
					const uint32_t word = t.alpha[(alphabits >> (4 * k)) & 15] | t.red[red | i] | t.green[green | i] | t.blue[blue | i];
					row[x] = order == 0 ? word : Reorder(word, order);
				}
			}
		});
	}

	void SetDxtChannelOrder(int32_t order)
	{
		InitDxtTables();
		// Other values are stored as 0, so DecodeBC2 only meets 0 to 3. Relaxed order is enough
		// because the tables do not depend on this value.
		ChannelOrder().store(order >= 1 && order <= 3 ? order : 0, std::memory_order_relaxed);
	}

	void InitDxtTables()
	{
		Tables();
	}
}
