/*
 * Writes bytes at a movable position into a growing heap block. The typed and text writes end in
 * the raw Write, which lets Resize make room and then moves the position past the new bytes. To
 * hand the block over, take Data and GetSize before Release, since it resets both.
 */
#include "MemWriter.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace Orvex::PluginSDK
{
	MemWriter::MemWriter() = default;

	MemWriter::~MemWriter()
	{
		std::free(data);
	}

	void MemWriter::Release()
	{
		data = nullptr;
		size = 0;
		position = 0;
		capacity = 0;
	}

	uint64_t MemWriter::GetSize()
	{
		return size;
	}

	void MemWriter::Seek(uint64_t newposition)
	{
		position = newposition;
	}

	uint64_t MemWriter::GetPosition()
	{
		return position;
	}

	uint64_t MemWriter::GetCapacity() const
	{
		return capacity;
	}

	void MemWriter::Resize(uint64_t newsize)
	{
		if (newsize == 0)
		{
			std::free(data);
			data = nullptr;
			size = 0;
			capacity = 0;
			return;
		}
		if (newsize < capacity)
		{
			size = newsize;
			return;
		}
		// Spare room saves reallocations: size 10 gets capacity 13, so sizes up to 12 fit without
		// another.
		const double grown = double(newsize) * 1.3;
		// The 64-bit maximum becomes 2^64 as a double, so >= refuses what the cast below could not
		// hold.
		if (grown >= double(std::numeric_limits<uint64_t>::max()) || grown >= double(std::numeric_limits<std::size_t>::max())) throw AllocationFailed;
		const uint64_t newcapacity = uint64_t(grown);
		void* block = std::realloc(data, newcapacity);
		// A failed realloc keeps the old block, so the fields change only after this test.
		if (block == nullptr) throw AllocationFailed;
		data = static_cast<uint8_t*>(block);
		capacity = newcapacity;
		size = newsize;
	}

	void MemWriter::Write(const void* source, uint64_t count)
	{
		if (count == 0) return;
		if (count > std::numeric_limits<uint64_t>::max() - position) throw AllocationFailed;
		const uint64_t end = position + count;
		// Resize overwrites size, and the gap starts at the old one: size 4 with position 10
		// clears bytes 4 to 9.
		const uint64_t oldsize = size;
		if (end >= size) Resize(end);
		// Bytes skipped by a seek past the end would otherwise carry whatever the heap held.
		if (position > oldsize) std::memset(data + oldsize, 0, position - oldsize);
		std::memcpy(data + position, source, count);
		position = end;
	}

	void MemWriter::WriteString(const std::string& text, bool terminate)
	{
		Write(text.data(), text.size());
		if (terminate) Write(char(0));
	}

	void MemWriter::WriteWString(const std::u16string& text, bool terminate)
	{
		Write(text.data(), text.size() * sizeof(char16_t));
		if (terminate) Write(char16_t(0));
	}

	void* MemWriter::Data()
	{
		// Growth may move the block, which makes a pointer taken earlier invalid.
		return data;
	}
}
