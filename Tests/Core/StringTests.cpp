/*
 * Checks how a byte string turns values into text and back, how it is searched, cut, split and
 * enciphered, and how it mixes with literals and std::string. Larger sets of inputs sit in tables
 * of input and expected result, run through one loop that streams the input into the failure
 * message. Random doubles have no table: PrintfG supplies their expected text. Each test builds
 * its own strings, and the ones that need a lot of memory or a special locale skip themselves when
 * they cannot have it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <random>
#include <unordered_map>

#include "Classes/Core/String.h"
#include "Classes/Core/WString.h"
#include "CommaLocale.h"
#include "SanitizerBuild.h"

using Orvex::Hex;
using Orvex::String;
using Orvex::WString;

namespace
{
	// The parameter is a plain std::string reference, so a call with a String compiles only if
	// String converts implicitly.
	std::string TakesStdString(const std::string& text)
	{
		return text + "!";
	}

	// The reference for float text: "%g" keeps six significant digits, so even "-4.94066e-324"
	// takes 13 characters and the buffer is never filled.
	std::string PrintfG(double value)
	{
		char buffer[64];
		std::snprintf(buffer, sizeof(buffer), "%g", value);
		return buffer;
	}
}

// Integers one byte wide become a single character, wider ones their decimal digits: int8_t(65) is
// "A" but int16_t(65) is "65".
TEST(String, ConstructorsFromCharactersAndIntegers)
{
	EXPECT_EQ(String(char(65)), "A");
	// -23 and 0xE9 are the same byte, as 256 - 23 = 233, so the sign of the character type must
	// not change the text.
	EXPECT_EQ(String(static_cast<signed char>(-23)), "\xE9");
	EXPECT_EQ(String(static_cast<unsigned char>(0xE9)), "\xE9");
	EXPECT_EQ(String(int8_t(65)), "A");
	EXPECT_EQ(String(uint8_t(65)), "A");
	EXPECT_EQ(String(int16_t(65)), "65");
	EXPECT_EQ(String(int16_t(-32768)), "-32768");
	EXPECT_EQ(String(uint16_t(65535)), "65535");
	EXPECT_EQ(String(int32_t(-2147483647 - 1)), "-2147483648");
	EXPECT_EQ(String(uint32_t(4294967295u)), "4294967295");
	EXPECT_EQ(String(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
	EXPECT_EQ(String(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
	EXPECT_EQ(String(-5LL), "-5");
	EXPECT_EQ(String(7ULL), "7");
	// A literal 0 could also be taken for a null pointer, which would give an empty text; the
	// integer constructor has to win.
	EXPECT_EQ(String(0), "0");
}

TEST(String, NullCharacterPointerIsEmpty)
{
	// Held in a typed variable so that the character pointer overloads are chosen; a bare 0 would
	// be a number.
	const char* null = nullptr;
	EXPECT_EQ(String(null), "");
	String s = "abc";
	s = null;
	EXPECT_TRUE(s.empty());
	EXPECT_EQ(String("ab") + null, "ab");
	s = "x";
	s += null;
	EXPECT_EQ(s, "x");
}

TEST(String, FloatTextUsesGeneralNotationWithSixDigits)
{
	// The rows sit on the edges of the notation. 999999.5 rounds to 1000000 at six digits, its
	// exponent reaches 6 and it is written as "1e+06", while 999999.4 stays "999999". At the low
	// end 0.0001 is the last power of ten written in full. NaN is written without a sign.
	const struct
	{
		double value;
		const char* text;
	} cases[] = {
		{0.5, "0.5"},
		{100, "100"},
		{1e6, "1e+06"},
		{1234567, "1.23457e+06"},
		{999999.5, "1e+06"},
		{999999.4, "999999"},
		{0.0001, "0.0001"},
		{0.00001, "1e-05"},
		{3.14159265, "3.14159"},
		{-2.5, "-2.5"},
		{0.0, "0"},
		{-0.0, "-0"},
		{1e300, "1e+300"},
		{5e-324, "4.94066e-324"},
		{std::numeric_limits<double>::infinity(), "inf"},
		{-std::numeric_limits<double>::infinity(), "-inf"},
		{std::numeric_limits<double>::quiet_NaN(), "nan"},
		{-std::numeric_limits<double>::quiet_NaN(), "nan"},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(String(c.value), c.text) << "value " << c.value;
	}
	// Single precision is widened first, so 0.1f is not printed as 0.100000001.
	EXPECT_EQ(String(0.1f), "0.1");
	// 16777217 is 2^24 + 1, which a float cannot hold; it becomes 16777216 and still gives the
	// same six digits.
	EXPECT_EQ(String(16777217.0f), "1.67772e+07");
	EXPECT_EQ(String(std::numeric_limits<float>::infinity()), "inf");
}

TEST(String, FloatTextMatchesPrintfOnRandomDoubles)
{
	// A fixed seed, so a failing value comes up again on the next run.
	std::mt19937_64 random(20240601);
	// Exponents -7 to 8 lie on both sides of the two switches of notation, between -5 and -4 and
	// between 5 and 6.
	std::uniform_int_distribution<int> exponent(-7, 8);
	std::uniform_real_distribution<double> mantissa(1.0, 10.0);
	int mismatches = 0;
	// Stops after ten mismatches, as one broken rule could otherwise report many thousands.
	for (int i = 0; i < 200000 && mismatches < 10; ++i)
	{
		// Alternate raw bit patterns (all exponents, subnormals, both signs) with values near the
		// boundaries where "%g" switches notation or rounds up to a new power of ten.
		double value = (i % 2 == 0) ? std::bit_cast<double>(random()) : mantissa(random) * std::pow(10.0, exponent(random));
		// Odd rounds hold the values built from a mantissa, which are positive; this negates every
		// second one. The raw bit patterns bring their own sign.
		if (i % 4 == 3) value = -value;
		// printf may write a sign for a NaN where String writes plain "nan", so the two need not
		// agree here.
		if (std::isnan(value)) continue;
		const std::string expected = PrintfG(value);
		const String actual(value);
		if (actual != expected)
		{
			++mismatches;
			ADD_FAILURE() << "bits " << std::hex << std::bit_cast<uint64_t>(value) << ": printf " << expected << ", String " << actual;
		}
	}
}

TEST(String, ImplicitConversionsReadNaturally)
{
	String number = 42;
	EXPECT_EQ(number, "42");
	number = 0; // a number, not a null pointer
	EXPECT_EQ(number, "0");
	number = 2.5;
	EXPECT_EQ(number, "2.5");

	String s = "n";
	s += 5;
	s += 'c';
	s += std::string("t");
	EXPECT_EQ(s, "n5ct");

	// Evaluated from the left, so every + has a String on its left: 1 is appended as a digit and
	// 'b' as a character, with no arithmetic between them.
	const String joined = String("a") + 1 + 'b' + std::string("c") + String("d") + "e";
	EXPECT_EQ(joined, "a1bcde");
	const String prefixed = "x" + String("y");
	EXPECT_EQ(prefixed, "xy");

	EXPECT_EQ(TakesStdString(String("pass")), "pass!");
	const String named = "view";
	// The view only borrows the characters, so it is taken from a named String that outlives it
	// and not from a temporary.
	const std::string_view view = named;
	EXPECT_EQ(view, "view");
}

TEST(String, ComparesOrdersAndHashesAsStdString)
{
	EXPECT_TRUE(String("abc") == std::string("abc"));
	EXPECT_TRUE(String("abc") < String("abd"));
	EXPECT_TRUE(String("\x7F") < String("\x80")); // byte-wise, unsigned
	EXPECT_TRUE(String("ab") < String("abc"));

	// Given out of order on purpose; \xC3 must come last, which a signed byte comparison would put
	// first.
	std::map<String, int> ordered{{"b", 2}, {"\xC3", 3}, {"a", 1}};
	std::string keys;
	for (const auto& [key, value] : ordered) keys += key;
	EXPECT_EQ(keys, "ab\xC3");

	std::unordered_map<String, int> table;
	table["one"] = 1;
	table[String(2)] = 2;
	EXPECT_EQ(table.at("one"), 1);
	// Finds the entry stored under String(2), as the key is the text "2" whichever way it was
	// made.
	EXPECT_EQ(table.at("2"), 2);
	EXPECT_EQ(std::hash<String>{}(String("key")), std::hash<std::string>{}("key"));
}

TEST(String, CopiesCarryTheObjectPart)
{
	String source = "text";
	source.classname = "Tagged";

	String copy(source);
	EXPECT_EQ(copy.classname, "Tagged");
	EXPECT_EQ(copy, "text");

	String assigned = "other";
	assigned = source;
	EXPECT_EQ(assigned.classname, "Tagged");
	EXPECT_EQ(assigned, "text");

	// Only the target is checked; the moved-from copy is not read again.
	String moved(std::move(copy));
	EXPECT_EQ(moved.classname, "Tagged");
	EXPECT_EQ(moved, "text");

	// Taking text from a plain string changes the text only.
	assigned = std::string("plain");
	EXPECT_EQ(assigned.classname, "Tagged");
	EXPECT_EQ(assigned, "plain");
}

TEST(String, LeftRightAndMidClampTheirRanges)
{
	const String text = "abcdef";
	const struct
	{
		int32_t n;
		const char* left;
		const char* right;
	} edges[] = {
		{-1, "", ""}, {0, "", ""}, {2, "ab", "ef"}, {6, "abcdef", "abcdef"}, {100, "abcdef", "abcdef"},
	};
	for (const auto& c : edges)
	{
		EXPECT_EQ(text.Left(c.n), c.left) << "n " << c.n;
		EXPECT_EQ(text.Right(c.n), c.right) << "n " << c.n;
	}
	EXPECT_EQ(String().Left(3), "");

	// Mid covers the positions from start up to start + count and keeps those inside the text.
	// Mid(-2, 3) covers -2, -1 and 0, which leaves "a"; Mid(-3, 2) ends before the text begins. In
	// the rows with the lowest start, adding two minimums does not fit 32 bits, so the sum has to
	// be formed without overflow.
	const struct
	{
		int32_t start;
		int32_t count;
		const char* result;
	} mids[] = {
		{0, 3, "abc"},
		{2, 100, "cdef"},
		{5, 1, "f"},
		{6, 1, ""},
		{100, 1, ""},
		{1, 0, ""},
		{1, -1, ""},
		{-2, 3, "a"}, // the part before the text is cut from the count
		{-3, 2, ""},
		{-1, 100, "abcdef"},
		{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min(), ""},
		{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), ""},
	};
	for (const auto& c : mids)
	{
		EXPECT_EQ(text.Mid(c.start, c.count), c.result) << "Mid(" << c.start << ", " << c.count << ")";
	}
}

// Positions are 32-bit; a text past that range must not turn them negative. Needs a 2 GiB text.
TEST(String, TextsLongerThanThe32BitRangeKeepPositionsSound)
{
	// Nothing here is shared between threads, and ThreadSanitizer keeps shadow state for every byte
	// written: filling and searching 2 GiB takes most of the five minutes a case may run there.
	if (OrvexTest::ThreadSanitizerBuild) GTEST_SKIP() << "nothing threaded, and too slow under ThreadSanitizer";
	// Reads a key and its number, then drops the rest of the line, until kib holds the
	// MemAvailable figure. Where the file does not exist, key stays empty and the test is skipped.
	std::ifstream meminfo("/proc/meminfo");
	std::string key;
	uint64_t kib = 0;
	while (meminfo >> key >> kib && key != "MemAvailable:") meminfo.ignore(256, '\n');
	// The figure is in KiB, and 6 << 20 KiB are 6 GiB.
	if (key != "MemAvailable:" || kib < (uint64_t(6) << 20)) GTEST_SKIP() << "needs 6 GiB of free memory";

	String text(std::string((std::size_t(1) << 31) + 6, 'a'));
	// Three bytes for three, so the size stays 2^31 + 6 and "xyz" starts at 2147483651, beyond the
	// highest int32_t.
	text.replace(text.size() - 3, 3, "xyz");
	EXPECT_EQ(text.Length(), std::numeric_limits<int32_t>::max());
	// Sizes first, so a failure does not print gigabytes.
	EXPECT_EQ(text.Left(2).size(), 2u);
	EXPECT_EQ(text.Right(3).size(), 3u);
	EXPECT_EQ(text.Right(3).substr(0, 3), "xyz");
	// Start plus count is 2^31 here, one more than an int32_t can hold, yet both characters exist
	// and must come back.
	EXPECT_EQ(text.Mid(std::numeric_limits<int32_t>::max() - 1, 2).size(), 2u);
	// The text is there, but its position cannot be expressed in 32 bits, so it counts as not
	// found.
	EXPECT_EQ(text.Find("xyz"), -1);
	EXPECT_EQ(text.Find("aa"), 0);
}

TEST(String, FindAndReplace)
{
	EXPECT_EQ(String("abcabc").Find("ca"), 2);
	EXPECT_EQ(String("abc").Find("x"), -1);
	EXPECT_EQ(String("abc").Find(""), 0);
	EXPECT_EQ(String("").Find(""), 0);
	EXPECT_EQ(String("ab").Find("abc"), -1);

	// Matches are taken from the left without overlap: in "aaa" the first "aa" becomes "b" and the
	// last "a" is left over. An empty search text matches nothing here, although Find reports it
	// at 0.
	const struct
	{
		const char* text;
		const char* find;
		const char* replacement;
		const char* result;
	} cases[] = {
		{"aaa", "a", "aa", "aaaaaa"}, // replaced text is not searched again
		{"aaa", "aa", "b", "ba"},
		{"abcabc", "bc", "", "aa"},
		{"abc", "", "x", "abc"},
		{"abc", "b", "b", "abc"},
		{"abc", "x", "y", "abc"},
		{"a.b.c", ".", "::", "a::b::c"},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(String(c.text).Replace(c.find, c.replacement), c.result) << c.text << " / " << c.find << " -> " << c.replacement;
	}
}

TEST(String, SplitFollowsTheEngineFieldRules)
{
	// A separator at the end opens no further field, so "a,b," has two. An empty separator splits
	// at white space, where a whole run counts as one separator and a run at the start still
	// yields one empty field.
	const struct
	{
		const char* text;
		const char* separator;
		std::vector<std::string> fields;
	} cases[] = {
		{"a,b,c", ",", {"a", "b", "c"}},
		{"a,,b", ",", {"a", "", "b"}},
		{",a,b", ",", {"", "a", "b"}},
		{"a,b,", ",", {"a", "b"}},
		{",", ",", {""}},
		{",a", ",", {""}}, // the separator is at least as long as the rest: stop
		{",ab", ",", {"", "ab"}},
		{"", ",", {}},
		{"abc", ",", {"abc"}},
		{"a,,", ",", {"a", ""}},
		{"a::b::", "::", {"a", "b"}},
		{"::a", "::", {""}},
		{"::ab", "::", {"", "ab"}},
		{"  a\tb  c ", "", {"", "a", "b", "c"}},
		{"a \t\t  b", "", {"a", "b"}},
		{"\t", "", {""}},
	};
	for (const auto& c : cases)
	{
		const std::vector<String> fields = String(c.text).Split(c.separator);
		// Copied into plain strings so that both sides of the comparison have the same type.
		const std::vector<std::string> plain(fields.begin(), fields.end());
		EXPECT_EQ(plain, c.fields) << "'" << c.text << "' by '" << c.separator << "'";
	}
}

TEST(String, TrimRemovesOnlyAsciiWhiteSpace)
{
	EXPECT_EQ(String(" \t\n\v\f\rab c\r\n").Trim(), "ab c");
	EXPECT_EQ(String(" \t \n").Trim(), "");
	// 0xA0 and 0x85 are white space in Latin-1 but can be part of a longer character in UTF-8, so
	// trimming them could cut a character apart.
	EXPECT_EQ(String("\xA0x\xA0").Trim(), "\xA0x\xA0");
	EXPECT_EQ(String("\x85x").Trim(), "\x85x");
	// The length is passed because a literal alone would end at its zero byte; that byte is not
	// white space and stays.
	EXPECT_EQ(String(std::string("\0x", 2)).Trim(), std::string("\0x", 2));
}

TEST(String, LowerAndUpperChangeAsciiLettersOnly)
{
	// @ [ ` and { are the direct neighbours of A, Z, a and z, so a range that is one too wide
	// shows up here.
	EXPECT_EQ(String("AbZ@[`{09\xC4\xE4").Lower(), "abz@[`{09\xC4\xE4");
	EXPECT_EQ(String("aBz@[`{09\xC4\xE4").Upper(), "ABZ@[`{09\xC4\xE4");
}

TEST(String, NumberParsing)
{
	// Both parsers skip leading white space, read the longest valid number and ignore what
	// follows; without one they answer 0. ToInt stops at the point, so "2.5e3" is 2 but 2500 as a
	// float, and it saturates at the int32_t limits. An exponent without digits is not part of the
	// number.
	const struct
	{
		const char* text;
		int32_t integer;
		double real;
	} cases[] = {
		{"42abc", 42, 42.0},
		{"  -7", -7, -7.0},
		{"\t\n+12", 12, 12.0},
		{"abc", 0, 0.0},
		{"", 0, 0.0},
		{"2.5e3", 2, 2500.0},
		{".5", 0, 0.5},
		{"-", 0, 0.0},
		{"+-3", 0, 0.0},
		{"1e", 1, 1.0},
		{"0x1A", 0, 0.0}, // decimal only
		{"2147483647", 2147483647, 2147483647.0},
		{"2147483648", 2147483647, 2147483648.0},
		{"-2147483648", -2147483647 - 1, -2147483648.0},
		{"-99999999999999999999", -2147483647 - 1, -1e20},
		{"00000000000000000000012", 12, 12.0},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(String(c.text).ToInt(), c.integer) << c.text;
		EXPECT_DOUBLE_EQ(String(c.text).ToFloat(), c.real) << c.text;
	}
	// The texts the float constructor writes for infinities and NaN read back.
	EXPECT_EQ(String("-inf").ToFloat(), -std::numeric_limits<double>::infinity());
	// NaN is unequal even to itself, so EXPECT_EQ could not check this.
	EXPECT_TRUE(std::isnan(String("nan").ToFloat()));
	// A zero byte ends the number like any other stray byte.
	EXPECT_EQ(String(std::string("12\0" "34", 5)).ToInt(), 12);
	EXPECT_EQ(String(std::string("1.5\0" "7", 5)).ToFloat(), 1.5);
}

// GUI toolkits set LC_NUMERIC to the user's language; numbers are read as they are written.
TEST(String, NumbersReadTheSameInADecimalCommaLocale)
{
	CommaLocale comma;
	if (!comma.ok()) GTEST_SKIP() << "no decimal-comma locale could be made";
	EXPECT_EQ(String("1.5").ToFloat(), 1.5);
	EXPECT_EQ(String(" -2.25e2x").ToFloat(), -225.0);
	// The comma ends the number even where the locale uses it as the decimal sign.
	EXPECT_EQ(String("1,5").ToFloat(), 1.0);
	EXPECT_EQ(WString(u"0.125").ToFloat(), 0.125);
	// Covers writing as well: a text of "2,5" would read back as 2.
	EXPECT_EQ(String(2.5).ToFloat(), 2.5);
}

TEST(String, ParseHexCountsEveryByteAsADigit)
{
	// A byte that is no hex digit counts as a digit 0, which is why prefixes do no harm: "0x1A" is
	// read as 001A, or 26, and "1-0" as 100, or 256.
	const struct
	{
		const char* text;
		uint64_t value;
	} cases[] = {
		{"", 0},
		{"ff", 255},
		{"FF", 255},
		{"0x1A", 26},
		{"#ff", 255},
		{"1-0", 256}, // the stray byte still takes a digit position
		{"g", 0},
		{"7fffffffffffffff", 0x8000000000000000ull}, // above 2^53: nearest double
		{"1fffffffffffff", 0x1fffffffffffffull},
		{"ffffffffffffffff", std::numeric_limits<uint64_t>::max()}, // rounds to 2^64: saturates
		{"10000000000000000", std::numeric_limits<uint64_t>::max()},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(String(c.text).ParseHex(), c.value) << c.text;
	}
	// Leading zeros far beyond the range of a double add nothing.
	EXPECT_EQ(String(std::string(400, '0') + "ab").ParseHex(), 0xABu);
	// This is 16^400, or 2^1600, far above the largest double, and must saturate too.
	EXPECT_EQ(String("1" + std::string(400, '0')).ParseHex(), std::numeric_limits<uint64_t>::max());
}

TEST(String, XorIsItsOwnInverse)
{
	// The explicit lengths keep the zero bytes inside the text and the key.
	const String text(std::string("secret\0text \xFF", 13));
	const String key(std::string("k\0y", 3));
	const String enciphered = text.Xor(key);
	ASSERT_EQ(enciphered.size(), text.size());
	EXPECT_NE(enciphered, text);
	EXPECT_EQ(enciphered[1], char('e' ^ 0)); // a zero key byte leaves the byte alone
	// The key repeats every three bytes, so position 6 meets key byte 0, and the zero byte of the
	// text turns into 'k'.
	EXPECT_EQ(enciphered[6], char(0 ^ 'k'));
	EXPECT_EQ(enciphered.Xor(key), text);
	EXPECT_EQ(String(std::string(1, '\0')).Xor(std::string(1, '\0')), std::string(1, '\0'));
	EXPECT_EQ(text.Xor(""), text);
	EXPECT_EQ(String().Xor(key), "");
}

// Integers get lower-case digits without padding, pointers always 16 upper-case digits.
TEST(String, HexFormatting)
{
	EXPECT_EQ(Hex(0), "0x0");
	EXPECT_EQ(Hex(255), "0xff");
	EXPECT_EQ(Hex(uint64_t(0xDEADBEEF)), "0xdeadbeef");
	EXPECT_EQ(Hex(std::numeric_limits<uint64_t>::max()), "0xffffffffffffffff");
	EXPECT_EQ(Hex(reinterpret_cast<const void*>(uintptr_t(0xABC))), "0x0000000000000ABC");
	EXPECT_EQ(Hex(static_cast<const void*>(nullptr)), "0x0000000000000000");
	int local = 0;
	// Right(16) cuts off the "0x" and leaves just the padded digits to read back.
	EXPECT_EQ(String(Hex(&local)).Right(16).ParseHex(), reinterpret_cast<uintptr_t>(&local));
}

TEST(String, TextFormThroughObjectIsTheGenericOne)
{
	String text = "hello";
	const Orvex::Object& object = text;
	EXPECT_EQ(object.ToString().find("hello"), std::string::npos);
	// A backward search from position 0 can match only at the very start, so this tests for a
	// prefix.
	EXPECT_EQ(object.ToString().rfind(": 0x", 0), 0u);
}
