/*
 * Covers Buffer as a resizable block of memory with bounds-checked access, its static form over
 * memory owned by someone else, saving and loading whole files, and the pool that hands released
 * buffers out again. Size and capacity are tested apart, since shrinking keeps memory that later
 * growth and the pool reuse. File tests work in the fixture's own folder and count its entries
 * afterwards, so a stray temporary file left by a save fails them. Refused operations must leave
 * contents, memory and files as they were.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include "Classes/Files/Buffer.h"
#include "Classes/Files/BufferPool.h"
#include "FilesTestSupport.h"

using namespace Orvex;
using FilesTest::ErrorOf;
using FilesTest::FileBytes;
using FilesTest::WriteBytes;

// Sanitizer builds: a refused huge allocation must come back as null, as the system allocator
// answers, so that the failed-resize test sees the engine's own error instead of an abort.
extern "C" const char* __asan_default_options()
{
	return "allocator_may_return_null=1";
}

namespace
{
	std::string BufferContents(const std::shared_ptr<Buffer>& buffer)
	{
		return std::string(static_cast<const char*>(buffer->GetData()), buffer->GetSize());
	}

	// Copies by length, so test strings may contain zero bytes.
	std::shared_ptr<Buffer> BufferOf(const std::string& bytes)
	{
		auto buffer = CreateBuffer(bytes.size());
		std::memcpy(buffer->GetData(), bytes.data(), bytes.size());
		return buffer;
	}

	class BufferFileTest : public FilesTest::TempDirTest
	{
	};
}

TEST(BufferTest, ResizeCapacityTable)
{
	struct Step
	{
		uint64_t size;
		bool extraroom;
		bool changed;
		uint64_t capacity;
	};
	// The steps run on one buffer, so each capacity depends on the rows before it. Asking for 200
	// with extra room gives 260, which is 30 percent more; 261 without it gives exactly 261, and 0
	// releases the memory.
	const Step steps[] = {
		{100, true, true, 100}, // the first allocation never gets extra room
		{200, true, true, 260},
		{50, false, true, 260}, // shrinking keeps the memory
		{50, false, false, 260},
		{260, false, true, 260},
		{261, false, true, 261},
		{0, false, true, 0},
	};
	auto buffer = CreateBuffer();
	EXPECT_EQ(buffer->GetData(), nullptr);
	for (const Step& s : steps)
	{
		void* before = buffer->GetData();
		const uint64_t capacitybefore = buffer->GetCapacity();
		// The result tells whether the size changed, not whether memory moved: going from 200 to
		// 50 is true, while 50 to 50 is false.
		EXPECT_EQ(buffer->Resize(s.size, s.extraroom), s.changed) << s.size;
		EXPECT_EQ(buffer->GetSize(), s.size);
		EXPECT_EQ(buffer->GetCapacity(), s.capacity) << s.size;
		// Within the capacity the memory stays where it is.
		if (s.size != 0 && s.capacity == capacitybefore) EXPECT_EQ(buffer->GetData(), before) << s.size;
	}
	EXPECT_EQ(buffer->GetData(), nullptr);
}

TEST(BufferTest, FailedResizeLeavesTheBufferAsItWas)
{
	auto buffer = BufferOf("keep");
	void* memory = buffer->GetData();
	for (const bool extraroom : {false, true})
	{
		EXPECT_EQ(ErrorOf([&] { buffer->Resize(uint64_t(1) << 62, extraroom); }), "Buffer resize error.");
		// Adding extra room to the largest 64-bit number would wrap to a small one, which must not
		// pass as a successful allocation.
		EXPECT_EQ(ErrorOf([&] { buffer->Resize(UINT64_MAX, extraroom); }), "Buffer resize error.");
		EXPECT_EQ(buffer->GetSize(), 4u);
		EXPECT_EQ(buffer->GetCapacity(), 4u);
		EXPECT_EQ(buffer->GetData(), memory);
		EXPECT_EQ(BufferContents(buffer), "keep");
	}
	// The bounds check must still use the old size of 4, not the size that was refused.
	EXPECT_EQ(ErrorOf([&] { buffer->PeekByte(4); }), "Illegal buffer offset.");
}

TEST(BufferTest, PeeksAndPokesAreBoundedByTheSize)
{
	auto empty = CreateBuffer(0);
	EXPECT_EQ(empty->GetSize(), 0u);
	EXPECT_EQ(empty->GetData(), nullptr);
	EXPECT_EQ(ErrorOf([&] { empty->PeekByte(0); }), "Illegal buffer offset.");
	// With no memory to fill, Clear has to do nothing rather than raise.
	empty->Clear();

	auto buffer = CreateBuffer(16);
	buffer->Clear();
	EXPECT_EQ(BufferContents(buffer), std::string(16, '\0'));
	// Offset 12 is the last one at which a four-byte value fits into 16 bytes.
	buffer->PokeInt(12, -2);
	EXPECT_EQ(buffer->PeekInt(12), -2);
	// The odd offsets here and for the float below show that values need no alignment.
	buffer->PokeDouble(1, 0.5);
	EXPECT_EQ(buffer->PeekDouble(1), 0.5);
	buffer->PokeFloat(9, 1.5f);
	EXPECT_EQ(buffer->PeekFloat(9), 1.5f);
	buffer->PokeShort(0, 0xABCD);
	EXPECT_EQ(buffer->PeekShort(0), 0xABCD);
	EXPECT_EQ(buffer->PeekByte(0), 0xCD);

	const std::string before = BufferContents(buffer);
	// An int at 13 would end at 17. For the last two offsets, adding the width wraps to a small
	// number, 2 for UINT64_MAX - 1, so a plain offset plus width comparison would let them
	// through.
	const std::pair<uint64_t, const char*> refused[] = {{13, "PokeInt"}, {16, "PokeInt"}, {UINT64_MAX - 1, "PokeInt"}, {UINT64_MAX, "PokeInt"}};
	for (const auto& [offset, what] : refused)
	{
		EXPECT_EQ(ErrorOf([&] { buffer->PokeInt(offset, 1); }), "Illegal buffer offset.") << offset;
		EXPECT_EQ(ErrorOf([&] { buffer->PeekDouble(offset); }), "Illegal buffer offset.") << offset;
	}
	EXPECT_EQ(BufferContents(buffer), before);
}

TEST(BufferTest, TextPokesFitWholeOrNotAtAll)
{
	auto buffer = BufferOf("..........");
	// The terminator counts: 6 + 3 + 1 is exactly 10, so offset 7 below is one byte too far.
	buffer->PokeString(6, String("abc"));
	EXPECT_EQ(BufferContents(buffer), std::string("......abc\0", 10));
	EXPECT_EQ(ErrorOf([&] { buffer->PokeString(7, String("abc")); }), "Illegal buffer offset.");
	// Three wide characters and a wide terminator take 8 bytes, so offset 3 would end at 11, while
	// offset 2 just fits.
	EXPECT_EQ(ErrorOf([&] { buffer->PokeWString(3, WString(u"xyz")); }), "Illegal buffer offset.");
	EXPECT_EQ(BufferContents(buffer), std::string("......abc\0", 10));

	buffer->PokeWString(2, WString(u"xyz"));
	EXPECT_EQ(BufferContents(buffer), std::string("..x\0y\0z\0\0\0", 10));
	// Wide peeks count their offset in units: byte offset 2 is unit 1.
	EXPECT_EQ(buffer->PeekWString(1), u"xyz");
	// Read as bytes, the zero upper half of the wide x ends the text after one character.
	EXPECT_EQ(buffer->PeekString(2), "x");
}

TEST(BufferTest, TextPeeksStopAtTheEnd)
{
	auto buffer = BufferOf("abcde");
	EXPECT_EQ(buffer->PeekString(1), "bcde");
	EXPECT_EQ(buffer->PeekString(5), "");
	// Text peeks answer an empty string for an offset outside the buffer, where the numeric peeks
	// raise.
	EXPECT_EQ(buffer->PeekString(-1), "");
	// The bytes ab and cd form two units, low byte first; the fifth byte is half a unit and is
	// left out. Unit 2 starts at that byte, so it reads as empty.
	EXPECT_EQ(buffer->PeekWString(0), u"\u6261\u6463");
	EXPECT_EQ(buffer->PeekWString(2), u"");
	EXPECT_EQ(buffer->PeekWString(-3), u"");
}

TEST(BufferTest, CopyTo)
{
	auto buffer = BufferOf("abcdefgh");
	buffer->CopyTo(0, buffer, 4, 4);
	EXPECT_EQ(BufferContents(buffer), "abcdabcd");
	// Source 0 to 3 and destination 3 to 6 share byte 3. The next call shares byte 4 from the
	// other direction.
	EXPECT_EQ(ErrorOf([&] { buffer->CopyTo(0, buffer, 3, 4); }), "Memory copy overlap.");
	EXPECT_EQ(ErrorOf([&] { buffer->CopyTo(4, buffer, 1, 4); }), "Memory copy overlap.");

	auto other = BufferOf("12345");
	buffer->CopyTo(1, other, 1, 3);
	EXPECT_EQ(BufferContents(other), "1bcd5");
	EXPECT_EQ(ErrorOf([&] { buffer->CopyTo(6, other, 0, 3); }), "Illegal buffer offset.");
	EXPECT_EQ(ErrorOf([&] { buffer->CopyTo(0, other, 3, 3); }), "Illegal buffer offset.");
	// UINT64_MAX + 2 wraps to 1, so the end of the range cannot be checked by simple addition.
	EXPECT_EQ(ErrorOf([&] { buffer->CopyTo(UINT64_MAX, other, 0, 2); }), "Illegal buffer offset.");
	// A count of zero touches nothing and is accepted even with both offsets out of range.
	buffer->CopyTo(100, other, 100, 0);

	// A static bank over part of the same memory overlaps without sharing the data pointer.
	auto window = CreateStaticBuffer(static_cast<char*>(buffer->GetData()) + 2, 4, buffer);
	// The window covers bytes 2 to 5, so copying abcd there overwrites its own source. The result
	// is right only if the copy handles overlapping memory, as memmove does.
	buffer->CopyTo(0, window, 0, 4);
	EXPECT_EQ(BufferContents(buffer), "ababcdcd");
}

TEST(BufferTest, StaticBanksKeepTheirOwnerAndMemory)
{
	// Without memory there is no bank at all: the result is null, not an empty buffer.
	EXPECT_FALSE(CreateStaticBuffer(nullptr, 4, nullptr));
	char memory[4] = {'w', 'x', 'y', 'z'};
	auto owner = std::make_shared<Object>();
	std::weak_ptr<Object> watch = owner;
	{
		auto bank = CreateStaticBuffer(memory, 4, owner);
		// From here the bank holds the only strong reference, so the owner lives exactly as long
		// as the bank.
		owner.reset();
		EXPECT_FALSE(watch.expired());
		EXPECT_TRUE(bank->IsStatic());
		EXPECT_EQ(bank->PeekInt(0), 0x7a797877);
		// Asking for the present size is no resize, so it answers false instead of raising.
		EXPECT_FALSE(bank->Resize(4));
		EXPECT_EQ(ErrorOf([&] { bank->Resize(8); }), "Cannot resize static bank.");
		EXPECT_EQ(ErrorOf([&] { bank->Resize(0); }), "Cannot resize static bank.");
		bank->PokeByte(0, 'W');
	}
	EXPECT_TRUE(watch.expired());
	// The bank wrote straight into the caller's array and left that memory in place when it went
	// away.
	EXPECT_EQ(memory[0], 'W');
}

// Freed memory comes back from the heap with its old bytes, and a shrink keeps the memory:
// neither may show through bytes the buffer never wrote.
TEST(BufferTest, NewBytesReadAsZero)
{
	{
		auto used = CreateBuffer(4096);
		std::memset(used->GetData(), 0xAB, 4096);
	}
	auto fresh = CreateBuffer(4096);
	EXPECT_EQ(BufferContents(fresh), std::string(4096, '\0'));

	auto buffer = BufferOf("0123456789abcdef");
	// Shrinking to 4 keeps the capacity of 16, so bytes 4 to 15 still hold old text until the
	// growth back clears them.
	buffer->Resize(4);
	buffer->Resize(16);
	EXPECT_EQ(BufferContents(buffer), std::string("0123") + std::string(12, '\0'));
	// This growth goes past the capacity, so the part beyond the copied bytes must be zeroed in
	// the new memory too.
	buffer->Resize(64, true);
	EXPECT_EQ(buffer->PeekInt(60), 0);
	EXPECT_EQ(BufferContents(buffer), std::string("0123") + std::string(60, '\0'));

	// Sized first, memory made at the first growth: every byte is new.
	Buffer sized(8, false);
	sized.Resize(12);
	EXPECT_EQ(std::string(static_cast<const char*>(sized.GetData()), 12), std::string(12, '\0'));
}

TEST_F(BufferFileTest, SaveWithoutMemoryIsRefused)
{
	// The false argument sets a size of 16 without allocating, so there are no bytes that a save
	// could write.
	auto sized = std::make_shared<Buffer>(16, false);
	EXPECT_EQ(ErrorOf([&] { sized->Save(WidePath("never.bin")); }), "Illegal buffer offset.");
	EXPECT_FALSE(std::filesystem::exists(dir / "never.bin"));
	EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 0);
}

TEST_F(BufferFileTest, SaveReplacesWholeAndLoadBufferReadsBack)
{
	WriteBytes(dir / "file.bin", "old contents");
	auto buffer = BufferOf(std::string("new\0bytes", 9));
	EXPECT_TRUE(buffer->Save(WidePath("file.bin")));
	EXPECT_EQ(FileBytes(dir / "file.bin"), std::string("new\0bytes", 9));
	// Only the replaced file may remain in the folder, with no temporary file beside it.
	EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);

	auto loaded = LoadBuffer(WidePath("file.bin"));
	ASSERT_TRUE(loaded);
	EXPECT_EQ(BufferContents(loaded), std::string("new\0bytes", 9));
	EXPECT_FALSE(LoadBuffer(WidePath("missing.bin")));
	// A missing parent folder is reported as false and is not created.
	EXPECT_FALSE(buffer->Save(WidePath("no/such/folder.bin")));

	WriteBytes(dir / "empty.bin", "");
	auto empty = LoadBuffer(WidePath("empty.bin"));
	// An empty file loads as a buffer of size 0; null is kept for files that cannot be loaded.
	ASSERT_TRUE(empty);
	EXPECT_EQ(empty->GetSize(), 0u);
	// No memory is fine when the size is 0 as well, unlike the sized buffer without memory that is
	// refused above.
	EXPECT_TRUE(CreateBuffer()->Save(WidePath("zero.bin")));
	EXPECT_EQ(FileBytes(dir / "zero.bin"), "");
}

// Replacing a file must not change who may read it, overwrite what its owner protected, or
// turn a link into a plain file.
TEST_F(BufferFileTest, SaveKeepsModeLinksAndReadOnlyFiles)
{
	auto buffer = BufferOf("fresh");
	WriteBytes(dir / "secret.bin", "old");
	std::filesystem::permissions(dir / "secret.bin", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
	EXPECT_TRUE(buffer->Save(WidePath("secret.bin")));
	EXPECT_EQ(FileBytes(dir / "secret.bin"), "fresh");
	EXPECT_EQ(std::filesystem::status(dir / "secret.bin").permissions(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

	WriteBytes(dir / "locked.bin", "keep");
	std::filesystem::permissions(dir / "locked.bin", std::filesystem::perms::owner_read);
	// Renaming a new file over this one would need write access to the folder only, so the file's
	// own mode has to decide.
	EXPECT_FALSE(buffer->Save(WidePath("locked.bin")));
	EXPECT_EQ(FileBytes(dir / "locked.bin"), "keep");

	std::filesystem::create_directory(dir / "real");
	WriteBytes(dir / "real" / "target.bin", "old");
	// The link is relative, so its target must be resolved from the link's folder and not from the
	// working directory.
	std::filesystem::create_symlink("real/target.bin", dir / "link.bin");
	EXPECT_TRUE(buffer->Save(WidePath("link.bin")));
	EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.bin"));
	EXPECT_EQ(FileBytes(dir / "real" / "target.bin"), "fresh");
	// The four entries are secret.bin, locked.bin, real and link.bin.
	EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 4);
	EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "real"), std::filesystem::directory_iterator()), 1);
}

// A save never swaps a pipe or device for a plain file, also when a link leads to it.
TEST_F(BufferFileTest, SaveRefusesTargetsThatAreNoFiles)
{
	auto buffer = BufferOf("data");
	// Nothing reads from this pipe, so a save that simply opened it for writing would block
	// instead of returning false.
	ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
	std::filesystem::create_symlink("pipe", dir / "to-pipe");
	EXPECT_FALSE(buffer->Save(WidePath("pipe")));
	EXPECT_FALSE(buffer->Save(WidePath("to-pipe")));
	EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe"));
	EXPECT_TRUE(std::filesystem::is_symlink(dir / "to-pipe"));
	EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2);
}

TEST_F(BufferFileTest, LoadBufferOfAFolderIsNull)
{
	// Linux lets a folder be opened for reading, so a successful open alone does not prove that
	// there is a file to load.
	std::filesystem::create_directory(dir / "folder");
	EXPECT_FALSE(LoadBuffer(WidePath("folder")));
}

TEST(BufferPoolTest, ReuseTable)
{
	struct Case
	{
		uint64_t request;
		int pooledindex; // which pooled buffer comes back, -1 for a new one
		uint64_t pooledafter;
	};
	// The rows run in order on one pool, and nothing acquired is put back. The limit for 110 is
	// 275, so 300 is too large; for 120 it is exactly 300. By the last row the pool is empty.
	const Case cases[] = {
		{110, -1, 2}, // 300 > 2.5 x 110, and 100 is too small
		{120, 1, 1},  // exactly 2.5 x: reused, resized without reallocating
		{100, 0, 0},
		{90, -1, 0},
	};
	auto pool = CreateBufferPool(0);
	std::shared_ptr<Buffer> pooled[] = {CreateBuffer(100), CreateBuffer(300)};
	// The addresses are noted before release, so that reuse can be told from a new allocation.
	void* memory[] = {pooled[0]->GetData(), pooled[1]->GetData()};
	pool->Release(pooled[0]);
	pool->Release(pooled[1]);
	for (const Case& c : cases)
	{
		auto got = pool->Acquire(c.request);
		EXPECT_EQ(got->GetSize(), c.request);
		if (c.pooledindex < 0)
		{
			EXPECT_NE(got, pooled[0]);
			EXPECT_NE(got, pooled[1]);
		}
		else
		{
			EXPECT_EQ(got, pooled[c.pooledindex]) << c.request;
			EXPECT_EQ(got->GetData(), memory[c.pooledindex]);
		}
		EXPECT_EQ(pool->CountPooled(), c.pooledafter) << c.request;
	}
	// The buffer was handed out with size 120 but keeps its full capacity for later use.
	EXPECT_EQ(pooled[1]->GetCapacity(), 300u);
}

TEST(BufferPoolTest, EqualSizesComeBackInReleaseOrderAndTheMinimumApplies)
{
	auto pool = CreateBufferPool(64);
	auto first = CreateBuffer(64);
	auto second = CreateBuffer(64);
	pool->Release(first);
	pool->Release(second);
	// Releasing null is ignored and does not count as a pooled buffer.
	pool->Release(nullptr);
	EXPECT_EQ(pool->CountPooled(), 2u);
	// The request is raised to the minimum of 64, so the pooled buffers fit, and the one released
	// first comes back first.
	EXPECT_EQ(pool->Acquire(1), first);
	EXPECT_EQ(pool->Acquire(0), second);
	auto fresh = pool->Acquire(10);
	// The pool is empty by now, and the minimum sets the size of a new buffer too.
	EXPECT_EQ(fresh->GetSize(), 64u);
}
