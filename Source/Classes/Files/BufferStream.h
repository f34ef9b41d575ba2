#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "Buffer.h"
#include "Stream.h"

namespace Orvex
{
	// A stream over the bytes of a Buffer, which grows to fit every write past its end. It needs
	// no permissions; reads past the end come back short instead of raising, so ReadByte answers 0
	// there and text reads stop. After Close it has no buffer and behaves as an empty stream.
	class BufferStream : public Stream
	{
	protected:
		std::shared_ptr<Buffer> buffer;

		// One value straight out of the buffer's memory; false (nothing read) when the buffer has
		// no memory or too few bytes are left, which the caller hands to the general path.
		template <typename T>
		bool ReadDirect(T& value)
		{
			const Buffer* held = buffer.get();
			if (held == nullptr) return false;
			uint64_t end;
			const uint8_t* memory = held->HeldMemory(end);
			if (memory == nullptr || position >= end || end - position < sizeof(T)) return false;
			std::memcpy(&value, memory + position, sizeof(T));
			position += sizeof(T);
			return true;
		}

	public:
		BufferStream();
		~BufferStream() override;

		// Null after Close. Others may share it and read what was written.
		std::shared_ptr<Buffer> GetBuffer() const;
		void SetBuffer(std::shared_ptr<Buffer> buffer);

		uint64_t GetPosition() override;
		// Raises "BufferStream overrun error." beyond the size; the size itself is allowed.
		void Seek(uint64_t position) override;
		uint64_t GetSize() override;
		bool Eof() override;
		void Close() override;
		uint64_t Read(void* destination, uint64_t count) override;
		// The general forms through Remaining and Read cost several virtual calls per value;
		// these answer the same with one bounds check and a copy. They are final and inline, so
		// a caller that holds a BufferStream reads without any call at all; the general form
		// serves what the memory cannot.
		uint8_t ReadByte() final
		{
			uint8_t value = 0;
			if (ReadDirect(value)) [[likely]]
				return value;
			return Stream::ReadByte();
		}
		uint16_t ReadShort() final
		{
			uint16_t value = 0;
			if (ReadDirect(value)) [[likely]]
				return value;
			return Stream::ReadShort();
		}
		int32_t ReadInt() final
		{
			int32_t value = 0;
			if (ReadDirect(value)) [[likely]]
				return value;
			return Stream::ReadInt();
		}
		float ReadFloat() final
		{
			float value = 0;
			if (ReadDirect(value)) [[likely]]
				return value;
			return Stream::ReadFloat();
		}
		double ReadDouble() final
		{
			double value = 0;
			if (ReadDirect(value)) [[likely]]
				return value;
			return Stream::ReadDouble();
		}
		uint64_t Write(const void* source, uint64_t count) override;
	};

	// Wraps the buffer, or a new empty one when it is null; the name becomes the stream's path.
	std::shared_ptr<BufferStream> CreateBufferStream(std::shared_ptr<Buffer> buffer = nullptr, const std::u16string& name = std::u16string());
}
