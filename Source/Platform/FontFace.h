#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A typeface read by FreeType, measured and drawn (through Canvas::DrawText) at any pixel size.
// Outlines are hinted lightly and advances rounded to whole pixels, so a text measures the same
// width wherever it is drawn.
namespace Orvex::Platform
{
	// The face GUI text uses when no font is given (Debian's fonts-dejavu-core).
	inline constexpr char DEFAULT_FONT_PATH[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
	inline constexpr char DEFAULT_BOLD_FONT_PATH[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

	// Line metrics in whole pixels at one size.
	struct FontMetrics
	{
		int32_t ascent = 0;          // baseline to the top of the tallest glyphs
		int32_t descent = 0;         // baseline down to the bottom of the lowest glyphs
		int32_t height = 0;          // ascent + descent: one line of text
		int32_t externalleading = 0; // extra space the face asks for between lines
		int32_t averagewidth = 0;    // the face's average character width
	};

	class FontFace
	{
	public:
		// Null when the bytes are not a font FreeType reads.
		static std::shared_ptr<FontFace> Load(const std::string& path);
		static std::shared_ptr<FontFace> LoadMemory(std::vector<uint8_t> bytes);
		~FontFace();
		FontFace(const FontFace&) = delete;
		FontFace& operator=(const FontFace&) = delete;

		// All zero for a size that is not positive.
		FontMetrics GetMetrics(double pixelsize);
		// The advance of one line of UTF-8 text in pixels (tabs and line ends are the caller's).
		double MeasureText(std::string_view utf8, double pixelsize);
		std::string GetFamilyName() const;

	private:
		friend class Canvas;
		struct Impl;
		FontFace();
		// The drawing library's font at a size, made on first use and kept while the face lives.
		void* GetScaledFont(double pixelsize);
		std::unique_ptr<Impl> impl;
	};
}
