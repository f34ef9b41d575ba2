#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "../Core/String.h"

namespace Orvex::Core
{
	// Raised by LegacySceneReader when a value, count, size or offset reaches past the file; the
	// legacy reader turns it into a failed load.
	class LegacySceneOverrun : public std::runtime_error
	{
	public:
		LegacySceneOverrun() : std::runtime_error("legacy scene data ends early") {}
	};

	// The bytes of a legacy scene file with a read position. Every read is checked against the
	// bytes left, and a count or size is checked before anything loops over it or allocates for it,
	// so no header, however large its numbers, makes the reader work or allocate beyond the file.
	class LegacySceneReader
	{
	public:
		std::vector<uint8_t> bytes;
		uint64_t position = 0;

		uint64_t Remaining() const
		{
			return position < bytes.size() ? bytes.size() - position : 0;
		}

		// An absolute offset from the file; one past the last byte is allowed (nothing is left).
		void Seek(int64_t offset)
		{
			if (offset < 0 || uint64_t(offset) > bytes.size()) throw LegacySceneOverrun();
			position = uint64_t(offset);
		}

		// The start of count bytes, which the position moves past.
		const uint8_t* Take(uint64_t count)
		{
			if (count > Remaining()) throw LegacySceneOverrun();
			const uint8_t* start = bytes.data() + position;
			position += count;
			return start;
		}

		// count items of at least each bytes: a negative count or more bytes than are left raise.
		uint64_t Size(int64_t count, uint64_t each)
		{
			if (count < 0) throw LegacySceneOverrun();
			if (each != 0 && uint64_t(count) > Remaining() / each) throw LegacySceneOverrun();
			return uint64_t(count);
		}

		void Skip(uint64_t count)
		{
			Take(count);
		}

		int32_t Int()
		{
			int32_t value;
			std::memcpy(&value, Take(4), 4);
			return value;
		}

		float Float()
		{
			float value;
			std::memcpy(&value, Take(4), 4);
			return value;
		}

		// Bytes up to a zero byte, which is consumed; a text the file does not end raises.
		String Text()
		{
			const uint8_t* start = bytes.data() + position;
			const void* end = Remaining() != 0 ? std::memchr(start, 0, Remaining()) : nullptr;
			if (end == nullptr) throw LegacySceneOverrun();
			const uint64_t length = uint64_t(static_cast<const uint8_t*>(end) - start);
			position += length + 1;
			return String(reinterpret_cast<const char*>(start), length);
		}

		// Bytes up to a zero byte, LF or CR (a CR LF pair is consumed whole) or the end of the file.
		String Line()
		{
			const uint64_t start = position;
			while (position < bytes.size() && bytes[position] != 0 && bytes[position] != '\n' && bytes[position] != '\r') ++position;
			String line(reinterpret_cast<const char*>(bytes.data() + start), position - start);
			if (position < bytes.size())
			{
				const bool cr = bytes[position] == '\r';
				++position;
				if (cr && position < bytes.size() && bytes[position] == '\n') ++position;
			}
			return line;
		}
	};
}
