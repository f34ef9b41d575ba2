/*
 * Checks Base64Encode byte for byte against the system's base64 program and a few fixed strings,
 * and Base64Decode both by round trip and by a table of cut-short or interrupted input.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Classes/Files/Base64.h"
#include "FilesTestSupport.h"

using namespace Orvex;

namespace
{
	class Base64Test : public FilesTest::TempDirTest
	{
	};

	std::string Encode(const std::string& bytes)
	{
		return Base64Encode(bytes.data(), uint32_t(bytes.size()));
	}
}

TEST_F(Base64Test, EncodingMatchesCoreutils)
{
	std::mt19937 random(7);
	// The small sizes cover each remainder modulo 3, so no padding, one and two signs all occur.
	for (std::size_t size : {0u, 1u, 2u, 3u, 4u, 5u, 57u, 58u, 59u, 1000u, 65536u, 100001u})
	{
		std::string bytes(size, '\0');
		for (char& c : bytes) c = char(random() & 0xFF);
		FilesTest::WriteBytes(dir / "in.bin", bytes);
		// With -w0 the program writes neither line breaks nor a final newline, so its output
		// compares exactly.
		ASSERT_EQ(FilesTest::RunProgram({"/usr/bin/base64", "-w0", (dir / "in.bin").string()}, (dir / "out.txt").string()), 0);
		const std::string expected = FilesTest::FileBytes(dir / "out.txt");
		const std::string encoded = Encode(bytes);
		EXPECT_EQ(encoded, expected) << size;
		EXPECT_EQ(encoded.size() % 4, 0u);
		EXPECT_EQ(Base64Decode(encoded), bytes) << size;
	}
}

TEST(Base64DecodeTest, StopsAtPaddingOrTheFirstForeignCharacter)
{
	const struct
	{
		std::string text;
		std::string bytes;
	} cases[] = {
		{"YWJj", "abc"},
		{"YWI=", "ab"},
		{"YWI", "ab"},
		{"YQ==", "a"},
		{"YQ", "a"},
		{"Y", ""},
		{"", ""},
		{"=YWJj", ""},
		{"YWJj\nZGVm", "abc"},
		{"YWJj ZGVm", "abc"},
		{"YWJjZA==trailing", "abcd"},
		{"YWJj-_", "abc"},
		{std::string("YW\0Jj", 5), "a"},
		{"AAAA", std::string(3, '\0')},
		{"+/+/", "\xfb\xff\xbf"},
	};
	for (const auto& c : cases) EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
}

TEST(Base64EncodeTest, PadsTheLastGroup)
{
	EXPECT_EQ(Encode("abc"), "YWJj");
	EXPECT_EQ(Encode("ab"), "YWI=");
	EXPECT_EQ(Encode("a"), "YQ==");
	EXPECT_EQ(Encode(""), "");
	// Three zero bytes give AAAA; 0xff splits into 63 and 48, which is /w==.
	EXPECT_EQ(Encode(std::string("\0\0\0\xff", 4)), "AAAA/w==");
}
