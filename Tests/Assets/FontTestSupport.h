/*
 * Prepares font files and expected values for tests to compare against. CutFont runs fontTools to
 * write a small font, and FreeTypeReference runs an embedded Python script on a font, then parses
 * the text file that script writes into a Reference. Both need /usr/bin/python3 with the fontTools
 * and freetype modules, and CutFont needs DejaVu Sans at the fixed path. A program that fails is
 * reported by EXPECT_EQ without stopping the caller, which goes on with whatever was produced.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../Pixmap/PixmapTestSupport.h"

namespace FontReference
{
	inline const std::string DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

	// A subset of DejaVu Sans cut by fontTools with the given code points ("U+41-43"; empty
	// keeps no character at all).
	inline std::filesystem::path CutFont(const std::filesystem::path& dir, const std::string& name, const std::string& unicodes)
	{
		const auto path = dir / name;
		std::vector<std::string> command = {"/usr/bin/python3", "-m", "fontTools.subset", DejaVuSans, "--unicodes=" + unicodes, "--output-file=" + path.string()};
		// With no code points there is nothing for the subsetter to select, so the .notdef glyph
		// is asked for by name.
		if (unicodes.empty()) command.push_back("--glyphs=.notdef");
		EXPECT_EQ(PixmapTest::RunProgram(command), 0);
		return path;
	}

	// What FreeType's own Python binding makes of a face at a pixel size: the size's ascender
	// and descender, the atlas side a straightforward run of the row packing finds for every
	// mapped character plus space and tab, and the metrics and coverage of the asked characters.
	struct Reference
	{
		// Metrics are whole pixels, rounded from FreeType's 1/64 units. The coverage holds one
		// byte per pixel, row after row without the bitmap's padding.
		struct Glyph
		{
			int advance = 0, bearingx = 0, bearingy = 0, width = 0, height = 0;
			std::vector<uint8_t> coverage;
		};
		// Both stay in FreeType's 1/64 pixel units; the descender is negative below the baseline.
		long ascender = 0, descender = 0;
		int atlas = 0;
		std::map<int, Glyph> glyphs;
	};

	// Takes the font path, pixel size, wanted characters and output file. Rounding goes half away
	// from zero: 96 units are 1.5 pixels and give 2, -96 gives -2. A wanted character the face
	// lacks makes the script fail.
	inline constexpr char ReferenceScript[] = R"(
import math, sys, freetype
path, size, want = sys.argv[1], int(sys.argv[2]), sys.argv[3]
sys.stdout = open(sys.argv[4], 'w')
face = freetype.Face(path)
face.set_pixel_sizes(0, size)
print('lines', face.size.ascender, face.size.descender)
def render(code):
    index = face.get_char_index(code)
    if index == 0:
        return None
    face.load_glyph(index, freetype.FT_LOAD_DEFAULT)
    if face.glyph.format != freetype.FT_GLYPH_FORMAT_BITMAP:
        face.glyph.render(freetype.FT_RENDER_MODE_NORMAL)
    return face.glyph
def rounded(v):
    return int(math.floor(abs(v) / 64.0 + 0.5)) * (1 if v >= 0 else -1)
sizes = {}
code, index = face.get_first_char()
while index:
    g = render(code)
    if g:
        sizes[code] = (g.bitmap.width, g.bitmap.rows)
    code, index = face.get_next_char(code, index)
for code in (32, 9):
    g = render(code)
    if g:
        sizes[code] = (g.bitmap.width, g.bitmap.rows)
side = 256
while True:
    x = y = bottommost = 1
    fits = True
    for code in sorted(sizes, reverse=True):
        w, h = sizes[code]
        if x + w + 1 > side:
            x, y = 1, bottommost + 2
            bottommost = y
        if y + h > side or w + 2 > side:
            fits = False
            break
        bottommost = max(bottommost, y + h)
        x += w + 2
    if fits:
        break
    side *= 2
print('atlas', side)
for ch in want:
    g = render(ord(ch))
    b, m = g.bitmap, g.metrics
    data = b''.join(bytes(b.buffer[r * b.pitch:r * b.pitch + b.width]) for r in range(b.rows))
    print('glyph', ord(ch), rounded(m.horiAdvance), rounded(m.horiBearingX), rounded(m.horiBearingY), b.width, b.rows, data.hex() or '-')
)";

	inline Reference FreeTypeReference(const std::filesystem::path& dir, const std::filesystem::path& font, int size, const std::string& characters)
	{
		Reference reference;
		const auto output = dir / "reference.txt";
		EXPECT_EQ(PixmapTest::RunProgram({"/usr/bin/python3", "-c", ReferenceScript, font.string(), std::to_string(size), characters, output.string()}), 0);
		std::ifstream lines(output);
		for (std::string line; std::getline(lines, line);)
		{
			std::istringstream words(line);
			std::string kind;
			words >> kind;
			if (kind == "lines") words >> reference.ascender >> reference.descender;
			if (kind == "atlas") words >> reference.atlas;
			if (kind != "glyph") continue;
			int code = 0;
			Reference::Glyph glyph;
			std::string hex;
			words >> code >> glyph.advance >> glyph.bearingx >> glyph.bearingy >> glyph.width >> glyph.height >> hex;
			// A lone "-" stands for an empty bitmap, as a space has. Otherwise two hex digits make
			// one byte, so "80ff" gives 128 and 255.
			for (size_t n = 0; hex != "-" && n + 1 < hex.size(); n += 2) glyph.coverage.push_back(uint8_t(std::stoi(hex.substr(n, 2), nullptr, 16)));
			reference.glyphs[code] = glyph;
		}
		return reference;
	}
}
