#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>

#include "Font.h"

namespace Orvex
{
	class Font::FontLib
	{
	public:
		FT_Library handle = nullptr;

		FontLib() = default;
		FontLib(const FontLib&) = delete;
		FontLib& operator=(const FontLib&) = delete;
		~FontLib()
		{
			if (handle != nullptr) FT_Done_FreeType(handle);
		}
	};

	class Font::FontFace
	{
	public:
		FT_Face handle = nullptr;
		bool loaded = false;
		// A face must be done before its library; copies of a font share both.
		std::shared_ptr<FontLib> library;

		FontFace() = default;
		FontFace(const FontFace&) = delete;
		FontFace& operator=(const FontFace&) = delete;
		~FontFace()
		{
			if (loaded) FT_Done_Face(handle);
		}
	};
}
