/*
 * Draws shapes, gradients, images and text into an in-memory cairo surface, which GetData exposes
 * and SavePng writes out. A Resize has to succeed first; until then drawing calls return without
 * effect and the sizes read 0. Surface, cairo context and clip live together in Impl and are
 * replaced together by Resize. Drawing methods change colour, line width and antialiasing between
 * cairo_save and cairo_restore, so these settings do not leak into the next call, while the clip
 * persists and bounds all drawing.
 */
#include "Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <cairo.h>

#include "Bitmap.h"
#include "FontFace.h"
#include "TextUtf8.h"

namespace Orvex::Platform
{
	namespace
	{
		// The largest side cairo allows for an image surface.
		constexpr int32_t MAXSIDE = 32767;

		void SetSource(cairo_t* cr, CanvasColor color)
		{
			// cairo takes fractions from 0 to 1, not premultiplied: 255 becomes 1.0 and 51 becomes
			// 0.2.
			cairo_set_source_rgba(cr, color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0);
		}

		void AddStop(cairo_pattern_t* pattern, double offset, CanvasColor color)
		{
			cairo_pattern_add_color_stop_rgba(pattern, offset, color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0);
		}

		cairo_pattern_t* MakeGradient(const CanvasGradient& gradient)
		{
			// A ramp of no height would divide by zero inside the library: give it a hair.
			double y1 = gradient.y1 == gradient.y0 ? gradient.y0 + 1e-3 : gradient.y1;
			// Both ends have x 0, so the ramp runs vertically. Its y values are canvas
			// coordinates, not offsets into the shape being filled.
			cairo_pattern_t* pattern = cairo_pattern_create_linear(0, gradient.y0, 0, y1);
			AddStop(pattern, 0, gradient.top);
			AddStop(pattern, 1, gradient.bottom);
			// With y0 at 10 and y1 at 20, row 25 shows the colour of row 15 when reflecting and
			// the bottom colour otherwise.
			cairo_pattern_set_extend(pattern, gradient.reflect ? CAIRO_EXTEND_REFLECT : CAIRO_EXTEND_PAD);
			return pattern;
		}

		// Runs clockwise from the top right corner. Each cairo_arc first adds a line from the
		// current point to its own start, which forms the straight sides. Angles grow from +x
		// towards +y, which points down, so -M_PI / 2 is the top. The radius is not clamped:
		// callers keep it within half the shorter side.
		void RoundedPath(cairo_t* cr, double x, double y, double width, double height, double radius)
		{
			cairo_new_path(cr);
			if (radius <= 0)
			{
				cairo_rectangle(cr, x, y, width, height);
				return;
			}
			const double r = radius;
			cairo_arc(cr, x + width - r, y + r, r, -M_PI / 2, 0);
			cairo_arc(cr, x + width - r, y + height - r, r, 0, M_PI / 2);
			cairo_arc(cr, x + r, y + height - r, r, M_PI / 2, M_PI);
			cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
			cairo_close_path(cr);
		}

		bool ValidSize(int32_t width, int32_t height)
		{
			return width >= 1 && height >= 1 && width <= MAXSIDE && height <= MAXSIDE;
		}
	}

	// Edges are summed in 64 bits because x + width can pass the 32-bit range. Rectangles that
	// only touch, such as 0 to 10 and 10 to 20, give a result of zero size.
	CanvasRect CanvasRect::Intersect(const CanvasRect& other) const
	{
		int64_t left = std::max<int64_t>(x, other.x);
		int64_t top = std::max<int64_t>(y, other.y);
		int64_t right = std::min<int64_t>(int64_t(x) + width, int64_t(other.x) + other.width);
		int64_t bottom = std::min<int64_t>(int64_t(y) + height, int64_t(other.y) + other.height);
		if (right <= left || bottom <= top) return CanvasRect{int32_t(left), int32_t(top), 0, 0};
		return CanvasRect{int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
	}

	// surface and cr are either both null, before the first successful Resize, or both set.
	struct Canvas::Impl
	{
		cairo_surface_t* surface = nullptr;
		cairo_t* cr = nullptr;
		CanvasRect clip;

		void Release()
		{
			if (cr != nullptr) cairo_destroy(cr);
			if (surface != nullptr) cairo_surface_destroy(surface);
			cr = nullptr;
			surface = nullptr;
		}

		void ApplyClip()
		{
			// cairo_clip can only narrow the clip in force, so without the reset a later, larger
			// clip would have no effect.
			cairo_reset_clip(cr);
			cairo_rectangle(cr, clip.x, clip.y, clip.width, clip.height);
			cairo_clip(cr);
		}
	};

	Canvas::Canvas() : impl(std::make_unique<Impl>()) {}

	Canvas::~Canvas()
	{
		impl->Release();
	}

	bool Canvas::Resize(int32_t width, int32_t height)
	{
		if (!ValidSize(width, height)) return false;
		cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
		if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
		{
			cairo_surface_destroy(surface);
			return false;
		}
		// The old surface goes only once the new one exists, so a failed Resize leaves the canvas
		// and its picture as they were.
		impl->Release();
		impl->surface = surface;
		impl->cr = cairo_create(surface);
		// A new cairo context is unclipped, so recording the full rectangle is enough and
		// ApplyClip is not needed.
		impl->clip = CanvasRect{0, 0, width, height};
		Clear(CanvasColor{0, 0, 0, 255});
		return true;
	}

	int32_t Canvas::GetWidth() const { return impl->surface ? cairo_image_surface_get_width(impl->surface) : 0; }
	int32_t Canvas::GetHeight() const { return impl->surface ? cairo_image_surface_get_height(impl->surface) : 0; }
	int32_t Canvas::GetStride() const { return impl->surface ? cairo_image_surface_get_stride(impl->surface) : 0; }

	const uint8_t* Canvas::GetData()
	{
		if (impl->surface == nullptr) return nullptr;
		// Finishes pending drawing before the memory is read. The pointer holds until the next
		// Resize or the canvas's end, which release the surface.
		cairo_surface_flush(impl->surface);
		return cairo_image_surface_get_data(impl->surface);
	}

	void Canvas::SetClip(const CanvasRect& rect)
	{
		if (impl->cr == nullptr) return;
		// GetClip may therefore return less than was asked for. An empty result blocks all drawing
		// until the clip is changed.
		impl->clip = rect.Intersect(CanvasRect{0, 0, GetWidth(), GetHeight()});
		impl->ApplyClip();
	}

	void Canvas::ResetClip()
	{
		SetClip(CanvasRect{0, 0, GetWidth(), GetHeight()});
	}

	CanvasRect Canvas::GetClip() const
	{
		return impl->clip;
	}

	void Canvas::Clear(CanvasColor color)
	{
		if (impl->cr == nullptr) return;
		cairo_t* cr = impl->cr;
		cairo_save(cr);
		// Replaces pixels instead of blending, and the forced alpha of 255 keeps the canvas
		// opaque. cairo_paint obeys the clip, so only the clipped area is cleared.
		cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
		color.a = 255;
		SetSource(cr, color);
		cairo_paint(cr);
		cairo_restore(cr);
	}

	void Canvas::FillRect(const CanvasRect& rect, CanvasColor color)
	{
		if (impl->cr == nullptr || rect.Empty() || color.a == 0) return;
		cairo_t* cr = impl->cr;
		cairo_save(cr);
		// With whole-number edges and no antialiasing, exactly width x height pixels are covered.
		cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
		SetSource(cr, color);
		cairo_new_path(cr);
		cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
		cairo_fill(cr);
		cairo_restore(cr);
	}

	void Canvas::FillGradientRect(const CanvasRect& rect, const CanvasGradient& gradient)
	{
		if (impl->cr == nullptr || rect.Empty()) return;
		cairo_t* cr = impl->cr;
		// The SOURCE operator below would write a translucent ramp straight into the canvas, so
		// alpha is forced to 255 in a copy. The rounded variant keeps alpha and blends.
		CanvasGradient opaque = gradient;
		opaque.top.a = 255;
		opaque.bottom.a = 255;
		cairo_pattern_t* pattern = MakeGradient(opaque);
		cairo_save(cr);
		cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
		cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
		cairo_set_source(cr, pattern);
		cairo_new_path(cr);
		cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
		cairo_fill(cr);
		cairo_restore(cr);
		cairo_pattern_destroy(pattern);
	}

	void Canvas::StrokeRect(const CanvasRect& rect, CanvasColor color)
	{
		if (rect.Empty()) return;
		// Four bands that do not overlap, so a translucent frame blends once everywhere.
		FillRect(CanvasRect{rect.x, rect.y, rect.width, 1}, color);
		// The conditions stop thin rectangles from painting a band twice. A 5 x 4 frame takes 5 +
		// 5 + 2 + 2 = 14 pixels; one of height 1 is the top band alone.
		if (rect.height > 1) FillRect(CanvasRect{rect.x, rect.y + rect.height - 1, rect.width, 1}, color);
		if (rect.height > 2)
		{
			FillRect(CanvasRect{rect.x, rect.y + 1, 1, rect.height - 2}, color);
			if (rect.width > 1) FillRect(CanvasRect{rect.x + rect.width - 1, rect.y + 1, 1, rect.height - 2}, color);
		}
	}

	void Canvas::FillRoundedRect(double x, double y, double width, double height, double radius, CanvasColor color)
	{
		if (impl->cr == nullptr || width <= 0 || height <= 0 || color.a == 0) return;
		cairo_t* cr = impl->cr;
		cairo_save(cr);
		SetSource(cr, color);
		RoundedPath(cr, x, y, width, height, radius);
		cairo_fill(cr);
		cairo_restore(cr);
	}

	void Canvas::FillRoundedRect(double x, double y, double width, double height, double radius, const CanvasGradient& gradient)
	{
		if (impl->cr == nullptr || width <= 0 || height <= 0) return;
		cairo_t* cr = impl->cr;
		cairo_pattern_t* pattern = MakeGradient(gradient);
		cairo_save(cr);
		cairo_set_source(cr, pattern);
		RoundedPath(cr, x, y, width, height, radius);
		cairo_fill(cr);
		cairo_restore(cr);
		cairo_pattern_destroy(pattern);
	}

	// The 1-pixel line is centred on the path: an edge at x 10.5 fills pixel column 10, while one
	// at 10 spreads half over columns 9 and 10. Zero width or height is let through, unlike in the
	// fills.
	void Canvas::StrokeRoundedRect(double x, double y, double width, double height, double radius, CanvasColor color)
	{
		if (impl->cr == nullptr || width < 0 || height < 0 || color.a == 0) return;
		cairo_t* cr = impl->cr;
		cairo_save(cr);
		SetSource(cr, color);
		cairo_set_line_width(cr, 1.0);
		RoundedPath(cr, x, y, width, height, radius);
		cairo_stroke(cr);
		cairo_restore(cr);
	}

	void Canvas::DrawLine(double x0, double y0, double x1, double y1, CanvasColor color, bool smooth)
	{
		if (impl->cr == nullptr || color.a == 0) return;
		cairo_t* cr = impl->cr;
		cairo_save(cr);
		SetSource(cr, color);
		cairo_set_line_width(cr, 1.0);
		if (!smooth)
		{
			// Square ends make the line cover both end pixels whole.
			cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
			cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
		}
		cairo_new_path(cr);
		// Arguments name pixels, and 0.5 moves to their centres. Unsmoothed, a line from x 2 to 6
		// runs from 2.5 to 6.5, and the square caps stretch it to 2 to 7, which is pixels 2 to 6.
		cairo_move_to(cr, x0 + 0.5, y0 + 0.5);
		cairo_line_to(cr, x1 + 0.5, y1 + 0.5);
		cairo_stroke(cr);
		cairo_restore(cr);
	}

	// xy holds count pairs, so 2 x count floats. The shape is closed in both modes, so the first
	// point need not be repeated. Coordinates are used as given, without the half-pixel shift of
	// DrawLine.
	void Canvas::DrawPolygon(const float* xy, int32_t count, bool outline, CanvasColor color)
	{
		if (impl->cr == nullptr || count < 2 || color.a == 0) return;
		cairo_t* cr = impl->cr;
		cairo_save(cr);
		SetSource(cr, color);
		cairo_new_path(cr);
		cairo_move_to(cr, xy[0], xy[1]);
		for (int32_t i = 1; i < count; ++i) cairo_line_to(cr, xy[2 * i], xy[2 * i + 1]);
		cairo_close_path(cr);
		if (outline)
		{
			cairo_set_line_width(cr, 1.0);
			cairo_stroke(cr);
		}
		else
		{
			cairo_fill(cr);
		}
		cairo_restore(cr);
	}

	void Canvas::DrawImage(Bitmap& image, double x, double y, double width, double height, const ImageDrawing& how)
	{
		if (impl->cr == nullptr || width <= 0 || height <= 0) return;
		cairo_t* cr = impl->cr;
		cairo_surface_t* source = image.GetSurface();
		// Opaque pictures leave their fourth byte undefined.
		const uint32_t opaque = cairo_image_surface_get_format(source) == CAIRO_FORMAT_RGB24 ? 0xff000000u : 0;
		const int32_t iw = image.GetWidth();
		const int32_t ih = image.GetHeight();
		const float alpha = std::clamp(how.tint[3], 0.0f, 1.0f);
		if (alpha <= 0) return;

		// A colour tint other than white needs its own copy of the pixels: the library
		// multiplies by alpha only. Premultiplied, each colour channel scales by tint x alpha.
		cairo_surface_t* tinted = nullptr;
		if (how.tint[0] != 1.0f || how.tint[1] != 1.0f || how.tint[2] != 1.0f)
		{
			tinted = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, iw, ih);
			if (cairo_surface_status(tinted) != CAIRO_STATUS_SUCCESS)
			{
				cairo_surface_destroy(tinted);
				return;
			}
			uint32_t factor[3];
			// Fixed point with 256 standing for 1.0, so a full tint keeps a channel exact: 200 x
			// 256 >> 8 is 200. A tint of 0.5 gives 128 and turns 200 into 100.
			for (int c = 0; c < 3; ++c) factor[c] = uint32_t(std::lround(std::clamp(how.tint[c], 0.0f, 1.0f) * 256.0f));
			// The pixels are read directly below, so pending drawing on the image must reach
			// memory first.
			cairo_surface_flush(source);
			const uint8_t* in = cairo_image_surface_get_data(source);
			uint8_t* out = cairo_image_surface_get_data(tinted);
			const int32_t instride = cairo_image_surface_get_stride(source);
			const int32_t outstride = cairo_image_surface_get_stride(tinted);
			for (int32_t row = 0; row < ih; ++row)
			{
				const uint32_t* src = reinterpret_cast<const uint32_t*>(in + std::size_t(row) * instride);
				uint32_t* dst = reinterpret_cast<uint32_t*>(out + std::size_t(row) * outstride);
				for (int32_t col = 0; col < iw; ++col)
				{
					const uint32_t p = src[col];
					const uint32_t r = (((p >> 16) & 255) * factor[0]) >> 8;
					const uint32_t g = (((p >> 8) & 255) * factor[1]) >> 8;
					const uint32_t b = ((p & 255) * factor[2]) >> 8;
					// Alpha is copied unscaled because the tint's alpha is applied when painting.
					// Factors never exceed 256, so channels do not grow and premultiplied pixels
					// stay valid.
					dst[col] = ((p | opaque) & 0xff000000u) | (r << 16) | (g << 8) | b;
				}
			}
			cairo_surface_mark_dirty(tinted);
			source = tinted;
		}

		cairo_pattern_t* pattern = cairo_pattern_create_for_surface(source);
		cairo_matrix_t matrix;
		// The pattern matrix maps canvas points to image points, the inverse of placing the image,
		// and the translation acts on a point first. For a 64-pixel-wide image drawn 128 wide at x
		// 100, canvas x 164 reads (164 - 100) x 64 / 128 = 32.
		cairo_matrix_init_scale(&matrix, iw / width, ih / height);
		cairo_matrix_translate(&matrix, -x, -y);
		cairo_pattern_set_matrix(pattern, &matrix);
		cairo_pattern_set_filter(pattern, how.nearest ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
		// Repeats the border pixels outwards, so filtering at the edges does not mix in
		// transparency.
		cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);

		cairo_save(cr);
		// The shape is applied as a clip because cairo_paint_with_alpha has no filling
		// counterpart. It narrows the canvas clip, which cairo_restore brings back.
		RoundedPath(cr, x, y, width, height, how.radius);
		cairo_clip(cr);
		cairo_set_source(cr, pattern);
		if (alpha >= 1.0f) cairo_paint(cr);
		else cairo_paint_with_alpha(cr, alpha);
		cairo_restore(cr);
		cairo_pattern_destroy(pattern);
		if (tinted != nullptr) cairo_surface_destroy(tinted);
	}

	void Canvas::DrawText(FontFace& face, double pixelsize, std::string_view utf8, double x, double baseline, CanvasColor color)
	{
		if (impl->cr == nullptr || pixelsize <= 0 || utf8.empty() || color.a == 0) return;
		auto* font = static_cast<cairo_scaled_font_t*>(face.GetScaledFont(pixelsize));
		if (font == nullptr) return;
		// cairo reports an error for malformed UTF-8, hence the pass through ValidUtf8.
		std::string text = ValidUtf8(utf8);
		// Left null so that cairo allocates the array, which cairo_glyph_free releases. The glyph
		// positions already include x and the baseline, so no move is needed before showing them.
		cairo_glyph_t* glyphs = nullptr;
		int count = 0;
		if (cairo_scaled_font_text_to_glyphs(font, x, baseline, text.data(), int(text.size()), &glyphs, &count, nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS)
		{
			return;
		}
		cairo_t* cr = impl->cr;
		cairo_save(cr);
		cairo_set_scaled_font(cr, font);
		SetSource(cr, color);
		cairo_show_glyphs(cr, glyphs, count);
		cairo_restore(cr);
		cairo_glyph_free(glyphs);
	}

	// Writes the whole surface whatever the clip; false before the first Resize or when the file
	// cannot be written.
	bool Canvas::SavePng(const std::string& path)
	{
		if (impl->surface == nullptr) return false;
		cairo_surface_flush(impl->surface);
		return cairo_surface_write_to_png(impl->surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
	}
}
