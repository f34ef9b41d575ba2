/*
 * Makes new pixmaps out of an existing one: a box-filtered half, a bilinear image of a requested
 * size, and a normal map built from heights. It also mixes a colour at fractional coordinates.
 * Both resizers first ask ChannelsOf how a pixel splits into channels, read the source through a
 * PixelSource and write into a new pixmap of the same format. Sampling and normal maps go through
 * ReadPixel instead, one packed value at a time. Images the resizers cannot handle give a null
 * result, which callers have to test.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <Imath/half.h>

#include "../Files/Buffer.h"
#include "../Files/Print.h"
#include "PixelData.h"
#include "Pixmap.h"
#include "PixmapMessages.h"

namespace Orvex
{
	namespace
	{
		uint64_t ResizeDataSize(const Pixmap& p)
		{
			return GetTextureDataSize(p.size.x, p.size.y, 1, p.format);
		}

		// How the pixels of a format are averaged and interpolated: channel by channel in the
		// channel's own type, or (bit-field formats) byte by byte. Null layout: not supported.
		struct Channels
		{
			// 0 is how ChannelsOf refuses a format; both resizers test it before they read a
			// pixel.
			int32_t count = 0;
			ChannelKind kind = ChannelKind::Packed;
			// Step from one pixel to the next. It also gives the row length, since rows are taken
			// as packed without padding.
			int32_t bytes = 0;
		};

		Channels ChannelsOf(const Pixmap& p)
		{
			// A block holds several pixels at once, so there is no single pixel to average.
			// SaveTexture decompresses such images before it resizes them.
			if (p.blocksize > 1) return {};
			const ChannelLayout layout = GetChannelLayout(p.format);
			if (layout.count != 0) return {layout.count, layout.kind, p.bytesperblock};
			// Bit fields and the renderer's formats: each byte on its own, as far as 4 bytes.
			if (p.bytesperblock <= 4) return {p.bytesperblock, ChannelKind::U8, p.bytesperblock};
			return {};
		}
	}

	std::shared_ptr<Pixmap> Pixmap::Downsample()
	{
		if (!m_pixels) return nullptr;
		const int32_t w = m_size.x, h = m_size.y;
		// Each side must be even or already 1, and 1 x 1 has nothing left to halve. 6 x 1 gives 3
		// x 1, while 5 x 4 gives null.
		if ((w != 1 && w % 2 != 0) || (h != 1 && h % 2 != 0) || (w == 1 && h == 1)) return nullptr;
		const Channels ch = ChannelsOf(*this);
		if (ch.count == 0) return nullptr;
		PixelSource input(m_pixels, ResizeDataSize(*this));
		if (!input) return nullptr;
		const int32_t nw = std::max(1, w / 2), nh = std::max(1, h / 2);
		auto result = CreatePixmap(nw, nh, m_format);
		if (!result) return nullptr;
		uint8_t* out = static_cast<uint8_t*>(result->pixels->GetData());
		const uint8_t* in = input.Get();
		const std::size_t pixel = static_cast<std::size_t>(ch.bytes);
		const std::size_t row = static_cast<std::size_t>(w) * pixel;
		for (int32_t j = 0; j < nh; ++j)
		{
			// A side of 1 takes its only row or column twice.
			const uint8_t* r0 = in + static_cast<std::size_t>(h == 1 ? 0 : 2 * j) * row;
			const uint8_t* r1 = in + static_cast<std::size_t>(h == 1 ? 0 : 2 * j + 1) * row;
			uint8_t* o = out + static_cast<std::size_t>(j) * nw * pixel;
			for (int32_t i = 0; i < nw; ++i, o += pixel)
			{
				const std::size_t c0 = static_cast<std::size_t>(w == 1 ? 0 : 2 * i) * pixel;
				const std::size_t c1 = static_cast<std::size_t>(w == 1 ? 0 : 2 * i + 1) * pixel;
				// Bytes are averaged in whole numbers: 1, 2, 2 and 1 add up to 6, and (6 + 2) >> 2
				// gives 2.
				if (ch.kind == ChannelKind::U8)
				{
					// round(sum / 4), halves up: the sum is never negative.
					for (int32_t c = 0; c < ch.count; ++c) o[c] = static_cast<uint8_t>((r0[c0 + c] + r0[c1 + c] + r1[c0 + c] + r1[c1 + c] + 2) >> 2);
					continue;
				}
				for (int32_t c = 0; c < ch.count; ++c)
				{
					const double sum = ReadChannel(r0 + c0, ch.kind, c) + ReadChannel(r0 + c1, ch.kind, c) + ReadChannel(r1 + c0, ch.kind, c) + ReadChannel(r1 + c1, ch.kind, c);
					// Integer kinds pass the quarter on with its fraction, so making a whole
					// number of it is left to WriteChannel.
					WriteChannel(o, ch.kind, c, (ch.kind == ChannelKind::F16 || ch.kind == ChannelKind::F32) ? static_cast<double>(static_cast<float>(sum) * 0.25f) : sum * 0.25);
				}
			}
		}
		return result;
	}

	std::shared_ptr<Pixmap> Pixmap::Resize(int32_t width, int32_t height)
	{
		if (!m_pixels || width < 1 || height < 1) return nullptr;
		// Exactly half goes through the box filter where it takes the size (each side even or
		// 1); an odd side halves bilinearly like any other size.
		const auto halves = [](int32_t side) { return side == 1 || side % 2 == 0; };
		// The test for even sides is needed because the division hides odd ones: 5 / 2 is 2, yet
		// Downsample refuses a width of 5 and returns null.
		if (width == m_size.x / 2 && height == m_size.y / 2 && halves(m_size.x) && halves(m_size.y)) return Downsample();
		const Channels ch = ChannelsOf(*this);
		if (ch.count == 0) return nullptr;
		PixelSource input(m_pixels, ResizeDataSize(*this));
		if (!input) return nullptr;
		auto result = CreatePixmap(width, height, m_format);
		if (!result) return nullptr;
		uint8_t* out = static_cast<uint8_t*>(result->pixels->GetData());
		const uint8_t* in = input.Get();
		const int32_t sw = m_size.x, sh = m_size.y;
		const std::size_t pixel = static_cast<std::size_t>(ch.bytes);

		// Corners map to corners: result column i samples source column (sw - 1) i / (width - 1).
		struct Tap
		{
			int32_t a, b;
			float f;
		};
		// A tap depends on one axis only, so taps are worked out once per column and once per row
		// instead of for each pixel.
		const auto taps = [](int32_t count, int32_t sourcecount) {
			std::vector<Tap> t(static_cast<std::size_t>(count));
			for (int32_t i = 0; i < count; ++i)
			{
				// The divisor stays at 1 or more, so a result one pixel wide takes the first
				// source pixel instead of dividing 0 by 0. For 5 pixels out of 3, i = 1 gives u =
				// 0.25, s = 0.5, taps 0 and 1 and a weight of 0.5.
				const float u = static_cast<float>(i) / static_cast<float>(std::max(count - 1, 1));
				const float s = static_cast<float>(std::max(sourcecount - 1, 1)) * u;
				// With a single source pixel s still runs up to 1, so the clamp is what keeps both
				// taps inside the image.
				const int32_t a = std::clamp(static_cast<int32_t>(std::floor(s)), 0, sourcecount - 1);
				const int32_t b = std::clamp(static_cast<int32_t>(std::ceil(s)), 0, sourcecount - 1);
				t[static_cast<std::size_t>(i)] = {a, b, s - std::floor(s)};
			}
			return t;
		};
		const std::vector<Tap> xs = taps(width, sw), ys = taps(height, sh);
		const bool floats = ch.kind == ChannelKind::F16 || ch.kind == ChannelKind::F32;
		for (int32_t j = 0; j < height; ++j)
		{
			const Tap& ty = ys[static_cast<std::size_t>(j)];
			const uint8_t* top = in + static_cast<std::size_t>(ty.a) * sw * pixel;
			const uint8_t* bottom = in + static_cast<std::size_t>(ty.b) * sw * pixel;
			uint8_t* o = out + static_cast<std::size_t>(j) * width * pixel;
			for (int32_t i = 0; i < width; ++i, o += pixel)
			{
				const Tap& tx = xs[static_cast<std::size_t>(i)];
				const std::size_t a = static_cast<std::size_t>(tx.a) * pixel, b = static_cast<std::size_t>(tx.b) * pixel;
				if (ch.kind == ChannelKind::U8)
				{
					const float gx = 1.0f - tx.f, gy = 1.0f - ty.f;
					for (int32_t c = 0; c < ch.count; ++c)
					{
						const float t = top[a + c] * gx + top[b + c] * tx.f;
						const float d = bottom[a + c] * gx + bottom[b + c] * tx.f;
						// A mix of bytes is never negative, so adding a half rounds halves away from zero.
						const float v = t * gy + d * ty.f + 0.5f;
						// Float rounding must not carry v to 256, which a byte cannot hold, so the
						// cap comes before the cast.
						o[c] = static_cast<uint8_t>(v >= 255.0f ? 255.0f : v);
					}
					continue;
				}
				for (int32_t c = 0; c < ch.count; ++c)
				{
					const double fx = tx.f, fy = ty.f;
					const double t = ReadChannel(top + a, ch.kind, c) * (1.0 - fx) + ReadChannel(top + b, ch.kind, c) * fx;
					const double d = ReadChannel(bottom + a, ch.kind, c) * (1.0 - fx) + ReadChannel(bottom + b, ch.kind, c) * fx;
					const double v = t * (1.0 - fy) + d * fy;
					WriteChannel(o, ch.kind, c, floats ? static_cast<double>(static_cast<float>(v)) : v);
				}
			}
		}
		return result;
	}

	// There is no half-pixel offset: on a width of 4, u = 0.375 gives sx = 1.5 and mixes columns 1
	// and 2 equally, and u = 1 lands on the last column. A pixmap without pixels gives a default
	// Vec4.
	Vec4 Pixmap::Sample(float u, float v)
	{
		if (!m_pixels || m_size.x < 1 || m_size.y < 1) return Vec4();
		const float sx = static_cast<float>(m_size.x) * u, sy = static_cast<float>(m_size.y) * v;
		const int32_t x0 = std::clamp(static_cast<int32_t>(std::floor(sx)), 0, m_size.x - 1);
		const int32_t x1 = std::clamp(static_cast<int32_t>(std::ceil(sx)), 0, m_size.x - 1);
		const int32_t y0 = std::clamp(static_cast<int32_t>(std::floor(sy)), 0, m_size.y - 1);
		const int32_t y1 = std::clamp(static_cast<int32_t>(std::ceil(sy)), 0, m_size.y - 1);
		// The fraction of the way from column x0 to x1 and from row y0 to y1; outside the image
		// both taps are the edge pixel, so the weight no longer matters.
		const float tx = std::clamp(sx - std::floor(sx), 0.0f, 1.0f);
		const float ty = std::clamp(sy - std::floor(sy), 0.0f, 1.0f);
		const uint32_t p00 = ReadPixel(x0, y0), p10 = ReadPixel(x1, y0), p01 = ReadPixel(x0, y1), p11 = ReadPixel(x1, y1);
		float c[4];
		for (int i = 0; i < 4; ++i)
		{
			// The lowest byte of the packed pixel becomes the first component, scaled from 0..255
			// to 0..1.
			const auto byte = [i](uint32_t p) { return static_cast<float>((p >> (8 * i)) & 255) / 255.0f; };
			const float top = byte(p00) * (1.0f - tx) + byte(p10) * tx;
			const float bottom = byte(p01) * (1.0f - tx) + byte(p11) * tx;
			c[i] = top * (1.0f - ty) + bottom * ty;
		}
		return Vec4(c[0], c[1], c[2], c[3]);
	}

	Vec4 Pixmap::Sample(const Vec2& uv)
	{
		return Sample(uv.x, uv.y);
	}

	// Treats the pixmap as a height field over the x-z plane with y pointing up. An unsupported
	// pair of formats gives null before destination is looked at; a missing destination is
	// created.
	std::shared_ptr<Pixmap> Pixmap::BuildNormalMap(float strength, TextureFormat target, std::shared_ptr<Pixmap> destination)
	{
		if (!m_pixels) return nullptr;
		if ((m_format != 9 && m_format != 76) || (target != 16 && target != 23 && target != 37)) return nullptr;
		// A destination of another size or format would be written in part, or past its end.
		if (destination && (destination->size != m_size || destination->format != target)) RuntimeError(PixmapMessages::DestinationMismatch);
		if (!destination) destination = CreatePixmap(m_size, target);
		if (!destination) return nullptr;
		const int32_t w = m_size.x, h = m_size.y;
		// A byte height is scaled to 0..strength: 255 with a strength of 2 stands 2 units high,
		// against a pixel spacing of 1.
		const auto height = [&](int32_t x, int32_t y) {
			const uint32_t value = ReadPixel(x, y);
			if (m_format == 9) return static_cast<float>(value) * strength / 255.0f;
			// The half's value, which ReadPixel hands over as the bits of a float.
			float f;
			std::memcpy(&f, &value, sizeof(f));
			return f * strength;
		};
		// Maps -1..1 to 0..254, with 0 at 127.
		const auto encode = [](float v) { return static_cast<uint32_t>(127 + std::clamp(static_cast<int32_t>(std::round(127.0f * v)), -127, 127)); };
		// Keeps the sign in the byte itself: -1 becomes -127, stored as 129. The cast through
		// uint8_t stops the sign from filling the higher bits, which would spoil the other
		// channels once the bytes are joined.
		const auto signedbyte = [](float v) { return static_cast<uint32_t>(static_cast<uint8_t>(static_cast<int8_t>(std::clamp(static_cast<int32_t>(std::round(127.0f * v)), -127, 127)))); };
		for (int32_t x = 0; x < w; ++x)
		{
			for (int32_t y = 0; y < h; ++y)
			{
				const Vec3 centre(0.0f, height(x, y), 0.0f);
				// Past the border the edge pixel's own height is used again, so the slope towards
				// the outside is 0.
				const Vec3 left(-1.0f, height(std::max(x - 1, 0), y), 0.0f);
				const Vec3 right(1.0f, height(std::min(x + 1, w - 1), y), 0.0f);
				const Vec3 up(0.0f, height(x, std::min(y + 1, h - 1)), 1.0f);
				const Vec3 down(0.0f, height(x, std::max(y - 1, 0)), -1.0f);
				const Vec3 e = centre - left, f = right - centre, g = down - centre, hh = centre - up;
				// The four faces around the pixel are normalised before they are added, so a steep
				// face weighs no more than a flat one. Level ground gives (0, 1, 0).
				const Vec3 n = (e.Cross(g).Normalize() + f.Cross(g).Normalize() + e.Cross(hh).Normalize() + f.Cross(hh).Normalize()).Normalize();
				const Vec3 t = (e + f).Normalize();
				uint32_t value = 0;
				// Format 37 keeps x and y of the normal and x and z of the tangent. Its y byte
				// spreads 0..1 over the full 0..255, since the normal points upwards.
				if (target == 16)
					value = encode(n.x) | encode(n.y) << 8;
				else if (target == 23)
					value = encode(n.x) | encode(n.y) << 8 | encode(n.z) << 16;
				else
					value = encode(n.x) | static_cast<uint32_t>(std::clamp(static_cast<int32_t>(std::round(255.0f * n.y)), 0, 255)) << 8 | signedbyte(t.x) << 16 | signedbyte(t.z) << 24;
				destination->WritePixel(x, y, value);
			}
		}
		return destination;
	}
}
