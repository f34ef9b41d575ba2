/*
 * Fixes by example what the path, text, number and encoding helpers return, above all at their
 * edges: missing parts, counts out of range, ties and malformed text. The tests share no state and
 * can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PluginSDK/Utilities.h"

namespace SDK = Orvex::PluginSDK;

TEST(PluginUtilitiesTest, PathPieces)
{
	// A dot before the last separator belongs to the directory and starts no extension; both kinds
	// of slash count as separators.
	EXPECT_EQ(SDK::ExtractExt(std::string("dir.x/file")), "");
	EXPECT_EQ(SDK::ExtractExt(std::string("file.tar.gz")), "gz");
	EXPECT_EQ(SDK::ExtractExt(std::string("name.")), "");
	EXPECT_EQ(SDK::ExtractExt(std::u16string(u"a/b.GMF")), u"GMF");
	EXPECT_EQ(SDK::StripExt(u"dir.x/file"), u"dir.x/file");
	EXPECT_EQ(SDK::StripExt(u"a.b"), u"a");
	EXPECT_EQ(SDK::StripExt(u"dir.x\\file"), u"dir.x\\file");
	EXPECT_EQ(SDK::StripAll(u"C:\\Models\\chair.gmf"), u"chair");
	EXPECT_EQ(SDK::StripDir(u"a\\b/c.txt"), u"c.txt");
	EXPECT_EQ(SDK::StripDir(u"plain"), u"plain");
	EXPECT_EQ(SDK::ExtractDir(u"a/b/c"), u"a/b");
	EXPECT_EQ(SDK::ExtractDir(u"c"), u"");
}

TEST(PluginUtilitiesTest, TextOperations)
{
	EXPECT_EQ(SDK::Left("hello", 0), "");
	EXPECT_EQ(SDK::Left("hello", -3), "");
	EXPECT_EQ(SDK::Left("hello", 2), "he");
	EXPECT_EQ(SDK::Left("hello", 99), "hello");
	EXPECT_EQ(SDK::Right("hello", 0), "");
	EXPECT_EQ(SDK::Right("hello", -1), "");
	EXPECT_EQ(SDK::Right("hello", 3), "llo");
	EXPECT_EQ(SDK::Right("hello", 9), "hello");
	EXPECT_EQ(SDK::Find("hello", "ll"), 2);
	EXPECT_EQ(SDK::Find("hello", "x"), -1);
	// Only A to Z change; a byte or unit above ASCII stays as it is.
	EXPECT_EQ(SDK::Lower("MiXeD \xc4"), "mixed \xc4");
	EXPECT_EQ(SDK::Lower(std::u16string(u"ABC\xc4")), std::u16string(u"abc\xc4"));
	// The search goes on behind the inserted text; otherwise each new "aa" would be matched again
	// without end.
	EXPECT_EQ(SDK::Replace("aaa", "a", "aa"), "aaaaaa");
	EXPECT_EQ(SDK::Replace("abc", "", "x"), "abc");
	EXPECT_EQ(SDK::Replace(std::u16string(u"a.b.c"), std::u16string(u"."), std::u16string(u"/")), u"a/b/c");
	EXPECT_EQ(SDK::Trim(" \t x y \r\n"), "x y");
	EXPECT_EQ(SDK::Trim("\xa0x\xa0"), "\xa0x\xa0");

	using Pieces = std::vector<std::string>;
	// Empty pieces stay at the front and in the middle but not at the end; an empty separator
	// splits at runs of whitespace.
	EXPECT_EQ(SDK::Split("a,,b", ","), (Pieces{"a", "", "b"}));
	EXPECT_EQ(SDK::Split("a,b,", ","), (Pieces{"a", "b"}));
	EXPECT_EQ(SDK::Split(",a", ","), (Pieces{"", "a"}));
	EXPECT_EQ(SDK::Split("", ","), Pieces{});
	EXPECT_EQ(SDK::Split("a \t  b\tc", ""), (Pieces{"a", "b", "c"}));
	EXPECT_EQ(SDK::Split("a::b", "::"), (Pieces{"a", "b"}));
}

TEST(PluginUtilitiesTest, NumbersAndConversions)
{
	EXPECT_EQ(SDK::String(100.0f), "100.0");
	EXPECT_EQ(SDK::String(0.5f), "0.5");
	EXPECT_EQ(SDK::String(-42), "-42");
	EXPECT_EQ(SDK::Round(2.5f), 3);
	EXPECT_EQ(SDK::Round(-2.5f), -3);
	EXPECT_EQ(SDK::Round(1e20f), INT32_MAX);
	// The nearest power of two, a tie going up: 3 and 6 lie midway and give 4 and 8, while 5 is
	// nearer to 4. The top is 1 << 30, the largest power an int32_t holds.
	EXPECT_EQ(SDK::Pow2(1), 1);
	EXPECT_EQ(SDK::Pow2(3), 4);
	EXPECT_EQ(SDK::Pow2(5), 4);
	EXPECT_EQ(SDK::Pow2(6), 8);
	EXPECT_EQ(SDK::Pow2(12), 16);
	EXPECT_EQ(SDK::Pow2(INT32_MAX), 1 << 30);
	EXPECT_EQ(SDK::Pow2(0), 1);

	const std::u16string wide = u"a\xe9\x4e2d\xD83D\xDE00";
	EXPECT_EQ(SDK::ToUtf8(wide), "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80");
	EXPECT_EQ(SDK::WString(SDK::ToUtf8(wide)), wide);
	EXPECT_EQ(SDK::WString(std::string("ab\0cd", 5)), u"ab");
	EXPECT_EQ(SDK::WString("\xff"), u"\xfffd");
	// Half a surrogate pair has no UTF-8 form, so U+FFFD takes its place.
	EXPECT_EQ(SDK::ToUtf8(std::u16string(1, char16_t(0xD800))), "\xef\xbf\xbd");
}
