/*
 * Copies text sequence by sequence, with SequenceLength judging each position: a well-formed
 * sequence passes unchanged, and anything else costs one byte and yields a replacement character.
 */
#include "TextUtf8.h"

#include <cstdint>

namespace Orvex::Platform
{
	namespace
	{
		// The length of the well-formed sequence starting at i, or 0.
		std::size_t SequenceLength(std::string_view text, std::size_t i)
		{
			const auto byte = [&](std::size_t k) { return static_cast<uint8_t>(text[k]); };
			const uint8_t lead = byte(i);
			if (lead >= 0x01 && lead < 0x80) return 1;
			std::size_t length = 0;
			// Bounds for the second byte, narrowed below for four leads: e0 and f0 would otherwise
			// admit overlong forms, ed surrogates, and f4 values above U+10FFFF.
			uint8_t low = 0x80, high = 0xbf;
			if (lead >= 0xc2 && lead <= 0xdf) length = 2;
			else if (lead == 0xe0) { length = 3; low = 0xa0; }
			else if (lead == 0xed) { length = 3; high = 0x9f; }
			else if (lead >= 0xe1 && lead <= 0xef) length = 3;
			else if (lead == 0xf0) { length = 4; low = 0x90; }
			else if (lead == 0xf4) { length = 4; high = 0x8f; }
			else if (lead >= 0xf1 && lead <= 0xf3) length = 4;
			else return 0;
			// Must come before the reads below, which would run past a sequence cut off at the
			// end.
			if (i + length > text.size()) return 0;
			if (byte(i + 1) < low || byte(i + 1) > high) return 0;
			for (std::size_t k = 2; k < length; ++k)
			{
				if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
			}
			return length;
		}
	}

	std::string ValidUtf8(std::string_view text)
	{
		std::string out;
		out.reserve(text.size());
		for (std::size_t i = 0; i < text.size();)
		{
			const std::size_t length = SequenceLength(text, i);
			if (length == 0)
			{
				out += "\xef\xbf\xbd";
				// Only one byte is skipped, so e2 82 41 gives two replacements and keeps the "A".
				++i;
				continue;
			}
			out.append(text.substr(i, length));
			i += length;
		}
		return out;
	}
}
