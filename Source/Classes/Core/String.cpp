/*
 * A narrow text type that keeps its characters in a std::string base beside an Object base.
 * Numbers become text through two helpers built on std::to_chars, so the locale does not affect
 * the result, while searching, slicing and case changes are handed to the TextAlgorithms templates
 * with char as the character type. A null C string counts as empty text in constructors,
 * assignment and concatenation. The integer and hexadecimal parsers report no error: they give 0
 * where they find no digits and clamp values that are too large.
 */
#include "String.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "../../Platform/Numbers.h"
#include "TextAlgorithms.h"

namespace Orvex
{
	namespace
	{
		template <typename T>
		std::string IntegerText(T value)
		{
			// The longest 64-bit values take 20 characters, sign included, so the conversion
			// cannot run out of room. to_chars writes no terminator, which is why the text is cut
			// at result.ptr.
			char buffer[24];
			const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
			return std::string(buffer, result.ptr);
		}

		// The digits of printf "%g" without its locale dependence; glibc would print "-nan" for a
		// NaN with the sign bit set, but a NaN's sign carries no meaning, so all NaNs read "nan".
		std::string FloatText(double value)
		{
			if (std::isnan(value)) return "nan";
			if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
			char buffer[32];
			// Six significant digits: 1234567.0 becomes "1.23457e+06", and the float 0.1f, widened
			// to double, still reads "0.1".
			const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 6);
			return std::string(buffer, result.ptr);
		}

		bool IsNarrowSpace(char c)
		{
			// The range from tab to carriage return is codes 9 to 13. NUL is outside it, so a scan
			// over a C string stops at the terminator.
			return c == ' ' || (c >= '\t' && c <= '\r');
		}
	}

	String::String() = default;

	String::String(const String& other) : Object(other), std::string(other) {}

	// Object has no move of its own, so the object part is copied as for a copy.
	String::String(String&& other) : Object(other), std::string(std::move(other)) {}

	String::String(const std::string& text) : std::string(text) {}

	String::String(std::string&& text) : std::string(std::move(text)) {}

	// Building a std::string from a null pointer is undefined, hence the test.
	String::String(const char* text) : std::string(text ? text : "") {}

	// The count decides the length, so NUL bytes inside the data are kept.
	String::String(const char* data, std::size_t count) : std::string(data, count) {}

	String::String(std::string_view text) : std::string(text) {}

	String::String(char c) : std::string(1, c) {}

	// The character types give one character, not a number: a signed char of 65 becomes "A", while
	// an int16_t of 65 becomes "65".
	String::String(signed char c) : std::string(1, static_cast<char>(c)) {}

	String::String(unsigned char c) : std::string(1, static_cast<char>(c)) {}

	String::String(int16_t value) : std::string(IntegerText(value)) {}

	String::String(uint16_t value) : std::string(IntegerText(value)) {}

	String::String(int32_t value) : std::string(IntegerText(value)) {}

	String::String(uint32_t value) : std::string(IntegerText(value)) {}

	String::String(int64_t value) : std::string(IntegerText(value)) {}

	String::String(uint64_t value) : std::string(IntegerText(value)) {}

	String::String(long long value) : std::string(IntegerText(value)) {}

	String::String(unsigned long long value) : std::string(IntegerText(value)) {}

	String::String(float value) : std::string(FloatText(static_cast<double>(value))) {}

	String::String(double value) : std::string(FloatText(value)) {}

	String::~String() = default;

	String& String::operator=(const String& other)
	{
		Object::operator=(other);
		std::string::operator=(other);
		return *this;
	}

	String& String::operator=(String&& other)
	{
		// The object part is copied, as in the move constructor; only the characters are moved.
		Object::operator=(other);
		std::string::operator=(std::move(other));
		return *this;
	}

	String& String::operator=(const std::string& text)
	{
		// Replaces the characters alone; the Object part keeps its state.
		std::string::operator=(text);
		return *this;
	}

	String& String::operator=(std::string&& text)
	{
		std::string::operator=(std::move(text));
		return *this;
	}

	String& String::operator=(const char* text)
	{
		if (text)
			std::string::operator=(text);
		else
			clear();
		return *this;
	}

	String String::operator+(const String& other) const
	{
		// The cast selects the std::string overload; without it this operator would call itself.
		return *this + static_cast<const std::string&>(other);
	}

	String String::operator+(const std::string& other) const
	{
		std::string result;
		// Reserving the full length first means the two appends need at most one allocation.
		result.reserve(size() + other.size());
		result.append(*this).append(other);
		return String(std::move(result));
	}

	String String::operator+(std::string&& other) const
	{
		return *this + static_cast<const std::string&>(other);
	}

	String String::operator+(const char* other) const
	{
		// For null the cast picks the constructor from std::string, so the copy gets a fresh
		// Object part, as the other sums do.
		return other ? *this + std::string(other) : String(static_cast<const std::string&>(*this));
	}

	String operator+(const char* left, const String& right)
	{
		return String(left) + right;
	}

	String& String::operator+=(const std::string& other)
	{
		append(other);
		return *this;
	}

	String& String::operator+=(const char* other)
	{
		if (other) append(other);
		return *this;
	}

	String& String::operator+=(char c)
	{
		push_back(c);
		return *this;
	}

	int32_t String::Length() const
	{
		return TextAlgorithms::Length<char>(*this);
	}

	int32_t String::Find(const String& needle) const
	{
		return TextAlgorithms::Find<char>(*this, needle);
	}

	String String::Left(int32_t n) const
	{
		return TextAlgorithms::Left<char>(*this, n);
	}

	String String::Right(int32_t n) const
	{
		return TextAlgorithms::Right<char>(*this, n);
	}

	String String::Mid(int32_t start, int32_t count) const
	{
		return TextAlgorithms::Mid<char>(*this, start, count);
	}

	String String::Replace(const String& find, const String& replacement) const
	{
		return TextAlgorithms::Replace<char>(*this, find, replacement);
	}

	std::vector<String> String::Split(const String& separator) const
	{
		return TextAlgorithms::Split<String, char>(*this, separator);
	}

	String String::Trim() const
	{
		// Uses the same whitespace test as ToInt and ToFloat.
		return TextAlgorithms::Trim<char>(*this, IsNarrowSpace);
	}

	String String::Lower() const
	{
		return TextAlgorithms::Lower<char>(*this);
	}

	String String::Upper() const
	{
		return TextAlgorithms::Upper<char>(*this);
	}

	int32_t String::ToInt() const
	{
		// Reads optional whitespace, one optional sign and then digits up to the first other
		// character: " -42abc" gives -42, and "- 5" gives 0.
		std::size_t i = 0;
		const std::size_t n = size();
		while (i < n && IsNarrowSpace((*this)[i])) ++i;
		bool negative = false;
		if (i < n && ((*this)[i] == '+' || (*this)[i] == '-'))
		{
			negative = (*this)[i] == '-';
			++i;
		}
		// Accumulate the magnitude with a ceiling just past the 32-bit range, so long digit runs
		// saturate instead of overflowing.
		constexpr int64_t ceiling = int64_t(1) << 32;
		int64_t magnitude = 0;
		for (; i < n && (*this)[i] >= '0' && (*this)[i] <= '9'; ++i)
		{
			magnitude = magnitude * 10 + ((*this)[i] - '0');
			// Once at the ceiling, further digits keep it there. "9999999999" passes 4294967296 on
			// its tenth digit and ends as 2147483647.
			if (magnitude > ceiling) magnitude = ceiling;
		}
		// The sign is applied in 64 bits, because the magnitude of -2147483648 does not fit in an
		// int32_t.
		const int64_t value = negative ? -magnitude : magnitude;
		if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
		if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
		return static_cast<int32_t>(value);
	}

	double String::ToFloat() const
	{
		// strtod reads up to the first NUL, which ends the number just as any other stray byte would.
		const char* text = c_str();
		const char* p = text;
		while (IsNarrowSpace(*p)) ++p;
		// Looks past the sign only for the prefix test; the parser is given p, with the sign still
		// on it.
		const char* digits = p;
		if (*digits == '+' || *digits == '-') ++digits;
		// strtod would read hexadecimal here; the text is decimal, so "0x1A" is the number 0.
		if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) return *p == '-' ? -0.0 : 0.0;
		return Platform::ParseDouble(p);
	}

	uint64_t String::ParseHex() const
	{
		// The digits are summed in double precision, so values from 2^53 on are rounded; the
		// ceiling check keeps the conversion back to an integer defined.
		constexpr double ceiling = 18446744073709551616.0; // 2^64
		const std::size_t n = size();
		uint64_t value = 0;
		for (std::size_t i = 0; i < n; ++i)
		{
			// A character that is no hex digit counts as 0 but keeps its place, since weights are
			// counted from the end of the text. "0x1F" is 0 + 0 + 16 + 15 = 31, while "1 F" is 256
			// + 15 = 271.
			const char c = (*this)[i];
			int digit = 0;
			if (c >= '0' && c <= '9')
				digit = c - '0';
			else if (c >= 'a' && c <= 'f')
				digit = c - 'a' + 10;
			else if (c >= 'A' && c <= 'F')
				digit = c - 'A' + 10;
			if (digit == 0) continue; // also keeps 0 x inf (a 0 far to the left) out of the sum
			const double sum = static_cast<double>(value) + digit * std::pow(16.0, static_cast<double>(n - 1 - i));
			// The maximum rounds up to 2^64 as a double, so after saturating, any later non-zero
			// digit saturates again.
			value = sum >= ceiling ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(sum);
		}
		return value;
	}

	String String::Xor(const String& key) const
	{
		return TextAlgorithms::Xor<char>(*this, key);
	}

	String Hex(uint64_t value)
	{
		// Room for the prefix and the 16 digits of a full 64-bit value, without a terminator.
		// Digits are lower case and unpadded: 255 gives "0xff" and 0 gives "0x0".
		char buffer[2 + 16];
		buffer[0] = '0';
		buffer[1] = 'x';
		const auto result = std::to_chars(buffer + 2, buffer + sizeof(buffer), value, 16);
		return String(buffer, static_cast<std::size_t>(result.ptr - buffer));
	}

	String Hex(const void* pointer)
	{
		static constexpr char digits[] = "0123456789ABCDEF";
		uint64_t value = reinterpret_cast<uintptr_t>(pointer);
		char buffer[2 + 16];
		buffer[0] = '0';
		buffer[1] = 'x';
		// Fills from the last digit backwards, four bits at a time, and always writes all 16
		// places in upper case: address 0x1A2B gives "0x0000000000001A2B".
		for (int i = 17; i >= 2; --i)
		{
			buffer[i] = digits[value & 0xF];
			value >>= 4;
		}
		return String(buffer, sizeof(buffer));
	}
}
