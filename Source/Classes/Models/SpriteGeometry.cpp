/*
 * Fills a mesh with the flat geometry of a rectangle or a text; materials and rendering are left
 * to the caller. BuildSpriteRectangle chooses between square corners and two rounded builders,
 * which join edge points and quarter arcs below y = 0 and lift the result by the height at the
 * end. BuildSpriteText splits and aligns the lines first, then walks the characters with a pen,
 * adding a quad for each glyph it finds.
 */
#include "SpriteGeometry.h"

#include <cmath>
#include <vector>

#include "../Assets/Font.h"
#include "../Files/Print.h"
#include "Mesh.h"
#include "ModelsMessages.h"

namespace Orvex
{
	namespace
	{
		constexpr float SpriteQuarterTurn = 1.5707964f;
		const Vec3 SpriteNormal(0.0f, 0.0f, -1.0f);

		// Where a corner arc starts: the four quarter turns the rounded rectangles walk.
		enum class SpriteArcStart
		{
			Below,  // -90 degrees
			Right,  // 0
			Above,  // 90
			Left,   // -180
		};

		uint32_t SpriteAdd(Mesh& mesh, float x, float y, float u, float v)
		{
			return mesh.AddVertex(Vec3(x, y, 0.0f), SpriteNormal, Vec2(u, v), 1.0f);
		}

		// R points of a quarter circle of radius R; the quarter's end is the next edge's first
		// point. Returns the first point's index (or the vertex count when R is not positive).
		uint32_t SpriteArc(Mesh& mesh, float cx, float cy, int32_t R, SpriteArcStart start)
		{
			const uint32_t first = mesh.CountVertices();
			const float q = 1.0f / float(R);
			for (int32_t i = 0; i < R; ++i)
			{
				float angle = float(i) * q;
				switch (start)
				{
				case SpriteArcStart::Below: angle = angle * SpriteQuarterTurn - SpriteQuarterTurn; break;
				case SpriteArcStart::Right: angle = angle * SpriteQuarterTurn; break;
				case SpriteArcStart::Above: angle = (angle + 1.0f) * SpriteQuarterTurn; break;
				case SpriteArcStart::Left: angle = angle * SpriteQuarterTurn - 3.1415927f; break;
				}
				SpriteAdd(mesh, cx + float(R) * std::cos(angle), cy + float(R) * std::sin(angle), 0.0f, 1.0f);
			}
			return first;
		}

		// Segments from a vertex to the arc's first point and along the arc; the arc's last
		// point, or from itself when the arc is empty.
		uint32_t SpriteArcSegments(Mesh& mesh, uint32_t from, uint32_t first, int32_t R)
		{
			uint32_t last = from;
			for (int32_t i = 0; i < R; ++i)
			{
				mesh.AddPrimitive(last, first + uint32_t(i), 0);
				last = first + uint32_t(i);
			}
			return last;
		}

		// Moves every vertex in the mesh, so it must run once, after the last one is added.
		void SpriteShiftUp(Mesh& mesh, float height)
		{
			for (uint32_t n = 0; n < mesh.CountVertices(); ++n)
			{
				Vec3 position = mesh.GetVertexPosition(n);
				position.y += height;
				mesh.SetVertexPosition(n, position);
			}
		}

		// The top edge is laid on y = 0 and the bottom on 2 - H, then all is lifted by h: 100 x 50
		// ends up spanning x 0 to 98 and y 2 to 50. The last segment returns to a and closes the
		// border.
		void SpriteRoundedOutline(Mesh& mesh, float h, int32_t W, int32_t H, int32_t R)
		{
			const float r = float(R);
			const uint32_t a = SpriteAdd(mesh, r, float(2 - H), 0, 1);
			const uint32_t b = SpriteAdd(mesh, float(W - R - 2), float(2 - H), 1, 1);
			mesh.AddPrimitive(a, b, 0);
			const uint32_t arc1 = SpriteArc(mesh, float(W - R - 2), float(2 - H) + r, R, SpriteArcStart::Below);
			uint32_t last = SpriteArcSegments(mesh, b, arc1, R);
			const uint32_t c = SpriteAdd(mesh, float(W - 2), -r, 1, 1);
			mesh.AddPrimitive(last, c, 0);
			const uint32_t d = SpriteAdd(mesh, float(W - 2), float(R - H + 2), 0, 1);
			mesh.AddPrimitive(c, d, 0);
			const uint32_t arc2 = SpriteArc(mesh, float(W - 2) - r, -r, R, SpriteArcStart::Right);
			last = SpriteArcSegments(mesh, c, arc2, R);
			const uint32_t e = SpriteAdd(mesh, r, 0, 0, 1);
			mesh.AddPrimitive(last, e, 0);
			const uint32_t f = SpriteAdd(mesh, float(W - R - 2), 0, 1, 1);
			mesh.AddPrimitive(e, f, 0);
			const uint32_t arc3 = SpriteArc(mesh, r, -r, R, SpriteArcStart::Above);
			last = SpriteArcSegments(mesh, e, arc3, R);
			const uint32_t g = SpriteAdd(mesh, 0, -r, 1, 1);
			mesh.AddPrimitive(last, g, 0);
			const uint32_t j = SpriteAdd(mesh, 0, float(R - H + 2), 0, 1);
			mesh.AddPrimitive(g, j, 0);
			const uint32_t arc4 = SpriteArc(mesh, r, float(R - H + 2), R, SpriteArcStart::Left);
			last = SpriteArcSegments(mesh, g, arc4, R);
			mesh.AddPrimitive(last, a, 0);
			SpriteShiftUp(mesh, h);
		}

		// A fan around vertex 0, the middle. Each border vertex is joined to the one added before
		// it, so the order of the calls decides the shape. R = 2 gives 9 + 4 x 2 = 17 vertices and
		// 16 triangles.
		void SpriteRoundedFill(Mesh& mesh, float w, float h, int32_t R)
		{
			const float r = float(R);
			mesh.AddVertex(Vec3(w * 0.5f, -h * 0.5f, 0.0f), Vec3(), Vec2(0.0f, 0.0f), 1.0f);
			SpriteAdd(mesh, r, -h, 0, 1);
			SpriteAdd(mesh, w - 1.0f - r, -h, 1, 1);
			SpriteArc(mesh, w - 1.0f - r, -h + r, R, SpriteArcStart::Below);
			SpriteAdd(mesh, w - 1.0f, -r, 1, 1);
			SpriteAdd(mesh, w - 1.0f, r - h, 0, 1);
			SpriteArc(mesh, w - 1.0f - r, -r, R, SpriteArcStart::Right);
			SpriteAdd(mesh, r, 0, 0, 1);
			SpriteAdd(mesh, w - 1.0f - r, 0, 1, 1);
			SpriteArc(mesh, r, -r, R, SpriteArcStart::Above);
			SpriteAdd(mesh, 0, -r, 1, 1);
			SpriteAdd(mesh, 0, r - h, 0, 1);
			SpriteArc(mesh, r, r - h, R, SpriteArcStart::Left);
			const uint32_t count = mesh.CountVertices();
			for (uint32_t i = 2; i < count; ++i) mesh.AddPrimitive(i, i - 1, 0, 0);
			// Closes the fan between the last arc point and vertex 1, the first on the border.
			mesh.AddPrimitive(1, count - 1, 0, 0);
			SpriteShiftUp(mesh, h);
		}
	}

	// Expects an empty mesh: square corners name vertices 0 to 3 directly, and the rounded fill
	// takes vertex 0 as its middle.
	void BuildSpriteRectangle(Mesh& mesh, float width, float height, bool outline, float radius)
	{
		// Truncated: a radius of 2.9 rounds with R = 2, while 1.9 halves to 0.95, becomes 0 and
		// keeps square corners.
		const int32_t W = int32_t(width), H = int32_t(height), R = int32_t(radius);
		// Rounded from a radius of 2 up; a negative one keeps square corners.
		if (int32_t(radius * 0.5f) > 0)
		{
			if (outline)
				SpriteRoundedOutline(mesh, height, W, H, R);
			else
				SpriteRoundedFill(mesh, width, height, R);
			mesh.UpdateBounds();
			return;
		}
		if (outline)
		{
			SpriteAdd(mesh, 1, 0, 0, 1);
			SpriteAdd(mesh, width, 0, 1, 1);
			SpriteAdd(mesh, width, height - 0.5f, 1, 0);
			SpriteAdd(mesh, 1, height - 0.5f, 0, 0);
			mesh.AddPrimitive(0, 1, 0);
			mesh.AddPrimitive(1, 2, 0);
			mesh.AddPrimitive(2, 3, 0);
			mesh.AddPrimitive(3, 0, 0);
		}
		else
		{
			SpriteAdd(mesh, 0, 0, 0, 1);
			SpriteAdd(mesh, width, 0, 1, 1);
			SpriteAdd(mesh, width, height, 1, 0);
			SpriteAdd(mesh, 0, height, 0, 0);
			// Both triangles share the diagonal 0-2 and turn the same way, clockwise with x right
			// and y up.
			mesh.AddPrimitive(2, 1, 0, 0);
			mesh.AddPrimitive(0, 3, 2, 0);
		}
		mesh.UpdateTangents();
		mesh.UpdateBounds();
	}

	void BuildSpriteText(Mesh& mesh, Font& font, const WString& text, int32_t size, int32_t alignment, iVec2 atlas, float spacing)
	{
		// Lines at line feeds; a final line feed opens no line of its own.
		std::vector<WString> lines;
		// "a\nb\n" gives two lines, "a\n\nb" three with an empty one between, and an empty text
		// none.
		std::size_t begin = 0;
		for (std::size_t n = 0; n <= text.size(); ++n)
		{
			if (n < text.size() && text[n] != u'\n') continue;
			if (n < text.size() || begin < text.size()) lines.push_back(WString(text.substr(begin, n - begin)));
			begin = n + 1;
		}
		std::vector<float> starts(lines.size(), 0.0f);
		if (alignment != 0)
		{
			std::vector<int32_t> widths;
			int32_t widest = 0;
			for (const WString& line : lines)
			{
				widths.push_back(font.GetTextWidth(line, size));
				widest = std::max(widest, widths.back());
			}
			// Measured from the left of the widest line: with widths 100 and 60 the second line
			// starts at 40 when right-aligned and at 20 when centred.
			for (std::size_t k = 0; k < lines.size(); ++k) starts[k] = alignment == 2 ? float(widest - widths[k]) : float(widest - widths[k]) * 0.5f;
		}

		const float tx = 1.0f / float(atlas.x), ty = 1.0f / float(atlas.y);
		// The glyphs of this size must be there already; CreateTextSprite asks the font for the
		// size's atlas first.
		const auto& glyphs = font.glyphs[size];
		std::size_t line = 0;
		float pen = starts.empty() ? 0.0f : starts[0];
		// Each further line sits one spaced line height below the one before it.
		float baseline = 0.0f;
		for (char16_t unit : text)
		{
			if (unit == u'\n')
			{
				++line;
				// A final line feed steps past the last entry of starts, hence the test.
				pen = line < starts.size() ? starts[line] : 0.0f;
				// Taken from the line number, not summed up: a height of 20 and a spacing of 1.5
				// give 0, -30, -60.
				baseline = -float(line) * spacing * font.GetHeight(size);
				continue;
			}
			// Looks up one UTF-16 unit at a time, so a surrogate pair counts as two characters. An
			// unknown unit falls back to the space glyph; without that one it is reported and the
			// pen stays put.
			auto found = glyphs.find(int32_t(unit));
			if (found == glyphs.end()) found = glyphs.find(32);
			if (found == glyphs.end())
			{
				Print(WString(ModelsMessages::FontMissingCharacter) + WString(int32_t(unit)) + u".");
				continue;
			}
			const Font::Glyph& glyph = found->second;
			const float left = pen + float(glyph.bearingX) - 1.0f, right = pen + float(glyph.bearingX + glyph.width);
			// bearingY runs from the baseline up to the glyph's top: 9 with a height of 11 puts
			// the top 9 above the baseline and the bottom 2 below.
			const float bottom = baseline + float(glyph.bearingY - glyph.height), top = baseline + float(glyph.bearingY);
			const Vec4& box = glyph.texcoords;
			// tx and ty widen the texture box by one texel on each side. The two triangles below
			// count from n, this quad's first vertex.
			const uint32_t n = SpriteAdd(mesh, left, bottom, box.x - tx, box.w + ty);
			SpriteAdd(mesh, right, bottom, box.z + tx, box.w + ty);
			SpriteAdd(mesh, right, top, box.z + tx, box.y - ty);
			SpriteAdd(mesh, left, top, box.x - tx, box.y - ty);
			mesh.AddPrimitive(n, n + 2, n + 1, 0);
			mesh.AddPrimitive(n + 3, n + 2, n, 0);
			pen += float(glyph.advance);
		}
		mesh.UpdateBounds();
	}
}
