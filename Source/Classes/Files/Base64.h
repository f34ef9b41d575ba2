#pragma once

#include <cstdint>
#include <string>

namespace Orvex
{
	// Standard base64 with "=" padding and no line breaks.
	std::string Base64Encode(const void* data, uint32_t length);
	// Tolerant: decoding stops at the first "=" or at the first character outside the alphabet
	// (white space, line breaks, trailing text) and yields the bytes decoded up to there; a last
	// group of two or three characters gives one or two bytes, a single one nothing.
	std::string Base64Decode(const std::string& text);
}
