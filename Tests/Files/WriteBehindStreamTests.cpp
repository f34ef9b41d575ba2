#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes/Files/WriteBehindStream.h"
#include "FilesTestSupport.h"

using namespace Orvex;
using FilesTest::ErrorOf;
using FilesTest::FileBytes;

namespace
{
	class WriteBehindStreamTest : public FilesTest::TempDirTest
	{
	protected:
		std::shared_ptr<WriteBehindStream> Open(const std::filesystem::path& path)
		{
			std::FILE* file = std::fopen(path.c_str(), "wb");
			EXPECT_NE(file, nullptr) << path;
			return std::make_shared<WriteBehindStream>(file, WidePath(path.filename().string()));
		}

		// Bytes that differ from one position to the next, so a block written twice, out of
		// order or not at all shows.
		static std::string Pattern(std::size_t length, unsigned seed)
		{
			std::string bytes(length, '\0');
			uint32_t state = seed * 2654435761u + 1;
			for (char& byte : bytes)
			{
				state = state * 1664525u + 1013904223u;
				byte = char(state >> 24);
			}
			return bytes;
		}
	};
}

TEST_F(WriteBehindStreamTest, WritesOfEverySizeArriveInOrderWithTheWritersPositions)
{
	// Small writes, one that ends a block exactly, ones that straddle blocks and one larger than
	// the distance the writer may run ahead.
	const std::vector<std::size_t> sizes = {1, 100, 4096, (std::size_t(4) << 20) - 4197, std::size_t(5) << 20, 3, std::size_t(40) << 20, 12345};
	const auto path = dir / "behind.bin";
	auto stream = Open(path);
	std::string expected;
	for (std::size_t n = 0; n < sizes.size(); ++n)
	{
		const std::string bytes = Pattern(sizes[n], unsigned(n));
		EXPECT_EQ(stream->Write(bytes.data(), bytes.size()), bytes.size());
		expected += bytes;
		EXPECT_EQ(stream->GetPosition(), expected.size()) << "after write " << n;
		EXPECT_EQ(stream->GetSize(), expected.size()) << "after write " << n;
	}
	stream->Flush();
	EXPECT_EQ(std::filesystem::file_size(path), expected.size());
	stream->Close();
	EXPECT_TRUE(FileBytes(path) == expected);
}

TEST_F(WriteBehindStreamTest, ASeekWaitsForTheWriterAndLaterBytesGoWhereItPoints)
{
	const auto path = dir / "seek.bin";
	auto stream = Open(path);
	std::string expected = Pattern(std::size_t(6) << 20, 7);
	stream->Write(expected.data(), expected.size());
	const std::string patch = Pattern(1000, 8);
	stream->Seek(10);
	stream->Write(patch.data(), patch.size());
	expected.replace(10, patch.size(), patch);
	EXPECT_EQ(stream->GetPosition(), 1010u);
	EXPECT_EQ(stream->GetSize(), expected.size());
	stream->Seek(expected.size());
	stream->Write("end", 3);
	expected += "end";
	stream->Close();
	EXPECT_TRUE(FileBytes(path) == expected);
}

TEST_F(WriteBehindStreamTest, BytesTheSystemRefusesAreAWriteErrorNotASuccess)
{
	if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
	const std::string bytes = Pattern(std::size_t(9) << 20, 3);
	// Found at the flush that waits for them, again at a later write and at the close; an
	// abandoned stream goes quietly.
	{
		auto stream = Open("/dev/full");
		stream->Write(bytes.data(), bytes.size());
		EXPECT_EQ(ErrorOf([&] { stream->Flush(); }), "Stream write error.");
		EXPECT_EQ(ErrorOf([&] { stream->Write("x", 1); }), "Stream write error.");
		EXPECT_EQ(ErrorOf([&] { stream->Close(); }), "Stream write error.");
	}
	{
		auto stream = Open("/dev/full");
		stream->Write(bytes.data(), 10);
		EXPECT_EQ(ErrorOf([&] { stream->Close(); }), "Stream write error.");
	}
	{
		auto stream = Open("/dev/full");
		stream->Write(bytes.data(), bytes.size());
	}
}
