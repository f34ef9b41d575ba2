/*
 * Checks streams over files and over memory: typed values, text lines, raw blocks, seeking, growth
 * and failures. Many inputs come from Python, printf or raw bytes instead of the streams
 * themselves, so a mistake made alike in writing and reading still shows. The fixture keeps its
 * files in a temporary folder; a test opens one, moves through it by position, and often closes it
 * before comparing the bytes on disk, since written data may wait in a buffer until then. ErrorOf
 * gives the text of a failure, or an empty text when the call went through.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <limits>
#include <vector>

#include "Classes/Files/Buffer.h"
#include "Classes/Files/BufferStream.h"
#include "Classes/Files/File.h"
#include "Classes/Files/Json.h"
#include "Classes/Files/Stream.h"
#include "Classes/Files/StreamBuffer.h"
#include "FilesTestSupport.h"

using namespace Orvex;
using FilesTest::ErrorOf;
using FilesTest::FileBytes;
using FilesTest::RunProgram;
using FilesTest::WriteBytes;

namespace
{
	class StreamTest : public FilesTest::TempDirTest
	{
	protected:
		// Returns null after a failed open, with the failure recorded. The fatal ASSERT macros
		// work just in functions returning void, so a caller that must stop has to check the
		// pointer itself.
		std::shared_ptr<Stream> Open(const std::string& name, const char* mode)
		{
			auto stream = OpenFileStream(WidePath(name), mode);
			EXPECT_TRUE(stream) << name;
			return stream;
		}

		// A file holding exactly these bytes, opened with the mode.
		std::shared_ptr<Stream> OpenWith(const std::string& bytes, const char* mode = "rb")
		{
			// Each call rewrites the same file, so finish with one stream from here before asking
			// for the next.
			WriteBytes(dir / "data.bin", bytes);
			return Open("data.bin", mode);
		}
	};

	// Every typed write, in an order that leaves most values unaligned.
	void WriteTypedValues(Stream& s)
	{
		// Values too wide keep their low bits: 300 becomes 44 and 70000 becomes 4464. Negative
		// ones wrap, so -1 reads back as 255 and the short -2 as 65534. These six bytes put the
		// first int at offset 6.
		s.WriteByte(300);
		s.WriteByte(-1);
		s.WriteShort(70000);
		s.WriteShort(-2);
		s.WriteInt(std::numeric_limits<int32_t>::min());
		s.WriteInt(123456789);
		s.WriteFloat(3.14159f);
		s.WriteFloat(-0.0f);
		s.WriteFloat(std::numeric_limits<float>::infinity());
		s.WriteDouble(1e300);
		s.WriteDouble(-2.5);
		// The flag asks for a closing zero, one byte for narrow text and two for wide. Text
		// written without it can be read back only by giving its length.
		s.WriteString(String("abc"), true);
		s.WriteString(String("de"), false);
		s.WriteWString(WString(u"h\u00e9\u20ac"), true);
		s.WriteWString(WString(u"z"), false);
		// The two line writers differ: the narrow one ends with CR LF, the wide one with a single
		// LF unit.
		s.WriteLine(String("x"));
		s.WriteWLine(WString(u"y"));
	}

	// The same values as Python's struct module lays them out.
	constexpr const char* PythonWriter = R"(
import struct, sys
d = b''
d += struct.pack('<B', 300 & 0xff)
d += struct.pack('<B', 255)
d += struct.pack('<H', 70000 & 0xffff)
d += struct.pack('<H', 65534)
d += struct.pack('<i', -2147483648)
d += struct.pack('<i', 123456789)
d += struct.pack('<f', 3.14159)
d += struct.pack('<f', -0.0)
d += struct.pack('<f', float('inf'))
d += struct.pack('<d', 1e300)
d += struct.pack('<d', -2.5)
d += b'abc\0' + b'de'
d += 'h\u00e9\u20ac'.encode('utf-16-le') + b'\0\0'
d += 'z'.encode('utf-16-le')
d += b'x\r\n'
d += 'y\n'.encode('utf-16-le')
open(sys.argv[1], 'wb').write(d)
)";
}

TEST_F(StreamTest, TypedValuesMatchPythonStructByteForByte)
{
	WriteBytes(dir / "writer.py", PythonWriter);
	ASSERT_EQ(RunProgram({"/usr/bin/python3", (dir / "writer.py").string(), (dir / "python.bin").string()}), 0);
	const std::string expected = FileBytes(dir / "python.bin");
	// Without this, an empty file from Python could match a stream that wrote nothing.
	ASSERT_FALSE(expected.empty());

	auto file = Open("stream.bin", "wb");
	WriteTypedValues(*file);
	// The size already counts bytes still waiting in the buffer; the file on disk is sure to hold
	// them only after Close.
	EXPECT_EQ(file->GetSize(), expected.size());
	file->Close();
	EXPECT_EQ(FileBytes(dir / "stream.bin"), expected);

	auto memory = CreateBufferStream();
	WriteTypedValues(*memory);
	auto buffer = memory->GetBuffer();
	EXPECT_EQ(std::string(static_cast<const char*>(buffer->GetData()), buffer->GetSize()), expected);

	// And back: Python's file read through a file stream gives the values again.
	auto in = Open("python.bin", "rb");
	// The reads must follow the order and widths of the writes, as nothing in the data marks where
	// a value starts.
	EXPECT_EQ(in->ReadByte(), 44);
	EXPECT_EQ(in->ReadByte(), 255);
	EXPECT_EQ(in->ReadShort(), 70000 & 0xffff);
	EXPECT_EQ(in->ReadShort(), 65534);
	EXPECT_EQ(in->ReadInt(), std::numeric_limits<int32_t>::min());
	EXPECT_EQ(in->ReadInt(), 123456789);
	EXPECT_EQ(in->ReadFloat(), 3.14159f);
	const float negativezero = in->ReadFloat();
	// Negative zero compares equal to zero, so the sign bit has to be looked at as well.
	EXPECT_TRUE(negativezero == 0.0f && std::signbit(negativezero));
	EXPECT_EQ(in->ReadFloat(), std::numeric_limits<float>::infinity());
	EXPECT_EQ(in->ReadDouble(), 1e300);
	EXPECT_EQ(in->ReadDouble(), -2.5);
	EXPECT_EQ(in->ReadString(), "abc");
	EXPECT_EQ(in->ReadString(2), "de");
	EXPECT_EQ(in->ReadWString(), u"h\u00e9\u20ac");
	EXPECT_EQ(in->ReadWString(1), u"z");
	EXPECT_EQ(in->ReadLine(), "x");
	EXPECT_EQ(in->ReadWLine(), u"y");
	// Being at the end proves that each read took exactly its own bytes, line ends and closing
	// zeros included.
	EXPECT_TRUE(in->Eof());
}

// Typed reads with too few bytes left consume them, as the wide-text reads do, so a loop
// reading until Eof always ends.
TEST_F(StreamTest, TypedReadsAtTheEndConsumeWhatIsLeft)
{
	// The length is given because the data holds zeros, which would otherwise cut the string
	// short. It is two ints and two spare bytes.
	WriteBytes(dir / "ten.bin", std::string("\x01\x00\x00\x00\x02\x00\x00\x00\x03\x04", 10));
	auto file = OpenFileStream(WidePath("ten.bin"), "rb");
	auto memory = CreateBufferStream(LoadBuffer(WidePath("ten.bin")));
	for (const std::shared_ptr<Stream>& stream : std::vector<std::shared_ptr<Stream>>{file, memory})
	{
		ASSERT_TRUE(stream);
		std::vector<int32_t> values;
		// The guard turns a stream that never reaches its end into a failed comparison instead of
		// a hang. The third read finds two bytes, gives 0 and moves to 10.
		for (int guard = 0; guard < 10 && !stream->Eof(); ++guard) values.push_back(stream->ReadInt());
		EXPECT_EQ(values, (std::vector<int32_t>{1, 2, 0}));
		EXPECT_TRUE(stream->Eof());
		EXPECT_EQ(stream->GetPosition(), 10u);
	}
	// Every width, from a file as from memory: too few bytes left give 0 and are consumed.
	const std::pair<uint64_t, std::function<double(Stream&)>> reads[] = {{9, [](Stream& s) { return double(s.ReadShort()); }},
		{7, [](Stream& s) { return double(s.ReadFloat()); }}, {8, [](Stream& s) { return double(s.ReadInt()); }}, {3, [](Stream& s) { return s.ReadDouble(); }}};
	// Each offset leaves too little for its type: 1 byte for the short, 3 for the float, 2 for the
	// int and 7 for the double. Results are widened to double so that one function type serves
	// them all.
	for (const auto& [at, read] : reads)
	{
		auto fromfile = OpenFileStream(WidePath("ten.bin"), "rb");
		auto frommemory = CreateBufferStream(LoadBuffer(WidePath("ten.bin")));
		for (const std::shared_ptr<Stream>& stream : std::vector<std::shared_ptr<Stream>>{fromfile, frommemory})
		{
			stream->Seek(at);
			EXPECT_EQ(read(*stream), 0.0) << at;
			EXPECT_TRUE(stream->Eof()) << at;
			EXPECT_EQ(stream->GetPosition(), 10u) << at;
		}
	}
}

// A pipe nobody writes to, or a socket, is no file to read: the openers refuse it at once
// instead of waiting in the system for a writer that never comes.
TEST_F(StreamTest, PipesAreRefusedWithoutWaiting)
{
	const auto fifo = dir / "fifo";
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	// The openers run on another thread, so one that blocks can be noticed and released. The last
	// of them opens for writing, which on a pipe would wait for a reader.
	auto opened = std::async(std::launch::async, [&] {
		return std::array<bool, 5>{!OpenFileStream(WidePath("fifo"), "rb"), !ReadFile(WidePath("fifo")), !LoadBuffer(WidePath("fifo")),
			LoadJson(WidePath("fifo")).is_null(), !OpenFileStream(WidePath("fifo"), "wb")};
	});
	if (opened.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
	{
		// The test must go on from here: a future from std::async waits for its thread when
		// destroyed, so returning now would hang. On Linux, opening the pipe for reading and
		// writing succeeds at once and counts as both ends, which frees a waiting open of either
		// kind.
		ADD_FAILURE() << "opening a pipe without a writer blocked";
		// Let the blocked open through (and each one after it) so the test can end.
		while (opened.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) close(open(fifo.c_str(), O_RDWR | O_NONBLOCK));
	}
	for (const bool refused : opened.get()) EXPECT_TRUE(refused);
	// A character device opens as a stream of no length.
	auto null = OpenFileStream(u"/dev/null", "rb");
	ASSERT_TRUE(null);
	EXPECT_TRUE(null->Eof());
}

TEST_F(StreamTest, ReadLineOverFilesMadeByPrintf)
{
	struct Case
	{
		// The backslashes are doubled so that the printf program, not the compiler, turns the
		// escapes into bytes.
		const char* format;
		std::vector<std::string> lines;
	};
	// A line ends at CR LF, LF, a lone CR or a zero byte, and an ending at the very end of the
	// file adds no empty line. In the fifth row "b" ends at a lone CR, and the CR LF after it
	// makes an empty line.
	const Case cases[] = {
		{"ab\\r\\ncd", {"ab", "cd"}},
		{"ab\\rcd", {"ab", "cd"}},
		{"ab\\ncd\\n", {"ab", "cd"}},
		{"ab\\r", {"ab"}},
		{"a\\r\\n\\r\\nb\\r\\r\\nc", {"a", "", "b", "", "c"}},
		{"ab\\000cd", {"ab", "cd"}},
	};
	for (const Case& c : cases)
	{
		ASSERT_EQ(RunProgram({"/usr/bin/printf", c.format}, (dir / "lines.txt").string()), 0);
		auto stream = Open("lines.txt", "rb");
		std::vector<std::string> lines;
		while (!stream->Eof()) lines.push_back(stream->ReadLine());
		EXPECT_EQ(lines, c.lines) << c.format;
		// Reading a line past the end gives empty text, not an error, so loops have to test Eof.
		EXPECT_EQ(stream->ReadLine(), "") << c.format;
	}
}

TEST_F(StreamTest, ReadWLineOverWideFilesEndsEvenOnAnOddByte)
{
	// Wide lines end at LF, CR LF, a lone CR or a zero unit; a last lone byte is consumed.
	auto stream = OpenWith(std::string("a\0\r\0\n\0b\0\r\0c\0\n\0d\0\0\0e\0Z", 21));
	std::vector<std::u16string> lines;
	while (!stream->Eof()) lines.push_back(stream->ReadWLine());
	EXPECT_EQ(lines, (std::vector<std::u16string>{u"a", u"b", u"c", u"d", u"e"}));

	// One full unit and half of another: the lone byte is dropped from the text but still
	// consumed, otherwise Eof would never come.
	auto odd = OpenWith(std::string("a\0b", 3));
	EXPECT_EQ(odd->ReadWString(), u"a");
	EXPECT_TRUE(odd->Eof());
	EXPECT_EQ(odd->ReadWString(), u"");
}

TEST_F(StreamTest, MixedReadsAndWritesAcrossTheFlushSwitch)
{
	ASSERT_EQ(RunProgram({"/usr/bin/printf", "0123456789"}, (dir / "mixed.bin").string()), 0);
	// C streams opened for update need a flush or a seek between reading and writing. The calls
	// below switch direction without one, so the stream has to see to it.
	auto stream = Open("mixed.bin", "r+b");
	ASSERT_TRUE(stream->CanRead() && stream->CanWrite());
	EXPECT_EQ(stream->GetSize(), 10u);
	EXPECT_EQ(stream->ReadByte(), '0');
	// Overwrites "12" in place, so the next byte read is "3"; "C" then replaces "4", and "56"
	// follows.
	stream->WriteString(String("AB"), false);
	EXPECT_EQ(stream->ReadByte(), '3');
	stream->WriteByte('C');
	EXPECT_EQ(stream->ReadString(2), "56");
	stream->Seek(10);
	// Stored low byte first, the value spells "abcd". Written at the end, it grows the file from
	// 10 to 14 bytes.
	stream->WriteInt(0x64636261);
	EXPECT_EQ(stream->GetSize(), 14u);
	stream->Seek(0);
	EXPECT_EQ(stream->ReadString(0), "0AB3C56789abcd");
	stream->Seek(2);
	stream->WriteByte('x');
	stream->Seek(1);
	EXPECT_EQ(stream->ReadString(3), "Ax3");
	stream->Close();
	EXPECT_EQ(FileBytes(dir / "mixed.bin"), "0Ax3C56789abcd");
}

TEST_F(StreamTest, ReadsAtTheEndAndPermissions)
{
	auto stream = OpenWith("abc");
	// Too few bytes for the value: 0, and the bytes are consumed.
	EXPECT_EQ(stream->ReadInt(), 0);
	EXPECT_EQ(stream->GetPosition(), 3u);
	stream->Seek(0);
	EXPECT_EQ(stream->ReadShort(), 0x6261);
	EXPECT_EQ(stream->ReadByte(), 'c');
	EXPECT_EQ(stream->ReadDouble(), 0.0);
	// A single byte has no partial case: at the end ReadByte fails, whereas the wider ReadDouble
	// just above gives 0.
	EXPECT_EQ(ErrorOf([&] { stream->ReadByte(); }), "End of file reached.");
	EXPECT_EQ(ErrorOf([&] { stream->WriteByte(1); }), "Stream has no write permission.");

	auto writeonly = Open("out.bin", "wb");
	char scratch[4];
	// Reading no bytes is allowed even without read permission.
	EXPECT_EQ(writeonly->Read(scratch, 0), 0u);
	writeonly->WriteInt(7);
	writeonly->Seek(0);
	// The file holds four bytes, so this read stays within it and permission is what stops it; one
	// of five bytes fails on the end first.
	EXPECT_EQ(ErrorOf([&] { writeonly->Read(scratch, 4); }), "Stream has no read permission.");
	// The end check comes first.
	EXPECT_EQ(ErrorOf([&] { writeonly->Read(scratch, 5); }), "End of file reached.");

	// The bare base class acts as an empty stream: sizes and empty reads work, but flushing it
	// fails an assertion.
	auto none = std::make_shared<Stream>();
	EXPECT_EQ(none->GetSize(), 0u);
	EXPECT_TRUE(none->Eof());
	EXPECT_EQ(none->Read(scratch, 0), 0u);
	EXPECT_EQ(ErrorOf([&] { none->Flush(); }), "Assert failed.");
}

TEST_F(StreamTest, TextReadsStopWhereTheyShould)
{
	auto stream = OpenWith(std::string("abcdef\0gh", 9));
	EXPECT_EQ(stream->ReadString(3), "abc");
	EXPECT_EQ(stream->GetPosition(), 3u);
	stream->Seek(0);
	// A limit of zero or less means no limit. The closing zero is consumed but not returned, so
	// six letters move the position to 7.
	EXPECT_EQ(stream->ReadString(0), "abcdef");
	EXPECT_EQ(stream->GetPosition(), 7u);
	EXPECT_EQ(stream->ReadString(-5), "gh");
	EXPECT_TRUE(stream->Eof());
	EXPECT_EQ(stream->ReadString(), "");

	// A limit met right before a zero leaves the zero unread.
	auto limited = OpenWith(std::string("ab\0", 3));
	EXPECT_EQ(limited->ReadString(2), "ab");
	EXPECT_EQ(limited->GetPosition(), 2u);
}

TEST_F(StreamTest, WritesGrowTheSizeOnlyPastTheEnd)
{
	auto stream = Open("grow.bin", "wb");
	stream->WriteLine(String("x"));
	EXPECT_EQ(stream->GetSize(), 3u);
	stream->WriteWLine(WString(u"x"));
	EXPECT_EQ(stream->GetSize(), 7u);
	// Writes over the CR LF at offsets 1 and 2, so the position moves to 3 and the size stays at
	// 7.
	stream->Seek(1);
	stream->WriteShort(0x4241);
	EXPECT_EQ(stream->GetSize(), 7u);
	EXPECT_EQ(stream->GetPosition(), 3u);

	stream->Seek(7);
	// The position just past the last byte is valid, and one further is refused.
	EXPECT_TRUE(stream->Eof());
	EXPECT_EQ(ErrorOf([&] { stream->Seek(8); }), "Seek position outside of file bounds.");

	stream->Seek(2);
	// Asking for less than the current size never shrinks the file, but it still moves the
	// position from 2 to the end. Extending to 10 then adds three zero bytes.
	EXPECT_TRUE(stream->Extend(4));
	EXPECT_EQ(stream->GetPosition(), 7u);
	EXPECT_EQ(stream->GetSize(), 7u);
	EXPECT_TRUE(stream->Extend(10));
	EXPECT_EQ(stream->GetSize(), 10u);
	stream->Close();
	EXPECT_EQ(FileBytes(dir / "grow.bin"), std::string("xABx\0\n\0\0\0\0", 10));
}

TEST_F(StreamTest, ClosedStreamsFailWithoutReachingTheSystem)
{
	// Opened for both directions, so neither call below can fail for want of permission.
	auto stream = OpenWith("abcd", "r+b");
	stream->Close();
	char scratch[2];
	EXPECT_EQ(ErrorOf([&] { stream->Read(scratch, 2); }), "Stream is closed.");
	EXPECT_EQ(ErrorOf([&] { stream->Write(scratch, 2); }), "Stream is closed.");
	// Flush treats a closed stream as a broken precondition, while closing twice is harmless.
	EXPECT_EQ(ErrorOf([&] { stream->Flush(); }), "Assert failed.");
	EXPECT_EQ(ErrorOf([&] { stream->Close(); }), "");
}

TEST_F(StreamTest, SystemFailuresAreReported)
{
	if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";

	// A write larger than the run time's buffer reaches the device at once and comes back short:
	// only what the system took is counted.
	auto full = OpenFileStream(u"/dev/full", "wb");
	// The device opens normally and refuses data only when it arrives, so failures show up on
	// write, flush or close.
	ASSERT_TRUE(full);
	std::vector<char> block(1 << 20, 'x');
	EXPECT_EQ(ErrorOf([&] { full->Write(block.data(), block.size()); }), "Stream write error.");
	EXPECT_LT(full->GetPosition(), block.size());
	EXPECT_EQ(full->GetSize(), full->GetPosition());

	// Small writes sit in the run time's buffer until the flush or close hands them over.
	auto flushed = OpenFileStream(u"/dev/full", "wb");
	flushed->WriteInt(1);
	EXPECT_EQ(ErrorOf([&] { flushed->Flush(); }), "Stream write error.");
	auto closed = OpenFileStream(u"/dev/full", "wb");
	closed->WriteInt(1);
	EXPECT_EQ(ErrorOf([&] { closed->Close(); }), "Error closing file.");
	// The failed close has still closed the stream, so the second one has nothing to report.
	EXPECT_EQ(ErrorOf([&] { closed->Close(); }), "");
}

TEST_F(StreamTest, AFileThatShrankGivesAReadErrorAndTheTruePosition)
{
	// Larger than the run time's buffer, so the read reaches the file after it shrank.
	auto stream = OpenWith(std::string(1 << 20, 'a'));
	// The stream still goes by the length it had at opening, so the request passes the end check
	// and comes up short in the system. The position then counts the 100000 bytes that did arrive,
	// not the 1048576 asked for.
	std::filesystem::resize_file(dir / "data.bin", 100000);
	std::vector<char> scratch(1 << 20);
	EXPECT_EQ(ErrorOf([&] { stream->Read(scratch.data(), scratch.size()); }), "Stream read error.");
	EXPECT_EQ(stream->GetPosition(), 100000u);
}

TEST_F(StreamTest, WriteBufferTakesMemoryAndWindows)
{
	auto buffer = CreateBuffer(6);
	std::memcpy(buffer->GetData(), "abcdef", 6);
	auto source = CreateBufferStream(nullptr, u"source");
	source->WriteString(String("0123456789"), false);
	// A view of three bytes of the source from offset 4, that is "456"; offsets given to
	// WriteBuffer count from the start of the view.
	auto window = CreateStreamBuffer(source, 4, 3);

	auto stream = Open("buffers.bin", "wb");
	EXPECT_EQ(stream->WriteBuffer(buffer, 1, 4), 4u);
	EXPECT_EQ(stream->WriteBuffer(window, 0, 3), 3u);
	// An empty range may start right at the end of the buffer.
	EXPECT_EQ(stream->WriteBuffer(buffer, 6, 0), 0u);
	EXPECT_EQ(ErrorOf([&] { stream->WriteBuffer(buffer, 3, 4); }), "Illegal stream write size.");
	EXPECT_EQ(ErrorOf([&] { stream->WriteBuffer(window, 1, 3); }), "Illegal stream write size.");
	// Offset plus size wraps around to 1 here, so comparing the plain sum with the buffer size
	// would let it pass. The refused writes add nothing to the file.
	EXPECT_EQ(ErrorOf([&] { stream->WriteBuffer(buffer, UINT64_MAX, 2); }), "Illegal stream write size.");
	stream->Close();
	EXPECT_EQ(FileBytes(dir / "buffers.bin"), "bcde456");
}

TEST_F(StreamTest, PathsReachTheSystemAsUtf8)
{
	auto stream = OpenFileStream(WidePath("") + u"\u00e9t\u00e9.bin", "wb");
	ASSERT_TRUE(stream);
	EXPECT_EQ(stream->path(), WidePath("") + u"\u00e9t\u00e9.bin");
	stream->Close();
	// The name is spelled out in bytes, two for each accented letter, so the check does not lean
	// on the conversion under test.
	EXPECT_TRUE(std::filesystem::exists(dir / "\xc3\xa9t\xc3\xa9.bin"));
	// A missing file gives a null stream, not an error.
	EXPECT_FALSE(OpenFileStream(WidePath("missing.bin"), "rb"));
}

// File streams go through the path rules: "\" separators and data named on Windows.
TEST_F(StreamTest, OpensAFileWhoseNameDiffersInLetterCase)
{
	std::filesystem::create_directories(dir / "docs");
	WriteBytes(dir / "docs" / "readme.txt", "hello");
	// On Linux a backslash is an ordinary character in a name, so it has to become a separator
	// before the folder and the file can be matched by letter case.
	auto stream = Open("DOCS\\README.TXT", "rb");
	ASSERT_TRUE(stream);
	EXPECT_EQ(stream->ReadLine(), "hello");
}
