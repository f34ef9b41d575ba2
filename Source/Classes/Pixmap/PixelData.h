#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Orvex
{
	class Buffer;

	// The bytes of a pixel buffer for code that walks whole images: the buffer's own memory, or
	// a copy for a buffer that has none (a window onto a stream). Null when the buffer holds
	// fewer bytes than the image needs (a script may have resized it), so nothing is read past it.
	class PixelSource
	{
		std::vector<uint8_t> copy;
		const uint8_t* data = nullptr;

	public:
		PixelSource(const std::shared_ptr<Buffer>& buffer, uint64_t needed);
		const uint8_t* Get() const { return data; }
		explicit operator bool() const { return data != nullptr; }
	};

	// Writable bytes of a pixel buffer: its memory, or a scratch copy written back by Commit.
	class PixelTarget
	{
		std::shared_ptr<Buffer> buffer;
		std::vector<uint8_t> scratch;
		uint8_t* data = nullptr;
		uint64_t count = 0;

	public:
		PixelTarget(const std::shared_ptr<Buffer>& buffer, uint64_t needed);
		uint8_t* Get() const { return data; }
		explicit operator bool() const { return data != nullptr; }
		void Commit();
	};
}
