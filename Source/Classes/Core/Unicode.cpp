/*
 * Converts between UTF-8 and UTF-16 through two shared loops, Encode and Decode, which the four
 * public functions call with a flag. With the flag off, malformed input becomes U+FFFD. With it
 * on, as for system names, undecodable bytes are carried as lone low surrogates and turned back
 * into the same bytes on the way out.
 */
#include "Unicode.h"

#include "SystemName.h"

namespace Orvex
{
	namespace
	{
		constexpr char32_t replacement = 0xFFFD;

		bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
		bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

		void AppendUtf8(std::string& out, char32_t cp)
		{
			if (cp < 0x80)
			{
				out.push_back(static_cast<char>(cp));
			}
			else if (cp < 0x800)
			{
				out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
				out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
			}
			else if (cp < 0x10000)
			{
				out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
				out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
				out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
			}
			else
			{
				out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
				out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
				out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
				out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
			}
		}

		void AppendUtf16(std::u16string& out, char32_t cp)
		{
			if (cp < 0x10000)
			{
				out.push_back(static_cast<char16_t>(cp));
			}
			else
			{
				// Leaves a 20-bit value, split into two halves of ten bits: U+1F600 becomes
				// 0xF600, giving 0xD83D and 0xDE00.
				cp -= 0x10000;
				out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
				out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
			}
		}

		// Bytes of a system name that are no UTF-8 travel as lone surrogates U+DC80-U+DCFF.
		constexpr char16_t escapedbyte = 0xDC00;

		std::string Encode(std::u16string_view text, bool unescape)
		{
			std::string out;
			out.reserve(text.size());
			const std::size_t n = text.size();
			for (std::size_t i = 0; i < n; ++i)
			{
				const char32_t unit = text[i];
				// Pairs are tested first, so a low surrogate that completes a pair is never taken
				// for an escaped byte, even in the range U+DC80-U+DCFF.
				if (IsHighSurrogate(unit) && i + 1 < n && IsLowSurrogate(text[i + 1]))
				{
					AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
					++i;
				}
				else if (unescape && unit >= escapedbyte + 0x80 && unit <= escapedbyte + 0xFF)
				{
					out.push_back(static_cast<char>(unit - escapedbyte));
				}
				else if (IsHighSurrogate(unit) || IsLowSurrogate(unit))
				{
					AppendUtf8(out, replacement);
				}
				else
				{
					AppendUtf8(out, unit);
				}
			}
			return out;
		}

		std::u16string Decode(std::string_view text, bool escape)
		{
			std::u16string out;
			// Enough for any input, since no byte yields more than one UTF-16 unit.
			out.reserve(text.size());
			const std::size_t n = text.size();
			std::size_t i = 0;
			while (i < n)
			{
				const unsigned char lead = static_cast<unsigned char>(text[i]);
				if (lead < 0x80)
				{
					out.push_back(lead);
					++i;
					continue;
				}

				// The well-formed sequences of the standard's table: the allowed range of the second
				// byte depends on the lead byte, which is what rules out overlongs, encoded surrogates
				// and values past U+10FFFF at the earliest byte.
				int length = 0;
				unsigned char low = 0x80;
				unsigned char high = 0xBF;
				char32_t cp = 0;
				if (lead >= 0xC2 && lead <= 0xDF)
				{
					length = 2;
					cp = lead & 0x1F;
				}
				else if (lead >= 0xE0 && lead <= 0xEF)
				{
					length = 3;
					cp = lead & 0x0F;
					// For E0 80 the second byte is below 0xA0, so the loop stops with only the
					// lead taken; 80 is then read as a lead itself and rejected, giving two
					// replacements.
					if (lead == 0xE0) low = 0xA0;
					if (lead == 0xED) high = 0x9F;
				}
				else if (lead >= 0xF0 && lead <= 0xF4)
				{
					length = 4;
					cp = lead & 0x07;
					if (lead == 0xF0) low = 0x90;
					if (lead == 0xF4) high = 0x8F;
				}
				else
				{
					out.push_back(escape ? static_cast<char16_t>(escapedbyte + lead) : static_cast<char16_t>(replacement));
					++i;
					continue;
				}

				// Consume continuation bytes while they fit; the first misfit ends the ill-formed
				// subpart and is read again as the start of what follows.
				std::size_t j = i + 1;
				int taken = 1;
				for (; taken < length && j < n; ++taken, ++j)
				{
					const unsigned char byte = static_cast<unsigned char>(text[j]);
					if (byte < low || byte > high) break;
					cp = (cp << 6) | (byte & 0x3F);
					// Only the second byte has a narrowed range; later ones may be any
					// continuation byte.
					low = 0x80;
					high = 0xBF;
				}
				if (taken == length)
				{
					AppendUtf16(out, cp);
				}
				else if (escape)
				{
					// Escapes each consumed byte by itself so that none is lost: E2 82 41 gives
					// U+DCE2, U+DC82 and then "A", where plain decoding gives one U+FFFD and "A".
					for (std::size_t k = i; k < j; ++k) out.push_back(static_cast<char16_t>(escapedbyte + static_cast<unsigned char>(text[k])));
				}
				else
				{
					out.push_back(static_cast<char16_t>(replacement));
				}
				i = j;
			}
			return out;
		}
	}

	String Utf16ToUtf8(std::u16string_view text)
	{
		return String(Encode(text, false));
	}

	WString Utf8ToUtf16(std::string_view text)
	{
		return WString(Decode(text, false));
	}

	WString SystemNameToUtf16(std::string_view name)
	{
		return WString(Decode(name, true));
	}

	String Utf16ToSystemName(std::u16string_view name)
	{
		// Restores the exact bytes of a name that SystemNameToUtf16 produced, so a file whose name
		// is not valid UTF-8 can still be addressed.
		return String(Encode(name, true));
	}
}
