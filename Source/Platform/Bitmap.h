#pragma once

#include <cstdint>
#include <memory>

typedef struct _cairo_surface cairo_surface_t;

// The images a window canvas draws: cairo image surfaces of 32-bit pixels, B, G, R, A in
// memory on this little-endian platform, colours premultiplied by alpha, rows `stride` bytes
// apart (the stride may exceed width x 4).
namespace Orvex::Platform
{
	class Bitmap
	{
		cairo_surface_t* surface = nullptr;

		explicit Bitmap(cairo_surface_t* surface);

	public:
		enum class Format
		{
			RGB, // opaque: the fourth byte is ignored
			ARGB
		};

		// Null for a side below 1 or when the surface cannot be made.
		static std::shared_ptr<Bitmap> Create(int32_t width, int32_t height, Format format);
		Bitmap(const Bitmap&) = delete;
		Bitmap& operator=(const Bitmap&) = delete;
		~Bitmap();

		int32_t GetWidth() const;
		int32_t GetHeight() const;
		int32_t GetStride() const;
		Format GetFormat() const;
		// Writable pixels; call MarkDirty after writing them.
		uint8_t* GetData();
		void MarkDirty();
		// For the canvas code, which draws it as a source surface.
		cairo_surface_t* GetSurface() const;
	};
}
