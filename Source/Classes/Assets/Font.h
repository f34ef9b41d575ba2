#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "../Core/Object.h"
#include "../Core/WString.h"
#include "../Files/LoadFlags.h"
#include "../Window/FontHandle.h"

namespace Orvex
{
	namespace Platform
	{
		class FontFace;
	}

	// A typeface from a font file, measured and drawn at any pixel size.
	class Font : public Object
	{
		std::shared_ptr<Platform::FontFace> face;
		// Handles by pixel height, made on first request.
		std::map<int32_t, FontHandle> handles;

	public:
		explicit Font(std::shared_ptr<Platform::FontFace> face);
		~Font() override;

		// The height of one line at a pixel size; 0 when the size is not positive.
		float GetHeight(float size);
		// The advance width of the text on one line at a pixel size, tabs and line ends
		// measured as the face draws them; 0 when the size is not positive.
		int32_t GetTextWidth(const WString& text, float size);
		// The face at a pixel height (its em size), made on first request and kept.
		FontHandle GetFontHandle(int32_t height);
	};

	// The font in a TrueType or OpenType file (any place ReadFile reaches); null when the file
	// cannot be read or is no font.
	std::shared_ptr<Font> LoadFont(const WString& path, LoadFlags flags = LOAD_DEFAULT);
}
