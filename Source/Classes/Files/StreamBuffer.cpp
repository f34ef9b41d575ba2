/*
 * Makes a range of a stream usable as a Buffer by turning window offsets into stream offsets.
 * PeekMem, PokeMem and CopyTo pass through StreamOffset for the bounds check before they seek,
 * while Clear and Save run over the whole window from baseoffset. The stream's position is shared
 * with whoever else uses the stream, so each operation seeks first and relies on no earlier
 * position.
 */
#include "StreamBuffer.h"

#include <algorithm>
#include <vector>

#include "FilesMessages.h"
#include "Print.h"
#include "Stream.h"

namespace Orvex
{
	StreamBuffer::StreamBuffer(std::shared_ptr<Stream> newstream, uint64_t newbaseoffset, uint64_t length) : stream(std::move(newstream)), baseoffset(newbaseoffset)
	{
		size = length;
	}

	StreamBuffer::~StreamBuffer() = default;

	std::shared_ptr<Stream> StreamBuffer::GetStream() const
	{
		return stream;
	}

	uint64_t StreamBuffer::GetBaseOffset() const
	{
		return baseoffset;
	}

	uint64_t StreamBuffer::StreamOffset(uint64_t offset, uint64_t count)
	{
		CheckRange(offset, count);
		// Tested by subtraction, because baseoffset + offset + count could itself wrap. With
		// baseoffset 2^64 - 10, offset 4 and count 8 the limit is 2^64 - 13, so this raises.
		if (baseoffset > UINT64_MAX - offset - count) RuntimeError(FilesMessages::IllegalBufferOffset);
		return baseoffset + offset;
	}

	void StreamBuffer::PeekMem(uint64_t offset, void* destination, uint64_t count)
	{
		// An empty range returns before the range check and the seek, so even an offset outside
		// the window raises nothing and the stream's position stays put.
		if (count == 0) return;
		stream->Seek(StreamOffset(offset, count));
		stream->Read(destination, count);
	}

	void StreamBuffer::PokeMem(uint64_t offset, const void* source, uint64_t count)
	{
		if (count == 0) return;
		stream->Seek(StreamOffset(offset, count));
		stream->Write(source, count);
	}

	void StreamBuffer::Clear()
	{
		// One seek is enough, as each WriteByte moves the position on by one.
		stream->Seek(baseoffset);
		for (uint64_t i = 0; i < size; ++i) stream->WriteByte(0);
	}

	bool StreamBuffer::Resize(uint64_t newsize, bool extraroom)
	{
		RuntimeError(FilesMessages::StreamBufferResize);
	}

	void StreamBuffer::CopyTo(uint64_t sourceoffset, std::shared_ptr<Buffer> destination, uint64_t destinationoffset, uint64_t count)
	{
		if (count == 0) return;
		const uint64_t from = StreamOffset(sourceoffset, count);
		const uint64_t destinationsize = destination ? destination->GetSize() : 0;
		// A null destination counts as size 0, so it raises here for a nonzero count. The
		// subtraction is reached only when destinationoffset fits, so it cannot wrap.
		if (destinationoffset > destinationsize || count > destinationsize - destinationoffset) RuntimeError(FilesMessages::IllegalBufferOffset);
		auto window = std::dynamic_pointer_cast<StreamBuffer>(destination);
		// Both ranges are compared by their last byte: with count 4 and source 0, destination 3
		// overlaps (3 >= 3) and destination 4 does not.
		if (window.get() == this && sourceoffset + count - 1 >= destinationoffset && destinationoffset + count - 1 >= sourceoffset)
		{
			RuntimeError(FilesMessages::MemoryCopyOverlap);
		}
		if (window)
		{
			const uint64_t to = window->StreamOffset(destinationoffset, count);
			// Two windows may overlap in one stream: when the destination lies further on, a
			// forward copy would read bytes it has already overwritten, so copy from the end.
			const bool backward = window->stream == stream && to > from;
			for (uint64_t k = 0; k < count; ++k)
			{
				const uint64_t i = backward ? count - 1 - k : k;
				// Seeks for every byte, since PokeByte may have moved the position of the same
				// stream. Copying 4 bytes from 0 to 2 starts with byte 3 going to 5, before 3 is
				// overwritten.
				stream->Seek(from + i);
				const uint8_t b = stream->ReadByte();
				window->PokeByte(destinationoffset + i, b);
			}
			return;
		}
		auto* memory = static_cast<uint8_t*>(destination->GetData());
		if (memory == nullptr) RuntimeError(FilesMessages::IllegalBufferOffset);
		stream->Seek(from);
		stream->Read(memory + destinationoffset, count);
	}

	bool StreamBuffer::Save(const WString& path)
	{
		return ReplaceFile(path, [this](Stream& file)
		{
			std::vector<uint8_t> chunk;
			stream->Seek(baseoffset);
			for (uint64_t done = 0; done < size;)
			{
				// A window of 100000 bytes goes out as 65536 and then 34464, so memory use stays
				// bounded for long windows.
				const uint64_t step = std::min<uint64_t>(size - done, 65536);
				// Bytes a memory stream does not have read as zero, as ReadByte answers there.
				chunk.assign(step, 0);
				stream->Read(chunk.data(), step);
				file.Write(chunk.data(), step);
				done += step;
			}
		});
	}

	std::shared_ptr<StreamBuffer> CreateStreamBuffer(std::shared_ptr<Stream> stream, uint64_t baseoffset, uint64_t length)
	{
		return std::make_shared<StreamBuffer>(std::move(stream), baseoffset, length);
	}
}
