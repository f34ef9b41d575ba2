// Preparing DejaVu Sans at 14 px (every mapped character rendered, packed and copied into one
// atlas) against a plain FreeType loop that opens the face and renders the same characters.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <vector>

#include "Classes/Assets/Font.h"

using namespace Orvex;

namespace
{
	// Both benchmarks open this one path, so on a machine without the file each ends in its skip
	// message rather than a time.
	constexpr char FontBenchFace[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
	constexpr int FontBenchSize = 14;

	void FontPrepareSize(benchmark::State& state)
	{
		int64_t glyphs = 0;
		for (auto _ : state)
		{
			// Loading sits inside the timed loop, so opening the face counts here as it does in
			// the FreeType loop.
			auto font = LoadFont(WString(FontBenchFace), LoadFlags(LOAD_UNMANAGED | LOAD_QUIET));
			if (font == nullptr || font->GetAtlas(FontBenchSize) == nullptr)
			{
				state.SkipWithError("the face did not load");
				return;
			}
			// Overwritten, not summed, so the counter shows one iteration's characters.
			glyphs = int64_t(font->glyphs[FontBenchSize].size());
		}
		state.counters["glyphs"] = double(glyphs);
	}
	BENCHMARK(FontPrepareSize)->Unit(benchmark::kMillisecond);

	void FreeTypeRenderEveryCharacter(benchmark::State& state)
	{
		FT_Library library = nullptr;
		FT_Init_FreeType(&library);
		int64_t glyphs = 0;
		// Kept across characters and iterations: once it has grown to the largest bitmap, resizing
		// allocates nothing more.
		std::vector<uint8_t> copied;
		for (auto _ : state)
		{
			FT_Face face = nullptr;
			if (FT_New_Face(library, FontBenchFace, 0, &face) != 0)
			{
				state.SkipWithError("the face did not load");
				// Leaves only the loop, so the library is still released below.
				break;
			}
			FT_Set_Pixel_Sizes(face, 0, FontBenchSize);
			glyphs = 0;
			FT_UInt index = 0;
			// FreeType sets index to 0 once the character map is exhausted, which ends the walk.
			for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0; code = FT_Get_Next_Char(face, code, &index))
			{
				if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0) continue;
				const FT_Bitmap& bitmap = face->glyph->bitmap;
				copied.resize(size_t(bitmap.width) * bitmap.rows);
				// Source rows lie pitch bytes apart, copied rows width bytes: with width 9 and
				// pitch 12, row 2 is read at 24 and written at 18.
				for (unsigned row = 0; row < bitmap.rows; ++row) std::copy_n(bitmap.buffer + int64_t(row) * bitmap.pitch, bitmap.width, copied.begin() + int64_t(row) * bitmap.width);
				++glyphs;
			}
			benchmark::DoNotOptimize(copied.data());
			FT_Done_Face(face);
		}
		FT_Done_FreeType(library);
		state.counters["glyphs"] = double(glyphs);
	}
	BENCHMARK(FreeTypeRenderEveryCharacter)->Unit(benchmark::kMillisecond);
}
