#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "../../Platform/Canvas.h"
#include "../Core/String.h"
#include "../Core/WString.h"
#include "../Math/Vec2.h"
#include "../Math/iVec4.h"
#include "FontHandle.h"
#include "TextAlignment.h"

namespace Orvex
{
	class Font;

	// The drawing state and primitives of a window that shows its interfaces without a
	// framebuffer: a back buffer the size of the client area (grown, never shrunk), two colours,
	// a clip rectangle, rectangles with rounded corners and gradients, lines, polygons, pictures
	// and text with alignment. Shapes follow the engine's drawing rules: a rounded figure of
	// width w spans from the centre of its first pixel column to the centre of its last (so its
	// edge pixels are half covered), a plain rectangle covers its pixels whole.
	class Painter
	{
	public:
		// Default GUI text is this many pixels high (em size) at scale 1.
		static constexpr int32_t DEFAULTFONTPIXELS = 12;
		// Measured texts kept per window; when full, the cache starts again from empty.
		static constexpr std::size_t TEXTWIDTHCACHESIZE = 4096;

		Painter();
		~Painter();
		Painter(const Painter&) = delete;
		Painter& operator=(const Painter&) = delete;

		// Starts painting a rectangle of a client area of the given size: the back buffer grows
		// to hold the client area, and nothing drawn lands outside the rectangle until EndPaint.
		// The clip becomes the clip rectangle when clipping is on, else the rectangle.
		// False when the back buffer cannot be made (a side above 32767, memory short).
		bool BeginPaint(int32_t x, int32_t y, int32_t width, int32_t height, int32_t clientwidth, int32_t clientheight);
		void EndPaint();
		bool IsPainting() const;
		// The rectangle BeginPaint was given, within the back buffer.
		Platform::CanvasRect GetPaintRect() const;
		// The back buffer; its size may exceed the client area.
		Platform::Canvas& GetCanvas();
		// Frees the back buffer; the next BeginPaint makes it afresh.
		void DropBackBuffer();

		void SetClipping(bool clipping);
		bool GetClipping() const;
		void SetClipRect(int32_t x, int32_t y, int32_t width, int32_t height);
		void SetClipRect(const iVec4& rect);
		// x, y, width, height.
		iVec4 GetClipRect() const;

		// which 0: colour 1 (its alpha is kept), which 1: colour 2.
		void SetColor(int32_t red, int32_t green, int32_t blue, int32_t which = 0);
		void SetColor(int32_t grey, int32_t which = 0);
		void SetAlpha(int32_t alpha, int32_t which = 0);
		Platform::CanvasColor GetColor(int32_t which = 0) const;
		void SetGradientFill(bool gradient);
		bool GetGradientFill() const;

		// Fills everything inside the clip with colour 1, opaque.
		void Clear();
		// kind 0 filled, 1 outline, 2 vertical gradient from colour 1 to colour 2. The corner
		// radius is limited to half the width and half the height.
		void DrawRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t kind = 0, int32_t radius = 0);
		// Both end pixels included; smoothed unless horizontal or vertical. Colour 1, opaque.
		void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
		// A closed smoothed figure through the points, in colour 1, opaque.
		void DrawPolygon(const std::vector<Vec2>& points, bool outline);
		// A picture scaled into the rectangle, its channels multiplied by tint, cut to a rounded
		// rectangle when radius is above 0, sampled nearest when nearest is set.
		void DrawImage(Platform::Bitmap& image, int32_t x, int32_t y, int32_t width, int32_t height, const float tint[4], bool nearest, int32_t radius);

		// Selects the font of later text: the font's face at the size rounded to whole pixels,
		// or without a font the default face (bold or not) at the default size times size.
		void SelectFont(const std::shared_ptr<Font>& font, float size, int32_t bold);
		// Text in colour 1 with the alignment flags (TEXT_CENTER, TEXT_RIGHT, TEXT_WORDBREAK,
		// TEXT_MIDDLE), in the selected font (the default one at scale 1 until one is selected).
		// Lines break at line ends; the wide form also expands tabs.
		void DrawText(const WString& text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t alignment);
		void DrawText(const String& text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t alignment);
		int32_t GetTextHeight(const std::shared_ptr<Font>& font, float size, int32_t bold);
		// The text height plus the face's spacing between lines.
		int32_t GetLineHeight(const std::shared_ptr<Font>& font, float size, int32_t bold);
		// The width of the widest line (tabs expanded), measured once per font, size and
		// boldness and then taken from the cache.
		int32_t GetTextWidth(const std::shared_ptr<Font>& font, const WString& text, float size, int32_t bold);

		// The display scale changed: default fonts and measured widths are made again.
		void ScaleChanged();
		// How many texts have been measured (not taken from the cache) so far.
		uint64_t GetMeasureCount() const;

	private:
		struct Line
		{
			std::u16string text;
			int32_t width = 0;
		};
		struct TextWidthKey
		{
			float size = 0;
			int32_t bold = 0;
			bool operator<(const TextWidthKey& other) const { return size < other.size || (size == other.size && bold < other.bold); }
		};
		using FontKey = std::weak_ptr<Font>;

		// Narrow text draws as its wide form without tab expansion.
		void DrawLines(const std::u16string& text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t alignment, bool expandtabs);
		std::vector<Line> Layout(const std::u16string& text, int32_t width, bool wordbreak, bool expandtabs);
		int32_t LineWidth(std::u16string_view text, bool expandtabs);
		void DrawLine16(std::u16string_view text, int32_t x, int32_t baseline, bool expandtabs);
		// The clip drawing obeys: the clip rectangle or the given one, within the paint rectangle.
		void ApplyClip(const Platform::CanvasRect* instead = nullptr);
		Platform::CanvasColor Opaque(Platform::CanvasColor color) const;
		std::shared_ptr<Platform::FontFace> DefaultFace(int32_t bold);

		Platform::Canvas canvas;
		bool hasbuffer = false;
		bool painting = false;
		Platform::CanvasRect paintrect;
		bool clipping = false;
		Platform::CanvasRect cliprect;
		bool gradientfill = false;
		Platform::CanvasColor color1{255, 255, 255, 255};
		Platform::CanvasColor color2{0, 0, 0, 255};

		FontHandle currentfont;
		bool fontselected = false;
		std::shared_ptr<Platform::FontFace> defaultfaces[2];
		bool defaultfacetried[2] = {false, false};
		std::map<float, std::map<int32_t, FontHandle>> defaultfonts;
		// Measured widths by font (none for the default face), size and boldness, then text.
		std::map<FontKey, std::map<TextWidthKey, std::unordered_map<std::u16string, int32_t>>, std::owner_less<FontKey>> textwidths;
		std::size_t textwidthcount = 0;
		uint64_t measurecount = 0;
	};
}
