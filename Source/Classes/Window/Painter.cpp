/*
 * Draws shapes, pictures and text into a canvas that serves as the back buffer. BeginPaint makes
 * the canvas large enough and sets the paint rectangle, which ApplyClip joins with the optional
 * clip rectangle; EndPaint lifts the clip again. Text runs from SelectFont, which sets
 * currentfont, through Layout, which splits and measures lines, to DrawLine16, which places each
 * one on its baseline. The methods that measure text select their font as well, so they change the
 * font of text drawn after them.
 */
#include "Painter.h"

#include <algorithm>
#include <cmath>

#include "../../Platform/FontFace.h"
#include "../Assets/Font.h"
#include "../Core/Unicode.h"

namespace Orvex
{
	namespace
	{
		uint8_t Channel(int32_t value)
		{
			// Clamped, as a plain cast would wrap: 300 gives 255 here, not 44.
			return uint8_t(std::clamp(value, 0, 255));
		}

		// Halves away from zero, as every pixel size of the GUI.
		int32_t RoundPixels(double value)
		{
			return int32_t(std::lround(value));
		}
	}

	Painter::Painter() = default;
	Painter::~Painter() = default;

	bool Painter::BeginPaint(int32_t x, int32_t y, int32_t width, int32_t height, int32_t clientwidth, int32_t clientheight)
	{
		// A client area of size 0 still gets a buffer of at least one pixel.
		clientwidth = std::max(clientwidth, 1);
		clientheight = std::max(clientheight, 1);
		if (!hasbuffer || canvas.GetWidth() < clientwidth || canvas.GetHeight() < clientheight)
		{
			// Grow to the larger of the old and new sizes in each direction: a window that
			// narrows while it grows taller keeps the width it had.
			const int32_t w = hasbuffer ? std::max(canvas.GetWidth(), clientwidth) : clientwidth;
			const int32_t h = hasbuffer ? std::max(canvas.GetHeight(), clientheight) : clientheight;
			// A failure returns before the paint rectangle and the painting flag are touched, so
			// both stay as they were.
			if (!canvas.Resize(w, h)) return false;
			hasbuffer = true;
		}
		// Cut to the client area rather than to the buffer, which may be larger.
		paintrect = Platform::CanvasRect{x, y, width, height}.Intersect(Platform::CanvasRect{0, 0, clientwidth, clientheight});
		painting = true;
		// Needs paintrect and painting already set, as it reads both.
		ApplyClip();
		return true;
	}

	void Painter::EndPaint()
	{
		painting = false;
		// Lifts the clip even when clipping is on. The setting itself is kept and counts again at
		// the next ApplyClip.
		if (hasbuffer) canvas.ResetClip();
	}

	bool Painter::IsPainting() const
	{
		return painting;
	}

	Platform::CanvasRect Painter::GetPaintRect() const
	{
		return paintrect;
	}

	Platform::Canvas& Painter::GetCanvas()
	{
		return canvas;
	}

	void Painter::DropBackBuffer()
	{
		canvas.Resize(1, 1);
		// Makes the next BeginPaint take the client size as it is, instead of the larger of it and
		// the old buffer.
		hasbuffer = false;
	}

	// Starts from the paint rectangle, or the whole canvas outside painting, and narrows it by at
	// most one more rectangle; instead takes the place of the clip rectangle whether clipping is
	// on or not. A paint rectangle 0, 0, 100, 100 with a clip rectangle 50, 50, 100, 100 leaves
	// 50, 50, 50, 50.
	void Painter::ApplyClip(const Platform::CanvasRect* instead)
	{
		if (!hasbuffer) return;
		Platform::CanvasRect area = painting ? paintrect : Platform::CanvasRect{0, 0, canvas.GetWidth(), canvas.GetHeight()};
		if (instead != nullptr) area = area.Intersect(*instead);
		else if (clipping) area = area.Intersect(cliprect);
		canvas.SetClip(area);
	}

	void Painter::SetClipping(bool value)
	{
		if (clipping == value) return;
		clipping = value;
		ApplyClip();
	}

	bool Painter::GetClipping() const
	{
		return clipping;
	}

	void Painter::SetClipRect(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		const Platform::CanvasRect rect{x, y, width, height};
		if (rect == cliprect) return;
		// Stored even while clipping is off, so that SetClipping(true) finds it.
		cliprect = rect;
		if (clipping) ApplyClip();
	}

	void Painter::SetClipRect(const iVec4& rect)
	{
		SetClipRect(rect.x, rect.y, rect.z, rect.w);
	}

	iVec4 Painter::GetClipRect() const
	{
		return iVec4(cliprect.x, cliprect.y, cliprect.width, cliprect.height);
	}

	void Painter::SetColor(int32_t red, int32_t green, int32_t blue, int32_t which)
	{
		// Any value of which other than 0 means colour 2.
		Platform::CanvasColor& color = which == 0 ? color1 : color2;
		color.r = Channel(red);
		color.g = Channel(green);
		color.b = Channel(blue);
	}

	void Painter::SetColor(int32_t grey, int32_t which)
	{
		SetColor(grey, grey, grey, which);
	}

	void Painter::SetAlpha(int32_t alpha, int32_t which)
	{
		(which == 0 ? color1 : color2).a = Channel(alpha);
	}

	Platform::CanvasColor Painter::GetColor(int32_t which) const
	{
		return which == 0 ? color1 : color2;
	}

	void Painter::SetGradientFill(bool gradient)
	{
		gradientfill = gradient;
	}

	bool Painter::GetGradientFill() const
	{
		return gradientfill;
	}

	// Works on a copy, so the stored alpha survives for the drawing that does use it: square
	// fills, gradients of kind 2 and text.
	Platform::CanvasColor Painter::Opaque(Platform::CanvasColor color) const
	{
		color.a = 255;
		return color;
	}

	void Painter::Clear()
	{
		canvas.Clear(color1);
	}

	void Painter::DrawRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t kind, int32_t radius)
	{
		if (width <= 0 || height <= 0) return;
		// With width 40, height 10 and radius 20 the corner is 5. A side of one pixel or a radius
		// of 0 or less gives no corner, and the square branches below are taken.
		const int32_t corner = std::min({radius, width / 2, height / 2});
		const Platform::CanvasRect rect{x, y, width, height};
		// The rounded figure runs through the centres of the edge pixels; the ramp runs from
		// the centre of the top row, reaching colour 2 one row below the rectangle.
		const double px = x + 0.5, py = y + 0.5, pw = width - 1, ph = height - 1;
		// For y 10 and height 20 the ramp runs from 10.5 to 30.5. The last row's centre, 29.5, is
		// thus 95% of the way to colour 2.
		Platform::CanvasGradient ramp{y + 0.5, y + height + 0.5, color1, color2, false};
		switch (kind)
		{
		case 0:
			if (corner > 0)
			{
				if (gradientfill)
				{
					ramp.top = Opaque(color1);
					ramp.bottom = Opaque(color2);
					canvas.FillRoundedRect(px, py, pw, ph, corner, ramp);
				}
				else
				{
					canvas.FillRoundedRect(px, py, pw, ph, corner, Opaque(color1));
				}
			}
			else
			{
				// Unlike the rounded fill, this keeps the alpha of colour 1 and takes no notice of
				// gradientfill.
				canvas.FillRect(rect, color1);
			}
			break;
		case 1:
			if (corner > 0) canvas.StrokeRoundedRect(px, py, pw, ph, corner, Opaque(color1));
			else canvas.StrokeRect(rect, Opaque(color1));
			break;
		case 2:
			if (corner > 0)
			{
				ramp.reflect = true;
				canvas.FillRoundedRect(px, py, pw, ph, corner, ramp);
			}
			else
			{
				canvas.FillGradientRect(rect, ramp);
			}
			break;
		default:
			break;
		}
	}

	void Painter::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
	{
		// The last argument asks for smoothing, which only slanted lines need.
		canvas.DrawLine(x0, y0, x1, y1, Opaque(color1), x0 != x1 && y0 != y1);
	}

	void Painter::DrawPolygon(const std::vector<Vec2>& points, bool outline)
	{
		// The cast below reads the points as one run of floats, so a Vec2 may hold nothing but its
		// two. The count passed is of points, not of floats.
		static_assert(sizeof(Vec2) == 2 * sizeof(float), "points are handed on as packed floats");
		// The points name pixel centres; the canvas's pixel centres sit half a pixel further,
		// which the engine's half-pixel shift of the points cancels.
		canvas.DrawPolygon(reinterpret_cast<const float*>(points.data()), int32_t(points.size()), outline, Opaque(color1));
	}

	void Painter::DrawImage(Platform::Bitmap& image, int32_t x, int32_t y, int32_t width, int32_t height, const float tint[4], bool nearest, int32_t radius)
	{
		Platform::ImageDrawing how;
		// tint must point to four floats.
		std::copy(tint, tint + 4, how.tint);
		how.nearest = nearest;
		how.radius = std::max(radius, 0);
		canvas.DrawImage(image, x, y, width, height, how);
	}

	std::shared_ptr<Platform::FontFace> Painter::DefaultFace(int32_t bold)
	{
		const int index = bold != 0 ? 1 : 0;
		if (!defaultfacetried[index])
		{
			// Set before loading, so a face that could not be loaded is not tried again.
			// ScaleChanged leaves the flag alone: each of the two files is asked for at most once
			// per painter.
			defaultfacetried[index] = true;
			defaultfaces[index] = Platform::FontFace::Load(index == 1 ? Platform::DEFAULT_BOLD_FONT_PATH : Platform::DEFAULT_FONT_PATH);
		}
		return defaultfaces[index];
	}

	void Painter::SelectFont(const std::shared_ptr<Font>& font, float size, int32_t bold)
	{
		// Set even when the selection ends without a face. DrawLines then draws nothing instead of
		// falling back to the default font.
		fontselected = true;
		if (font != nullptr)
		{
			// A given font has its own face, so bold plays no part here.
			currentfont = font->GetFontHandle(RoundPixels(size));
			return;
		}
		// Every non-zero bold shares one entry.
		const int32_t key = bold != 0 ? 1 : 0;
		auto& sizes = defaultfonts[size];
		auto found = sizes.find(key);
		if (found != sizes.end())
		{
			currentfont = found->second;
			return;
		}
		// Kept even without a face, so a missing font file is looked for once.
		FontHandle handle;
		// A size of 1.5 gives 18 pixels and 1.04 gives 12. A size that rounds to 0 or below leaves
		// the handle without a face, and such text measures 0.
		const int32_t pixels = RoundPixels(double(DEFAULTFONTPIXELS) * size);
		if (pixels > 0)
		{
			handle.face = DefaultFace(key);
			handle.pixelsize = pixels;
		}
		sizes.emplace(key, handle);
		currentfont = handle;
	}

	// Measures text that holds no line ends. The tab arithmetic must stay the same as in
	// DrawLine16, or centred and right-aligned lines would be drawn at a different width than was
	// measured.
	int32_t Painter::LineWidth(std::u16string_view text, bool expandtabs)
	{
		if (!currentfont.Valid()) return 0;
		Platform::FontFace& face = *currentfont.face;
		if (!expandtabs) return RoundPixels(face.MeasureText(Utf16ToUtf8(text), currentfont.pixelsize));
		// Tab stops every eight average character widths from the start of the line.
		const double tab = 8.0 * std::max(1, face.GetMetrics(currentfont.pixelsize).averagewidth);
		double x = 0;
		std::size_t start = 0;
		while (true)
		{
			const std::size_t end = text.find(u'\t', start);
			x += face.MeasureText(Utf16ToUtf8(text.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start)), currentfont.pixelsize);
			if (end == std::u16string_view::npos) break;
			// Moves to the next stop, even from a position already on one: with a tab of 56, both
			// 0 and 30 go to 56, and 56 goes to 112. The small addend makes a position that
			// rounding left a hair short of a stop count as being on it.
			x = (std::floor(x / tab + 1e-9) + 1) * tab;
			start = end + 1;
		}
		// Rounded once at the end, so the fractions of the pieces do not add up to whole pixels of
		// error.
		return RoundPixels(x);
	}

	std::vector<Painter::Line> Painter::Layout(const std::u16string& text, int32_t width, bool wordbreak, bool expandtabs)
	{
		std::vector<Line> lines;
		std::size_t start = 0;
		// The equals sign lets an empty text, or the end after a final line break, give one more
		// empty line: "a\n" makes two lines.
		while (start <= text.size())
		{
			std::size_t end = text.find_first_of(u"\r\n", start);
			const std::u16string_view paragraph = std::u16string_view(text).substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
			if (!wordbreak)
			{
				lines.push_back(Line{std::u16string(paragraph), LineWidth(paragraph, expandtabs)});
			}
			else
			{
				// Greedy: words join the line while it fits; spaces at a break are dropped, and a
				// word wider than the rectangle keeps a line of its own.
				std::size_t linestart = 0;
				while (true)
				{
					std::size_t lineend = linestart; // the end of the last word that fits
					std::size_t scan = linestart;
					while (scan < paragraph.size())
					{
						const std::size_t wordstart = paragraph.find_first_not_of(u' ', scan);
						if (wordstart == std::u16string_view::npos) break;
						std::size_t wordend = paragraph.find(u' ', wordstart);
						if (wordend == std::u16string_view::npos) wordend = paragraph.size();
						// The first word is taken without a test, which is how a too wide word
						// gets its own line. With characters 10 pixels wide and a width of 75,
						// "aaa bbb ccc" breaks after "aaa bbb" (70), since all three words need
						// 110.
						if (lineend > linestart && LineWidth(paragraph.substr(linestart, wordend - linestart), expandtabs) > width) break;
						lineend = wordend;
						scan = wordend;
					}
					// No word was found: the paragraph is empty or only spaces. Taking it whole
					// gives it its line.
					if (lineend == linestart) lineend = paragraph.size();
					const std::u16string_view piece = paragraph.substr(linestart, lineend - linestart);
					lines.push_back(Line{std::u16string(piece), LineWidth(piece, expandtabs)});
					linestart = paragraph.find_first_not_of(u' ', lineend);
					if (linestart == std::u16string_view::npos) break;
				}
			}
			if (end == std::u16string::npos) break;
			// A carriage return followed by a line feed is one line end; either of them alone is
			// one too.
			start = end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
		}
		return lines;
	}

	// Needs a valid currentfont, which DrawLines has checked.
	void Painter::DrawLine16(std::u16string_view text, int32_t x, int32_t baseline, bool expandtabs)
	{
		Platform::FontFace& face = *currentfont.face;
		if (!expandtabs)
		{
			canvas.DrawText(face, currentfont.pixelsize, Utf16ToUtf8(text), x, baseline, color1);
			return;
		}
		// The same stops as in LineWidth, counted from the start of the line and not from the
		// rectangle's edge.
		const double tab = 8.0 * std::max(1, face.GetMetrics(currentfont.pixelsize).averagewidth);
		double pen = 0;
		std::size_t start = 0;
		while (true)
		{
			const std::size_t end = text.find(u'\t', start);
			const std::string piece = Utf16ToUtf8(text.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start));
			canvas.DrawText(face, currentfont.pixelsize, piece, x + pen, baseline, color1);
			pen += face.MeasureText(piece, currentfont.pixelsize);
			if (end == std::u16string_view::npos) break;
			pen = (std::floor(pen / tab + 1e-9) + 1) * tab;
			start = end + 1;
		}
	}

	void Painter::DrawLines(const std::u16string& text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t alignment, bool expandtabs)
	{
		if (width <= 0 || height <= 0) return;
		// Text drawn before any font was chosen uses the default face at scale 1.
		if (!fontselected) SelectFont(nullptr, 1.0f, 0);
		if (!currentfont.Valid()) return;
		const std::vector<Line> lines = Layout(text, width, (alignment & TEXT_WORDBREAK) != 0, expandtabs);
		const Platform::FontMetrics metrics = currentfont.face->GetMetrics(currentfont.pixelsize);
		int32_t top = y;
		if ((alignment & TEXT_MIDDLE) != 0)
		{
			// Half the spare height, truncated toward zero as integer division does.
			const int32_t textheight = int32_t(lines.size()) * metrics.height;
			// Text taller than the rectangle starts above it: height 20 and text height 25 give -5
			// / 2 = -2.
			top += (height - textheight) / 2;
		}
		const Platform::CanvasRect textrect{x, y, width, height};
		// With clipping on, the clip rectangle replaces the text rectangle, so text may run past
		// its own rectangle up to the clip.
		ApplyClip(clipping ? &cliprect : &textrect);
		for (std::size_t i = 0; i < lines.size(); ++i)
		{
			const Line& line = lines[i];
			int32_t left = x;
			// Centring wins when both flags are set.
			if ((alignment & TEXT_CENTER) != 0) left = x + (width - line.width) / 2;
			else if ((alignment & TEXT_RIGHT) != 0) left = x + width - line.width;
			DrawLine16(line.text, left, top + int32_t(i) * metrics.height + metrics.ascent, expandtabs);
		}
		// Puts back the clip that shapes drawn after the text rely on.
		ApplyClip();
	}

	void Painter::DrawText(const WString& text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t alignment)
	{
		DrawLines(text, x, y, width, height, alignment, true);
	}

	void Painter::DrawText(const String& text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t alignment)
	{
		DrawLines(Utf8ToUtf16(text), x, y, width, height, alignment, false);
	}

	int32_t Painter::GetTextHeight(const std::shared_ptr<Font>& font, float size, int32_t bold)
	{
		SelectFont(font, size, bold);
		if (!currentfont.Valid()) return 0;
		return currentfont.face->GetMetrics(currentfont.pixelsize).height;
	}

	int32_t Painter::GetLineHeight(const std::shared_ptr<Font>& font, float size, int32_t bold)
	{
		SelectFont(font, size, bold);
		if (!currentfont.Valid()) return 0;
		const Platform::FontMetrics metrics = currentfont.face->GetMetrics(currentfont.pixelsize);
		return metrics.height + metrics.externalleading;
	}

	int32_t Painter::GetTextWidth(const std::shared_ptr<Font>& font, const WString& text, float size, int32_t bold)
	{
		SelectFont(font, size, bold);
		// Each font measures on its own: a text of one font never answers for another.
		auto& texts = textwidths[FontKey(font)][TextWidthKey{size, bold}];
		// The outer key is a weak pointer ordered by ownership. It does not keep the font alive,
		// and its control block stays as long as the key does, so a new font cannot be mistaken
		// for one that is gone.
		auto found = texts.find(text);
		if (found != texts.end()) return found->second;
		int32_t width = 0;
		// Without word breaks the width argument is not used, so 0 will do.
		for (const Line& line : Layout(text, 0, false, true)) width = std::max(width, line.width);
		++measurecount;
		if (textwidthcount >= TEXTWIDTHCACHESIZE)
		{
			textwidths.clear();
			textwidthcount = 0;
			// clear() destroyed the map that texts refers to, so the entry is looked up afresh.
			// The count then restarts at 1.
			textwidths[FontKey(font)][TextWidthKey{size, bold}].emplace(text, width);
		}
		else
		{
			texts.emplace(text, width);
		}
		++textwidthcount;
		return width;
	}

	// Measured widths and sized handles go, while the loaded faces stay. With fontselected
	// cleared, text drawn before the next SelectFont uses the default face at size 1.
	void Painter::ScaleChanged()
	{
		defaultfonts.clear();
		textwidths.clear();
		textwidthcount = 0;
		currentfont = FontHandle();
		fontselected = false;
	}

	uint64_t Painter::GetMeasureCount() const
	{
		return measurecount;
	}
}
