#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <stb_dxt.h>

#include "../../Libraries/bc7_gpu/BlockDecoders.h"
#include "../Files/Buffer.h"
#include "../Files/Print.h"
#include "DxtDecoders.h"
#include "PixelData.h"
#include "Pixmap.h"
#include "../Loaders/PluginTextureBridges.h"
#include "PixmapMessages.h"

namespace Orvex
{
	namespace
	{
		bool IsByteFormat(TextureFormat f)
		{
			return f == 9 || f == 16 || f == 23 || f == 30 || f == 37 || f == 44;
		}

		// Sources that reach RGBA8 a pixel at a time (38 gives its bytes as 37's).
		bool HasRgba8Path(TextureFormat f)
		{
			return IsByteFormat(f) || f == 38 || f == 70 || f == 84 || f == 91 || f == 106 || f == 109;
		}

		// Targets written from RGBA8 a pixel at a time (38 takes the same bytes as 37).
		bool IsRgba8Target(TextureFormat f)
		{
			return IsByteFormat(f) || f == 38 || f == 70 || f == 84 || f == 91 || f == 106 || f == 109;
		}

		// 32-bit and 16-bit float formats, which convert among themselves channel by channel.
		bool IsFloatFormat(TextureFormat f)
		{
			return f == 76 || f == 83 || f == 90 || f == 97 || f == 100 || f == 103 || f == 106 || f == 109;
		}

		// The block formats the engine encodes (from RGBA8).
		bool IsEncodable(TextureFormat f)
		{
			return (f >= 131 && f <= 142);
		}

		uint8_t FloatToByte(float v)
		{
			// NaN compares false both ways and becomes 0.
			const float r = std::round(v * 255.0f);
			return r >= 255.0f ? 255 : r > 0.0f ? static_cast<uint8_t>(r) : 0;
		}

		uint8_t UnormToByte(uint16_t v)
		{
			return static_cast<uint8_t>(std::min(255.0, std::round(v * 255.0 / 65535.0)));
		}

		// One source pixel as red, green, blue, alpha bytes: missing colours 0, missing alpha 255.
		void UnpackRgba8(TextureFormat f, const uint8_t* p, uint8_t out[4])
		{
			uint16_t s[4];
			float fl[4];
			switch (f)
			{
			case 9: out[0] = p[0], out[1] = 0, out[2] = 0, out[3] = 255; break;
			case 16: out[0] = p[0], out[1] = p[1], out[2] = 0, out[3] = 255; break;
			case 23: out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 255; break;
			case 30: out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = 255; break;
			case 37: case 38: std::memcpy(out, p, 4); break;
			case 44: out[0] = p[2], out[1] = p[1], out[2] = p[0], out[3] = p[3]; break;
			case 70:
				std::memcpy(s, p, 2);
				out[0] = out[1] = out[2] = static_cast<uint8_t>(std::min<uint32_t>(255, s[0] * 255u / 65535u));
				out[3] = 255;
				break;
			case 84:
				std::memcpy(s, p, 6);
				for (int c = 0; c < 3; ++c) out[c] = UnormToByte(s[c]);
				out[3] = 255;
				break;
			case 91:
				std::memcpy(s, p, 8);
				for (int c = 0; c < 4; ++c) out[c] = UnormToByte(s[c]);
				break;
			case 106:
				std::memcpy(fl, p, 12);
				for (int c = 0; c < 3; ++c) out[c] = FloatToByte(fl[c]);
				out[3] = 255;
				break;
			case 109:
				std::memcpy(fl, p, 16);
				for (int c = 0; c < 4; ++c) out[c] = FloatToByte(fl[c]);
				break;
			default: out[0] = out[1] = out[2] = 0, out[3] = 255; break;
			}
		}

		void PackRgba8(TextureFormat f, const uint8_t in[4], uint8_t* p)
		{
			switch (f)
			{
			case 9: p[0] = in[0]; break;
			case 16: p[0] = in[0], p[1] = in[1]; break;
			case 23: p[0] = in[0], p[1] = in[1], p[2] = in[2]; break;
			case 30: p[0] = in[2], p[1] = in[1], p[2] = in[0]; break;
			case 37: case 38: std::memcpy(p, in, 4); break;
			case 44: p[0] = in[2], p[1] = in[1], p[2] = in[0], p[3] = in[3]; break;
			case 70: case 84: case 91:
			{
				// Each byte stretched to 16 bits, which the way back rounds to the same byte.
				const int channels = f == 70 ? 1 : f == 84 ? 3 : 4;
				for (int c = 0; c < channels; ++c)
				{
					const uint16_t v = static_cast<uint16_t>(in[c] * 257);
					std::memcpy(p + 2 * c, &v, 2);
				}
				break;
			}
			case 106: case 109:
			{
				float v[4];
				for (int c = 0; c < 4; ++c) v[c] = static_cast<float>(in[c]) / 255.0f;
				std::memcpy(p, v, f == 106 ? 12 : 16);
				break;
			}
			default: break;
			}
		}

		// The destination, or a new pixmap of the source's size in the format.
		std::shared_ptr<Pixmap> TargetFor(const Pixmap& source, TextureFormat format, const std::shared_ptr<Pixmap>& destination)
		{
			if (destination) return destination;
			return CreatePixmap(source.size, format);
		}

		uint64_t ConvertDataSize(const Pixmap& p)
		{
			return GetTextureDataSize(p.size.x, p.size.y, 1, p.format);
		}

		// Decodes block data into a w x h RGBA8 image held as bytes; formats 139-142 and 145-146
		// decode whole blocks into a 4-aligned scratch image that is then cropped.
		bool DecodeBlocks(TextureFormat format, const uint8_t* blocks, int32_t width, int32_t height, uint8_t* out)
		{
			const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
			switch (format)
			{
			case 131: case 132: case 133: case 134:
				DecodeBC1(w, h, blocks, reinterpret_cast<uint32_t*>(out), format == 133 || format == 134);
				return true;
			case 137: case 138:
				DecodeBC3(w, h, blocks, reinterpret_cast<uint32_t*>(out));
				return true;
			default: break;
			}
			const uint32_t pw = 4 * ((w + 3) / 4), ph = 4 * ((h + 3) / 4);
			const bool padded = pw != w || ph != h;
			std::vector<uint8_t> scratch;
			uint8_t* target = out;
			if (padded)
			{
				scratch.resize(static_cast<std::size_t>(pw) * ph * 4);
				target = scratch.data();
			}
			const auto* words = reinterpret_cast<const uint64_t*>(blocks);
			bool ok = true;
			switch (format)
			{
			case 139: ok = DecodeBC4(words, target, pw, ph, 1); break;
			case 140: ok = DecodeBC4Signed(words, target, pw, ph, 1); break;
			case 141: ok = DecodeBC5(words, target, pw, ph, 1); break;
			case 142: ok = DecodeBC5Signed(words, target, pw, ph, 1); break;
			case 145: case 146: ok = DecodeBC7(target, blocks, pw, ph); break;
			default: return false;
			}
			if (!ok) return false;
			if (padded)
			{
				for (uint32_t y = 0; y < h; ++y) std::memcpy(out + static_cast<std::size_t>(y) * w * 4, scratch.data() + static_cast<std::size_t>(y) * pw * 4, static_cast<std::size_t>(w) * 4);
			}
			return true;
		}

		// The 16 pixels of the block at (bx, by) as RGBA8; pixels past the image repeat its edge.
		void GatherBlock(const uint8_t* rgba, int32_t width, int32_t height, int32_t bx, int32_t by, uint8_t block[64])
		{
			for (int32_t y = 0; y < 4; ++y)
			{
				const int32_t sy = std::min(4 * by + y, height - 1);
				for (int32_t x = 0; x < 4; ++x)
				{
					const int32_t sx = std::min(4 * bx + x, width - 1);
					std::memcpy(block + 4 * (4 * y + x), rgba + (static_cast<std::size_t>(sy) * width + sx) * 4, 4);
				}
			}
		}

		// Signed BC4 endpoints from unsigned ones: byte v stands for v / 127.5 - 1, which the signed
		// form holds as v - 128 (clamped to -127, since -128 means the same as -127).
		void ToSignedBc4(uint8_t* block)
		{
			for (int i = 0; i < 2; ++i) block[i] = static_cast<uint8_t>(static_cast<int8_t>(std::max(-127, block[i] - 128)));
		}

		void EncodeBlocks(TextureFormat format, const uint8_t* rgba, int32_t width, int32_t height, uint8_t* out)
		{
			const int32_t across = (std::max(width, 4) + 3) / 4, down = (std::max(height, 4) + 3) / 4;
			const bool bc1 = format >= 131 && format <= 134, bc2 = format == 135 || format == 136, bc3 = format == 137 || format == 138;
			const bool bc4 = format == 139 || format == 140, bc5 = format == 141 || format == 142;
			const bool issigned = format == 140 || format == 142;
			const std::size_t blockbytes = (bc1 || bc4) ? 8 : 16;
			uint8_t block[64], channel[32];
			for (int32_t by = 0; by < down; ++by)
			{
				for (int32_t bx = 0; bx < across; ++bx)
				{
					GatherBlock(rgba, width, height, bx, by, block);
					uint8_t* dest = out + (static_cast<std::size_t>(by) * across + bx) * blockbytes;
					if (bc1 || bc3)
					{
						// The colour compressor takes alpha only for the separate alpha block.
						stb_compress_dxt_block(dest, block, bc3 ? 1 : 0, STB_DXT_HIGHQUAL);
					}
					else if (bc2)
					{
						// Four bits of alpha a pixel, the nearest of the 17 steps, then a colour block.
						uint64_t alpha = 0;
						for (int k = 0; k < 16; ++k) alpha |= static_cast<uint64_t>((block[4 * k + 3] + 8) / 17) << (4 * k);
						for (int k = 0; k < 8; ++k) dest[k] = static_cast<uint8_t>(alpha >> (8 * k));
						stb_compress_dxt_block(dest + 8, block, 0, STB_DXT_HIGHQUAL);
					}
					else if (bc4)
					{
						for (int k = 0; k < 16; ++k) channel[k] = block[4 * k];
						stb_compress_bc4_block(dest, channel);
						if (issigned) ToSignedBc4(dest);
					}
					else if (bc5)
					{
						for (int k = 0; k < 16; ++k) channel[2 * k] = block[4 * k], channel[2 * k + 1] = block[4 * k + 1];
						stb_compress_bc5_block(dest, channel);
						if (issigned)
						{
							ToSignedBc4(dest);
							ToSignedBc4(dest + 8);
						}
					}
				}
			}
		}

		// How a built-in conversion ended: done (with a result or a refusal), or no direct route.
		struct Route
		{
			bool direct = false;
			std::shared_ptr<Pixmap> result;
		};

		Route Done(std::shared_ptr<Pixmap> result)
		{
			return {true, std::move(result)};
		}
	}

	std::shared_ptr<Pixmap> Pixmap::Convert(TextureFormat target, std::shared_ptr<Pixmap> destination)
	{
		if (!m_pixels) return nullptr;
		if (destination && (destination->size != m_size || destination->format != target)) RuntimeError(PixmapMessages::DestinationMismatch);
		if (target == m_format)
		{
			if (!destination) return std::static_pointer_cast<Pixmap>(Copy());
			if (destination.get() != this && destination->pixels) m_pixels->CopyTo(0, destination->pixels, 0, m_pixels->GetSize());
			return destination;
		}
		// A texture plug-in that converts is asked before the engine's own conversions.
		if (auto converted = Core::ConvertPixmapThroughPlugins(*this, target, destination)) return converted;

		const TextureFormat source = m_format;
		PixelSource input(m_pixels, ConvertDataSize(*this));
		if (!input) return nullptr;
		const uint64_t count = static_cast<uint64_t>(m_size.x) * static_cast<uint64_t>(m_size.y);

		// Runs fill(out) into the target's memory and hands the target back.
		const auto into = [&](TextureFormat format, auto&& fill) -> std::shared_ptr<Pixmap> {
			auto result = TargetFor(*this, format, destination);
			if (!result || !result->pixels) return nullptr;
			PixelTarget output(result->pixels, ConvertDataSize(*result));
			if (!output) return nullptr;
			if (!fill(output.Get())) return nullptr;
			output.Commit();
			return result;
		};

		const Route route = [&]() -> Route {
			// Encoders, from RGBA8 or from whatever converts to it.
			if (IsEncodable(target))
			{
				if (source != 37)
				{
					auto rgba = Convert(37);
					return Done(rgba ? rgba->Convert(target, destination) : nullptr);
				}
				return Done(into(target, [&](uint8_t* out) {
					EncodeBlocks(target, input.Get(), m_size.x, m_size.y, out);
					return true;
				}));
			}
			if (target >= 143 && target <= 146) return Done(nullptr);

			// Decoders.
			if (source == 135 || source == 136)
			{
				if (target == 44)
				{
					return Done(into(44, [&](uint8_t* out) {
						SetDxtChannelOrder(0);
						DecodeBC2(static_cast<uint32_t>(m_size.x), static_cast<uint32_t>(m_size.y), input.Get(), reinterpret_cast<uint32_t*>(out));
						return true;
					}));
				}
				if (target == 30 || target == 37 || target == 38)
				{
					auto bgra = Convert(44);
					return Done(bgra ? bgra->Convert(target, destination) : nullptr);
				}
				return {};
			}
			if ((source >= 131 && source <= 134) || source == 137 || source == 138 || (source >= 139 && source <= 142) || source == 145 || source == 146)
			{
				if (target != 37 && target != 38) return {};
				return Done(into(target, [&](uint8_t* out) { return DecodeBlocks(source, input.Get(), m_size.x, m_size.y, out); }));
			}

			// Floats and halves among themselves: missing channels from (0, 0, 0, 1).
			if (IsFloatFormat(source) && IsFloatFormat(target))
			{
				const ChannelLayout in = GetChannelLayout(source), outlayout = GetChannelLayout(target);
				const std::size_t inbytes = static_cast<std::size_t>(bytesperblock);
				const std::size_t outbytes = static_cast<std::size_t>(GetTextureFormatLayout(target).bytes);
				return Done(into(target, [&](uint8_t* out) {
					for (uint64_t i = 0; i < count; ++i)
					{
						double v[4] = {0.0, 0.0, 0.0, 1.0};
						for (int32_t c = 0; c < std::min(in.count, 4); ++c) v[c] = ReadChannel(input.Get() + i * inbytes, in.kind, c);
						for (int32_t c = 0; c < outlayout.count; ++c) WriteChannel(out + i * outbytes, outlayout.kind, c, v[c]);
					}
					return true;
				}));
			}

			// Bytes, 16-bit integers and floats through RGBA8 values, a pixel at a time.
			if (HasRgba8Path(source) && IsRgba8Target(target))
			{
				const int32_t inbytes = bytesperblock;
				const int32_t outbytes = GetTextureFormatLayout(target).bytes;
				return Done(into(target, [&](uint8_t* out) {
					uint8_t rgba[4];
					for (uint64_t i = 0; i < count; ++i)
					{
						UnpackRgba8(source, input.Get() + i * inbytes, rgba);
						PackRgba8(target, rgba, out + i * outbytes);
					}
					return true;
				}));
			}
			return {};
		}();
		if (route.direct) return route.result;

		// No direct conversion: through RGBA8, when both legs exist.
		if (target == 37 || source == 37) return nullptr;
		auto rgba = Convert(37);
		return rgba ? rgba->Convert(target, destination) : nullptr;
	}
}
