#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "TextureFormat.h"

namespace Orvex
{
	class Buffer;

	// What one pixel of an uncompressed format holds, for code that works channel by channel.
	enum class ChannelKind
	{
		U8,
		S8,
		U16,
		S16,
		F16,
		U32,
		S32,
		F32,
		Packed // bit fields, 64-bit channels and the renderer's own formats: only whole bytes
	};

	struct ChannelLayout
	{
		int32_t count = 0;
		ChannelKind kind = ChannelKind::Packed;
	};

	ChannelLayout GetChannelLayout(TextureFormat format);
	// Channel i of the pixel at p as a number (a half converted to float), and back: integers
	// are rounded half away from zero and clamped to their type.
	double ReadChannel(const uint8_t* p, ChannelKind kind, int32_t i);
	void WriteChannel(uint8_t* p, ChannelKind kind, int32_t i, double value);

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
