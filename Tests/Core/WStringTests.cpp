/*
 * Pins down the behaviour of a UTF-16 string class that mixes freely with narrow text, numbers and
 * null pointers. Two rules run through the tests: widening reads each byte as signed, so bytes
 * from 0x80 up land at 0xFF80 and above, while narrowing keeps units below 256 and turns the
 * others into "?". The wildcard matcher is compared with a slow recursive reference defined here,
 * first on chosen cases, then on random ones, and finally on sizes the reference could not handle.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <unordered_map>

#include "Classes/Core/WString.h"

using Orvex::MatchWildcardPattern;
using Orvex::String;
using Orvex::WString;

namespace
{
	// Takes the standard type by reference, so passing a WString compiles only if it converts
	// implicitly.
	std::u16string TakesU16String(const std::u16string& text)
	{
		return text + u"!";
	}

	// The matching walk exactly as the rules state it, recursive and exponential, as the reference.
	bool ReferenceMatch(const char16_t* p, const char16_t* pEnd, const char16_t* t, const char16_t* tEnd)
	{
		if (p == pEnd) return t == tEnd;
		// With the text used up, only a "*" that ends the pattern may still match. That is why
		// "**" fails on empty text although "*" succeeds.
		if (*p == u'*' && p + 1 != pEnd && t == tEnd) return false;
		if (*p == u'?') return t != tEnd && ReferenceMatch(p + 1, pEnd, t + 1, tEnd);
		// This comes before the "*" branch, so a "*" facing a "*" in the text uses up both and
		// never stretches further: pattern "*" fails on text "*y".
		if (t != tEnd && *p == *t) return ReferenceMatch(p + 1, pEnd, t + 1, tEnd);
		if (*p != u'*') return false;
		// The "*" either matches nothing more, or takes one unit and stays in force. When the text
		// is used up, only a final "*" gets here and the first call returns true, so t + 1 never
		// passes the end.
		return ReferenceMatch(p + 1, pEnd, t, tEnd) || ReferenceMatch(p, pEnd, t + 1, tEnd);
	}

	// Builds text from plain values. In a literal, a hex escape swallows any hex digits after it,
	// and construction from a pointer stops at the first zero unit; neither happens here.
	std::u16string Units(std::initializer_list<char16_t> units)
	{
		return std::u16string(units);
	}
}

TEST(WString, WideningReadsBytesAsSigned)
{
	// The literal is split so that "a" is not read as a third hex digit. Byte 0xE9 is -23 when
	// signed, which becomes 0xFFE9, while 0x7F is positive and stays as it is.
	const WString wide = "\xE9" "a\x80\x7F";
	EXPECT_EQ(wide, Units({0xFFE9, u'a', 0xFF80, 0x7F}));
	EXPECT_EQ(wide.ToString(), "?a?\x7F");
	EXPECT_EQ(WString("abc").ToString(), "abc");
	// The explicit length keeps the zero byte inside the string, and widening must carry it over.
	EXPECT_EQ(WString(std::string("a\0b", 3)), Units({u'a', 0, u'b'}));
	EXPECT_EQ(WString(String("\xFF")), Units({0xFFFF}));
}

TEST(WString, NarrowingKeepsUnitsBelow256)
{
	const WString latin(Units({0x00E9}));
	EXPECT_EQ(latin.ToString(), "\xE9");
	// Widening the same byte gives 0xFFE9, so the two texts differ.
	EXPECT_FALSE(latin == "\xE9");
	EXPECT_TRUE(latin != std::string("\xE9"));

	// The values sit around the limit: 0x00FF is kept, 0x0100 becomes "?", and a zero unit stays a
	// zero byte, hence the length of 5.
	const WString mixed(Units({0x20AC, 0x0100, 0x00FF, 0x0131, 0}));
	EXPECT_EQ(mixed.ToString(), std::string("??\xFF?\0", 5)); // 0x131 is "?", not the low byte "1"
}

TEST(WString, ComparisonWithNarrowText)
{
	const WString text = u"abc";
	EXPECT_TRUE(text == "abc");
	EXPECT_TRUE(text == std::string("abc"));
	EXPECT_TRUE(text == String("abc"));
	EXPECT_TRUE(text != "abd");
	EXPECT_TRUE(text != "ab");
	EXPECT_TRUE(String("abc") == text); // the reversed form works too
	// A null pointer compares as empty text: equal to an empty WString, different from "abc".
	const char* null = nullptr;
	EXPECT_TRUE(WString() == null);
	EXPECT_TRUE(text != null);
	EXPECT_TRUE(WString("\xE9") == "\xE9");
}

TEST(WString, ConstructorsFromCharactersAndNumbers)
{
	EXPECT_EQ(WString(char(65)), u"A");
	EXPECT_EQ(WString('\xE9'), Units({0x00E9})); // a char is its byte value, unlike widened text
	EXPECT_EQ(WString(static_cast<signed char>(-23)), Units({0x00E9}));
	// Unsigned char counts as a number and the other two char types as characters. As uint8_t and
	// int8_t are usually aliases of these types, uint8_t(65) would give "65" where int8_t(65)
	// gives "A".
	EXPECT_EQ(WString(static_cast<unsigned char>(65)), u"65");
	EXPECT_EQ(WString(uint8_t(255)), u"255");
	EXPECT_EQ(WString(int8_t(65)), u"A");
	EXPECT_EQ(WString(u'\x20AC'), Units({0x20AC}));
	EXPECT_EQ(WString(int16_t(-65)), u"-65");
	EXPECT_EQ(WString(uint16_t(65535)), u"65535");
	// Written as a subtraction because 2147483648 does not fit in an int, so negating it would not
	// give an int constant.
	EXPECT_EQ(WString(-2147483647 - 1), u"-2147483648");
	EXPECT_EQ(WString(4294967295u), u"4294967295");
	EXPECT_EQ(WString(int64_t(-1)), u"-1");
	EXPECT_EQ(WString(uint64_t(18446744073709551615ull)), u"18446744073709551615");
	EXPECT_EQ(WString(3LL), u"3");
	EXPECT_EQ(WString(0.1f), u"0.1");
	// Floating-point values keep six significant digits, so 1234567 is rounded to 1.23457e+06.
	EXPECT_EQ(WString(1234567.0), u"1.23457e+06");
	EXPECT_EQ(WString(-1e-5), u"-1e-05");

	// Typed variables, so that each null picks the narrow or the wide overload; both must give
	// empty text.
	const char* nullNarrow = nullptr;
	const char16_t* nullWide = nullptr;
	EXPECT_EQ(WString(nullNarrow), u"");
	EXPECT_EQ(WString(nullWide), u"");
	WString assigned = u"x";
	assigned = nullNarrow;
	EXPECT_TRUE(assigned.empty());
	assigned = u"x";
	assigned = nullWide;
	EXPECT_TRUE(assigned.empty());
}

TEST(WString, ConcatenationWidensNarrowOperands)
{
	const WString w = u"w";
	EXPECT_EQ(w + "\xE9", Units({u'w', 0xFFE9}));
	EXPECT_EQ(w + std::string("n"), u"wn");
	EXPECT_EQ(w + String("s"), u"ws");
	EXPECT_EQ(w + u"u", u"wu");
	EXPECT_EQ(w + WString(u"v") + std::u16string(u"x"), u"wvx");
	// A narrow operand on the left is widened by the same signed rule as one on the right.
	EXPECT_EQ(std::string("\xE9") + w, Units({0xFFE9, u'w'}));
	EXPECT_EQ(String("s") + w, u"sw");
	EXPECT_EQ("lit" + w, u"litw");
	EXPECT_EQ(u"pre" + w, u"prew");

	const char* nullNarrow = nullptr;
	const char16_t* nullWide = nullptr;
	EXPECT_EQ(w + nullNarrow, u"w");
	EXPECT_EQ(w + nullWide, u"w");

	WString grown = u"a";
	grown += "\x80";
	grown += std::string("b");
	grown += WString(u"c");
	grown += u"d";
	grown += u'e';
	// An int is appended as its decimal digits, so this adds the character "7" and not the unit 7.
	grown += 7;
	grown += nullNarrow;
	grown += nullWide;
	EXPECT_EQ(grown, Units({u'a', 0xFF80, u'b', u'c', u'd', u'e', u'7'}));
}

TEST(WString, ImplicitConversionsReadNaturally)
{
	WString fromNarrow = "abc";
	WString fromNumber = 42;
	EXPECT_EQ(fromNarrow, u"abc");
	EXPECT_EQ(fromNumber, u"42");
	// A literal 0 is also a null pointer constant; the assignment must treat it as a number and
	// give "0", not empty text.
	fromNumber = 0;
	EXPECT_EQ(fromNumber, u"0");
	fromNumber = "n";
	EXPECT_EQ(fromNumber, u"n");
	EXPECT_EQ(WString(u"x") + "y", u"xy");
	// Evaluation runs from the left and each step yields a WString, so 1 and u'c' are appended in
	// turn and never added together as integers.
	EXPECT_EQ(WString(u"x") + 1 + u'c' + 2.5, u"x1c2.5");
	EXPECT_EQ(TakesU16String(WString(u"pass")), u"pass!");
	// The view does not own its units, so it needs a named string that outlives it.
	const WString named = u"view";
	const std::u16string_view view = named;
	EXPECT_EQ(view, u"view");
}

TEST(WString, ComparesOrdersAndHashesAsU16String)
{
	EXPECT_TRUE(WString(u"abc") == std::u16string(u"abc"));
	EXPECT_TRUE(WString(u"abc") < WString(u"abd"));
	// Units compare as unsigned values, so a widened high byte such as 0xFFE9 sorts after all
	// ASCII.
	EXPECT_TRUE(WString(Units({0x7F})) < WString(Units({0xFFE9})));

	std::map<WString, int> ordered{{u"b", 2}, {Units({0xFFE9}), 3}, {u"a", 1}};
	std::u16string keys;
	for (const auto& [key, value] : ordered) keys += key;
	EXPECT_EQ(keys, Units({u'a', u'b', 0xFFE9}));

	std::unordered_map<WString, int> table;
	table[u"one"] = 1;
	// The narrow key is widened before it is stored, which is why the lookup with u"two" finds it.
	table["two"] = 2;
	EXPECT_EQ(table.at(u"one"), 1);
	EXPECT_EQ(table.at(u"two"), 2);
	EXPECT_EQ(std::hash<WString>{}(WString(u"key")), std::hash<std::u16string>{}(u"key"));
}

TEST(WString, CopiesCarryTheObjectPart)
{
	WString source = u"text";
	source.classname = "Tagged";
	WString copy(source);
	EXPECT_EQ(copy.classname, "Tagged");
	WString moved(std::move(copy));
	EXPECT_EQ(moved.classname, "Tagged");
	EXPECT_EQ(moved, u"text");
	WString assigned = u"other";
	assigned = source;
	EXPECT_EQ(assigned.classname, "Tagged");
	// Copying from a WString brings its classname along, but assigning narrow text replaces the
	// characters only, so the tag set above remains.
	assigned = "narrow";
	EXPECT_EQ(assigned.classname, "Tagged");
	EXPECT_EQ(assigned, u"narrow");
}

TEST(WString, ToStringThroughObjectStaysGeneric)
{
	const WString text = u"hello";
	const Orvex::Object& object = text;
	// Called through the base reference, ToString gives the object's generic text; the string's
	// own version is reached only through a WString.
	EXPECT_EQ(object.ToString().find("hello"), std::string::npos);
	EXPECT_EQ(text.ToString(), "hello");
	EXPECT_EQ(WString(u"tmp").ToString(), "tmp");
}

TEST(WString, ToUtf8EncodesRealUtf8)
{
	EXPECT_EQ(WString().ToUtf8(), "");
	EXPECT_EQ(WString(Units({0x20AC})).ToUtf8(), "\xE2\x82\xAC");
	EXPECT_EQ(WString(Units({u'a', 0x00E9, 0x07FF, 0x0800})).ToUtf8(), "a\xC3\xA9\xDF\xBF\xE0\xA0\x80");
	// The pair combines to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes four bytes.
	EXPECT_EQ(WString(Units({0xD83D, 0xDE00})).ToUtf8(), "\xF0\x9F\x98\x80"); // one sequence for the pair
	EXPECT_EQ(WString(Units({0xDE00, 0xD83D})).ToUtf8(), "\xEF\xBF\xBD\xEF\xBF\xBD"); // halves in the wrong order
}

TEST(WString, RangeSearchAndReplaceShareTheNarrowRules)
{
	const WString text = u"abcd";
	// The range covers positions -1 and 0 and is clipped to the text, so only "a" is left; the
	// count is not shifted to start at 0.
	EXPECT_EQ(text.Mid(-1, 2), u"a");
	EXPECT_EQ(text.Mid(1, 2), u"bc");
	EXPECT_EQ(text.Mid(4, 1), u"");
	EXPECT_EQ(text.Left(3), u"abc");
	EXPECT_EQ(text.Right(3), u"bcd");
	EXPECT_EQ(text.Left(-1), u"");
	EXPECT_EQ(text.Length(), 4);
	EXPECT_EQ(WString(Units({0x20AC, u'x', 0x20AC})).Find(u"x\x20AC"), 1);
	EXPECT_EQ(text.Find(u"e"), -1);
	EXPECT_EQ(text.Find(u""), 0);
	// Replaced text is not searched again, otherwise this would never end. The next check shows
	// matches taken from the left without overlap.
	EXPECT_EQ(WString(u"aaa").Replace(u"a", u"aa"), u"aaaaaa");
	EXPECT_EQ(WString(u"aaa").Replace(u"aa", u"b"), u"ba");
}

TEST(WString, Split)
{
	// A separator at the end adds no empty field, and empty text gives no fields at all. An empty
	// separator splits on runs of white space, where a leading run still yields one empty field.
	const struct
	{
		std::u16string text;
		std::u16string separator;
		std::vector<std::u16string> fields;
	} cases[] = {
		{u"a,,b", u",", {u"a", u"", u"b"}},
		{u",a", u",", {u""}},
		{u",ab", u",", {u"", u"ab"}},
		{u"a,b,", u",", {u"a", u"b"}},
		{u"", u",", {}},
		{u"a\x20AC" u"b", u"\x20AC", {u"a", u"b"}},
		{u"\t a\t\tb  c", u"", {u"", u"a", u"b", u"c"}},
		{u"a  b", u"", {u"a", u"b"}},
	};
	for (const auto& c : cases)
	{
		const std::vector<WString> fields = WString(c.text).Split(c.separator);
		// Copied into standard strings so that the whole list can be compared with the expected
		// one at once.
		const std::vector<std::u16string> plain(fields.begin(), fields.end());
		EXPECT_EQ(plain, c.fields) << "case " << (&c - cases);
	}
}

TEST(WString, TrimRemovesWideWhiteSpace)
{
	const char16_t removed[] = {0x20, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x1680, 0x2000, 0x2006, 0x2008, 0x200A, 0x2028, 0x2029, 0x205F, 0x3000};
	for (const char16_t space : removed)
	{
		EXPECT_EQ(WString(Units({space, u'x', space, u'y', space})).Trim(), Units({u'x', space, u'y'})) << std::hex << int(space);
	}
	// These include the no-break and zero-width characters. 0xFF20 has the low byte of a space, so
	// it would be trimmed if only that byte were looked at.
	const char16_t kept[] = {0x00A0, 0x2007, 0x202F, 0x0085, 0x200B, 0xFEFF, 0xFF20};
	for (const char16_t other : kept)
	{
		EXPECT_EQ(WString(Units({other, u'x', other})).Trim(), Units({other, u'x', other})) << std::hex << int(other);
	}
	EXPECT_EQ(WString(u" \t\r\n ").Trim(), u"");
}

TEST(WString, LowerAndUpperChangeAsciiLettersOnly)
{
	// The accented letters stay as they are, and so do "@" and "[", the direct neighbours of A to
	// Z.
	EXPECT_EQ(WString(u"ÄBC").Lower(), u"Äbc");
	EXPECT_EQ(WString(u"äbc@[").Upper(), u"äBC@[");
}

TEST(WString, NumberParsingGoesThroughNarrowing)
{
	// Parsing skips leading white space and stops at the first character that does not fit; text
	// without any number gives 0.
	EXPECT_EQ(WString(u" -12x").ToInt(), -12);
	EXPECT_DOUBLE_EQ(WString(u"2.5e3").ToFloat(), 2500.0);
	EXPECT_EQ(WString(u"abc").ToInt(), 0);
	// 0x0135 narrows to "?", not to the digit its low byte would give.
	EXPECT_EQ(WString(Units({u'1', 0x0135})).ToInt(), 1);
	EXPECT_EQ(WString(Units({0x0135})).ToFloat(), 0.0);
}

TEST(WString, XorIsItsOwnInverse)
{
	const WString text(Units({u'a', 0x20AC, 0, 0xFFFF}));
	// The key repeats along the text, so units 0 and 2 are combined with 0x1234 and units 1 and 3
	// with 0, which leaves them unchanged. An empty key changes nothing.
	const WString key(Units({0x1234, 0}));
	const WString enciphered = text.Xor(key);
	EXPECT_EQ(enciphered, Units({u'a' ^ 0x1234, 0x20AC, 0x1234, 0xFFFF}));
	EXPECT_EQ(enciphered.Xor(key), text);
	EXPECT_EQ(text.Xor(u""), text);
}

TEST(WString, MatchWildcard)
{
	// If both sides contain "*", the argument is the pattern; if neither does, the string itself
	// is. Swapping the two sides can therefore change the result.
	const struct
	{
		const char16_t* self;
		const char16_t* other;
		bool matches;
	} cases[] = {
		{u"readme.txt", u"*.txt", true},
		{u"readme.txt.bak", u"*.txt", false},
		{u"*.txt", u"readme.txt", true}, // the side with "*" is the pattern
		{u"file?.dat", u"file1.dat", true},
		{u"file?.dat", u"file.dat", false},
		{u"a", u"a*", true},
		{u"readme.txt", u"*.TXT", false},
		{u"a?", u"a", false}, // no "*" on either side: this text is the pattern
		{u"a?", u"ab", true},
		{u"ab", u"a?", false}, // a "?" does not make the other side the pattern
		{u"", u"*", true},
		{u"", u"**", false},
		{u"a", u"a**", false},
		{u"", u"", true},
		{u"abc", u"*b*", true},
		{u"x*y", u"*y", true}, // the text's "*" is taken by the pattern's "*" one unit at a time
		{u"*y", u"*", false}, // a "*" facing a "*" matches that one unit only
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(WString(c.self).MatchWildcard(c.other), c.matches)
			<< WString(c.self).ToString() << " against " << WString(c.other).ToString();
	}
}

TEST(WString, MatchWildcardPatternAgreesWithTheRecursiveWalk)
{
	// The fixed seed gives the same cases on every run, so a failure can be repeated.
	std::mt19937 random(7);
	const char16_t patternUnits[] = {u'a', u'b', u'*', u'?'};
	const char16_t textUnits[] = {u'a', u'b', u'*', u'?'};
	for (int i = 0; i < 100000; ++i)
	{
		// Lengths from 0 to 6 keep the exponential reference fast over 100000 rounds.
		std::u16string pattern(random() % 7, u'a');
		for (char16_t& c : pattern) c = patternUnits[random() % 4];
		std::u16string text(random() % 7, u'a');
		// Odd rounds use plain letters only; even rounds also put "*" and "?" in the text, where
		// they are ordinary units.
		for (char16_t& c : text) c = textUnits[random() % (i % 2 ? 2 : 4)];
		const bool expected = ReferenceMatch(pattern.data(), pattern.data() + pattern.size(), text.data(), text.data() + text.size());
		ASSERT_EQ(MatchWildcardPattern(pattern, text), expected)
			<< "pattern " << WString(pattern).ToString() << " text " << WString(text).ToString();
	}
}

TEST(WString, MatchWildcardPatternHandlesLongPatterns)
{
	// The recursive walk would take exponential time here and nest thousands of frames deep.
	std::u16string pattern;
	// Makes 2000 pairs of "*a", which need at least 2000 "a" units: 4000 are enough, 1999 are one
	// short, and an added "b" finds no partner.
	for (int i = 0; i < 2000; ++i) pattern += u"*a";
	const std::u16string many(4000, u'a');
	EXPECT_TRUE(MatchWildcardPattern(pattern, many));
	EXPECT_FALSE(MatchWildcardPattern(pattern + u"b", many));
	EXPECT_FALSE(MatchWildcardPattern(pattern, std::u16string(1999, u'a')));
}
