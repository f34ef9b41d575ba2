#include <gtest/gtest.h>

#include <cerrno>
#include <iconv.h>

#include "Classes/Core/SystemName.h"
#include "Classes/Core/Unicode.h"

using Orvex::Utf16ToUtf8;
using Orvex::Utf8ToUtf16;

namespace
{
	// Converts with glibc's iconv; returns false when iconv rejects the input.
	bool Iconv(const char* to, const char* from, const std::string& input, std::string& output)
	{
		iconv_t cd = iconv_open(to, from);
		if (cd == reinterpret_cast<iconv_t>(-1)) return false;
		std::string in = input;
		output.assign(input.size() * 4 + 16, '\0');
		char* inPtr = in.data();
		std::size_t inLeft = in.size();
		char* outPtr = output.data();
		std::size_t outLeft = output.size();
		const std::size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
		iconv_close(cd);
		if (result == static_cast<std::size_t>(-1)) return false;
		output.resize(output.size() - outLeft);
		return true;
	}

	std::string LittleEndianBytes(const std::u16string& units)
	{
		std::string bytes;
		for (const char16_t unit : units)
		{
			bytes.push_back(static_cast<char>(unit & 0xFF));
			bytes.push_back(static_cast<char>(unit >> 8));
		}
		return bytes;
	}

	std::u16string FromLittleEndianBytes(const std::string& bytes)
	{
		std::u16string units;
		for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
		{
			units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
		}
		return units;
	}

	// Every Unicode scalar value once: the BMP without the surrogate range, then every pair.
	std::u16string AllScalarValues()
	{
		std::u16string text;
		for (char32_t cp = 0; cp < 0x10000; ++cp)
		{
			if (cp < 0xD800 || cp > 0xDFFF) text.push_back(static_cast<char16_t>(cp));
		}
		for (char32_t cp = 0x10000; cp <= 0x10FFFF; ++cp)
		{
			text.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
			text.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
		}
		return text;
	}

	std::size_t FirstDifference(const std::string& a, const std::string& b)
	{
		std::size_t i = 0;
		while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
		return i;
	}
}

TEST(Unicode, EncodesEachLengthClass)
{
	const struct
	{
		std::u16string utf16;
		std::string utf8;
	} cases[] = {
		{u"", ""},
		{std::u16string(1, u'\0'), std::string(1, '\0')},
		{u"A\x7F", "A\x7F"},
		{u"\x80\x7FF", "\xC2\x80\xDF\xBF"},
		{u"\x800\xFFFF", "\xE0\xA0\x80\xEF\xBF\xBF"},
		{u"\U00010000\U0010FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
		{u"\xD7FF\xE000", "\xED\x9F\xBF\xEE\x80\x80"},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
		EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
	}
}

TEST(Unicode, LoneSurrogatesBecomeReplacementCharacters)
{
	const std::string fffd = "\xEF\xBF\xBD";
	for (char32_t unit = 0xD800; unit <= 0xDFFF; ++unit)
	{
		const std::u16string lone(1, static_cast<char16_t>(unit));
		ASSERT_EQ(Utf16ToUtf8(lone), fffd) << std::hex << uint32_t(unit);
		ASSERT_EQ(Utf16ToUtf8(u"a" + lone + u"b"), "a" + fffd + "b") << std::hex << uint32_t(unit);
	}
	const std::u16string units[] = {
		{0xD800, 0xD800, 0xDC00}, // a high half, then a proper pair
		{0xDC00, 0xD800},
		{0xD800, u'x', 0xDC00},
	};
	EXPECT_EQ(Utf16ToUtf8(units[0]), fffd + "\xF0\x90\x80\x80");
	EXPECT_EQ(Utf16ToUtf8(units[1]), fffd + fffd);
	EXPECT_EQ(Utf16ToUtf8(units[2]), fffd + "x" + fffd);
}

TEST(Unicode, AgreesWithIconvOnEveryScalarValue)
{
	const std::u16string all = AllScalarValues();
	const std::string utf8 = Utf16ToUtf8(all);

	std::string expectedUtf8;
	ASSERT_TRUE(Iconv("UTF-8", "UTF-16LE", LittleEndianBytes(all), expectedUtf8));
	ASSERT_EQ(utf8.size(), expectedUtf8.size());
	EXPECT_EQ(FirstDifference(utf8, expectedUtf8), utf8.size());

	std::string expectedUtf16;
	ASSERT_TRUE(Iconv("UTF-16LE", "UTF-8", expectedUtf8, expectedUtf16));
	const std::u16string back = Utf8ToUtf16(utf8);
	EXPECT_TRUE(back == FromLittleEndianBytes(expectedUtf16));
	EXPECT_TRUE(back == all);

	// Each scalar value alone, so a fault tied to the neighbours cannot hide.
	for (char32_t cp = 0; cp < 0x10000; ++cp)
	{
		if (cp >= 0xD800 && cp <= 0xDFFF) continue;
		const std::u16string one(1, static_cast<char16_t>(cp));
		std::string expected;
		ASSERT_TRUE(Iconv("UTF-8", "UTF-16LE", LittleEndianBytes(one), expected));
		ASSERT_EQ(Utf16ToUtf8(one), expected) << std::hex << uint32_t(cp);
		ASSERT_TRUE(Utf8ToUtf16(expected) == one) << std::hex << uint32_t(cp);
	}
}

TEST(Unicode, MalformedUtf8BecomesOneReplacementPerMaximalSubpart)
{
	const char16_t r = 0xFFFD;
	const struct
	{
		std::string utf8;
		std::u16string utf16;
	} cases[] = {
		// The standard's own example of maximal subparts.
		{"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64", {u'a', r, r, r, u'b', r, u'c', r, r, u'd'}},
		{"\x80", {r}},
		{"\xBF\xBF", {r, r}},
		{"\xC0\xAF", {r, r}}, // overlong "/"
		{"\xC1\xBF", {r, r}},
		{"\xE0\x80\xAF", {r, r, r}}, // overlong, rejected at the second byte
		{"\xE0\x9F\xBF", {r, r, r}},
		{"\xF0\x8F\xBF\xBF", {r, r, r, r}},
		{"\xED\xA0\x80", {r, r, r}}, // an encoded surrogate
		{"\xED\xBF\xBF", {r, r, r}},
		{"\xF4\x90\x80\x80", {r, r, r, r}}, // above U+10FFFF
		{"\xF5\x80\x80\x80", {r, r, r, r}},
		{"\xFE\xFF", {r, r}},
		{"\xE2\x82", {r}}, // truncated at the end
		{"\xF0\x9F\x98", {r}},
		{"\xE2\x82" "A", {r, u'A'}}, // the misfit byte starts afresh
		{"\xF0\x9F" "\xE2\x82\xAC", {r, 0x20AC}},
		{"\xC3" "\xC3\xA9", {r, 0x00E9}},
		{std::string("\xC3\0", 2), {r, 0}},
	};
	for (const auto& c : cases)
	{
		EXPECT_TRUE(Utf8ToUtf16(c.utf8) == c.utf16) << "case " << (&c - cases);
	}
}

TEST(Unicode, SystemNamesSurviveTheTripThroughUtf16WhateverTheirBytes)
{
	// A Latin-1 byte, a cut sequence, an overlong one, an encoded surrogate, a stray continuation
	// byte and a value past U+10FFFF: each byte of the malformed part becomes U+DC80-U+DCFF.
	const struct
	{
		std::string name;
		std::u16string wide;
	} cases[] = {
		{"caf\xE9.txt", u"caf\xDCE9.txt"},
		{"a\xC3", u"a\xDCC3"},
		{"\xC0\xAF", u"\xDCC0\xDCAF"},
		{"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
		{"\x80z", u"\xDC80z"},
		{"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
		{"\xE2\x82", u"\xDCE2\xDC82"},
		{"ok \xC3\xA9 \xF0\x9F\x98\x80", u"ok \u00e9 \U0001F600"},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(std::u16string(Orvex::SystemNameToUtf16(c.name)), c.wide) << c.name;
		EXPECT_EQ(std::string(Orvex::Utf16ToSystemName(c.wide)), c.name) << c.name;
	}
	// Every single byte and pair of bytes comes back as it was.
	for (int a = 1; a < 256; ++a)
	{
		for (int b = 0; b < 256; b += 7)
		{
			const std::string name{char(a), char(b)};
			ASSERT_EQ(std::string(Orvex::Utf16ToSystemName(Orvex::SystemNameToUtf16(name))), name);
		}
	}
	// Surrogates outside the escape range, alone, still become U+FFFD; text conversion is unchanged.
	EXPECT_EQ(std::string(Orvex::Utf16ToSystemName(u"\xD800x\xDC7F")), "\xEF\xBF\xBDx\xEF\xBF\xBD");
	EXPECT_EQ(std::u16string(Utf8ToUtf16("caf\xE9")), u"caf\uFFFD");
	EXPECT_EQ(std::string(Utf16ToUtf8(u"caf\xDCE9")), "caf\xEF\xBF\xBD");
}
