#pragma once

#include <string>

#include "String.h"
#include "WString.h"

namespace Orvex
{
	// Real UTF-8 <-> UTF-16 conversion, for every text that crosses to the operating system, to
	// files meant for other programs or to JSON. Neither direction fails: what cannot be converted
	// becomes U+FFFD, so a bad name still yields a usable (if altered) text.

	// Surrogate pairs are combined into one 4-byte sequence; a surrogate without its partner
	// becomes U+FFFD.
	String Utf16ToUtf8(std::u16string_view text);

	// Code points above U+FFFF become surrogate pairs. Malformed input (stray continuation bytes,
	// truncated or overlong sequences, encoded surrogates, values above U+10FFFF) becomes U+FFFD,
	// one for each maximal ill-formed subpart as the Unicode standard recommends, so the
	// number of replacement characters matches what other decoders print.
	WString Utf8ToUtf16(std::string_view text);
}
