#pragma once

#include <cstdint>
#include <memory>

#include "Buffer.h"

namespace Orvex
{
	class Stream;

	// A window of fixed length at a fixed offset in a stream, seen as a Buffer: it holds no memory
	// (GetData answers null) and every peek and poke seeks the stream and reads or writes there,
	// leaving the stream's position after the last byte touched. It keeps its stream alive.
	class StreamBuffer : public Buffer
	{
	protected:
		std::shared_ptr<Stream> stream;
		uint64_t baseoffset = 0;

		// The stream offset of a range of the window, after checking that the range lies inside
		// the window and that the window's end can be reached without wrapping past 2^64.
		uint64_t StreamOffset(uint64_t offset, uint64_t count);

	public:
		StreamBuffer(std::shared_ptr<Stream> stream, uint64_t baseoffset, uint64_t length);
		~StreamBuffer() override;

		std::shared_ptr<Stream> GetStream() const;
		uint64_t GetBaseOffset() const;

		void PokeMem(uint64_t offset, const void* source, uint64_t count) override;
		void PeekMem(uint64_t offset, void* destination, uint64_t count) override;
		void Clear() override;
		// Always raises "StreamBuffers cannot be resized.".
		bool Resize(uint64_t size, bool extraroom = false) override;
		// Windows over one stream copy as memmove does; a window onto itself with overlapping
		// ranges raises "Memory copy overlap.".
		void CopyTo(uint64_t sourceoffset, std::shared_ptr<Buffer> destination, uint64_t destinationoffset, uint64_t count) override;
		bool Save(const WString& path) override;
	};

	std::shared_ptr<StreamBuffer> CreateStreamBuffer(std::shared_ptr<Stream> stream, uint64_t baseoffset, uint64_t length);
}
