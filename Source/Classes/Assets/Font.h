#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "../Files/LoadFlags.h"
#include "../Math/Vec4.h"
#include "../Window/FontHandle.h"
#include "Asset.h"

namespace Orvex
{
	class Buffer;
	class Stream;
	class Texture;

	namespace Platform
	{
		class FontFace;
	}

	// A TrueType or OpenType face turned into drawable text: per pixel size one square RGBA atlas
	// of every character the face maps (white, coverage in alpha) with each character's metrics,
	// made the first time the size is asked for and kept until the font is reset. Windows draw
	// with the handles of GetFontHandle instead.
	class Font : public Asset
	{
	public:
		// The one FreeType library of the process while any font holds it.
		class FontLib;
		// An opened face over fontData.
		class FontFace;

		struct Glyph
		{
			// The rectangle in the atlas (left, top, right, bottom), divided by the atlas size.
			Vec4 texcoords;
			int32_t charCode = 0;
			// Pixels, rounded from FreeType's 26.6 values.
			int32_t advance = 0;
			int32_t bearingX = 0;
			int32_t bearingY = 0;
			int32_t width = 0;
			int32_t height = 0;
			// Top-left texel in the atlas.
			int32_t x = 0;
			int32_t y = 0;
			// width x height coverage bytes, row after row; released once the atlas holds them.
			std::shared_ptr<Buffer> pixels;
		};

		std::shared_ptr<FontLib> library;
		// The whole font file: FreeType reads the face from this memory.
		std::shared_ptr<Buffer> fontData;
		std::shared_ptr<FontFace> face;
		std::map<int32_t, std::shared_ptr<Texture>> atlases;
		// By pixel size, then by character code.
		std::map<int32_t, std::map<int32_t, Glyph>> glyphs;
		std::map<int32_t, float> lineHeights;
		// Window text handles by pixel height; they outlive Reset.
		std::map<int32_t, FontHandle> gdiFonts;

		Font();
		~Font() override;

		// Packs the size's glyphs into rows in the smallest power-of-two atlas from 256 up and
		// uploads it; false when it would pass 16384.
		virtual bool BuildAtlas(int32_t size);
		// Renders one character at the face's current size; false when the face lacks it or
		// FreeType cannot load or render it.
		virtual bool RasterizeGlyph(uint32_t code, Glyph& glyph);
		// Makes the size's glyphs, line height and atlas unless done; false when FreeType refuses
		// the size or the atlas cannot be made.
		virtual bool PrepareSize(int32_t size);
		// Null when the size cannot be prepared.
		virtual std::shared_ptr<Texture> GetAtlas(int32_t size);
		// The face at a pixel height for window text, made on first request and kept.
		virtual FontHandle GetFontHandle(int32_t height);
		// Ascender minus descender over 96 (not 64); 0 when the size cannot be prepared.
		virtual float GetHeight(int32_t size);
		// The advances of the text's UTF-16 units (translated when a language is set), without
		// kerning; 0 when the size cannot be prepared.
		virtual int32_t GetTextWidth(const WString& text, int32_t size);

		// Forgets the face, the file and every size; the library and window handles stay.
		void Reset() override;
		bool Reload(int32_t flags) override;
		bool Load(std::shared_ptr<Stream> stream, int32_t flags) override;
		// Shares the library, file, face and atlas textures; copies the metrics.
		std::shared_ptr<Asset> Copy() override;

	private:
		// What GetFontHandle hands out, opened from fontData on first request.
		std::shared_ptr<Platform::FontFace> drawface;
	};

	// Shares a live font of the path unless LOAD_UNMANAGED is given (another kind of asset there
	// gives null); null when the file cannot be read or is no font.
	std::shared_ptr<Font> LoadFont(const WString& path, LoadFlags flags = LOAD_DEFAULT);
	// A new font that no cache holds, read from the stream; null when it is no font.
	std::shared_ptr<Font> LoadFont(std::shared_ptr<Stream> stream, LoadFlags flags = LOAD_DEFAULT);
}
