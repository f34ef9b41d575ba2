// A font's sizes: rendering the face's characters with FreeType and packing them into one atlas.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <ft2build.h>
#include FT_BITMAP_H

#include "../Files/Buffer.h"
#include "../Files/Print.h"
#include "../Math/MathFunctions.h"
#include "AssetsMessages.h"
#include "FontFreeType.h"
#include "Texture.h"

namespace Orvex
{
	namespace
	{
		constexpr int32_t FontFirstAtlas = 256;
		constexpr int32_t FontLargestAtlas = 16384;

		// Prints the side length an atlas would have needed; callers pass a value above
		// FontLargestAtlas.
		void FontAtlasTooBig(int64_t side)
		{
			Print(WString(AssetsMessages::FontAtlasTooBig) + WString(side) + AssetsMessages::FontAtlasTooBigEnd);
		}

		// The coverage of a rendered glyph as one byte per pixel, top row first, whatever the
		// bitmap's row order and pixel mode; false for colour bitmaps, which carry no coverage.
		bool FontCoverage(FT_Library library, const FT_Bitmap& source, uint8_t* target)
		{
			const uint32_t width = source.width, rows = source.rows;
			FT_Bitmap grey;
			// An initialised empty bitmap can be given to FT_Bitmap_Done even if no conversion
			// filled it, so the grey path needs no separate exit.
			FT_Bitmap_Init(&grey);
			const FT_Bitmap* bitmap = &source;
			int scale = 1;
			if (source.pixel_mode == FT_PIXEL_MODE_MONO || source.pixel_mode == FT_PIXEL_MODE_GRAY2 || source.pixel_mode == FT_PIXEL_MODE_GRAY4)
			{
				if (FT_Bitmap_Convert(library, &source, &grey, 1) != 0)
				{
					FT_Bitmap_Done(library, &grey);
					return false;
				}
				bitmap = &grey;
				// Converted pixels hold grey levels from 0 up, not 0 to 255, so they are
				// stretched: 2 levels give a scale of 255, 4 levels give 85 and 16 levels give 17.
				scale = 255 / std::max(1, int(grey.num_grays) - 1);
			}
			else if (source.pixel_mode != FT_PIXEL_MODE_GRAY)
			{
				return false;
			}
			// A negative pitch stores the bottom row first.
			const int pitch = bitmap->pitch;
			for (uint32_t row = 0; row < rows; ++row)
			{
				// With 3 rows and a pitch of -8, target row 0 is read from offset 16 and row 2
				// from offset 0. The target has no padding, so its rows are width bytes apart
				// whatever the pitch.
				const uint8_t* from = bitmap->buffer + (pitch >= 0 ? std::ptrdiff_t(row) * pitch : std::ptrdiff_t(rows - 1 - row) * -pitch);
				for (uint32_t column = 0; column < width; ++column) target[std::size_t(row) * width + column] = uint8_t(std::min(255, from[column] * scale));
			}
			FT_Bitmap_Done(library, &grey);
			return true;
		}
	}

	bool Font::RasterizeGlyph(uint32_t code, Glyph& glyph)
	{
		if (face == nullptr || !face->loaded) return false;
		const FT_UInt index = FT_Get_Char_Index(face->handle, code);
		// Index 0 is FreeType's missing glyph; refusing it keeps placeholder boxes out of the
		// atlas.
		if (index == 0) return false;
		if (FT_Load_Glyph(face->handle, index, FT_LOAD_DEFAULT) != 0) return false;
		// The face has one glyph slot, which the next FT_Load_Glyph overwrites, so metrics and
		// coverage are copied out before returning. An advance of 600 becomes 600 / 64 = 9.375,
		// rounded to 9.
		FT_GlyphSlot slot = face->handle->glyph;
		if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
		glyph.bearingX = int32_t(Round(double(slot->metrics.horiBearingX) / 64.0));
		glyph.bearingY = int32_t(Round(double(slot->metrics.horiBearingY) / 64.0));
		glyph.advance = int32_t(Round(double(slot->metrics.horiAdvance) / 64.0));
		glyph.width = int32_t(slot->bitmap.width);
		glyph.height = int32_t(slot->bitmap.rows);
		glyph.charCode = int32_t(code);
		glyph.pixels = CreateBuffer(uint64_t(glyph.width) * uint64_t(glyph.height));
		// A blank character such as a space has no pixels to copy but still succeeds, because its
		// advance counts in text width.
		if (glyph.width > 0 && glyph.height > 0 && !FontCoverage(library->handle, slot->bitmap, static_cast<uint8_t*>(glyph.pixels->GetData()))) return false;
		return true;
	}

	bool Font::PrepareSize(int32_t size)
	{
		// The atlas entry marks a size as done; the glyph and line height maps alone do not.
		if (atlases.contains(size)) return true;
		if (face == nullptr || !face->loaded) return false;
		if (size <= 0 || FT_Set_Pixel_Sizes(face->handle, 0, FT_UInt(size)) != 0)
		{
			Print(AssetsMessages::FontSizeFailed);
			return false;
		}
		const FT_Size_Metrics& metrics = face->handle->size->metrics;
		// An ascender of 1216 and a descender of -320 give 1536 / 96 = 16.
		lineHeights[size] = float(metrics.ascender - metrics.descender) * (1.0f / 96.0f);

		auto& sized = glyphs[size];
		// A BuildAtlas that failed earlier leaves its glyphs in the map, so the size starts again
		// from empty.
		sized.clear();
		// Every glyph keeps at least a two-texel gutter, so once their areas alone pass the
		// largest atlas no packing can succeed: stop there rather than render the rest.
		uint64_t area = 0;
		const uint64_t largest = uint64_t(FontLargestAtlas) * uint64_t(FontLargestAtlas);
		// Renders one character and counts its area with the gutter; a 10 by 14 glyph adds 12 * 16
		// = 192. Characters that fail to render are left out without failing the size.
		const auto add = [&](uint32_t code) {
			Glyph glyph;
			if (!RasterizeGlyph(code, glyph)) return;
			area += uint64_t(glyph.width + 2) * uint64_t(glyph.height + 2);
			sized[int32_t(code)] = std::move(glyph);
		};
		FT_UInt index = 0;
		for (FT_ULong code = FT_Get_First_Char(face->handle, &index); index != 0 && area <= largest; code = FT_Get_Next_Char(face->handle, code, &index)) add(uint32_t(code));
		if (area <= largest)
		{
			add(32);
			add(9);
		}
		if (area > largest)
		{
			// Finds the power of two whose square would hold the area, for the message:
			// 300,000,000 texels exceed 16384 squared, so 32768 is reported.
			int64_t side = FontLargestAtlas;
			while (uint64_t(side) * uint64_t(side) < area) side *= 2;
			FontAtlasTooBig(side);
			glyphs.erase(size);
			return false;
		}
		return BuildAtlas(size);
	}

	// Tries to place the glyphs from left to right in rows, doubling the side and starting over
	// when they do not fit. Only after a full pass succeeds is the texture made and the coverage
	// written, at the positions that pass left in the glyphs.
	bool Font::BuildAtlas(int32_t size)
	{
		auto& sized = glyphs[size];
		int32_t side = FontFirstAtlas;
		for (bool packed = false; !packed && side <= FontLargestAtlas;)
		{
			packed = true;
			int32_t x = 1, y = 1, rowbottom = 1;
			const float r = 1.0f / float(side);
			for (auto it = sized.rbegin(); it != sized.rend(); ++it)
			{
				Glyph& glyph = it->second;
				// In a 256 atlas, a glyph 20 wide at x = 240 would need 261 texels, so it starts a
				// new row two texels below the tallest glyph of the current one.
				if (x + glyph.width + 1 > side)
				{
					x = 1;
					y = rowbottom + 2;
					rowbottom = y;
				}
				const int32_t bottom = y + glyph.height;
				if (bottom > side || glyph.width + 2 > side)
				{
					// Positions and texture coordinates depend on the side, so each glyph is
					// placed again in the doubled atlas. A glyph too wide for the side also ends
					// up here, since a new row cannot help it.
					side *= 2;
					packed = false;
					break;
				}
				glyph.x = x;
				glyph.y = y;
				glyph.texcoords = Vec4(float(x) * r, float(y) * r, float(x + glyph.width) * r, float(bottom) * r);
				rowbottom = std::max(rowbottom, bottom);
				x += glyph.width + 2;
			}
		}
		if (side > FontLargestAtlas)
		{
			FontAtlasTooBig(side);
			return false;
		}

		// Described without the zeroed level a new texture would post first: the atlas's own
		// texels follow at once.
		auto atlas = std::make_shared<Texture>();
		if (!atlas->Initialize(side, side, TEXTURE_RGBA, 0, 0, 1, 1, 0)) return false;
		atlases[size] = atlas;
		atlas->SetFilter(1);
		auto texels = CreateBuffer(uint64_t(side) * uint64_t(side) * 4);
		auto* bytes = static_cast<uint8_t*>(texels->GetData());
		// White everywhere; a glyph's coverage goes into alpha.
		constexpr uint8_t clear[4] = {255, 255, 255, 0};
		// Copying the four bytes into a word keeps their order in memory on any byte order, so
		// each fill writes red, green, blue and alpha as listed.
		uint32_t word = 0;
		std::memcpy(&word, clear, 4);
		std::fill_n(static_cast<uint32_t*>(texels->GetData()), std::size_t(side) * std::size_t(side), word);
		for (auto it = sized.rbegin(); it != sized.rend(); ++it)
		{
			Glyph& glyph = it->second;
			const auto* coverage = glyph.pixels ? static_cast<const uint8_t*>(glyph.pixels->GetData()) : nullptr;
			for (int32_t row = 0; coverage != nullptr && row < glyph.height; ++row)
			{
				for (int32_t column = 0; column < glyph.width; ++column)
				{
					// Four bytes per texel with alpha last: texel (5, 2) in a 256 atlas is byte (2
					// * 256 + 5) * 4 + 3 = 2071.
					bytes[((std::size_t(glyph.y + row) * std::size_t(side)) + std::size_t(glyph.x + column)) * 4 + 3] = coverage[std::size_t(row) * std::size_t(glyph.width) + std::size_t(column)];
				}
			}
			glyph.pixels.reset();
		}
		atlas->SetPixels(texels, 0, 0);
		return true;
	}
}
