/*
 * Walks through a block of bytes with one position that the reads share and Seek moves, so the
 * order of calls decides what comes back. The text reads differ only in their stop test and fetch
 * unit by unit through Read, which holds the bounds check. A text read that throws midway
 * therefore leaves the position after the units already taken.
 */
#include "MemReader.h"

#include <cstdio>
#include <cstring>

namespace Orvex::PluginSDK
{
	MemReader::MemReader(const void* newdata, uint64_t newsize) : data(static_cast<const uint8_t*>(newdata)), size(newsize) {}

	MemReader::~MemReader()
	{
		data = nullptr;
		size = 0;
		position = 0;
	}

	uint64_t MemReader::GetSize()
	{
		return size;
	}

	const void* MemReader::Data()
	{
		return data;
	}

	void MemReader::Seek(uint64_t newposition)
	{
		position = newposition;
	}

	uint64_t MemReader::GetPosition()
	{
		return position;
	}

	uint64_t MemReader::Remaining() const
	{
		return position < size ? size - position : 0;
	}

	void MemReader::Read(void* destination, uint64_t count)
	{
		// Compared without adding to the position, which could wrap around.
		if (position > size || count > size - position)
		{
			std::fputs(OutOfBounds, stdout);
			std::fflush(stdout);
			throw OutOfBounds;
		}
		// Tested after the bounds, so an empty read past the end still throws; memcpy must not get
		// null pointers even for zero bytes.
		if (count == 0) return;
		std::memcpy(destination, data + position, count);
		position += count;
	}

	namespace
	{
		// Reads units of T until a stop unit, the limit, or (through Read) the end of the block.
		template <typename T, typename Stop>
		std::basic_string<T> ReadText(MemReader& reader, uint64_t maxlength, Stop stop)
		{
			// Remaining counts bytes, so narrow text without a stop unit ends exactly at the
			// block's end.
			const uint64_t limit = maxlength > 0 ? maxlength : reader.Remaining();
			std::basic_string<T> text;
			for (;;)
			{
				T unit = 0;
				reader.Read(&unit, sizeof(T));
				if (stop(unit)) break;
				text += unit;
				// Leaving here consumes no stop unit: "abcd" read with maxlength 4 leaves its zero
				// for the next read.
				if (text.size() >= limit) break;
			}
			return text;
		}
	}

	std::string MemReader::ReadString(uint64_t maxlength)
	{
		return ReadText<char>(*this, maxlength, [](char c) { return c == 0; });
	}

	std::u16string MemReader::ReadWString(uint64_t maxlength)
	{
		return ReadText<char16_t>(*this, maxlength, [](char16_t c) { return c == 0; });
	}

	std::string MemReader::ReadLine(uint64_t maxlength)
	{
		return ReadText<char>(*this, maxlength, [](char c) { return c == 0 || c == '\n' || c == '\r'; });
	}
}
