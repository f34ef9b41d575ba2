#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Object.h"
#include "String.h"

namespace Orvex
{
	// Wide text: 16-bit units, the form of every path, title and message a user sees. It is a
	// std::u16string, so it goes anywhere one is expected; every operation returns a new WString.
	//
	// Narrow text taken in is widened the engine's way: each byte is read as a signed 8-bit value,
	// so bytes 0x80-0xFF become 0xFF80-0xFFFF. ToString narrows back: units below 256 keep their
	// value, all others become "?". Both are lossy on purpose and are not for text that crosses to
	// the operating system; that goes through Unicode.h.
	class WString : public Object, public std::u16string
	{
	public:
		WString();
		WString(const WString& other);
		WString(WString&& other);
		WString(const std::u16string& text);
		WString(std::u16string&& text);
		WString(const char16_t* text); // null gives the empty text
		WString(const char16_t* data, std::size_t count);
		explicit WString(std::u16string_view text);
		WString(char16_t c);

		WString(const std::string& narrow); // widened
		WString(const char* narrow); // widened; null gives the empty text

		// A char is one character whose code is the byte value, 0-255 (not the widening rule above);
		// a signed char likewise. An unsigned 8-bit value is a number and gives its digits.
		WString(char c);
		WString(signed char c);
		WString(unsigned char value);

		WString(int16_t value);
		WString(uint16_t value);
		WString(int32_t value);
		WString(uint32_t value);
		WString(int64_t value);
		WString(uint64_t value);
		WString(long long value);
		WString(unsigned long long value);
		WString(float value); // the digits of String(float)
		WString(double value);

		~WString() override;

		WString& operator=(const WString& other);
		WString& operator=(WString&& other);
		WString& operator=(const std::u16string& text);
		WString& operator=(std::u16string&& text);
		WString& operator=(const char16_t* text); // null empties
		WString& operator=(const std::string& narrow); // widened
		WString& operator=(const char* narrow); // widened; null empties

		// Numbers assign their text; without this, "w = 0" could not choose between the pointer forms.
		template <typename T>
			requires std::is_arithmetic_v<T>
		WString& operator=(T value)
		{
			return *this = WString(value);
		}

		// Narrow operands are widened before the comparison; a null pointer counts as empty.
		bool operator==(const std::string& narrow) const;
		bool operator==(const char* narrow) const;
		bool operator!=(const std::string& narrow) const;
		bool operator!=(const char* narrow) const;

		WString operator+(const std::u16string& other) const;
		// Without this, a temporary wide operand would tie with std::operator+.
		WString operator+(std::u16string&& other) const;
		WString operator+(const char16_t* other) const; // null adds nothing
		WString operator+(const std::string& narrow) const; // widened
		WString operator+(const char* narrow) const; // widened; null adds nothing

		// Numbers and characters append their text: u"n" + 5 gives u"n5", u"n" + u'c' gives u"nc".
		template <typename T>
			requires std::is_arithmetic_v<T>
		WString operator+(T value) const
		{
			return *this + WString(value);
		}

		WString& operator+=(const std::u16string& other);
		WString& operator+=(const char16_t* other); // null adds nothing
		WString& operator+=(const std::string& narrow); // widened
		WString& operator+=(const char* narrow); // widened; null adds nothing
		WString& operator+=(char16_t c);

		template <typename T>
			requires std::is_arithmetic_v<T>
		WString& operator+=(T value)
		{
			return *this += WString(value);
		}

		int32_t Length() const;
		int32_t Find(const WString& needle) const; // an empty needle is found at 0
		WString Left(int32_t n) const;
		WString Right(int32_t n) const;
		// A negative start shortens the range by the part before the text: Mid(-1, 2) of "abcd" is "a".
		WString Mid(int32_t start, int32_t count) const;
		WString Replace(const WString& find, const WString& replacement) const;
		std::vector<WString> Split(const WString& separator) const;
		WString Trim() const; // see IsWideSpace in WString.cpp for the set
		WString Lower() const; // ASCII letters only
		WString Upper() const;

		// Narrowed text. Reached through Object this stays Object's generic text, so this one
		// hides rather than overrides it: the unused parameter keeps the two apart (a ref-qualifier
		// did too, but only GCC accepts one beside the base's unqualified virtual).
		String ToString(int = 0) const;
		// Real UTF-8: surrogate pairs give one 4-byte sequence, a lone surrogate gives U+FFFD.
		String ToUtf8() const;
		int32_t ToInt() const; // ToString().ToInt()
		double ToFloat() const; // ToString().ToFloat()

		// Case-sensitive "*" and "?" match. When other holds a "*" it is the pattern and this text
		// is matched against it; otherwise this text is the pattern.
		bool MatchWildcard(const WString& other) const;

		// Unit-wise XOR with the key repeated; an empty key returns the text unchanged.
		WString Xor(const WString& key) const;
	};

	// The widened narrow text followed by the wide text.
	WString operator+(const std::string& narrow, const WString& wide);
	WString operator+(const char16_t* left, const WString& right);

	// "*" takes any run of units and "?" exactly one, with two deliberate quirks: a "*" facing a "*"
	// in the text matches that one unit only, and a "*" followed by more pattern never matches the
	// end of the text ("**" rejects the empty text, "*" accepts it). Runs in O(pattern x text) time
	// and O(text) memory whatever the pattern.
	bool MatchWildcardPattern(std::u16string_view pattern, std::u16string_view text);
}

template <>
struct std::hash<Orvex::WString>
{
	std::size_t operator()(const Orvex::WString& text) const noexcept
	{
		return std::hash<std::u16string>{}(text);
	}
};
