#pragma once

#include <cstdint>
#include <string>

namespace Orvex::PluginSDK
{
	// Reads a block of memory that somebody else owns. Every read is checked against the block's
	// size: one that would reach past the end prints "Memory accessed outside of bounds." and throws
	// that text as a C string, leaving the position where it was.
	class MemReader
	{
	public:
		MemReader(const void* data, uint64_t size);
		virtual ~MemReader();

		virtual uint64_t GetSize();
		// The block's first byte, not the position's.
		virtual const void* Data();
		// Not checked: a bad position shows at the next read.
		virtual void Seek(uint64_t position);
		virtual uint64_t GetPosition();
		virtual void Read(void* destination, uint64_t count);
		// Text up to a zero unit (consumed, not returned), or until maxlength units when it is
		// above 0, or until the end of the block for narrow text; a wide text without its zero
		// unit runs into the end and throws.
		virtual std::string ReadString(uint64_t maxlength = 0);
		virtual std::u16string ReadWString(uint64_t maxlength = 0);
		// Up to a zero byte, a line feed or a carriage return, which is consumed.
		virtual std::string ReadLine(uint64_t maxlength = 0);

		template <typename T>
		void Read(T& value)
		{
			Read(&value, sizeof(T));
		}

		// Bytes between the position and the end; 0 when the position is past the end.
		uint64_t Remaining() const;

	private:
		const uint8_t* data = nullptr;
		uint64_t size = 0;
		uint64_t position = 0;
	};

	// The text every out-of-bounds read throws.
	inline constexpr const char* OutOfBounds = "Memory accessed outside of bounds.";
}
