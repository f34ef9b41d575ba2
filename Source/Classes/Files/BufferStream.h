#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Stream.h"

namespace Orvex
{
	class Buffer;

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
		bool ReadDirect(T& value);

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
		// these answer the same with one bounds check and a copy.
		uint8_t ReadByte() override;
		uint16_t ReadShort() override;
		int32_t ReadInt() override;
		float ReadFloat() override;
		double ReadDouble() override;
		uint64_t Write(const void* source, uint64_t count) override;
	};

	// Wraps the buffer, or a new empty one when it is null; the name becomes the stream's path.
	std::shared_ptr<BufferStream> CreateBufferStream(std::shared_ptr<Buffer> buffer = nullptr, const std::u16string& name = std::u16string());
}
