#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the desktop knows about a file's looks: the freedesktop thumbnail cache, the
// shared-mime-info type database and the icon themes. Paths are system paths in UTF-8.
namespace Orvex::Platform
{
	// Straight (not premultiplied) RGBA pixels, red first, rows from the top without padding.
	struct RgbaPicture
	{
		int32_t width = 0;
		int32_t height = 0;
		std::vector<uint8_t> pixels;
	};

	// The cached thumbnail (a PNG) of an existing file, from the smallest cache folder whose
	// thumbnails reach size pixels, else from the largest smaller one. Only a thumbnail made from
	// the file's present version counts (its recorded modification time equals the file's).
	// Empty when there is none.
	std::string FindThumbnail(const std::string& path, int32_t size);

	// The file's MIME type, by name and, where the name does not tell, by its first bytes;
	// "inode/directory" for a folder. Empty when nothing is at the path.
	std::string GetContentType(const std::string& path);

	// The icon theme's picture (a PNG or an SVG file) for a MIME type: the type's own icon, else
	// its generic one, looked up in the Adwaita then the hicolor theme: the picture of exactly size
	// pixels, else the scalable one, else the fixed size nearest to size. Empty when no theme has
	// one.
	std::string FindTypeIcon(const std::string& contenttype, int32_t size);

	// A PNG file, or an SVG file drawn so that its longer side is size pixels. False when the
	// file cannot be read or is too large to hold.
	bool ReadPicture(const std::string& path, int32_t size, RgbaPicture& picture);
}
