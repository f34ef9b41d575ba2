#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Object.h"

namespace Orvex
{
	// Narrow text: raw bytes with no code page (JSON, keys, numbers for messages). It is a
	// std::string, so it goes anywhere one is expected; every operation returns a new String.
	// Positions and lengths are 32-bit signed, and a search that finds nothing answers -1.
	class String : public Object, public std::string
	{
	public:
		String();
		String(const String& other);
		String(String&& other);
		String(const std::string& text);
		String(std::string&& text);
		String(const char* text); // null gives the empty text
		String(const char* data, std::size_t count);
		explicit String(std::string_view text);

		// An 8-bit character of either signedness stands for itself, not for its number.
		String(char c);
		String(signed char c);
		String(unsigned char c);

		String(int16_t value);
		String(uint16_t value);
		String(int32_t value);
		String(uint32_t value);
		String(int64_t value);
		String(uint64_t value);
		// long long is a type of its own beside int64_t (long) on this platform.
		String(long long value);
		String(unsigned long long value);

		// printf's "%g" in the "C" locale; infinities give "inf" and "-inf", every NaN gives "nan".
		String(float value);
		String(double value);

		~String() override;

		String& operator=(const String& other);
		String& operator=(String&& other);
		String& operator=(const std::string& text);
		String& operator=(std::string&& text);
		String& operator=(const char* text); // null empties

		// Numbers assign their text; without this, "s = 0" would pick the null pointer overload.
		template <typename T>
			requires std::is_arithmetic_v<T>
		String& operator=(T value)
		{
			return *this = String(value);
		}

		String operator+(const String& other) const;
		String operator+(const std::string& other) const;
		// Without this, a temporary std::string operand would tie with std::operator+.
		String operator+(std::string&& other) const;
		String operator+(const char* other) const; // null adds nothing

		// Numbers and characters append their text: "n" + 5 gives "n5", "n" + 'c' gives "nc".
		template <typename T>
			requires std::is_arithmetic_v<T>
		String operator+(T value) const
		{
			return *this + String(value);
		}

		String& operator+=(const std::string& other);
		String& operator+=(const char* other); // null adds nothing
		String& operator+=(char c);

		// Numbers append their text ("n" += 5 gives "n5"); a char still appends itself.
		template <typename T>
			requires std::is_arithmetic_v<T>
		String& operator+=(T value)
		{
			return *this += String(value);
		}

		int32_t Length() const;
		int32_t Find(const String& needle) const; // an empty needle is found at 0
		String Left(int32_t n) const;
		String Right(int32_t n) const;
		// A negative start shortens the range by the part before the text: Mid(-2, 3) of "abcdef" is "a".
		String Mid(int32_t start, int32_t count) const;
		String Replace(const String& find, const String& replacement) const;
		std::vector<String> Split(const String& separator) const;
		String Trim() const; // blank, tab, LF, VT, FF, CR only; bytes of 128 and above are kept
		String Lower() const; // ASCII letters only
		String Upper() const;

		// Decimal like strtol, clamped to the 32-bit range; no number gives 0.
		int32_t ToInt() const;
		// Decimal like strtod (also "inf" and "nan", never hexadecimal); no number gives 0.
		double ToFloat() const;
		// Every byte is a digit, non-hex bytes counting as 0: "0x1A" is 26, "1-0" is 256.
		// Values from 2^64 on saturate to UINT64_MAX.
		uint64_t ParseHex() const;
		// Byte-wise XOR with the key repeated; the same call enciphers and deciphers.
		// An empty key returns the text unchanged.
		String Xor(const String& key) const;
	};

	String operator+(const char* left, const String& right);

	// "0x" and lower-case digits without leading zeros: 0 gives "0x0", 255 gives "0xff".
	String Hex(uint64_t value);
	// Any integer, so Hex(0) does not clash with the pointer form; negatives show as 64-bit two's complement.
	template <typename T>
		requires std::is_integral_v<T>
	String Hex(T value)
	{
		return Hex(static_cast<uint64_t>(value));
	}
	// "0x" and the address as 16 upper-case digits with leading zeros.
	String Hex(const void* pointer);
}

template <>
struct std::hash<Orvex::String>
{
	std::size_t operator()(const Orvex::String& text) const noexcept
	{
		return std::hash<std::string>{}(text);
	}
};
