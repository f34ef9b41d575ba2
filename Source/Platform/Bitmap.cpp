/*
 * Gives each Bitmap sole charge of one cairo image surface, made in Create and released in the
 * destructor; direct writers bracket their work with GetData and MarkDirty.
 */
#include "Bitmap.h"

#include <cairo.h>

namespace Orvex::Platform
{
	Bitmap::Bitmap(cairo_surface_t* surface) : surface(surface)
	{
	}

	std::shared_ptr<Bitmap> Bitmap::Create(int32_t width, int32_t height, Format format)
	{
		if (width < 1 || height < 1) return nullptr;
		cairo_surface_t* made = cairo_image_surface_create(format == Format::RGB ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, width, height);
		// On failure cairo returns an error surface and not null, so only the status tells.
		if (cairo_surface_status(made) != CAIRO_STATUS_SUCCESS)
		{
			cairo_surface_destroy(made);
			return nullptr;
		}
		// std::make_shared cannot reach the private constructor.
		return std::shared_ptr<Bitmap>(new Bitmap(made));
	}

	Bitmap::~Bitmap()
	{
		cairo_surface_destroy(surface);
	}

	int32_t Bitmap::GetWidth() const
	{
		return cairo_image_surface_get_width(surface);
	}

	int32_t Bitmap::GetHeight() const
	{
		return cairo_image_surface_get_height(surface);
	}

	int32_t Bitmap::GetStride() const
	{
		return cairo_image_surface_get_stride(surface);
	}

	Bitmap::Format Bitmap::GetFormat() const
	{
		return cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24 ? Format::RGB : Format::ARGB;
	}

	uint8_t* Bitmap::GetData()
	{
		// Completes pending cairo drawing so that the memory holds the current picture.
		cairo_surface_flush(surface);
		return cairo_image_surface_get_data(surface);
	}

	void Bitmap::MarkDirty()
	{
		cairo_surface_mark_dirty(surface);
	}

	cairo_surface_t* Bitmap::GetSurface() const
	{
		return surface;
	}
}
