#include "SvgImage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include <cairo.h>
#include <librsvg/rsvg.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

namespace Orvex::Platform
{
	namespace
	{
		// The document as libxml2 decodes it (from UTF-16, UTF-7 or whatever it declares), written
		// out again as UTF-8 without its document type declaration, so librsvg never sees one to
		// follow. Empty when the bytes are no document, or when its declaration has an internal
		// subset: any entity it declares may be what the text depends on, and we expand none.
		std::string Sanitized(const uint8_t* data, std::size_t size)
		{
			if (size > std::size_t(INT_MAX)) return {};
			xmlInitParser();
			// No entity substitution, no DTD loaded, nothing fetched from the network.
			xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char*>(data), int(size), nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
			if (doc == nullptr) return {};
			std::string text;
			xmlDtdPtr type = doc->intSubset;
			if (type == nullptr || type->children == nullptr)
			{
				if (type != nullptr)
				{
					xmlUnlinkNode(reinterpret_cast<xmlNodePtr>(type));
					xmlFreeDtd(type);
				}
				xmlChar* written = nullptr;
				int length = 0;
				xmlDocDumpMemoryEnc(doc, &written, &length, "UTF-8");
				if (written != nullptr && length > 0) text.assign(reinterpret_cast<const char*>(written), std::size_t(length));
				xmlFree(written);
			}
			xmlFreeDoc(doc);
			return text;
		}

		RsvgHandle* SvgHandle(void* handle)
		{
			return static_cast<RsvgHandle*>(handle);
		}
	}

	std::unique_ptr<SvgImage> SvgImage::Parse(const uint8_t* data, std::size_t size)
	{
		if (data == nullptr || size == 0) return nullptr;
		const std::string text = Sanitized(data, size);
		if (text.empty()) return nullptr;

		// No base file: the library then resolves no reference outside the document.
		GError* error = nullptr;
		RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &error);
		if (handle == nullptr)
		{
			if (error != nullptr) g_error_free(error);
			return nullptr;
		}
		rsvg_handle_set_dpi(handle, 96.0);

		double width = 0;
		double height = 0;
		if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height))
		{
			gboolean haswidth = FALSE, hasheight = FALSE, hasviewbox = FALSE;
			RsvgLength w{}, h{};
			RsvgRectangle viewbox{};
			rsvg_handle_get_intrinsic_dimensions(handle, &haswidth, &w, &hasheight, &h, &hasviewbox, &viewbox);
			if (hasviewbox)
			{
				width = viewbox.width;
				height = viewbox.height;
			}
			else
			{
				RsvgRectangle ink{}, logical{};
				if (rsvg_handle_get_geometry_for_element(handle, nullptr, &ink, &logical, nullptr))
				{
					width = logical.x + logical.width;
					height = logical.y + logical.height;
				}
			}
		}
		if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0)
		{
			g_object_unref(handle);
			return nullptr;
		}
		std::unique_ptr<SvgImage> image(new SvgImage());
		image->handle = handle;
		image->width = width;
		image->height = height;
		return image;
	}

	SvgImage::~SvgImage()
	{
		if (handle != nullptr) g_object_unref(SvgHandle(handle));
	}

	double SvgImage::GetWidth() const { return width; }
	double SvgImage::GetHeight() const { return height; }

	bool SvgImage::Render(double scale, uint8_t* rgba, int32_t pixelwidth, int32_t pixelheight) const
	{
		if (!(scale > 0) || pixelwidth < 1 || pixelheight < 1) return false;
		cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelwidth, pixelheight);
		if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
		{
			cairo_surface_destroy(surface);
			return false;
		}
		cairo_t* cr = cairo_create(surface);
		const RsvgRectangle viewport{0, 0, width * scale, height * scale};
		GError* error = nullptr;
		const bool drawn = rsvg_handle_render_document(SvgHandle(handle), cr, &viewport, &error);
		if (error != nullptr) g_error_free(error);
		cairo_destroy(cr);
		cairo_surface_flush(surface);

		// Premultiplied 0xAARRGGBB words out of the library, straight RGBA bytes for the caller.
		const uint8_t* in = cairo_image_surface_get_data(surface);
		const int32_t stride = cairo_image_surface_get_stride(surface);
		for (int32_t y = 0; y < pixelheight; ++y)
		{
			const uint32_t* row = reinterpret_cast<const uint32_t*>(in + std::size_t(y) * stride);
			uint8_t* out = rgba + std::size_t(y) * std::size_t(pixelwidth) * 4;
			for (int32_t x = 0; x < pixelwidth; ++x, out += 4)
			{
				const uint32_t p = row[x];
				const uint32_t a = p >> 24;
				if (a == 0) continue;
				const auto straight = [a](uint32_t c) { return uint8_t(std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
				out[0] = straight((p >> 16) & 255);
				out[1] = straight((p >> 8) & 255);
				out[2] = straight(p & 255);
				out[3] = uint8_t(a);
			}
		}
		cairo_surface_destroy(surface);
		return drawn;
	}
}
