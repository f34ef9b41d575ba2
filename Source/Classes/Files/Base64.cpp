/*
 * Converts raw bytes to base64 text and back, three bytes to four characters. Both directions
 * gather a group in the low 24 bits of a 32-bit integer, with the first byte or character highest.
 * The reverse table is computed from the alphabet at compile time, so the encoder and decoder
 * cannot disagree.
 */
#include "Base64.h"

#include <array>

namespace Orvex
{
	namespace
	{
		constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

		// The value of each byte in the alphabet, -1 for every other byte.
		constexpr std::array<int8_t, 256> DecodeTable()
		{
			std::array<int8_t, 256> table{};
			for (auto& value : table) value = -1;
			for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(Alphabet[i])] = int8_t(i);
			return table;
		}

		constexpr std::array<int8_t, 256> Values = DecodeTable();
	}

	std::string Base64Encode(const void* data, uint32_t length)
	{
		const unsigned char* bytes = static_cast<const unsigned char*>(data);
		std::string text;
		text.reserve((uint64_t(length) + 2) / 3 * 4);
		uint32_t i = 0;
		// Comparing the bytes left, rather than i + 3 with the length, cannot wrap for lengths
		// near 2^32.
		for (; length - i >= 3; i += 3)
		{
			const uint32_t group = (uint32_t(bytes[i]) << 16) | (uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
			text += Alphabet[(group >> 18) & 63];
			text += Alphabet[(group >> 12) & 63];
			text += Alphabet[(group >> 6) & 63];
			text += Alphabet[group & 63];
		}
		const uint32_t left = length - i;
		if (left == 0) return text;
		uint32_t group = uint32_t(bytes[i]) << 16;
		if (left == 2) group |= uint32_t(bytes[i + 1]) << 8;
		text += Alphabet[(group >> 18) & 63];
		text += Alphabet[(group >> 12) & 63];
		text += left == 2 ? Alphabet[(group >> 6) & 63] : '=';
		text += '=';
		return text;
	}

	std::string Base64Decode(const std::string& text)
	{
		std::string bytes;
		bytes.reserve(text.size() / 4 * 3 + 2);
		uint32_t group = 0;
		int count = 0;
		for (unsigned char c : text)
		{
			const int value = Values[c];
			if (value < 0) break;
			group = (group << 6) | uint32_t(value);
			if (++count == 4)
			{
				bytes += char((group >> 16) & 0xFF);
				bytes += char((group >> 8) & 0xFF);
				bytes += char(group & 0xFF);
				group = 0;
				count = 0;
			}
		}
		// Two characters carry 12 bits, of which the top 8 are the byte and the low 4 are filler.
		// "TQ" is 19 and 16, so the group is 19 * 64 + 16 = 1232, and 1232 >> 4 = 77, the letter
		// "M".
		if (count == 2)
		{
			bytes += char((group >> 4) & 0xFF);
		}
		else if (count == 3)
		{
			bytes += char((group >> 10) & 0xFF);
			bytes += char((group >> 2) & 0xFF);
		}
		return bytes;
	}
}
