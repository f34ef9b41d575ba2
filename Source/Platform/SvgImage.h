#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// SVG documents parsed and rendered by librsvg. A document is read on its own: references to
// other files or addresses are never followed (only data: addresses inside the document are),
// and a document type declaration never reaches librsvg, so no entity is ever expanded.
namespace Orvex::Platform
{
	class SvgImage
	{
	public:
		// Null when the bytes are not a document libxml2 and librsvg read, when they declare an
		// internal document type subset (entities among others) in any encoding, or when the document's size is not a finite
		// positive number of pixels (units taken at 96 dots per inch).
		static std::unique_ptr<SvgImage> Parse(const uint8_t* data, std::size_t size);
		~SvgImage();
		SvgImage(const SvgImage&) = delete;
		SvgImage& operator=(const SvgImage&) = delete;

		// The document's size in pixels: its width and height, else its view box.
		double GetWidth() const;
		double GetHeight() const;

		// Draws the document scaled by scale from the top-left into rows of straight RGBA bytes
		// (red first, stride width x 4), which the caller clears first. False when drawing fails.
		bool Render(double scale, uint8_t* rgba, int32_t width, int32_t height) const;

	private:
		SvgImage() = default;
		void* handle = nullptr;
		double width = 0;
		double height = 0;
	};
}
