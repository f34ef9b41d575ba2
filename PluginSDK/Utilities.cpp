/*
 * Takes paths and texts apart, converts between UTF-8 and UTF-16, and rounds numbers without
 * undefined casts. The functions keep no state and return new values, so they can be called in any
 * order. Narrow and wide versions share the templates below, so a change there reaches both. The
 * two converters replace malformed input with U+FFFD instead of failing.
 */
#include "Utilities.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace Orvex::PluginSDK
{
	namespace
	{
		template <typename C>
		std::basic_string<C> LowerAscii(std::basic_string<C> text)
		{
			for (C& c : text)
			{
				// Other units stay as they are, so UTF-8 sequences pass through whole.
				if (c >= C('A') && c <= C('Z')) c = C(c - C('A') + C('a'));
			}
			return text;
		}

		template <typename C>
		std::basic_string<C> ReplaceAll(const std::basic_string<C>& text, const std::basic_string<C>& part, const std::basic_string<C>& replacement)
		{
			// An empty part would be found at the same place again and again, and the loop would
			// not end.
			if (part.empty()) return text;
			std::basic_string<C> result;
			std::size_t from = 0;
			for (std::size_t found = text.find(part); found != std::basic_string<C>::npos; found = text.find(part, from))
			{
				result.append(text, from, found - from);
				result += replacement;
				// The search goes on after the match in the source, so inserted text is not
				// searched: "a" to "aa" turns "aba" into "aabaa".
				from = found + part.size();
			}
			result.append(text, from, std::basic_string<C>::npos);
			return result;
		}

		template <typename C>
		std::basic_string<C> Extension(const std::basic_string<C>& path)
		{
			const std::size_t dot = path.rfind(C('.'));
			if (dot == std::basic_string<C>::npos) return {};
			std::basic_string<C> extension = path.substr(dot + 1);
			// Here the dot belongs to a folder name, as in "dir.v2/file".
			if (extension.find(C('/')) != std::basic_string<C>::npos) return {};
			return extension;
		}

		bool IsSpace(char c)
		{
			// Compared directly, because std::isspace depends on the locale and is undefined for
			// negative char values, which UTF-8 bytes can be.
			return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
		}
	}

	std::u16string ExtractDir(const std::u16string& path)
	{
		const std::size_t slash = path.rfind(u'/');
		return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
	}

	std::string ExtractExt(const std::string& path)
	{
		return Extension(path);
	}

	std::u16string ExtractExt(const std::u16string& path)
	{
		return Extension(path);
	}

	std::u16string StripDir(const std::u16string& path)
	{
		std::u16string fixed = path;
		for (char16_t& c : fixed)
		{
			if (c == u'\\') c = u'/';
		}
		const std::size_t slash = fixed.rfind(u'/');
		return slash == std::u16string::npos ? fixed : fixed.substr(slash + 1);
	}

	std::u16string StripExt(const std::u16string& path)
	{
		const std::size_t dot = path.rfind(u'.');
		if (dot == std::u16string::npos) return path;
		const std::size_t slash = path.find_last_of(u"/\\");
		// In "dir.v2/file" the slash at 6 follows the dot at 3, so the name has no extension to
		// cut.
		if (slash != std::u16string::npos && slash > dot) return path;
		return path.substr(0, dot);
	}

	std::u16string StripAll(const std::u16string& path)
	{
		// The folder goes first: "tex\a.b.png" becomes "a.b.png", then "a.b".
		return StripExt(StripDir(path));
	}

	int32_t Find(const std::string& text, const std::string& part)
	{
		const std::size_t found = text.find(part);
		// An index too large for int32_t is reported as -1 too.
		return found == std::string::npos || found > INT32_MAX ? -1 : int32_t(found);
	}

	std::string Left(const std::string& text, int32_t n)
	{
		if (n <= 0) return {};
		// substr stops at the end of the text, so a larger n returns all of it.
		return text.substr(0, std::size_t(n));
	}

	std::string Right(const std::string& text, int32_t n)
	{
		if (n <= 0) return {};
		// Without this test the unsigned subtraction below would wrap around.
		if (std::size_t(n) >= text.size()) return text;
		return text.substr(text.size() - std::size_t(n));
	}

	std::string Lower(const std::string& text)
	{
		return LowerAscii(text);
	}

	std::u16string Lower(const std::u16string& text)
	{
		return LowerAscii(text);
	}

	std::string Replace(const std::string& text, const std::string& part, const std::string& replacement)
	{
		return ReplaceAll(text, part, replacement);
	}

	std::u16string Replace(const std::u16string& text, const std::u16string& part, const std::u16string& replacement)
	{
		return ReplaceAll(text, part, replacement);
	}

	std::vector<std::string> Split(const std::string& text, const std::string& separator)
	{
		std::string source = text;
		std::string cut = separator;
		// Tabs become blanks and runs shrink to one, so "a \t b" is cut as "a b". A leading blank
		// still gives an empty first piece, and line feeds do not separate.
		if (cut.empty())
		{
			source.clear();
			for (char c : text)
			{
				const char blank = c == '\t' ? ' ' : c;
				if (blank == ' ' && !source.empty() && source.back() == ' ') continue;
				source += blank;
			}
			cut = " ";
		}
		std::vector<std::string> pieces;
		std::size_t from = 0;
		for (std::size_t found = source.find(cut); found != std::string::npos; found = source.find(cut, from))
		{
			pieces.push_back(source.substr(from, found - from));
			from = found + cut.size();
		}
		// Takes the rest after the last separator: "a,,b," gives "a", "" and "b", and an empty
		// text gives no pieces.
		if (from < source.size()) pieces.push_back(source.substr(from));
		return pieces;
	}

	std::string Trim(const std::string& text)
	{
		std::size_t begin = 0;
		std::size_t end = text.size();
		while (begin < end && IsSpace(text[begin])) ++begin;
		while (end > begin && IsSpace(text[end - 1])) --end;
		// For a text of blanks alone begin has reached end, which gives an empty string.
		return text.substr(begin, end - begin);
	}

	std::string String(int32_t value)
	{
		return std::to_string(value);
	}

	std::string String(float value)
	{
		std::ostringstream stream;
		// The process's global locale could otherwise write a decimal comma or group the digits.
		stream.imbue(std::locale::classic());
		stream << value;
		std::string text = stream.str();
		if (text.find('.') == std::string::npos) text += ".0";
		return text;
	}

	std::u16string WString(const std::string& text)
	{
		std::u16string wide;
		std::size_t i = 0;
		while (i < text.size())
		{
			const unsigned char lead = static_cast<unsigned char>(text[i]);
			// Stands for bytes that cannot start a sequence (0x80 to 0xC1 and above 0xF4); they
			// are skipped one at a time.
			uint32_t code = 0xFFFD;
			std::size_t length = 1;
			if (lead < 0x80)
			{
				code = lead;
			}
			else if (lead >= 0xC2 && lead <= 0xF4)
			{
				length = lead < 0xE0 ? 2 : (lead < 0xF0 ? 3 : 4);
				// The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes.
				// E2 82 AC starts with 2, grows to 0x82 and ends as 0x20AC.
				uint32_t value = lead & (0x7F >> length);
				// A sequence cut off by the end of the text is refused before its missing bytes
				// are read.
				bool valid = i + length <= text.size();
				for (std::size_t k = 1; valid && k < length; ++k)
				{
					const unsigned char next = static_cast<unsigned char>(text[i + k]);
					valid = (next & 0xC0) == 0x80;
					value = (value << 6) | (next & 0x3F);
				}
				// The smallest value that needs this length; a lower one is an overlong form, such
				// as E0 80 80 for zero.
				const uint32_t least = length == 2 ? 0x80 : (length == 3 ? 0x800 : 0x10000);
				if (valid && value >= least && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF))
				{
					code = value;
				}
				else
				{
					// Only the lead byte is given up, so what follows is decoded afresh: C3 41
					// gives U+FFFD and "A".
					length = 1;
				}
			}
			if (code == 0) break;
			if (code >= 0x10000)
			{
				// Splits the 20 bits left into two halves: 0x1F600 leaves 0xF600, which gives D83D
				// and DE00.
				code -= 0x10000;
				wide += char16_t(0xD800 + (code >> 10));
				wide += char16_t(0xDC00 + (code & 0x3FF));
			}
			else
			{
				wide += char16_t(code);
			}
			i += length;
		}
		return wide;
	}

	std::string ToUtf8(const std::u16string& text)
	{
		std::string narrow;
		for (std::size_t i = 0; i < text.size(); ++i)
		{
			uint32_t code = text[i];
			if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
			{
				// The reverse of the split in WString: D83D and DE00 give 0x1F600. The extra step
				// of i skips the low half.
				code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
				++i;
			}
			else if (code >= 0xD800 && code <= 0xDFFF)
			{
				code = 0xFFFD;
			}
			// The value picks one to four bytes: 0xE9 becomes C3 A9, 0x20AC becomes E2 82 AC and
			// 0x1F600 becomes F0 9F 98 80. A zero unit is kept as a zero byte, whereas WString
			// stops at one.
			if (code < 0x80)
			{
				narrow += char(code);
			}
			else if (code < 0x800)
			{
				narrow += char(0xC0 | (code >> 6));
				narrow += char(0x80 | (code & 0x3F));
			}
			else if (code < 0x10000)
			{
				narrow += char(0xE0 | (code >> 12));
				narrow += char(0x80 | ((code >> 6) & 0x3F));
				narrow += char(0x80 | (code & 0x3F));
			}
			else
			{
				narrow += char(0xF0 | (code >> 18));
				narrow += char(0x80 | ((code >> 12) & 0x3F));
				narrow += char(0x80 | ((code >> 6) & 0x3F));
				narrow += char(0x80 | (code & 0x3F));
			}
		}
		return narrow;
	}

	int32_t Round(float value)
	{
		const float rounded = std::round(value);
		// Written as a negated comparison so that NaN, which fails every ordering test, also ends
		// here and not in the cast.
		if (!(rounded > -2147483648.0f)) return INT32_MIN;
		// INT32_MAX has no exact float; 2^31 is the first float above the range, and casting it
		// would be undefined.
		if (rounded >= 2147483648.0f) return INT32_MAX;
		return int32_t(rounded);
	}

	int32_t Pow2(int32_t x)
	{
		// Keeps zero and negative values from log2, which has no finite result for them.
		if (x < 1) return 1;
		// 2^31 does not fit: the largest power of two that does stands in for it.
		const long exponent = std::min(std::lround(std::log2(double(x))), 30L);
		// For 5 the logarithm is about 2.32 and gives 4; for 6 it is about 2.58 and gives 8.
		return int32_t(1) << exponent;
	}
}
