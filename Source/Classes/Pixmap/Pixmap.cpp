/*
 * Holds an image as a format, a size and a pixel buffer, and offers single-pixel access, filling,
 * rectangle copies, tinting and conversion for display. SetData establishes size, format, block
 * counts and buffer together, and the other methods compute their offsets from these. Block
 * formats are addressed in 4 x 4 blocks, other formats in single pixels. GetBitmap and GetTexture
 * derive display objects on demand and remember them, the bitmap by a strong reference and the
 * textures by weak ones.
 */
#include "Pixmap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <Imath/half.h>
#include <nlohmann/json.hpp>

#include "../../Platform/Bitmap.h"
#include "../Assets/Texture.h"
#include "../Files/Buffer.h"
#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "../Files/FilesMessages.h"
#include "PixelData.h"
#include "PixmapMessages.h"

namespace Orvex
{
	namespace
	{
		uint8_t ClampByte(float value)
		{
			// Halves away from zero, as the engine's Round does.
			const float rounded = std::round(value);
			// Clamped before the cast, since converting a float outside the byte's range is
			// undefined: 300 becomes 255 and -3 becomes 0.
			return static_cast<uint8_t>(std::clamp(rounded, 0.0f, 255.0f));
		}
	}

	Pixmap::Pixmap()
	{
		classname = "Pixmap";
	}

	Pixmap::~Pixmap() = default;

	void Pixmap::Reset()
	{
		// Only the derived objects go; pixels, size and format stay, so both can be made again.
		bitmap.reset();
		textures.clear();
	}

	// Members change only after the last check, so a refusal leaves the pixmap as it was. A buffer
	// passed in is shared, not copied, and must have exactly the size the format needs;
	// MAX_PIXMAP_BYTES limits only buffers made here.
	bool Pixmap::SetData(int32_t width, int32_t height, TextureFormat newformat, std::shared_ptr<Buffer> buffer)
	{
		if (width < 1 || height < 1) return false;
		const uint64_t datasize = GetTextureDataSize(width, height, 1, newformat);
		if (width > MAX_PIXMAP_SIDE || height > MAX_PIXMAP_SIDE) return false;
		const TextureFormatLayout layout = GetTextureFormatLayout(newformat);
		iVec2 newblocks(width, height);
		int32_t newblocksize = 1;
		int32_t newbytes = layout.bytes;
		if (layout.compressed)
		{
			// Whole blocks: a side that is not a multiple of 4 ends in a padded block, as the
			// levels of a block texture below 4 pixels or of an odd size do.
			newblocks = iVec2((width + 3) / 4, (height + 3) / 4);
			newblocksize = 4;
		}
		if (buffer)
		{
			if (buffer->GetSize() != datasize) RuntimeError(PixmapMessages::IncorrectBufferSize);
		}
		else
		{
			if (datasize > MAX_PIXMAP_BYTES) return false;
			try
			{
				buffer = CreateBuffer(datasize);
			}
			catch (const RuntimeErrorException&)
			{
				// A buffer that cannot be made counts as an ordinary refusal, so CreatePixmap
				// gives null instead of raising an error.
				return false;
			}
			buffer->Clear();
		}
		m_format = newformat;
		m_size = iVec2(width, height);
		m_blocks = newblocks;
		m_blocksize = newblocksize;
		bytesperblock = newbytes;
		m_pixels = std::move(buffer);
		return true;
	}

	std::shared_ptr<Pixmap> CreatePixmap(int32_t width, int32_t height, TextureFormat format, std::shared_ptr<Buffer> buffer)
	{
		if (width < 1 || height < 1) return nullptr;
		auto pixmap = std::make_shared<Pixmap>();
		if (!pixmap->SetData(width, height, format, std::move(buffer))) return nullptr;
		return pixmap;
	}

	std::shared_ptr<Pixmap> CreatePixmap(const iVec2& size, TextureFormat format, std::shared_ptr<Buffer> buffer)
	{
		return CreatePixmap(size.x, size.y, format, std::move(buffer));
	}

	std::shared_ptr<Asset> Pixmap::Copy()
	{
		// The copy gets its own buffer, so later writes to one do not show in the other. Path,
		// bitmap and textures are not carried over.
		if (!m_pixels) return nullptr;
		auto copy = CreatePixmap(m_size.x, m_size.y, m_format);
		if (!copy) return nullptr;
		Assert(copy->pixels->GetSize() == m_pixels->GetSize());
		m_pixels->CopyTo(0, copy->pixels, 0, m_pixels->GetSize());
		return copy;
	}

	uint32_t Pixmap::ReadPixel(int32_t x, int32_t y) const
	{
		if (!m_pixels) return 0;
		if (x < 0 || y < 0 || x >= m_size.x || y >= m_size.y) RuntimeError(PixmapMessages::ReadPixelOutOfBounds);
		// The result has room for 4 bytes, so larger pixels or blocks are refused.
		if (bytesperblock > 4) RuntimeError(PixmapMessages::BytesPerBlock);
		// Rows follow each other without padding: x = 3, y = 2 in a 10-wide image of 4-byte pixels
		// is (3 + 20) * 4 = 92.
		const uint64_t offset = (static_cast<uint64_t>(x) + static_cast<uint64_t>(y) * static_cast<uint64_t>(m_size.x)) * static_cast<uint64_t>(bytesperblock);
		// Starts at zero because a small format fills only some of the bytes.
		uint32_t value = 0;
		m_pixels->PeekMem(offset, &value, static_cast<uint64_t>(bytesperblock));
		// The single-channel half format is returned as the bits of a 32-bit float: 0x3C00, which
		// is 1.0, comes back as 0x3F800000. WritePixel takes the half's own 16 bits instead.
		if (m_format == 76)
		{
			Imath::half half;
			half.setBits(static_cast<uint16_t>(value));
			const float f = half;
			std::memcpy(&value, &f, sizeof(value));
		}
		return value;
	}

	void Pixmap::WritePixel(int32_t x, int32_t y, uint32_t value)
	{
		if (!m_pixels) return;
		if (x < 0 || y < 0 || x >= m_size.x || y >= m_size.y) RuntimeError(PixmapMessages::WritePixelOutOfBounds);
		if (bytesperblock > 4) RuntimeError(PixmapMessages::BytesPerBlock);
		const uint64_t offset = (static_cast<uint64_t>(x) + static_cast<uint64_t>(y) * static_cast<uint64_t>(m_size.x)) * static_cast<uint64_t>(bytesperblock);
		// Every format stores the value's low bytes: the 16-bit formats (the float one included)
		// their low 16 bits, the 32-bit float format the value's bits.
		m_pixels->PokeMem(offset, &value, static_cast<uint64_t>(bytesperblock));
	}

	void Pixmap::Fill(uint32_t value)
	{
		if (!m_pixels) return;
		// The remembered bitmap shows the old pixels; the next GetBitmap call builds a new one.
		bitmap.reset();
		if (bytesperblock > 4) RuntimeError(PixmapMessages::BytesPerBlock);
		const uint64_t count = static_cast<uint64_t>(m_size.x) * static_cast<uint64_t>(m_size.y);
		const uint64_t bytes = count * static_cast<uint64_t>(bytesperblock);
		PixelTarget target(m_pixels, bytes);
		// The buffer can be smaller than the image needs, and then the target is empty and nothing
		// is written.
		if (!target) RuntimeError(FilesMessages::IllegalBufferOffset);
		uint8_t* out = target.Get();
		for (uint64_t i = 0; i < count; ++i) std::memcpy(out + i * bytesperblock, &value, static_cast<std::size_t>(bytesperblock));
		// Needed for a buffer without memory of its own, where the loop filled only a scratch
		// copy.
		target.Commit();
	}

	void Pixmap::CopyRect(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Pixmap> destination, int32_t destx, int32_t desty)
	{
		if (!m_pixels || !destination || !destination->pixels) return;
		// The width and height must be multiples of 4 even at an edge: to copy a 10-wide block
		// image, pass 12. Clipping cuts that to 10 pixels, which count as 3 blocks again below.
		if (m_blocksize > 1 && (x % 4 != 0 || y % 4 != 0 || destx % 4 != 0 || desty % 4 != 0 || width % 4 != 0 || height % 4 != 0))
		{
			RuntimeError(PixmapMessages::CompressedRectAlignment);
		}
		const iVec2 destsize = destination->size;
		// 64-bit: x + width must not wrap for offsets near the limits of int.
		const int64_t x0 = x, y0 = y, dx0 = destx, dy0 = desty, w0 = width, h0 = height;
		// A rectangle wholly outside either image is no error. This comes before the format
		// checks, so mismatched formats go unreported in that case.
		if (x0 >= m_size.x || y0 >= m_size.y || x0 + w0 - 1 < 0 || y0 + h0 - 1 < 0) return;
		if (dx0 >= destsize.x || dy0 >= destsize.y || dx0 + w0 - 1 < 0 || dy0 + h0 - 1 < 0) return;

		// Whole image onto an equal one: a single copy of the buffer does it, and nothing at all
		// when both share the buffer.
		if (destination->format == m_format && x == 0 && y == 0 && destx == 0 && desty == 0 && width == m_size.x && height == m_size.y && destsize == m_size)
		{
			const uint64_t bytes = m_pixels->GetSize();
			if (destination->pixels.get() != m_pixels.get()) m_pixels->CopyTo(0, destination->pixels, 0, bytes);
			return;
		}

		// Negative offsets cut off the part of the rectangle that lies outside that image and
		// move the other image's offset by the same amount, so both stay inside.
		int64_t sx = x0, sy = y0, dx = dx0, dy = dy0, w = w0, h = h0;
		// With sx = -2, w = 8 and dx = 5 this leaves w = 6, dx = 7 and sx = 0. The zeroing comes
		// last because the other two steps need the old offset.
		if (sx < 0) { w += sx; dx -= sx; sx = 0; }
		if (sy < 0) { h += sy; dy -= sy; sy = 0; }
		if (dx < 0) { w += dx; sx -= dx; dx = 0; }
		if (dy < 0) { h += dy; sy -= dy; dy = 0; }
		// This can be negative after the shifts: x = -8, width = 10 and destx = 12 into a 16-wide
		// image move the destination to column 20, so cw is -4 and check 1 raises the error.
		const int64_t cw = std::min({w, m_size.x - sx, destsize.x - dx});
		const int64_t ch = std::min({h, m_size.y - sy, destsize.y - dy});

		// The number in brackets tells which check failed.
		const auto fail = [](int check) { RuntimeError(WString(PixmapMessages::RectOutOfBounds) + u"(" + WString(check) + u")"); };
		if (cw < 0) fail(1);
		if (ch < 0) fail(2);
		if (sx < 0 || sy < 0 || dx < 0 || dy < 0) fail(3);
		if (sx + cw > m_size.x) fail(4);
		if (sy + ch > m_size.y) fail(5);
		if (dx + cw > destsize.x) fail(6);
		if (dy + ch > destsize.y) fail(7);
		// Tested before the empty case below, so a rectangle clipped to nothing still raises an
		// error when the formats differ.
		if (destination->blocksize != m_blocksize) RuntimeError(PixmapMessages::CopyRectBlockSize);
		if (destination->format != m_format) RuntimeError(PixmapMessages::CopyRectFormat);
		if (cw == 0 || ch == 0) return;

		const int64_t unit = m_blocksize > 1 ? 4 : 1;
		// A partial block at the right or bottom edge of a block image still counts as a block.
		const int64_t ew = (cw + unit - 1) / unit, eh = (ch + unit - 1) / unit;
		// Exact divisions: the offsets were multiples of 4 for block images, and clipping moved
		// them by multiples of 4.
		const int64_t esx = sx / unit, esy = sy / unit, edx = dx / unit, edy = dy / unit;
		const uint64_t bpb = static_cast<uint64_t>(bytesperblock);
		const uint64_t rowbytes = static_cast<uint64_t>(ew) * bpb;
		const auto& target = destination->pixels;
		// Row lengths are counted in blocks and taken from each image separately, since the two
		// may differ in width.
		const uint64_t destrow = static_cast<uint64_t>(destination->blocks.x);
		const uint64_t sourcerow = static_cast<uint64_t>(m_blocks.x);

		// Within one buffer the source rows are taken first, so overlapping rectangles move
		// like a blit instead of smearing.
		std::vector<uint8_t> staged;
		// Buffers are compared rather than pixmaps, because two pixmaps can share one buffer.
		const bool samebuffer = target.get() == m_pixels.get();
		if (samebuffer)
		{
			staged.resize(rowbytes * static_cast<uint64_t>(eh));
			for (int64_t r = 0; r < eh; ++r)
			{
				m_pixels->PeekMem(((static_cast<uint64_t>(esy + r)) * sourcerow + static_cast<uint64_t>(esx)) * bpb, staged.data() + r * rowbytes, rowbytes);
			}
		}
		for (int64_t r = 0; r < eh; ++r)
		{
			const uint64_t to = ((static_cast<uint64_t>(edy + r)) * destrow + static_cast<uint64_t>(edx)) * bpb;
			if (samebuffer)
			{
				target->PokeMem(to, staged.data() + r * rowbytes, rowbytes);
			}
			else
			{
				m_pixels->CopyTo(((static_cast<uint64_t>(esy + r)) * sourcerow + static_cast<uint64_t>(esx)) * bpb, target, to, rowbytes);
			}
		}
	}

	// Multiplies the pixels by a colour given as four numbers under "color". The arguments and the
	// format are checked before the first write, so a refused command changes no pixel.
	bool Pixmap::ApplyCommand(const WString& name, const nlohmann::json& arguments)
	{
		if (name != PixmapMessages::Colorize) return false;
		if (!arguments.is_object()) return false;
		const auto found = arguments.find("color");
		if (found == arguments.end() || !found->is_array() || found->size() != 4) return false;
		float color[4];
		for (int i = 0; i < 4; ++i)
		{
			const auto& item = (*found)[static_cast<std::size_t>(i)];
			if (!item.is_number()) return false;
			color[i] = item.get<float>();
		}
		if (m_size.x == 0 || !m_pixels) return false;
		// Multipliers in the order of the pixel's bytes.
		float factor[4];
		// These two formats store red first, the next two blue first, so red and blue change
		// places there.
		if (m_format == 23 || m_format == 37)
		{
			factor[0] = color[0], factor[1] = color[1], factor[2] = color[2], factor[3] = color[3];
		}
		else if (m_format == 30 || m_format == 44)
		{
			factor[0] = color[2], factor[1] = color[1], factor[2] = color[0], factor[3] = color[3];
		}
		else
		{
			return false;
		}
		bool written = false;
		for (int32_t x = 0; x < m_size.x; ++x)
		{
			for (int32_t y = 0; y < m_size.y; ++y)
			{
				const uint32_t pixel = ReadPixel(x, y);
				uint8_t out[4];
				// Works on byte positions, not channel names: a byte of 200 gives 100 with factor
				// 0.5 and 255 with factor 1.5. In the 3-byte formats the fourth byte reads as 0
				// and is not written back, so the alpha factor has no effect.
				for (int c = 0; c < 4; ++c) out[c] = ClampByte(static_cast<float>((pixel >> (8 * c)) & 255) * factor[c]);
				WritePixel(x, y, Rgba(out[0], out[1], out[2], out[3]));
				written = true;
			}
		}
		return written;
	}

	std::shared_ptr<Platform::Bitmap> Pixmap::GetBitmap()
	{
		// The same bitmap is handed out again until Fill or Reset drops it.
		if (bitmap) return bitmap;
		if (!m_pixels) return nullptr;
		// The canvas takes 32-bit pixels with premultiplied alpha in B, G, R, A byte order.
		int order[4] = {2, 1, 0, 3};
		bool hasalpha = true;
		int sourcebytes = 4;
		std::shared_ptr<Buffer> data = m_pixels;
		// order[i] names the source byte that goes to canvas byte i. The starting values suit
		// red-first pixels; blue-first formats set entries 0 and 2 back to 0 and 2.
		switch (m_format)
		{
		case 30: hasalpha = false; sourcebytes = 3; order[0] = 0; order[2] = 2; break;
		case 44: order[0] = 0; order[2] = 2; break;
		case 23: hasalpha = false; sourcebytes = 3; break;
		case 37: break;
		default:
		{
			auto converted = Convert(44);
			if (!converted) return nullptr;
			// This reference keeps the converted pixels alive once converted goes out of scope,
			// which matters because PixelSource does not own what it points to.
			data = converted->pixels;
			order[0] = 0;
			order[2] = 2;
			break;
		}
		}
		const uint64_t rowbytes = static_cast<uint64_t>(m_size.x) * static_cast<uint64_t>(sourcebytes);
		PixelSource source(data, rowbytes * static_cast<uint64_t>(m_size.y));
		if (!source) return nullptr;
		auto made = Platform::Bitmap::Create(m_size.x, m_size.y, hasalpha ? Platform::Bitmap::Format::ARGB : Platform::Bitmap::Format::RGB);
		if (!made) return nullptr;
		uint8_t* out = made->GetData();
		// The canvas may pad its rows, so they are stepped by its stride and not by four times the
		// width.
		const int32_t stride = made->GetStride();
		for (int32_t y = 0; y < m_size.y; ++y)
		{
			const uint8_t* in = source.Get() + static_cast<uint64_t>(y) * rowbytes;
			uint8_t* row = out + static_cast<std::ptrdiff_t>(y) * stride;
			for (int32_t x = 0; x < m_size.x; ++x, in += sourcebytes, row += 4)
			{
				// The 3-byte formats have no in[3]; reading it would take a byte of the next
				// pixel.
				const uint32_t a = hasalpha ? in[3] : 255;
				// x * a / 255 rounded, without a division.
				const auto premultiply = [a](uint32_t c) {
					// For c = 200 and a = 128, t is 25728 and the result (25728 + 100) >> 8 = 100.
					// With c and a both 255 it is exactly 255, so opaque pixels keep their
					// colours.
					const uint32_t t = c * a + 128;
					return static_cast<uint8_t>((t + (t >> 8)) >> 8);
				};
				row[0] = premultiply(in[order[0]]);
				row[1] = premultiply(in[order[1]]);
				row[2] = premultiply(in[order[2]]);
				row[3] = static_cast<uint8_t>(a);
			}
		}
		made->MarkDirty();
		// Remembered only once it is completely filled, so a failure above leaves nothing behind
		// and the next call tries again.
		bitmap = made;
		return bitmap;
	}

	std::shared_ptr<Texture> Pixmap::GetTexture(int32_t filter)
	{
		// One texture per filter is shared while something else holds it. The first request for a
		// filter adds an empty entry, whose lock gives null.
		if (auto live = textures[filter].lock()) return live;
		// Clamped in both directions: a pixmap shown on a surface is not tiled.
		std::shared_ptr<Texture> made = CreateTexture(TEXTURE_2D, m_size.x, m_size.y, m_format, {std::static_pointer_cast<Pixmap>(SharedFromThis())}, 1, TEXTURE_CLAMP_U | TEXTURE_CLAMP_V, filter, 0);
		// Held weakly, so the pixmap does not keep the texture alive; once it is gone, the next
		// call makes another.
		textures[filter] = made;
		return made;
	}
}
