#pragma once

#include <cstdint>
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
		// Changed only by SetBuffer and Close, which keep the direct buffer of the typed reads on it.
		std::shared_ptr<Buffer> buffer;

	protected:
		// The buffer for subclasses that fill it; null after Close.
		Buffer* HeldBuffer() const
		{
			return buffer.get();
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
		uint64_t Write(const void* source, uint64_t count) override;
	};

	// Wraps the buffer, or a new empty one when it is null; the name becomes the stream's path.
	std::shared_ptr<BufferStream> CreateBufferStream(std::shared_ptr<Buffer> buffer = nullptr, const std::u16string& name = std::u16string());
}
