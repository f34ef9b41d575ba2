/*
 * Exercises a stream that reads and writes over a Buffer, and the reverse, a buffer that is a
 * window onto a stream. The stream shares its buffer with other holders, so many tests change or
 * inspect that buffer directly and then check what the stream sees. Windows have no memory of
 * their own: their peeks and pokes move the position of the stream below. Refusals are checked by
 * message text through ErrorOf, while reads near the end are expected to answer zero or a short
 * count.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "Classes/Files/Buffer.h"
#include "Classes/Files/BufferStream.h"
#include "Classes/Files/Stream.h"
#include "Classes/Files/StreamBuffer.h"
#include "FilesTestSupport.h"

using namespace Orvex;
using FilesTest::ErrorOf;
using FilesTest::FileBytes;

namespace
{
	std::string Contents(const std::shared_ptr<Buffer>& buffer)
	{
		return std::string(static_cast<const char*>(buffer->GetData()), buffer->GetSize());
	}

	// Writing leaves the position at the end, so the stream is rewound before it is handed out for
	// reading.
	std::shared_ptr<BufferStream> StreamOf(const std::string& bytes)
	{
		auto stream = CreateBufferStream(nullptr, u"memory");
		stream->Write(bytes.data(), bytes.size());
		stream->Seek(0);
		return stream;
	}
}

TEST(BufferStreamTest, GrowsByWritingAndClampsReads)
{
	auto stream = CreateBufferStream(nullptr, u"name");
	EXPECT_EQ(stream->path(), u"name");
	EXPECT_EQ(stream->GetSize(), 0u);
	stream->WriteInt(0x04030201);
	EXPECT_EQ(stream->GetSize(), 4u);
	// Growth by a write is exact: four bytes written give a capacity of four, with no spare room.
	EXPECT_EQ(stream->GetBuffer()->GetCapacity(), 4u);

	stream->Seek(4);
	EXPECT_TRUE(stream->Eof());
	// Seeking to the size itself is allowed and means Eof; one byte further raises.
	EXPECT_EQ(ErrorOf([&] { stream->Seek(5); }), "BufferStream overrun error.");

	stream->Seek(1);
	char scratch[10] = {};
	// From position 1 of 4 only three bytes remain, so a request for ten is cut to three and the
	// count tells the caller.
	EXPECT_EQ(stream->Read(scratch, 10), 3u);
	EXPECT_EQ(std::string(scratch, 3), "\x02\x03\x04");
	EXPECT_EQ(stream->GetPosition(), 4u);
	EXPECT_EQ(stream->Read(scratch, 10), 0u);
	// ReadByte at the end answers 0 instead of raising.
	EXPECT_EQ(stream->ReadByte(), 0);

	stream->Seek(2);
	// Two of the four bytes needed are left: the result is 0, not a partial value, and the
	// position still moves to the end.
	EXPECT_EQ(stream->ReadInt(), 0);
	EXPECT_EQ(stream->GetPosition(), 4u);
	EXPECT_EQ(ErrorOf([&] { stream->Flush(); }), "Assert failed.");
}

// Memory is read directly and a window onto another stream through its peeks: both give the
// same values, positions and zero answers near the end.
TEST(BufferStreamTest, TypedReadsOverMemoryAndOverAWindowAgree)
{
	auto source = CreateBufferStream(nullptr, u"");
	// The leading byte puts the int at offset 1, the short at 5, the double at 7 and the float at
	// 15, so the wider reads are also tested at odd addresses. The total is 20 bytes.
	source->WriteByte(0x7f);
	source->WriteInt(-123456);
	source->WriteShort(0xBEEF);
	source->WriteDouble(-2.5);
	source->WriteFloat(0.75f);
	source->WriteByte(9);
	const uint64_t size = source->GetSize();
	auto overmemory = CreateBufferStream(source->GetBuffer(), u"");
	auto overwindow = CreateBufferStream(CreateStreamBuffer(source, 0, size), u"");
	for (auto* stream : {overmemory.get(), overwindow.get()})
	{
		EXPECT_EQ(stream->ReadByte(), 0x7f);
		EXPECT_EQ(stream->ReadInt(), -123456);
		EXPECT_EQ(stream->ReadShort(), 0xBEEF);
		EXPECT_EQ(stream->ReadDouble(), -2.5);
		EXPECT_EQ(stream->ReadFloat(), 0.75f);
		// One byte left: a wider read answers 0 and consumes it, so loops until Eof end.
		const uint64_t last = stream->GetPosition();
		EXPECT_EQ(stream->ReadByte(), 9);
		stream->Seek(last);
		EXPECT_EQ(stream->ReadDouble(), 0.0);
		EXPECT_EQ(stream->GetPosition(), size);
		EXPECT_EQ(stream->ReadFloat(), 0.0f);
		EXPECT_EQ(stream->ReadInt(), 0);
		EXPECT_EQ(stream->ReadShort(), 0);
		EXPECT_EQ(stream->ReadByte(), 0);
		EXPECT_EQ(stream->GetPosition(), size);
	}
}

TEST(BufferStreamTest, WritesInsideAndAcrossTheEnd)
{
	auto buffer = CreateBuffer(2);
	std::memcpy(buffer->GetData(), "ab", 2);
	auto stream = CreateBufferStream(buffer, u"");
	stream->Seek(1);
	// The low byte goes first, so 0x5958 lands as X then Y. It overwrites b at offset 1 and adds
	// one byte, taking the size from 2 to 3.
	stream->WriteShort(0x5958);
	EXPECT_EQ(buffer->GetSize(), 3u);
	EXPECT_EQ(Contents(buffer), "aXY");

	stream->Seek(1);
	// The argument is the new total size, not an amount to add: from position 1 the stream ends at
	// size and position 6, with the old bytes kept and the new ones zero.
	EXPECT_TRUE(stream->Extend(6));
	EXPECT_EQ(stream->GetPosition(), 6u);
	EXPECT_EQ(Contents(buffer), std::string("aXY\0\0\0", 6));
}

TEST(BufferStreamTest, TextReadsStopAtTheEnd)
{
	auto stream = StreamOf("line one\r\nline two");
	EXPECT_EQ(stream->ReadLine(), "line one");
	// The last line has no terminator, so the end of the stream has to finish it.
	EXPECT_EQ(stream->ReadLine(), "line two");
	EXPECT_TRUE(stream->Eof());
	stream->Seek(5);
	// ReadString looks for a zero byte, not a line break, so without one it takes everything up to
	// the end.
	EXPECT_EQ(stream->ReadString(), "one\r\nline two");
	// Three bytes hold one wide character and a half. The odd last byte must be consumed too, or a
	// loop that waits for Eof would never finish.
	auto odd = StreamOf(std::string("a\0b", 3));
	while (!odd->Eof()) odd->ReadWLine();
	EXPECT_EQ(odd->GetPosition(), 3u);
}

TEST(BufferStreamTest, CloseLeavesAnEmptyStreamAndTheSharedBuffer)
{
	auto stream = StreamOf("abcd");
	auto buffer = stream->GetBuffer();
	// Close drops only the stream's own hold on the buffer; the reference taken above keeps the
	// bytes alive and unchanged.
	stream->Close();
	EXPECT_EQ(stream->GetSize(), 0u);
	EXPECT_TRUE(stream->Eof());
	char scratch[4];
	EXPECT_EQ(stream->Read(scratch, 4), 0u);
	EXPECT_EQ(stream->Write("x", 1), 0u);
	EXPECT_EQ(Contents(buffer), "abcd");
}

TEST(BufferStreamTest, SharedBufferShrunkElsewhereReadsNothing)
{
	auto stream = StreamOf("abcdefgh");
	stream->Seek(6);
	// The position stays at 6 while the size falls to 2. Size minus position would wrap around as
	// an unsigned number, so the comparison has to come before any subtraction.
	stream->GetBuffer()->Resize(2, false);
	char scratch[4];
	EXPECT_EQ(stream->Read(scratch, 4), 0u);
	EXPECT_TRUE(stream->Eof());
	EXPECT_EQ(stream->ReadInt(), 0);
}

// Typed reads copy straight out of the buffer's memory, so they must find it again after every
// move, whoever resized it: the stream's own writes or another holder of the buffer. Read through
// Stream&, as loaders do.
TEST(BufferStreamTest, TypedReadsFollowTheMemoryWhereverItMoves)
{
	auto buffer = CreateBuffer(0);
	auto stream = CreateBufferStream(buffer, u"");
	Stream& reader = *stream;
	for (int32_t i = 0; i < 64; ++i)
	{
		// Each write past the end resizes to fit exactly, which may move the memory.
		reader.WriteInt(i * 3);
		reader.Seek(4 * static_cast<uint64_t>(i));
		ASSERT_EQ(reader.ReadInt(), i * 3);
	}

	// Another holder grows it (moving it), then shrinks it below a value's end.
	buffer->Resize(1 << 16, true);
	// Offset 40 is the eleventh int, written as 10 * 3, and must have survived the move.
	reader.Seek(40);
	EXPECT_EQ(reader.ReadInt(), 30);
	// The loop wrote 256 bytes, so offset 300 lies in the zeroed growth. This is a full read
	// within the size, hence the position moves by eight.
	reader.Seek(300);
	EXPECT_EQ(reader.ReadDouble(), 0.0);
	EXPECT_EQ(reader.GetPosition(), 308u);
	reader.Seek(4);
	buffer->Resize(6);
	// Two bytes straddle the end: the value answers 0 and they are consumed.
	EXPECT_EQ(reader.ReadInt(), 0);
	EXPECT_EQ(reader.GetPosition(), 6u);
	EXPECT_EQ(reader.ReadByte(), 0);
	EXPECT_EQ(reader.GetPosition(), 6u);
}

TEST(BufferStreamTest, TypedReadsLetGoOfABufferTheStreamLetGoOf)
{
	auto first = CreateBuffer(8);
	first->PokeDouble(0, 1.5);
	auto second = CreateBuffer(4);
	second->PokeInt(0, 77);
	auto stream = CreateBufferStream(first, u"");
	Stream& reader = *stream;
	EXPECT_EQ(reader.ReadDouble(), 1.5);

	// The previous read left the position at 8, beyond this four-byte buffer; getting 77 shows
	// that SetBuffer also goes back to the start.
	stream->SetBuffer(second);
	EXPECT_EQ(reader.ReadInt(), 77);
	// Gives up the test's own reference, so the reads below cannot lean on the first buffer's
	// memory.
	first.reset();

	stream->Seek(0);
	stream->Close();
	// The buffer lives on elsewhere, but the closed stream reads nothing from it.
	EXPECT_EQ(reader.ReadInt(), 0);
	EXPECT_EQ(reader.ReadShort(), 0);
	EXPECT_EQ(reader.ReadByte(), 0);
	// On a closed stream there is nothing to consume, so the failed reads leave the position at 0.
	EXPECT_EQ(reader.GetPosition(), 0u);
	EXPECT_EQ(second->PeekInt(0), 77);
}

TEST(BufferStreamTest, CopyingItsOwnBytesWhileGrowing)
{
	// The source lies inside the buffer the write is about to move.
	std::string block(1 << 20, '\0');
	// The low byte of i * 7 differs between any two places less than 256 apart, so a copy shifted
	// by a few bytes would be noticed.
	for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7);
	auto stream = StreamOf(block);
	stream->Seek(stream->GetSize());
	auto buffer = stream->GetBuffer();
	// If the old memory were released before the copy, this source pointer would dangle. The
	// result is the block followed by the same block without its first 16 bytes.
	stream->Write(static_cast<const char*>(buffer->GetData()) + 16, block.size() - 16);
	EXPECT_EQ(Contents(buffer), block + block.substr(16));
}

TEST(StreamBufferTest, AWindowIntoAStream)
{
	std::string bytes(20, '\0');
	std::iota(bytes.begin(), bytes.end(), 0);
	auto stream = StreamOf(bytes);
	auto window = CreateStreamBuffer(stream, 10, 4);
	EXPECT_EQ(window->GetSize(), 4u);
	// A window has no memory to point at, so code that needs a data pointer must handle null here.
	EXPECT_EQ(window->GetData(), nullptr);
	EXPECT_EQ(window->GetCapacity(), 0u);

	EXPECT_EQ(window->PeekInt(0), 0x0d0c0b0a);
	// Peeking seeks the stream to 10 and reads four bytes, so whoever shares the stream finds its
	// position moved to 14.
	EXPECT_EQ(stream->GetPosition(), 14u);
	EXPECT_EQ(ErrorOf([&] { window->PokeByte(4, 1); }), "Illegal buffer offset.");
	EXPECT_EQ(ErrorOf([&] { window->PeekShort(3); }), "Illegal buffer offset.");
	EXPECT_EQ(ErrorOf([&] { window->Resize(4); }), "StreamBuffers cannot be resized.");

	window->PokeShort(1, 0xBBAA);
	EXPECT_EQ(stream->GetPosition(), 13u);
	EXPECT_EQ(window->PeekByte(1), 0xAA);
	// Three characters and the terminator fill the four-byte window exactly.
	window->PokeString(0, String("xyz"));
	EXPECT_EQ(window->PeekString(0), "xyz");
	window->Clear();
	EXPECT_EQ(window->PeekInt(0), 0);
	// Stream bytes 9 and 14 lie just outside the window and must survive Clear.
	EXPECT_EQ(Contents(stream->GetBuffer()).substr(9, 6), std::string("\x09\0\0\0\0\x0e", 6));
}

// A window far out in a stream must never wrap around to its start.
TEST(StreamBufferTest, AWindowNearTheEndOfTheOffsetRangeDoesNotWrap)
{
	auto stream = StreamOf("abcdefgh");
	// The base is 2^64 - 2, so adding offset 2 would wrap to 0 and adding offset 4 to 2, both
	// valid places in the stream. The sum has to be refused before it is used.
	auto window = CreateStreamBuffer(stream, UINT64_MAX - 1, 8);
	auto low = CreateStreamBuffer(stream, 0, 8);
	EXPECT_EQ(ErrorOf([&] { window->PeekInt(2); }), "Illegal buffer offset.");
	EXPECT_EQ(ErrorOf([&] { window->PokeInt(4, 0x21212121); }), "Illegal buffer offset.");
	EXPECT_EQ(ErrorOf([&] { window->CopyTo(4, low, 0, 4); }), "Illegal buffer offset.");
	EXPECT_EQ(ErrorOf([&] { low->CopyTo(0, window, 4, 4); }), "Illegal buffer offset.");
	EXPECT_EQ(Contents(stream->GetBuffer()), "abcdefgh");
}

TEST(StreamBufferTest, CopiesBetweenWindowsOfOneStreamBehaveLikeMemmove)
{
	struct Case
	{
		uint64_t sourcebase, destinationbase, count;
	};
	// In order: overlap with the destination ahead, overlap with the destination behind, ranges
	// that only touch, and a range copied onto itself.
	const Case cases[] = {{0, 2, 8}, {2, 0, 8}, {0, 8, 8}, {3, 3, 5}};
	for (const Case& c : cases)
	{
		std::string bytes(20, '\0');
		std::iota(bytes.begin(), bytes.end(), 'a');
		auto stream = StreamOf(bytes);
		auto from = CreateStreamBuffer(stream, c.sourcebase, c.count);
		auto to = CreateStreamBuffer(stream, c.destinationbase, c.count);
		from->CopyTo(0, to, 0, c.count);
		std::memmove(bytes.data() + c.destinationbase, bytes.data() + c.sourcebase, c.count);
		EXPECT_EQ(Contents(stream->GetBuffer()), bytes) << c.sourcebase << " -> " << c.destinationbase;
	}

	auto stream = StreamOf("abcdefgh");
	auto window = CreateStreamBuffer(stream, 0, 8);
	// Within one buffer object an overlap is refused, unlike the overlap between two windows
	// above. Bytes 0 to 3 and 4 to 7 only touch, so the next copy is allowed.
	EXPECT_EQ(ErrorOf([&] { window->CopyTo(0, window, 2, 4); }), "Memory copy overlap.");
	window->CopyTo(0, window, 4, 4);
	EXPECT_EQ(Contents(stream->GetBuffer()), "abcdabcd");
	EXPECT_EQ(ErrorOf([&] { window->CopyTo(5, window, 0, 4); }), "Illegal buffer offset.");
}

TEST(StreamBufferTest, CopiesIntoMemoryAndSaves)
{
	auto stream = StreamOf("0123456789");
	auto window = CreateStreamBuffer(stream, 2, 6);
	auto memory = CreateBuffer(4);
	window->CopyTo(1, memory, 0, 4);
	EXPECT_EQ(Contents(memory), "3456");
	// The destination range would end at 5 in a buffer of 4.
	EXPECT_EQ(ErrorOf([&] { window->CopyTo(0, memory, 1, 4); }), "Illegal buffer offset.");

	// The window onto the stream's own buffer: the copy moves bytes within one block.
	window->CopyTo(0, stream->GetBuffer(), 0, 6);
	EXPECT_EQ(Contents(stream->GetBuffer()), "2345676789");

	const std::string path = (std::filesystem::temp_directory_path() / "orvex-window-save.bin").string();
	EXPECT_TRUE(window->Save(WString(path)));
	// The window still covers stream bytes 2 to 7, which the copy above has changed, so the save
	// writes the current contents and not the earlier 234567.
	EXPECT_EQ(FileBytes(path), "456767");
	std::filesystem::remove(path);
}
