#include "BufferStream.h"

#include <cstring>

#include "Buffer.h"
#include "FilesMessages.h"
#include "Print.h"

namespace Orvex
{
	BufferStream::BufferStream() = default;

	BufferStream::~BufferStream() = default;

	std::shared_ptr<Buffer> BufferStream::GetBuffer() const
	{
		return buffer;
	}

	void BufferStream::SetBuffer(std::shared_ptr<Buffer> newbuffer)
	{
		buffer = std::move(newbuffer);
		SetDirectBuffer(buffer.get());
		position = 0;
	}

	uint64_t BufferStream::GetPosition()
	{
		return position;
	}

	void BufferStream::Seek(uint64_t newposition)
	{
		if (newposition > GetSize()) RuntimeError(FilesMessages::BufferStreamOverrun);
		position = newposition;
	}

	uint64_t BufferStream::GetSize()
	{
		return buffer ? buffer->GetSize() : 0;
	}

	bool BufferStream::Eof()
	{
		return position >= GetSize();
	}

	void BufferStream::Close()
	{
		buffer.reset();
		SetDirectBuffer(nullptr);
		position = 0;
	}

	uint64_t BufferStream::Read(void* destination, uint64_t count)
	{
		if (!buffer || count == 0) return 0;
		// The buffer may be shared and shrunk by someone else, leaving the position past its end.
		const uint64_t end = buffer->GetSize();
		const uint64_t remaining = position >= end ? 0 : end - position;
		if (count > remaining) count = remaining;
		if (count == 0) return 0;
		// Memory the buffer holds is copied straight; a window onto a stream has none.
		if (const void* memory = buffer->GetData())
		{
			std::memmove(destination, static_cast<const uint8_t*>(memory) + position, count);
		}
		else
		{
			buffer->PeekMem(position, destination, count);
		}
		position += count;
		return count;
	}

	uint64_t BufferStream::Write(const void* source, uint64_t count)
	{
		if (!buffer || count == 0) return 0;
		if (count > UINT64_MAX - position) RuntimeError(FilesMessages::BufferResizeError);
		if (position + count > buffer->GetSize())
		{
			// Growing may move the memory; a source inside it (a stream copying its own bytes)
			// must be found again at its new address.
			const auto memory = reinterpret_cast<uintptr_t>(buffer->GetData());
			const auto from = reinterpret_cast<uintptr_t>(source);
			const bool inside = memory != 0 && from >= memory && from - memory < buffer->GetCapacity();
			const uint64_t offset = inside ? from - memory : 0;
			buffer->Resize(position + count, false);
			if (inside) source = static_cast<const uint8_t*>(buffer->GetData()) + offset;
		}
		buffer->PokeMem(position, source, count);
		position += count;
		return count;
	}

	std::shared_ptr<BufferStream> CreateBufferStream(std::shared_ptr<Buffer> buffer, const std::u16string& name)
	{
		auto stream = std::make_shared<BufferStream>();
		stream->SetBuffer(buffer ? std::move(buffer) : CreateBuffer(0));
		stream->SetPath(WString(name));
		return stream;
	}
}
