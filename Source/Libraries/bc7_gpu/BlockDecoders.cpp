/*
 * Decompresses BC4, BC5 and BC7 texture blocks into rows of 8-bit RGBA pixels. The BC4 and BC5
 * entry points share one template, which builds a small palette per channel and looks up each
 * pixel, clipping blocks at the image edge. DecodeBC7 takes whole blocks only: DecodeBc7Block
 * unpacks each into a 4x4 tile, reading its fields in order through one bit cursor, and the tile
 * is then copied into place. No buffer lengths are passed, so the caller must supply all the
 * blocks and four output bytes per pixel.
 */
#include "BlockDecoders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "../../Classes/Pixmap/PixmapMessages.h"

namespace Orvex
{
	namespace
	{
		// n counts words, not bytes: n = 3 reads bytes 24 to 31. The shifts in the palette
		// functions expect the first byte of the block to be the lowest one, as on a little-endian
		// machine.
		uint64_t LoadWord(const uint64_t* words, uint64_t n)
		{
			// Blocks may sit at any byte offset of a file's data.
			uint64_t word;
			std::memcpy(&word, reinterpret_cast<const uint8_t*>(words) + n * 8, sizeof(word));
			return word;
		}

		// The eight palette entries of a BC4 block as bytes. Single precision throughout, with
		// the weights as the format's decoders have always rounded them.
		void UnsignedPalette(uint64_t block, uint8_t out[8])
		{
			// About 1/255, taking an endpoint byte to the range 0 to 1.
			const float k = 0.003921569f;
			const uint32_t b0 = static_cast<uint32_t>(block & 255), b1 = static_cast<uint32_t>((block >> 8) & 255);
			const float e0 = static_cast<float>(b0) * k, e1 = static_cast<float>(b1) * k;
			float p[8];
			p[0] = e0;
			p[1] = e1;
			// The order of the endpoints selects the palette form. If the first is larger, six
			// values lie between them; otherwise, equal endpoints included, there are four,
			// followed by fixed 0 and 1.
			if (e0 > e1)
			{
				p[2] = e1 * 0.14285715f + e0 * 0.8571429f;
				p[3] = e0 * 0.71428573f + e1 * 0.2857143f;
				p[4] = e0 * 0.5714286f + e1 * 0.42857146f;
				p[5] = e1 * 0.5714286f + e0 * 0.42857146f;
				// Here the weight 5/7 and the scale k are folded into one constant, and two lines
				// on 6/7 and k likewise. Writing them through e1 could round differently and tip
				// the floor below to another byte.
				p[6] = static_cast<float>(b1) * 0.0028011207f + e0 * 0.2857143f;
				p[7] = e0 * 0.14285715f + static_cast<float>(b1) * 0.003361345f;
			}
			else
			{
				p[2] = e1 * 0.2f + e0 * 0.8f;
				p[3] = e0 * 0.6f + e1 * 0.4f;
				p[4] = e0 * 0.4f + e1 * 0.6f;
				p[5] = e1 * 0.8f + e0 * 0.2f;
				p[6] = 0.0f;
				p[7] = 1.0f;
			}
			// The fraction is cut off, not rounded: with endpoints 255 and 0, entry 2 comes to
			// about 218.57 and is stored as 218.
			for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(std::clamp(std::floor(p[i] * 255.0f), 0.0f, 255.0f));
		}

		// The signed form: endpoints are signed bytes over 127 (-128 counts as -1); the palette
		// spans -1..1 and maps to bytes by floor((p + 1) * 127.5).
		void SignedPalette(uint64_t block, uint8_t out[8])
		{
			// The byte is first read as signed, so 255 means -1 and gives -1/127.
			const auto endpoint = [](uint32_t byte) {
				const int32_t s = static_cast<int8_t>(static_cast<uint8_t>(byte));
				return s == -128 ? -1.0f : static_cast<float>(s) / 127.0f;
			};
			const float e0 = endpoint(static_cast<uint32_t>(block & 255)), e1 = endpoint(static_cast<uint32_t>((block >> 8) & 255));
			float p[8];
			p[0] = e0;
			p[1] = e1;
			// The comparison uses the converted values, so bytes -128 and -127 count as equal and
			// select the second form, whose fixed entries are -1 and 1.
			if (e0 > e1)
			{
				p[2] = e1 * 0.14285715f + e0 * 0.8571429f;
				p[3] = e0 * 0.71428573f + e1 * 0.2857143f;
				p[4] = e0 * 0.5714286f + e1 * 0.42857146f;
				p[5] = e1 * 0.5714286f + e0 * 0.42857146f;
				p[6] = e1 * 0.71428573f + e0 * 0.2857143f;
				p[7] = e0 * 0.14285715f + e1 * 0.8571429f;
			}
			else
			{
				p[2] = e1 * 0.2f + e0 * 0.8f;
				p[3] = e0 * 0.6f + e1 * 0.4f;
				p[4] = e0 * 0.4f + e1 * 0.6f;
				p[5] = e1 * 0.8f + e0 * 0.2f;
				p[6] = -1.0f;
				p[7] = 1.0f;
			}
			// Here -1 becomes 0, 1 becomes 255, and 0 lands on 127.5 and is stored as 127.
			for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(std::clamp(std::floor((p[i] + 1.0f) * 127.5f), 0.0f, 255.0f));
		}

		// channels 1: BC4 (v, v, v, 255); 2: BC5 (red, green, 0, 255).
		template <int Channels, bool Signed>
		bool DecodeSingleChannelBlocks(const uint64_t* blocks, uint8_t* out, uint32_t width, uint32_t height, uint32_t images)
		{
			// Partial blocks count as whole ones: a width of 10 takes 3 blocks, the last covering
			// columns 8 to 11.
			const uint32_t across = (width + 3) / 4, down = (height + 3) / 4;
			// Runs on through all images, so the blocks of one image must follow those of the
			// previous one without a gap.
			uint64_t n = 0;
			for (uint32_t image = 0; image < images; ++image)
			{
				uint8_t* base = out + static_cast<uint64_t>(image) * width * height * 4;
				for (uint32_t by = 0; by < down; ++by)
				{
					for (uint32_t bx = 0; bx < across; ++bx)
					{
						uint8_t palette[Channels][8];
						uint64_t indices[Channels];
						for (int c = 0; c < Channels; ++c)
						{
							// Each channel has a word of its own. BC5 thus uses two words per
							// block, red before green.
							const uint64_t block = LoadWord(blocks, n++);
							if constexpr (Signed)
								SignedPalette(block, palette[c]);
							else
								UnsignedPalette(block, palette[c]);
							// The low 16 bits were the endpoints; the other 48 hold sixteen 3-bit
							// palette indices, pixel 0 lowest.
							indices[c] = block >> 16;
						}
						for (uint32_t k = 0; k < 16; ++k)
						{
							// Pixels run row by row: k = 6 is column 2 of row 1, with its index at
							// bit 18.
							const uint32_t x = 4 * bx + (k & 3), y = 4 * by + (k >> 2);
							// Pixels of an edge block that lie outside the image are dropped,
							// which keeps writes inside the image.
							if (x >= width || y >= height) continue;
							uint8_t* pixel = base + (static_cast<uint64_t>(y) * width + x) * 4;
							const uint8_t first = palette[0][(indices[0] >> (3 * k)) & 7];
							if constexpr (Channels == 1)
							{
								pixel[0] = pixel[1] = pixel[2] = first;
							}
							else
							{
								pixel[0] = first;
								pixel[1] = palette[1][(indices[1] >> (3 * k)) & 7];
								pixel[2] = 0;
							}
							pixel[3] = 255;
						}
					}
				}
			}
			return true;
		}

		// Field widths that steer DecodeBc7Block. A width of 0 means the field is absent: no
		// alphabits makes the block opaque, and secondindexbits above 0 gives colour and alpha
		// separate indices.
		struct Bc7Mode
		{
			uint8_t subsets, partitionbits, rotationbits, selectionbits;
			uint8_t colourbits, alphabits; // with the P-bit where the mode has one
			uint8_t endpointpbits, sharedpbits;
			uint8_t indexbits, secondindexbits;
		};

		// Indexed by mode. The widths of a row must fill the 128 bits: mode 6 has 7 mode bits, 8
		// endpoint values of 7 bits, 2 P-bits and 63 index bits.
		constexpr Bc7Mode kModes[8] = {
			{3, 4, 0, 0, 5, 0, 1, 0, 3, 0},
			{2, 6, 0, 0, 7, 0, 0, 1, 3, 0},
			{3, 6, 0, 0, 5, 0, 0, 0, 2, 0},
			{2, 6, 0, 0, 8, 0, 1, 0, 2, 0},
			{1, 0, 2, 1, 5, 6, 0, 0, 2, 3},
			{1, 0, 2, 0, 7, 8, 0, 0, 2, 2},
			{1, 0, 0, 0, 8, 8, 1, 0, 4, 0},
			{2, 6, 0, 0, 6, 6, 1, 0, 2, 0},
		};

		// The published partitions, one 4x4 block per entry, two bits per pixel (pixel 0 lowest).
		constexpr uint32_t Pack(const char (&digits)[17])
		{
			// The parameter type admits exactly 16 digits and the terminator, so a literal of
			// another length does not compile.
			uint32_t v = 0;
			for (int i = 0; i < 16; ++i) v |= static_cast<uint32_t>(digits[i] - '0') << (2 * i);
			return v;
		}

		// Indexed by the block's partition number; each digit is a pixel's subset. The first entry
		// repeats 0011 on each row, so the left half is subset 0 and the right half subset 1.
		constexpr uint32_t kPartitions2[64] = {
			Pack("0011001100110011"), Pack("0001000100010001"), Pack("0111011101110111"), Pack("0001001100110111"),
			Pack("0000000100010011"), Pack("0011011101111111"), Pack("0001001101111111"), Pack("0000000100110111"),
			Pack("0000000000010011"), Pack("0011011111111111"), Pack("0000000101111111"), Pack("0000000000010111"),
			Pack("0001011111111111"), Pack("0000000011111111"), Pack("0000111111111111"), Pack("0000000000001111"),
			Pack("0000100011101111"), Pack("0111000100000000"), Pack("0000000010001110"), Pack("0111001100010000"),
			Pack("0011000100000000"), Pack("0000100011001110"), Pack("0000000010001100"), Pack("0111001100110001"),
			Pack("0011000100010000"), Pack("0000100010001100"), Pack("0110011001100110"), Pack("0011011001101100"),
			Pack("0001011111101000"), Pack("0000111111110000"), Pack("0111000110001110"), Pack("0011100110011100"),
			Pack("0101010101010101"), Pack("0000111100001111"), Pack("0101101001011010"), Pack("0011001111001100"),
			Pack("0011110000111100"), Pack("0101010110101010"), Pack("0110100101101001"), Pack("0101101010100101"),
			Pack("0111001111001110"), Pack("0001001111001000"), Pack("0011001001001100"), Pack("0011101111011100"),
			Pack("0110100110010110"), Pack("0011110011000011"), Pack("0110011010011001"), Pack("0000011001100000"),
			Pack("0100111001000000"), Pack("0010011100100000"), Pack("0000001001110010"), Pack("0000010011100100"),
			Pack("0110110010010011"), Pack("0011011011001001"), Pack("0110001110011100"), Pack("0011100111000110"),
			Pack("0110110011001001"), Pack("0110001100111001"), Pack("0111111010000001"), Pack("0001100011100111"),
			Pack("0000111100110011"), Pack("0011001111110000"), Pack("0010001011101110"), Pack("0100010001110111"),
		};

		// The same layout with digits 0 to 2. Mode 0 has only 4 partition bits, so it reaches just
		// the first 16 entries.
		constexpr uint32_t kPartitions3[64] = {
			Pack("0011001102212222"), Pack("0001001122112221"), Pack("0000200122112211"), Pack("0222002200110111"),
			Pack("0000000011221122"), Pack("0011001100220022"), Pack("0022002211111111"), Pack("0011001122112211"),
			Pack("0000000011112222"), Pack("0000111111112222"), Pack("0000111122222222"), Pack("0012001200120012"),
			Pack("0112011201120112"), Pack("0122012201220122"), Pack("0011011211221222"), Pack("0011200122002220"),
			Pack("0001001101121122"), Pack("0111001120012200"), Pack("0000112211221122"), Pack("0022002200221111"),
			Pack("0111011102220222"), Pack("0001000122212221"), Pack("0000001101220122"), Pack("0000110022102210"),
			Pack("0122012200110000"), Pack("0012001211222222"), Pack("0110122112210110"), Pack("0000011012211221"),
			Pack("0022110211020022"), Pack("0110011020022222"), Pack("0011012201220011"), Pack("0000200022112221"),
			Pack("0000000211221222"), Pack("0222002200120011"), Pack("0011001200220222"), Pack("0120012001200120"),
			Pack("0000111122220000"), Pack("0120120120120120"), Pack("0120201212010120"), Pack("0011220011220011"),
			Pack("0011112222000011"), Pack("0101010122222222"), Pack("0000000021212121"), Pack("0022112200221122"),
			Pack("0022001100220011"), Pack("0220122102201221"), Pack("0101222222220101"), Pack("0000212121212121"),
			Pack("0101010101012222"), Pack("0222011102220111"), Pack("0002111200021112"), Pack("0000211221122112"),
			Pack("0222011101110222"), Pack("0002111211120002"), Pack("0110011001102222"), Pack("0000000021122112"),
			Pack("0110011022222222"), Pack("0022001100110022"), Pack("0022112211220022"), Pack("0000000000002112"),
			Pack("0002000100020001"), Pack("0222122202221222"), Pack("0101222222222222"), Pack("0111201122012220"),
		};

		// The pixel of each later subset whose index has one bit less.
		constexpr uint8_t kAnchor2[64] = {
			15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
			15, 2, 8, 2, 2, 8, 8, 15, 2, 8, 2, 2, 8, 8, 2, 2,
			15, 15, 6, 8, 2, 8, 15, 15, 2, 8, 2, 2, 2, 15, 15, 6,
			6, 2, 6, 8, 15, 15, 2, 2, 15, 15, 15, 15, 15, 2, 2, 15,
		};

		// These give the anchor of subset 1, and the next table that of subset 2; subset 0 is
		// anchored at pixel 0. An entry must name a pixel of its own subset, or the short index is
		// missed and later reads shift. In partition 0, pixel 3 belongs to subset 1 and pixel 15
		// to subset 2.
		constexpr uint8_t kAnchor3Second[64] = {
			3, 3, 15, 15, 8, 3, 15, 15, 8, 8, 6, 6, 6, 5, 3, 3,
			3, 3, 8, 15, 3, 3, 6, 10, 5, 8, 8, 6, 8, 5, 15, 15,
			8, 15, 3, 5, 6, 10, 8, 15, 15, 3, 15, 5, 15, 15, 15, 15,
			3, 15, 5, 5, 5, 8, 5, 10, 5, 10, 8, 13, 15, 12, 3, 3,
		};

		constexpr uint8_t kAnchor3Third[64] = {
			15, 8, 8, 3, 15, 15, 3, 8, 15, 15, 15, 15, 15, 15, 15, 8,
			15, 8, 15, 3, 15, 8, 15, 8, 3, 15, 6, 10, 15, 15, 10, 8,
			15, 3, 15, 10, 10, 8, 9, 10, 6, 15, 8, 15, 3, 6, 6, 8,
			15, 3, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 3, 15, 15, 8,
		};

		// Weights are in 64ths and give the share of the second endpoint: index 0 is purely the
		// first endpoint, the last index purely the second.
		constexpr uint8_t kWeights2[4] = {0, 21, 43, 64};
		constexpr uint8_t kWeights3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
		constexpr uint8_t kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

		const uint8_t* WeightsFor(uint32_t bits)
		{
			// Any width other than 2 or 3 is taken as 4, which is the only other index width in
			// kModes.
			return bits == 2 ? kWeights2 : bits == 3 ? kWeights3 : kWeights4;
		}

		// The block as two 64-bit halves; reads that stay inside the block take a shift and a
		// mask, anything else goes through bc7_get_bits for its checks and messages.
		struct BitReader
		{
			const uint8_t* block;
			uint64_t lo, hi;

			explicit BitReader(const uint8_t* b) : block(b)
			{
				std::memcpy(&lo, b, 8);
				std::memcpy(&hi, b + 8, 8);
			}

			// Moves the cursor past the bits only on success. A count of 0 yields value 0 and
			// leaves the cursor alone, so absent fields can be read like the others.
			bool operator()(uint32_t& bit, uint32_t count, uint32_t& value) const
			{
				if (count > 8 || bit + count > 128) return bc7_get_bits(block, bit, count, value);
				const uint64_t mask = (uint64_t(1) << count) - 1;
				uint64_t bits;
				// A 64-bit shift by 64 is undefined, so position 0 has its own branch. In the last
				// one a run may cross the halves: 6 bits from position 60 take 4 from lo and 2
				// from hi.
				if (bit >= 64)
					bits = hi >> (bit - 64);
				else if (bit == 0)
					bits = lo;
				else
					bits = (lo >> bit) | (hi << (64 - bit));
				value = static_cast<uint32_t>(bits & mask);
				bit += count;
				return true;
			}
		};

		// Decodes one block into a 4x4 RGBA tile; false (with a printed line) when it cannot.
		bool DecodeBc7Block(const uint8_t* block, uint8_t tile[16][4])
		{
			const BitReader read(block);
			// The single cursor for the whole block. Each field starts where the last one ended,
			// so the reads below cannot be reordered.
			uint32_t bit = 0, value = 0;
			// The mode is the number of zero bits before the first 1 bit.
			uint32_t mode = 0;
			if (block[0] != 0)
			{
				// The count is undefined for 0, hence the test above. A first byte of 0x40 has six
				// zero bits below its 1, so the mode is 6 and reading goes on at bit 7.
				mode = static_cast<uint32_t>(__builtin_ctz(block[0]));
				bit = mode + 1;
			}
			else
			{
				// With an empty first byte the block cannot be valid. Counting on finds the number
				// for the message below, or stops when the read runs past the block's end.
				for (;;)
				{
					if (!read(bit, 1, value)) return false;
					if (value != 0) break;
					++mode;
				}
			}
			if (mode > 7)
			{
				std::printf(PixmapMessages::BC7InvalidMode, mode, 7u);
				return false;
			}
			const Bc7Mode& m = kModes[mode];
			uint32_t partition = 0, rotation = 0, selection = 0;
			// At most 6 bits are read, so the number stays within the 64 entries of the partition
			// and anchor tables.
			if (!read(bit, m.partitionbits, partition)) return false;
			if (!read(bit, m.rotationbits, rotation)) return false;
			if (!read(bit, m.selectionbits, selection)) return false;

			const bool pbits = m.endpointpbits != 0 || m.sharedpbits != 0;
			const uint32_t channels = m.alphabits != 0 ? 4 : 3;
			// endpoints[subset * 2 + end][channel]
			uint32_t endpoints[6][4] = {};
			// The block stores one channel for all endpoints before the next channel, while the
			// array is grouped by endpoint.
			for (uint32_t c = 0; c < channels; ++c)
			{
				// The table widths include the P-bit, which is stored apart: mode 6 lists 8 bits
				// and reads 7 here.
				const uint32_t bits = (c < 3 ? m.colourbits : m.alphabits) - (pbits ? 1 : 0);
				for (uint32_t e = 0; e < 2u * m.subsets; ++e)
				{
					if (!read(bit, bits, endpoints[e][c])) return false;
				}
			}
			if (pbits)
			{
				uint32_t p[6] = {};
				if (m.endpointpbits != 0)
				{
					for (uint32_t e = 0; e < 2u * m.subsets; ++e)
					{
						if (!read(bit, 1, p[e])) return false;
					}
				}
				else
				{
					// One bit per subset, copied to both of its endpoints.
					for (uint32_t s = 0; s < m.subsets; ++s)
					{
						if (!read(bit, 1, p[2 * s])) return false;
						p[2 * s + 1] = p[2 * s];
					}
				}
				// The P-bit becomes the lowest bit of every channel of its endpoint: a stored 100
				// with P-bit 1 becomes 201.
				for (uint32_t e = 0; e < 2u * m.subsets; ++e)
				{
					for (uint32_t c = 0; c < channels; ++c) endpoints[e][c] = (endpoints[e][c] << 1) | p[e];
				}
			}
			for (uint32_t e = 0; e < 2u * m.subsets; ++e)
			{
				for (uint32_t c = 0; c < 4; ++c)
				{
					if (c == 3 && channels == 3)
					{
						endpoints[e][3] = 255;
						continue;
					}
					const uint32_t n = c < 3 ? m.colourbits : m.alphabits;
					// Widens n bits to 8 by repeating the top bits in the gap, so the largest
					// value reaches 255. With 5 bits, 19 becomes 152, then 152 | 4 = 156.
					const uint32_t u = endpoints[e][c] << (8 - n);
					endpoints[e][c] = (u | (u >> n)) & 255;
				}
			}

			// With a single subset these stay zero, making pixel 0 the only anchor.
			uint32_t subset[16] = {};
			uint32_t anchors[3] = {0, 0, 0};
			if (m.subsets == 2)
			{
				for (int k = 0; k < 16; ++k) subset[k] = (kPartitions2[partition] >> (2 * k)) & 3;
				anchors[1] = kAnchor2[partition];
			}
			else if (m.subsets == 3)
			{
				for (int k = 0; k < 16; ++k) subset[k] = (kPartitions3[partition] >> (2 * k)) & 3;
				anchors[1] = kAnchor3Second[partition];
				anchors[2] = kAnchor3Third[partition];
			}
			uint32_t primary[16], secondary[16] = {};
			for (uint32_t k = 0; k < 16; ++k)
			{
				// An anchor's index has a top bit of 0 that is not stored. In mode 1 two of the
				// sixteen indices are short, so they take 46 bits and not 48.
				const bool anchor = k == anchors[subset[k]];
				if (!read(bit, m.indexbits - (anchor ? 1 : 0), primary[k])) return false;
			}
			if (m.secondindexbits != 0)
			{
				for (uint32_t k = 0; k < 16; ++k)
				{
					// Only modes with one subset have a second set of indices, so pixel 0 is its
					// sole anchor.
					if (!read(bit, m.secondindexbits - (k == 0 ? 1 : 0), secondary[k])) return false;
				}
			}

			const uint32_t* colourindex = primary;
			const uint32_t* alphaindex = m.secondindexbits != 0 ? secondary : primary;
			uint32_t colourbits = m.indexbits, alphaindexbits = m.secondindexbits != 0 ? m.secondindexbits : m.indexbits;
			// Swaps which index set drives colour and which drives alpha. The widths must move
			// with the pointers, because they choose the weight tables below.
			if (selection != 0)
			{
				std::swap(colourindex, alphaindex);
				std::swap(colourbits, alphaindexbits);
			}
			const uint8_t* colourweights = WeightsFor(colourbits);
			const uint8_t* alphaweights = WeightsFor(alphaindexbits);
			for (uint32_t k = 0; k < 16; ++k)
			{
				const uint32_t* e0 = endpoints[2 * subset[k]];
				const uint32_t* e1 = endpoints[2 * subset[k] + 1];
				const uint32_t wc = colourweights[colourindex[k]], wa = alphaweights[alphaindex[k]];
				// Adding 32 before the shift rounds to the nearest value: from 0 to 255 at weight
				// 21 this is 5387 >> 6 = 84.
				for (int c = 0; c < 3; ++c) tile[k][c] = static_cast<uint8_t>((e0[c] * (64 - wc) + e1[c] * wc + 32) >> 6);
				tile[k][3] = static_cast<uint8_t>((e0[3] * (64 - wa) + e1[3] * wa + 32) >> 6);
				// Rotation 1, 2 or 3 exchanges alpha with red, green or blue. It comes after
				// blending, so the exchanged channel has been blended with the alpha indices.
				if (rotation != 0) std::swap(tile[k][rotation - 1], tile[k][3]);
			}
			return true;
		}
	}

	// Reads up to 8 bits, lowest first, and moves the index past them. On failure it prints a line
	// and leaves both the index and the value as they were.
	bool bc7_get_bits(const uint8_t* block, uint32_t& bitindex, uint32_t count, uint32_t& value)
	{
		if (count > 8)
		{
			std::printf(PixmapMessages::BC7TooManyBits, count);
			return false;
		}
		if (bitindex + count > 128)
		{
			std::printf(PixmapMessages::BC7PastBlockEnd, bitindex, count, 16u);
			return false;
		}
		value = 0;
		// This return must precede the byte access: an empty read at bit 128 is allowed, and
		// block[16] would lie outside the block.
		if (count == 0) return true;
		// Two bytes hold any run of up to 8 bits; the second is read only when it exists.
		const uint32_t byte = bitindex >> 3, shift = bitindex & 7;
		// Five bits from index 13 start at bit 5 of byte 1, taking three bits there and two from
		// byte 2.
		uint32_t window = block[byte];
		if (byte + 1 < 16) window |= static_cast<uint32_t>(block[byte + 1]) << 8;
		value = (window >> shift) & ((1u << count) - 1);
		bitindex += count;
		return true;
	}

	// Expects 8 bytes per 4x4 block and repeats the one channel in red, green and blue.
	bool DecodeBC4(const uint64_t* blocks, uint8_t* out, uint32_t width, uint32_t height, uint32_t images)
	{
		return DecodeSingleChannelBlocks<1, false>(blocks, out, width, height, images);
	}

	bool DecodeBC4Signed(const uint64_t* blocks, uint8_t* out, uint32_t width, uint32_t height, uint32_t images)
	{
		return DecodeSingleChannelBlocks<1, true>(blocks, out, width, height, images);
	}

	// Expects 16 bytes per block, twice as much as BC4.
	bool DecodeBC5(const uint64_t* blocks, uint8_t* out, uint32_t width, uint32_t height, uint32_t images)
	{
		return DecodeSingleChannelBlocks<2, false>(blocks, out, width, height, images);
	}

	bool DecodeBC5Signed(const uint64_t* blocks, uint8_t* out, uint32_t width, uint32_t height, uint32_t images)
	{
		return DecodeSingleChannelBlocks<2, true>(blocks, out, width, height, images);
	}

	// The output comes first here, unlike in the functions above. Tiles are copied whole with no
	// clipping at the edges, so sizes that are not multiples of 4 are refused before anything is
	// written.
	bool DecodeBC7(uint8_t* out, const uint8_t* blocks, uint32_t width, uint32_t height)
	{
		if (width % 4 != 0)
		{
			std::printf("%s", PixmapMessages::BC7WidthNotMultipleOf4);
			return false;
		}
		if (height % 4 != 0)
		{
			std::printf("%s", PixmapMessages::BC7HeightNotMultipleOf4);
			return false;
		}
		const uint32_t across = width / 4, down = height / 4;
		const uint64_t pitch = static_cast<uint64_t>(width) * 4;
		uint8_t tile[16][4];
		for (uint32_t by = 0; by < down; ++by)
		{
			for (uint32_t bx = 0; bx < across; ++bx)
			{
				// A bad block ends the whole decode, and the tiles before it stay in the output.
				if (!DecodeBc7Block(blocks + (static_cast<uint64_t>(by) * across + bx) * 16, tile)) return false;
				// One tile row is 4 pixels, or 16 bytes. Row 2 of a tile in block row 1 goes to
				// image row 6.
				for (uint32_t r = 0; r < 4; ++r) std::memcpy(out + (4 * by + r) * pitch + bx * 16, tile[4 * r], 16);
			}
		}
		return true;
	}
}
