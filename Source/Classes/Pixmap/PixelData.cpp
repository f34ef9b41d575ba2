/*
 * Reads and writes pixel channels as numbers and gives whole-image code direct access to a
 * buffer's bytes. GetChannelLayout says how many channels a format has and of which kind, and
 * ReadChannel and WriteChannel use that kind to convert to and from double. PixelSource and
 * PixelTarget hand out the buffer's own memory, or a copy when it has none. Writes through a
 * PixelTarget are sure to reach the buffer only after Commit.
 */
#include "PixelData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <Imath/half.h>

#include "../Files/Buffer.h"

namespace Orvex
{
	ChannelLayout GetChannelLayout(TextureFormat format)
	{
		switch (format)
		{
		case 9: case 13: case 15: return {1, ChannelKind::U8};
		case 10: case 14: return {1, ChannelKind::S8};
		case 16: case 20: case 22: return {2, ChannelKind::U8};
		case 17: case 21: return {2, ChannelKind::S8};
		case 23: case 29: case 30: case 36: return {3, ChannelKind::U8};
		case 24: case 31: return {3, ChannelKind::S8};
		case 37: case 41: case 43: case 44: case 50: return {4, ChannelKind::U8};
		case 38: case 42: case 45: return {4, ChannelKind::S8};
		case 70: case 74: case 124: return {1, ChannelKind::U16};
		case 71: case 75: return {1, ChannelKind::S16};
		case 76: return {1, ChannelKind::F16};
		case 77: case 81: return {2, ChannelKind::U16};
		case 78: case 82: return {2, ChannelKind::S16};
		case 83: return {2, ChannelKind::F16};
		case 84: case 86: case 88: return {3, ChannelKind::U16};
		case 85: case 87: case 89: return {3, ChannelKind::S16};
		case 90: return {3, ChannelKind::F16};
		case 91: case 93: case 95: return {4, ChannelKind::U16};
		case 92: case 94: case 96: return {4, ChannelKind::S16};
		case 97: return {4, ChannelKind::F16};
		case 98: return {1, ChannelKind::U32};
		case 99: return {1, ChannelKind::S32};
		case 100: case 126: return {1, ChannelKind::F32};
		case 101: return {2, ChannelKind::U32};
		case 102: return {2, ChannelKind::S32};
		case 103: return {2, ChannelKind::F32};
		case 104: return {3, ChannelKind::U32};
		case 105: return {3, ChannelKind::S32};
		case 106: return {3, ChannelKind::F32};
		case 107: return {4, ChannelKind::U32};
		case 108: return {4, ChannelKind::S32};
		case 109: return {4, ChannelKind::F32};
		// A count of 0 tells callers that the pixel cannot be split into channels.
		default: return {0, ChannelKind::Packed};
		}
	}

	namespace
	{
		template <typename T>
		T Load(const uint8_t* p, int32_t i)
		{
			T value;
			// Copied rather than cast, because a pixel may start at an address that does not suit
			// T.
			std::memcpy(&value, p + i * static_cast<int32_t>(sizeof(T)), sizeof(T));
			return value;
		}

		template <typename T>
		void Store(uint8_t* p, int32_t i, T value)
		{
			std::memcpy(p + i * static_cast<int32_t>(sizeof(T)), &value, sizeof(T));
		}

		template <typename T>
		T RoundTo(double value)
		{
			// The limits of the integer types used here, up to 32 bits, are exact in a double. For
			// uint8_t, 2.5 becomes 3, 300 becomes 255 and -4 becomes 0; clamping first keeps the
			// cast in range.
			const double low = static_cast<double>(std::numeric_limits<T>::min());
			const double high = static_cast<double>(std::numeric_limits<T>::max());
			return static_cast<T>(std::clamp(std::round(value), low, high));
		}
	}

	double ReadChannel(const uint8_t* p, ChannelKind kind, int32_t i)
	{
		switch (kind)
		{
		case ChannelKind::U8: return p[i];
		// The cast brings back the sign: byte 0xFF reads as -1.
		case ChannelKind::S8: return static_cast<int8_t>(p[i]);
		case ChannelKind::U16: return Load<uint16_t>(p, i);
		case ChannelKind::S16: return Load<int16_t>(p, i);
		case ChannelKind::F16:
		{
			Imath::half h;
			h.setBits(Load<uint16_t>(p, i));
			return static_cast<float>(h);
		}
		case ChannelKind::U32: return Load<uint32_t>(p, i);
		case ChannelKind::S32: return Load<int32_t>(p, i);
		case ChannelKind::F32: return Load<float>(p, i);
		default: return p[i];
		}
	}

	void WriteChannel(uint8_t* p, ChannelKind kind, int32_t i, double value)
	{
		switch (kind)
		{
		case ChannelKind::U8: p[i] = RoundTo<uint8_t>(value); break;
		case ChannelKind::S8: Store(p, i, RoundTo<int8_t>(value)); break;
		case ChannelKind::U16: Store(p, i, RoundTo<uint16_t>(value)); break;
		case ChannelKind::S16: Store(p, i, RoundTo<int16_t>(value)); break;
		// Floats are neither rounded to whole numbers nor clamped; 100000 is too large for a half
		// and becomes infinity.
		case ChannelKind::F16: Store(p, i, Imath::half(static_cast<float>(value)).bits()); break;
		case ChannelKind::U32: Store(p, i, RoundTo<uint32_t>(value)); break;
		case ChannelKind::S32: Store(p, i, RoundTo<int32_t>(value)); break;
		case ChannelKind::F32: Store(p, i, static_cast<float>(value)); break;
		default: p[i] = RoundTo<uint8_t>(value); break;
		}
	}

	PixelSource::PixelSource(const std::shared_ptr<Buffer>& buffer, uint64_t needed)
	{
		// Leaving data null is how failure is reported, so callers test the object before using
		// Get.
		if (!buffer || buffer->GetSize() < needed) return;
		// This pointer does not keep the buffer alive: the caller must hold the buffer, and not
		// resize it, while the source is in use.
		data = static_cast<const uint8_t*>(buffer->GetData());
		if (data == nullptr && needed != 0)
		{
			copy.resize(needed);
			buffer->PeekMem(0, copy.data(), needed);
			data = copy.data();
		}
	}

	PixelTarget::PixelTarget(const std::shared_ptr<Buffer>& buffer, uint64_t needed) : buffer(buffer), count(needed)
	{
		if (!buffer || buffer->GetSize() < needed) return;
		data = static_cast<uint8_t*>(buffer->GetData());
		if (data == nullptr && needed != 0)
		{
			scratch.resize(needed);
			// The present bytes are loaded first, so those the caller leaves alone survive when
			// Commit writes the whole range back.
			buffer->PeekMem(0, scratch.data(), needed);
			data = scratch.data();
		}
	}

	void PixelTarget::Commit()
	{
		// Scratch is empty when the caller wrote straight into the buffer. The destructor does not
		// commit, so scratch changes are lost without this call.
		if (!scratch.empty()) buffer->PokeMem(0, scratch.data(), count);
	}
}
