/*
 * Pins down how MemReader and MemWriter treat the edges of their memory: reads up to and past the
 * end, the ends of text, and how the writer's block grows and is given up. Errors arrive as thrown
 * C strings, which Thrown turns into a string to compare. Tests capture stdout around failing
 * reads because the reader also prints its message.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "PluginSDK/MemReader.h"
#include "PluginSDK/MemWriter.h"

using namespace Orvex::PluginSDK;

namespace
{
	// The text a call throws, or "" when it returns.
	template <typename F>
	std::string Thrown(F call)
	{
		try
		{
			call();
		}
		catch (const char* text)
		{
			return text;
		}
		return "";
	}
}

TEST(MemReaderTest, ReadsAreCheckedAgainstTheEnd)
{
	const char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
	MemReader reader(bytes, sizeof(bytes));
	char out[8] = {};
	reader.Read(out, 8);
	EXPECT_EQ(std::memcmp(out, bytes, 8), 0);
	EXPECT_EQ(reader.GetPosition(), 8u);
	// Reading nothing is allowed at the very end, but not from a position past it, as the Seek to
	// 100 below shows.
	reader.Read(out, 0);
	testing::internal::CaptureStdout();
	EXPECT_EQ(Thrown([&] { reader.Read(out, 1); }), "Memory accessed outside of bounds.");
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Memory accessed outside of bounds.");
	EXPECT_EQ(reader.GetPosition(), 8u);

	// Counts near the top of the range must not wrap around the bounds check.
	reader.Seek(4);
	testing::internal::CaptureStdout();
	// Position 4 plus UINT64_MAX - 2 wraps round to 1, which a check of their sum against the size
	// 8 would let through.
	EXPECT_NE(Thrown([&] { reader.Read(out, UINT64_MAX - 2); }), "");
	reader.Seek(100);
	EXPECT_NE(Thrown([&] { reader.Read(out, 0); }), "");
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(reader.Data(), static_cast<const void*>(bytes));
	EXPECT_EQ(reader.GetSize(), 8u);
}

TEST(MemReaderTest, TextReadsStopAtTheirTerminatorOrTheEnd)
{
	{
		MemReader reader("ab", 2);
		EXPECT_EQ(reader.ReadString(), "ab");
		EXPECT_EQ(reader.GetPosition(), 2u);
	}
	{
		MemReader reader("ab\0cd", 5);
		EXPECT_EQ(reader.ReadString(), "ab");
		EXPECT_EQ(reader.GetPosition(), 3u);
		EXPECT_EQ(reader.ReadString(), "cd");
	}
	{
		// Either character ends a line by itself, so \r\n gives an empty line between x and y.
		MemReader reader("x\r\ny", 4);
		EXPECT_EQ(reader.ReadLine(), "x");
		EXPECT_EQ(reader.ReadLine(), "");
		EXPECT_EQ(reader.ReadLine(), "y");
		testing::internal::CaptureStdout();
		EXPECT_EQ(Thrown([&] { reader.ReadLine(); }), "Memory accessed outside of bounds.");
		testing::internal::GetCapturedStdout();
	}
	{
		const char16_t wide[] = {u'h', u'i', 0, u'\xe9', 0xD83D, 0xDE00, 0};
		MemReader reader(wide, sizeof(wide));
		EXPECT_EQ(reader.ReadWString(), u"hi");
		EXPECT_EQ(reader.ReadWString(), std::u16string(u"\xe9\xD83D\xDE00"));
	}
	{
		// Unlike ReadString, a wide read doesn't take the end of the memory for a terminator.
		const char16_t unterminated[] = {u'a', u'b'};
		MemReader reader(unterminated, sizeof(unterminated));
		testing::internal::CaptureStdout();
		EXPECT_EQ(Thrown([&] { reader.ReadWString(); }), "Memory accessed outside of bounds.");
		testing::internal::GetCapturedStdout();
	}
	{
		MemReader reader("abcdef", 6);
		EXPECT_EQ(reader.ReadString(3), "abc");
		EXPECT_EQ(reader.GetPosition(), 3u);
	}
}

TEST(MemWriterTest, GrowsByThirtyPercentAndKeepsItsSize)
{
	MemWriter writer;
	EXPECT_EQ(writer.Data(), nullptr);
	const char ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
	writer.Write(ten, 10);
	EXPECT_EQ(writer.GetCapacity(), 13u);
	EXPECT_EQ(writer.GetSize(), 10u);
	EXPECT_EQ(writer.GetPosition(), 10u);

	MemWriter sparse;
	sparse.Seek(100);
	sparse.Write<int32_t>(0x01020304);
	EXPECT_EQ(sparse.GetSize(), 104u);
	// 104 * 1.3 is 135.2, cut to a whole number.
	EXPECT_EQ(sparse.GetCapacity(), 135u);
	const uint8_t* data = static_cast<const uint8_t*>(sparse.Data());
	for (int i = 0; i < 100; ++i) ASSERT_EQ(data[i], 0) << "the gap holds zero bytes";
	sparse.Seek(0);
	sparse.Write<int32_t>(7);
	EXPECT_EQ(sparse.GetSize(), 104u);
	EXPECT_EQ(sparse.GetPosition(), 4u);

	sparse.Resize(0);
	EXPECT_EQ(sparse.Data(), nullptr);
	EXPECT_EQ(sparse.GetSize(), 0u);

	MemWriter text;
	text.WriteString("abc", true);
	EXPECT_EQ(text.GetSize(), 4u);
	text.WriteWString(u"hi", true);
	// Three units of two bytes, the zero among them, follow the four bytes of abc.
	EXPECT_EQ(text.GetSize(), 10u);
	text.WriteString("", false);
	EXPECT_EQ(text.GetSize(), 10u);
	EXPECT_EQ(std::memcmp(text.Data(), "abc\0h\0i\0\0\0", 10), 0);

	// A resize to exactly the capacity reallocates; below it the block stays.
	MemWriter exact;
	exact.Resize(10);
	exact.Resize(12);
	EXPECT_EQ(exact.GetCapacity(), 13u);
	exact.Resize(13);
	EXPECT_EQ(exact.GetCapacity(), 16u);
}

TEST(MemWriterTest, ReleaseHandsTheBlockOver)
{
	MemWriter writer;
	writer.Write<int64_t>(5);
	// The pointer has to be taken before Release, which makes Data null without freeing the block;
	// from then on the caller owes it a free.
	void* block = writer.Data();
	writer.Release();
	EXPECT_EQ(writer.Data(), nullptr);
	EXPECT_EQ(writer.GetSize(), 0u);
	std::free(block);

	MemWriter huge;
	EXPECT_EQ(Thrown([&] { huge.Resize(UINT64_MAX / 2); }), "Failed to allocate memory.");
	EXPECT_EQ(huge.Data(), nullptr);
	// A failed Resize leaves the writer empty but usable.
	huge.Write<int32_t>(1);
	EXPECT_EQ(huge.GetSize(), 4u);
}
