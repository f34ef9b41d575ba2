#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The drawing surface of windows without a framebuffer: a 32-bit image in memory that shapes,
// images and text are drawn into and that a window presents as it is. Pixels are premultiplied
// 0xAARRGGBB words (bytes B, G, R, A on this little-endian system), the layout an X server of
// depth 24 takes from XPutImage unchanged. Coordinates are pixels from the top-left; a pixel
// (x, y) covers the square from (x, y) to (x + 1, y + 1).
namespace Orvex::Platform
{
	class Bitmap;
	class FontFace;

	// An 8-bit colour whose channels are not premultiplied.
	struct CanvasColor
	{
		uint8_t r = 0;
		uint8_t g = 0;
		uint8_t b = 0;
		uint8_t a = 255;

		constexpr bool operator==(const CanvasColor&) const = default;
	};

	struct CanvasRect
	{
		int32_t x = 0;
		int32_t y = 0;
		int32_t width = 0;
		int32_t height = 0;

		constexpr bool operator==(const CanvasRect&) const = default;
		bool Empty() const { return width <= 0 || height <= 0; }
		// The common part; a rectangle of zero size when they do not meet.
		CanvasRect Intersect(const CanvasRect& other) const;
	};

	// A vertical colour ramp from y0 (top colour) to y1 (bottom colour). Beyond the ends the
	// end colours continue, or with reflect the ramp repeats mirrored.
	struct CanvasGradient
	{
		double y0 = 0;
		double y1 = 0;
		CanvasColor top;
		CanvasColor bottom;
		bool reflect = false;
	};

	struct ImageDrawing
	{
		// Each channel of the picture (straight colour) is multiplied by these.
		float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
		// Nearest-neighbour sampling, else bilinear; edges clamp in both cases.
		bool nearest = false;
		// Above 0, the picture is cut to a rounded rectangle of this corner radius.
		double radius = 0;
	};

	class Canvas
	{
	public:
		Canvas();
		~Canvas();
		Canvas(const Canvas&) = delete;
		Canvas& operator=(const Canvas&) = delete;

		// A new surface of this size, opaque black, clip reset; false (and nothing changes)
		// when a side is below 1 or above 32767 or memory is short.
		bool Resize(int32_t width, int32_t height);
		int32_t GetWidth() const;
		int32_t GetHeight() const;
		int32_t GetStride() const;
		// The pixels, every drawing so far included; null before the first Resize.
		const uint8_t* GetData();

		// Every drawing stays inside the clip rectangle (the whole surface by default).
		void SetClip(const CanvasRect& rect);
		void ResetClip();
		CanvasRect GetClip() const;

		// Replaces the pixels inside the clip with the colour, made opaque.
		void Clear(CanvasColor color);
		// Whole pixels, no smoothing; the colour's alpha blends.
		void FillRect(const CanvasRect& rect, CanvasColor color);
		// Every row of the rectangle takes the ramp's colour at its centre, copied unblended and opaque.
		void FillGradientRect(const CanvasRect& rect, const CanvasGradient& gradient);
		// The one-pixel frame just inside the rectangle, no smoothing.
		void StrokeRect(const CanvasRect& rect, CanvasColor color);
		// Smoothed shapes on a path of real coordinates; the radius is used as given.
		void FillRoundedRect(double x, double y, double width, double height, double radius, CanvasColor color);
		void FillRoundedRect(double x, double y, double width, double height, double radius, const CanvasGradient& gradient);
		// A line of width 1 centred on the path.
		void StrokeRoundedRect(double x, double y, double width, double height, double radius, CanvasColor color);
		// Without smoothing, the line covers whole pixels (a horizontal or vertical line of
		// pixel centres is exact); with it, a line of width 1 between the two points.
		void DrawLine(double x0, double y0, double x1, double y1, CanvasColor color, bool smooth);
		// A closed smoothed figure through count points (x, y pairs), outlined with width 1 or filled.
		void DrawPolygon(const float* xy, int32_t count, bool outline, CanvasColor color);
		// The whole picture scaled into the rectangle.
		void DrawImage(Bitmap& image, double x, double y, double width, double height, const ImageDrawing& how);
		// One line of UTF-8 text with its baseline at y, starting at x.
		void DrawText(FontFace& face, double pixelsize, std::string_view utf8, double x, double baseline, CanvasColor color);

		// The surface as a PNG file (straight alpha), for screenshots and test records.
		bool SavePng(const std::string& path);

	private:
		struct Impl;
		std::unique_ptr<Impl> impl;
	};
}
