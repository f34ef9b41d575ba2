#include "WString.h"

#include "TextAlgorithms.h"
#include "Unicode.h"

namespace Orvex
{
	namespace
	{
		// The engine's widening: the byte as a signed 8-bit value, sign-extended to 16 bits.
		char16_t Widen(char c)
		{
			return static_cast<char16_t>(static_cast<int16_t>(static_cast<int8_t>(c)));
		}

		std::u16string Widen(const char* data, std::size_t count)
		{
			std::u16string wide(count, u'\0');
			for (std::size_t i = 0; i < count; ++i) wide[i] = Widen(data[i]);
			return wide;
		}

		std::u16string Widen(const std::string& narrow)
		{
			return Widen(narrow.data(), narrow.size());
		}

		std::u16string Widen(const char* narrow)
		{
			return narrow ? Widen(narrow, std::char_traits<char>::length(narrow)) : std::u16string();
		}

		// The wide white space Trim removes: the ASCII six and the Unicode space separators and
		// line/paragraph separators, but not the no-break spaces (U+00A0, U+2007, U+202F), which
		// are there to stay attached to the text, nor U+0085.
		bool IsWideSpace(char16_t c)
		{
			return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x1680 || (c >= 0x2000 && c <= 0x2006) ||
				(c >= 0x2008 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
		}

		bool EqualsWidened(const std::u16string& wide, const char* narrow, std::size_t count)
		{
			if (wide.size() != count) return false;
			for (std::size_t i = 0; i < count; ++i)
			{
				if (wide[i] != Widen(narrow[i])) return false;
			}
			return true;
		}
	}

	WString::WString() = default;

	WString::WString(const WString& other) : Object(other), std::u16string(other) {}

	// Object has no move of its own, so the object part is copied as for a copy.
	WString::WString(WString&& other) : Object(other), std::u16string(std::move(other)) {}

	WString::WString(const std::u16string& text) : std::u16string(text) {}

	WString::WString(std::u16string&& text) : std::u16string(std::move(text)) {}

	WString::WString(const char16_t* text) : std::u16string(text ? text : u"") {}

	WString::WString(const char16_t* data, std::size_t count) : std::u16string(data, count) {}

	WString::WString(std::u16string_view text) : std::u16string(text) {}

	WString::WString(char16_t c) : std::u16string(1, c) {}

	WString::WString(const std::string& narrow) : std::u16string(Widen(narrow)) {}

	WString::WString(const char* narrow) : std::u16string(Widen(narrow)) {}

	WString::WString(char c) : std::u16string(1, static_cast<char16_t>(static_cast<unsigned char>(c))) {}

	WString::WString(signed char c) : std::u16string(1, static_cast<char16_t>(static_cast<unsigned char>(c))) {}

	// The number texts are ASCII, so widening them is exact.
	WString::WString(unsigned char value) : std::u16string(Widen(String(static_cast<uint32_t>(value)))) {}

	WString::WString(int16_t value) : std::u16string(Widen(String(value))) {}

	WString::WString(uint16_t value) : std::u16string(Widen(String(value))) {}

	WString::WString(int32_t value) : std::u16string(Widen(String(value))) {}

	WString::WString(uint32_t value) : std::u16string(Widen(String(value))) {}

	WString::WString(int64_t value) : std::u16string(Widen(String(value))) {}

	WString::WString(uint64_t value) : std::u16string(Widen(String(value))) {}

	WString::WString(long long value) : std::u16string(Widen(String(value))) {}

	WString::WString(unsigned long long value) : std::u16string(Widen(String(value))) {}

	WString::WString(float value) : std::u16string(Widen(String(value))) {}

	WString::WString(double value) : std::u16string(Widen(String(value))) {}

	WString::~WString() = default;

	WString& WString::operator=(const WString& other)
	{
		Object::operator=(other);
		std::u16string::operator=(other);
		return *this;
	}

	WString& WString::operator=(WString&& other)
	{
		Object::operator=(other);
		std::u16string::operator=(std::move(other));
		return *this;
	}

	WString& WString::operator=(const std::u16string& text)
	{
		std::u16string::operator=(text);
		return *this;
	}

	WString& WString::operator=(std::u16string&& text)
	{
		std::u16string::operator=(std::move(text));
		return *this;
	}

	WString& WString::operator=(const char16_t* text)
	{
		if (text)
			std::u16string::operator=(text);
		else
			clear();
		return *this;
	}

	WString& WString::operator=(const std::string& narrow)
	{
		std::u16string::operator=(Widen(narrow));
		return *this;
	}

	WString& WString::operator=(const char* narrow)
	{
		std::u16string::operator=(Widen(narrow));
		return *this;
	}

	bool WString::operator==(const std::string& narrow) const
	{
		return EqualsWidened(*this, narrow.data(), narrow.size());
	}

	bool WString::operator==(const char* narrow) const
	{
		if (!narrow) return empty();
		return EqualsWidened(*this, narrow, std::char_traits<char>::length(narrow));
	}

	bool WString::operator!=(const std::string& narrow) const
	{
		return !(*this == narrow);
	}

	bool WString::operator!=(const char* narrow) const
	{
		return !(*this == narrow);
	}

	WString WString::operator+(const std::u16string& other) const
	{
		std::u16string result;
		result.reserve(size() + other.size());
		result.append(*this).append(other);
		return WString(std::move(result));
	}

	WString WString::operator+(std::u16string&& other) const
	{
		return *this + static_cast<const std::u16string&>(other);
	}

	WString WString::operator+(const char16_t* other) const
	{
		return other ? *this + std::u16string(other) : WString(static_cast<const std::u16string&>(*this));
	}

	WString WString::operator+(const std::string& narrow) const
	{
		return *this + Widen(narrow);
	}

	WString WString::operator+(const char* narrow) const
	{
		return *this + Widen(narrow);
	}

	WString operator+(const std::string& narrow, const WString& wide)
	{
		return WString(narrow) + wide;
	}

	WString operator+(const char16_t* left, const WString& right)
	{
		return WString(left) + right;
	}

	WString& WString::operator+=(const std::u16string& other)
	{
		append(other);
		return *this;
	}

	WString& WString::operator+=(const char16_t* other)
	{
		if (other) append(other);
		return *this;
	}

	WString& WString::operator+=(const std::string& narrow)
	{
		append(Widen(narrow));
		return *this;
	}

	WString& WString::operator+=(const char* narrow)
	{
		append(Widen(narrow));
		return *this;
	}

	WString& WString::operator+=(char16_t c)
	{
		push_back(c);
		return *this;
	}

	int32_t WString::Length() const
	{
		return TextAlgorithms::Length<char16_t>(*this);
	}

	int32_t WString::Find(const WString& needle) const
	{
		return TextAlgorithms::Find<char16_t>(*this, needle);
	}

	WString WString::Left(int32_t n) const
	{
		return TextAlgorithms::Left<char16_t>(*this, n);
	}

	WString WString::Right(int32_t n) const
	{
		return TextAlgorithms::Right<char16_t>(*this, n);
	}

	WString WString::Mid(int32_t start, int32_t count) const
	{
		return TextAlgorithms::Mid<char16_t>(*this, start, count);
	}

	WString WString::Replace(const WString& find, const WString& replacement) const
	{
		return TextAlgorithms::Replace<char16_t>(*this, find, replacement);
	}

	std::vector<WString> WString::Split(const WString& separator) const
	{
		return TextAlgorithms::Split<WString, char16_t>(*this, separator);
	}

	WString WString::Trim() const
	{
		return TextAlgorithms::Trim<char16_t>(*this, IsWideSpace);
	}

	WString WString::Lower() const
	{
		return TextAlgorithms::Lower<char16_t>(*this);
	}

	WString WString::Upper() const
	{
		return TextAlgorithms::Upper<char16_t>(*this);
	}

	String WString::ToString(int) const
	{
		std::string narrow(size(), '\0');
		for (std::size_t i = 0; i < size(); ++i)
		{
			const char16_t c = (*this)[i];
			narrow[i] = c < 256 ? static_cast<char>(c) : '?';
		}
		return String(std::move(narrow));
	}

	String WString::ToUtf8() const
	{
		return Utf16ToUtf8(*this);
	}

	int32_t WString::ToInt() const
	{
		return ToString().ToInt();
	}

	double WString::ToFloat() const
	{
		return ToString().ToFloat();
	}

	bool WString::MatchWildcard(const WString& other) const
	{
		if (other.find(u'*') != npos) return MatchWildcardPattern(other, *this);
		return MatchWildcardPattern(*this, other);
	}

	WString WString::Xor(const WString& key) const
	{
		return TextAlgorithms::Xor<char16_t>(*this, key);
	}

	// The walk the rules describe recurses on (pattern index, text index) and can branch at every
	// "*", which is exponential in the worst case and deep enough to exhaust the stack on long
	// inputs. Each state depends only on the state one pattern unit on (same or next text unit) and
	// on the state one text unit on (same pattern unit), so filling the table row by row from the
	// end of the pattern gives the same answers with two rows of memory.
	bool MatchWildcardPattern(std::u16string_view pattern, std::u16string_view text)
	{
		const std::size_t m = pattern.size();
		const std::size_t n = text.size();
		// next[j]: does pattern[i + 1 ..] match text[j ..]; current[j]: the same for pattern[i ..].
		std::vector<char> next(n + 1, 0);
		std::vector<char> current(n + 1, 0);
		next[n] = 1; // the end of the pattern matches only the end of the text

		for (std::size_t i = m; i-- > 0;)
		{
			const char16_t p = pattern[i];
			const bool morePattern = i + 1 < m;
			for (std::size_t j = n + 1; j-- > 0;)
			{
				const bool textLeft = j < n;
				char result;
				if (p == u'*' && morePattern && !textLeft)
					result = 0;
				else if (p == u'?')
					result = textLeft && next[j + 1];
				else if (textLeft && p == text[j])
					result = next[j + 1];
				else if (p != u'*')
					result = 0;
				else
					result = next[j] || (textLeft && current[j + 1]);
				current[j] = result;
			}
			next.swap(current);
		}
		return next[0] != 0;
	}
}
