/*
 * Manages a block of raw bytes that is either heap memory of its own or memory wrapped for another
 * owner, and creates, loads and saves such blocks. The typed pokes and peeks end in PokeMem and
 * PeekMem, which check the range and copy. Size is the limit that is checked, while capacity only
 * decides when Resize must reallocate. A buffer can have a size but no memory, so null data is
 * tested apart from the range.
 */
#include "Buffer.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "File.h"
#include "FilesMessages.h"
#include "Print.h"
#include "Stream.h"

namespace Orvex
{
	Buffer::Buffer() = default;

	Buffer::Buffer(uint64_t newsize, bool newstatic) : isstatic(newstatic), capacity(newsize), size(newsize) {}

	Buffer::~Buffer()
	{
		// Blocks allocated by Resize go back to the heap here. Static memory is left to its owner,
		// whose reference is dropped only after this body has run.
		if (!isstatic) std::free(data);
		data = nullptr;
	}

	void Buffer::AttachStatic(void* memory, std::shared_ptr<Object> newowner)
	{
		// Expects a buffer without memory, since overwriting data would lose an older block. The
		// size is not set here: it comes from the constructor.
		Assert(data == nullptr);
		isstatic = true;
		data = memory;
		owner = std::move(newowner);
	}

	uint64_t Buffer::GetCapacity() const
	{
		return capacity;
	}

	bool Buffer::IsStatic() const
	{
		return isstatic;
	}

	void Buffer::CheckRange(uint64_t offset, uint64_t count)
	{
		const uint64_t end = GetSize();
		// Subtracting from end avoids the wrap that offset + count could have. With a size of 10,
		// offset 8 and count 2^64 - 4 would add up to 4 and seem to fit, but here the count is
		// compared with 2 and refused.
		if (offset > end || count > end - offset) RuntimeError(FilesMessages::IllegalBufferOffset);
	}

	void Buffer::PokeMem(uint64_t offset, const void* source, uint64_t count)
	{
		// A count of zero returns before the check, so it is accepted at any offset and with null
		// pointers.
		if (count == 0) return;
		CheckRange(offset, count);
		// A sized buffer whose memory was never attached has nothing to write to.
		if (data == nullptr) RuntimeError(FilesMessages::IllegalBufferOffset);
		std::memmove(static_cast<uint8_t*>(data) + offset, source, count);
	}

	void Buffer::PeekMem(uint64_t offset, void* destination, uint64_t count)
	{
		if (count == 0) return;
		CheckRange(offset, count);
		if (data == nullptr) RuntimeError(FilesMessages::IllegalBufferOffset);
		std::memmove(destination, static_cast<const uint8_t*>(data) + offset, count);
	}

	void* Buffer::GetData()
	{
		return data;
	}

	void Buffer::Clear()
	{
		if (data != nullptr && size > 0) std::memset(data, 0, size);
	}

	uint64_t Buffer::GetSize()
	{
		return size;
	}

	bool Buffer::Resize(uint64_t newsize, bool extraroom)
	{
		// Asking for the current size returns before the static check, so a static buffer accepts
		// that one request.
		if (newsize == size) return false;
		if (isstatic) RuntimeError(FilesMessages::StaticBankResize);
		// A buffer sized without memory has written nothing yet.
		const uint64_t written = data != nullptr ? size : 0;
		// True once a fresh block is known to be zero, which spares the clearing below. A buffer
		// shrunk from 100 to 40 bytes and grown back keeps its block, so this stays false and
		// bytes 40 to 99 are cleared.
		bool zeroed = false;
		if (newsize > capacity)
		{
			uint64_t newcapacity = newsize;
			if (data != nullptr && extraroom)
			{
				// A request for 1000 bytes reserves 1300, so a buffer that grows in small steps
				// reallocates less often.
				const double grown = static_cast<double>(newsize) * 1.3;
				// Beyond 2^64 the conversion is undefined; such a request fails at allocation anyway.
				if (grown < 18446744073709551616.0) newcapacity = std::max(newsize, static_cast<uint64_t>(grown));
			}
			void* memory = nullptr;
			if (newcapacity <= std::numeric_limits<std::size_t>::max())
			{
				// A first block comes zeroed: a large one as fresh pages that stay untouched until
				// written (clearing the device's 44 MB vertex copy took half a second of page faults).
				zeroed = data == nullptr;
				memory = data != nullptr ? std::realloc(data, newcapacity) : std::calloc(1, newcapacity);
			}
			// The old block, size and capacity stay valid when the allocation fails.
			if (memory == nullptr) RuntimeError(FilesMessages::BufferResizeError);
			data = memory;
			capacity = newcapacity;
		}
		// Bytes never written read as zero: the heap's old contents (or what a shrink left) must not show.
		if (newsize > written && data != nullptr && !zeroed) std::memset(static_cast<uint8_t*>(data) + written, 0, newsize - written);
		size = newsize;
		// Capacity must fall to 0 together with the block; otherwise the next growth would seem to
		// fit and no memory would be allocated.
		if (newsize == 0)
		{
			std::free(data);
			data = nullptr;
			capacity = 0;
		}
		return true;
	}

	void Buffer::PokeByte(uint64_t offset, uint8_t value)
	{
		PokeMem(offset, &value, sizeof(value));
	}

	void Buffer::PokeShort(uint64_t offset, uint16_t value)
	{
		PokeMem(offset, &value, sizeof(value));
	}

	void Buffer::PokeInt(uint64_t offset, int32_t value)
	{
		PokeMem(offset, &value, sizeof(value));
	}

	void Buffer::PokeFloat(uint64_t offset, float value)
	{
		PokeMem(offset, &value, sizeof(value));
	}

	void Buffer::PokeDouble(uint64_t offset, double value)
	{
		PokeMem(offset, &value, sizeof(value));
	}

	void Buffer::PokeString(uint64_t offset, const String& text)
	{
		// Text and terminator are checked as one range: 5 characters at offset 3 need a size of at
		// least 9.
		CheckRange(offset, static_cast<uint64_t>(text.size()) + 1);
		PokeMem(offset, text.data(), text.size());
		PokeByte(offset + text.size(), 0);
	}

	void Buffer::PokeWString(uint64_t offset, const WString& text)
	{
		// The length counts 16-bit units but the offset counts bytes, so 3 units fill 6 bytes and
		// the zero unit follows at offset + 6.
		const uint64_t bytes = static_cast<uint64_t>(text.size()) * 2;
		CheckRange(offset, bytes + 2);
		PokeMem(offset, text.data(), bytes);
		PokeShort(offset + bytes, 0);
	}

	uint8_t Buffer::PeekByte(uint64_t offset)
	{
		return PeekValue<uint8_t>(offset);
	}

	uint16_t Buffer::PeekShort(uint64_t offset)
	{
		return PeekValue<uint16_t>(offset);
	}

	int32_t Buffer::PeekInt(uint64_t offset)
	{
		return PeekValue<int32_t>(offset);
	}

	float Buffer::PeekFloat(uint64_t offset)
	{
		return PeekValue<float>(offset);
	}

	double Buffer::PeekDouble(uint64_t offset)
	{
		return PeekValue<double>(offset);
	}

	String Buffer::PeekString(int32_t offset)
	{
		std::string text;
		if (offset < 0) return String(std::move(text));
		const uint64_t end = GetSize();
		for (uint64_t at = static_cast<uint64_t>(offset); at < end; ++at)
		{
			const uint8_t b = PeekByte(at);
			if (b == 0) break;
			text.push_back(static_cast<char>(b));
		}
		return String(std::move(text));
	}

	WString Buffer::PeekWString(int32_t offset)
	{
		std::u16string text;
		if (offset < 0) return WString(std::move(text));
		const uint64_t end = GetSize();
		// Only whole units are read: with a size of 7, those at bytes 0, 2 and 4 are, and the odd
		// last byte is ignored. Testing end >= 2 first keeps end - 2 from wrapping for sizes 0 and
		// 1.
		for (uint64_t at = static_cast<uint64_t>(offset) * 2; end >= 2 && at <= end - 2; at += 2)
		{
			const uint16_t unit = PeekShort(at);
			if (unit == 0) break;
			text.push_back(static_cast<char16_t>(unit));
		}
		return WString(std::move(text));
	}

	void Buffer::CopyTo(uint64_t sourceoffset, std::shared_ptr<Buffer> destination, uint64_t destinationoffset, uint64_t count)
	{
		if (count == 0) return;
		CheckRange(sourceoffset, count);
		if (!destination) RuntimeError(FilesMessages::IllegalBufferOffset);
		destination->CheckRange(destinationoffset, count);
		if (data == nullptr) RuntimeError(FilesMessages::IllegalBufferOffset);
		// Compares the last byte of each range with the start of the other. Copying 4 bytes from 0
		// to 4 passes because the source ends at 3, while copying them to 3 is refused. The range
		// checks above keep these sums from wrapping.
		if (destination->GetData() == data && sourceoffset + count - 1 >= destinationoffset && destinationoffset + count - 1 >= sourceoffset)
		{
			RuntimeError(FilesMessages::MemoryCopyOverlap);
		}
		destination->PokeMem(destinationoffset, static_cast<const uint8_t*>(data) + sourceoffset, count);
	}

	bool Buffer::Save(const WString& path)
	{
		// A sized buffer whose memory was never attached has nothing to write.
		if (data == nullptr && size > 0) RuntimeError(FilesMessages::IllegalBufferOffset);
		return ReplaceFile(path, [this](Stream& stream) { stream.Write(data, size); });
	}

	std::shared_ptr<Buffer> CreateBuffer(uint64_t size)
	{
		auto buffer = std::make_shared<Buffer>();
		// With no memory held yet, Resize allocates exactly this size and the bytes start as zero.
		if (size != 0) buffer->Resize(size, false);
		return buffer;
	}

	std::shared_ptr<Buffer> CreateStaticBuffer(void* memory, uint64_t size, std::shared_ptr<Object> owner)
	{
		if (memory == nullptr) return nullptr;
		auto buffer = std::make_shared<Buffer>(size, true);
		// The constructor has recorded the size; this adds the pointer and the reference that
		// keeps its owner alive.
		buffer->AttachStatic(memory, std::move(owner));
		return buffer;
	}

	std::shared_ptr<Buffer> LoadBuffer(const WString& path, int32_t flags)
	{
		// Through ReadFile, so URLs, packages and built-in files load as files on disk do.
		auto stream = ReadFile(path, static_cast<LoadFlags>(flags));
		if (!stream) return nullptr;
		// 64-bit throughout: files of 2 GiB and more load whole.
		const uint64_t length = stream->GetSize();
		// An empty file gives a buffer without memory, so the read below gets a null destination
		// with a count of 0.
		auto buffer = CreateBuffer(length);
		stream->Read(buffer->GetData(), length);
		stream->Close();
		return buffer;
	}
}
