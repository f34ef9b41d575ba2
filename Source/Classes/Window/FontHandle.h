#pragma once

#include <memory>

namespace Orvex
{
	namespace Platform
	{
		class FontFace;
	}

	// A face at one pixel size: what a window selects to draw and measure text. A handle
	// without a face (the face could not be read) draws nothing and measures 0.
	struct FontHandle
	{
		std::shared_ptr<Platform::FontFace> face;
		// The em size in pixels.
		double pixelsize = 0;

		bool Valid() const { return face != nullptr && pixelsize > 0; }
	};
}
