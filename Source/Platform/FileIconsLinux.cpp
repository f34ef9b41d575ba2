/*
 * Turns a path into something to draw, in stages that a caller can chain. One lookup searches the
 * thumbnail cache; another works out a MIME type, from which the icon lookup finds a theme file.
 * These lookups hand back strings, empty when nothing is found, and only ReadPicture decodes
 * pixels, through cairo for PNG and SvgImage for SVG. Nothing is cached between calls: environment
 * variables and folders are read afresh each time, so changes on disk show at once and repeated
 * lookups cost the same again.
 */
#include "FileIcons.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include <cairo.h>
#include <gio/gio.h>

#include "SvgImage.h"

namespace Orvex::Platform
{
	namespace
	{
		namespace fs = std::filesystem;

		// Pictures larger than this are not read: icons and thumbnails are small.
		constexpr std::uintmax_t MAXPICTUREBYTES = 64u * 1024 * 1024;
		// Caps the longer side of a drawn SVG: a square of this side already takes 1 GiB at four
		// bytes a pixel.
		constexpr int32_t MAXPICTURESIDE = 16384;

		// An unset variable and an empty one look the same to callers, which then use their
		// defaults.
		std::string Environment(const char* name)
		{
			const char* value = std::getenv(name);
			return value != nullptr ? std::string(value) : std::string();
		}

		// The size is checked before anything is loaded, so an oversized file costs no memory. An
		// empty file succeeds with no bytes.
		bool ReadBytes(const std::string& path, std::string& bytes)
		{
			std::error_code error;
			const std::uintmax_t size = fs::file_size(path, error);
			if (error || size > MAXPICTUREBYTES) return false;
			std::ifstream in(path, std::ios::binary);
			if (!in) return false;
			bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
			return true;
		}

		// Built byte by byte, so neither host byte order nor alignment matters: 00 00 01 02 gives
		// 258. Four bytes must be readable at p.
		uint32_t BigEndian(const unsigned char* p)
		{
			return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
		}

		// The uncompressed text entries of a PNG file, by key.
		std::map<std::string, std::string> PngText(const std::string& path)
		{
			std::map<std::string, std::string> entries;
			std::string bytes;
			if (!ReadBytes(path, bytes) || bytes.size() < 8 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return entries;
			std::size_t at = 8;
			// A chunk is a four-byte length, a four-byte type, the data and a four-byte checksum,
			// hence 12 bytes around the data. A 13-byte header chunk at 8 puts the next one at 33.
			while (at + 12 <= bytes.size())
			{
				const auto* head = reinterpret_cast<const unsigned char*>(bytes.data() + at);
				const std::size_t length = BigEndian(head);
				const std::string type = bytes.substr(at + 4, 4);
				// Subtracting keeps a huge length from wrapping the sum; the loop condition
				// ensures the right side is not negative. A truncated file yields the entries
				// found so far.
				if (length > bytes.size() - at - 12) break;
				if (type == "tEXt")
				{
					const std::string data = bytes.substr(at + 8, length);
					// The key ends at the first zero byte and the rest is its text. A repeated key
					// keeps the last text.
					const std::size_t zero = data.find('\0');
					if (zero != std::string::npos) entries[data.substr(0, zero)] = data.substr(zero + 1);
				}
				if (type == "IEND") break;
				at += 12 + length;
			}
			return entries;
		}

		// The cache names a thumbnail after the MD5 of the file's URI, so the path must be spelled
		// as the thumbnail's writer spelled it. A relative path has no URI and gives an empty
		// name.
		std::string ThumbnailName(const std::string& path)
		{
			GError* error = nullptr;
			char* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
			if (uri == nullptr)
			{
				if (error != nullptr) g_error_free(error);
				return std::string();
			}
			char* md5 = g_compute_checksum_for_string(G_CHECKSUM_MD5, uri, -1);
			std::string name = std::string(md5) + ".png";
			g_free(md5);
			g_free(uri);
			return name;
		}

		// Icon theme roots, in the order the freedesktop icon theme rules search them.
		std::vector<fs::path> IconRoots()
		{
			std::vector<fs::path> roots;
			const std::string home = Environment("HOME");
			if (!home.empty()) roots.emplace_back(fs::path(home) / ".icons");
			std::string datahome = Environment("XDG_DATA_HOME");
			if (datahome.empty() && !home.empty()) datahome = home + "/.local/share";
			if (!datahome.empty()) roots.emplace_back(fs::path(datahome) / "icons");
			std::string datadirs = Environment("XDG_DATA_DIRS");
			if (datadirs.empty()) datadirs = "/usr/local/share:/usr/share";
			std::size_t at = 0;
			// Empty parts are skipped: "/a::/b" adds /a/icons and /b/icons. The last part sets at
			// one past the length, which ends the loop.
			while (at <= datadirs.size())
			{
				std::size_t end = datadirs.find(':', at);
				if (end == std::string::npos) end = datadirs.size();
				if (end > at) roots.emplace_back(fs::path(datadirs.substr(at, end - at)) / "icons");
				at = end + 1;
			}
			roots.emplace_back("/usr/share/pixmaps");
			return roots;
		}

		// The edge of a fixed-size folder name such as "48x48"; 0 for any other name.
		int32_t FolderEdge(const std::string& name)
		{
			const std::size_t x = name.find('x');
			// "48x48" passes, while "48x32", "48x48@2" and "scalable" give 0. The five-digit limit
			// keeps atoi in range.
			if (x == 0 || x == std::string::npos || name.find_first_not_of("0123456789x") != std::string::npos) return 0;
			const std::string a = name.substr(0, x);
			const std::string b = name.substr(x + 1);
			if (a != b || a.size() > 5) return 0;
			return std::atoi(a.c_str());
		}

		// The theme's picture closest to size: an exact fixed size, else the scalable one, else the
		// fixed size nearest to it (the larger of two as near).
		std::string FindInTheme(const std::vector<fs::path>& roots, const std::string& theme, const std::string& icon, int32_t size)
		{
			std::error_code error;
			std::string nearest, scalable;
			int32_t nearestedge = 0;
			const auto distance = [size](int32_t edge) { return edge > size ? edge - size : size - edge; };
			// Candidates from all roots compete together, so a closer size in a later root beats a
			// farther one in an earlier root. Among equal edges the first found stays, which
			// preserves the root order.
			for (const fs::path& root : roots)
			{
				const fs::path folder = root / theme;
				if (!fs::is_directory(folder, error)) continue;
				for (const auto& sizefolder : fs::directory_iterator(folder, error))
				{
					const std::string name = sizefolder.path().filename().string();
					const int32_t edge = FolderEdge(name);
					// Past this line an edge of 0 can only mean the scalable folder.
					if (edge == 0 && name != "scalable") continue;
					if (!sizefolder.is_directory(error)) continue;
					for (const auto& context : fs::directory_iterator(sizefolder.path(), error))
					{
						const fs::path file = context.path() / (icon + (edge == 0 ? ".svg" : ".png"));
						if (!fs::is_regular_file(file, error)) continue;
						if (edge == 0)
						{
							if (scalable.empty()) scalable = file.string();
						}
						else if (nearest.empty() || distance(edge) < distance(nearestedge) || (distance(edge) == distance(nearestedge) && edge > nearestedge))
						{
							nearest = file.string();
							nearestedge = edge;
						}
					}
				}
			}
			// With size 50 and edges 48 and 64, nearest is the 48 one, yet a scalable picture
			// still wins because 48 is not exact.
			if (!nearest.empty() && nearestedge == size) return nearest;
			if (!scalable.empty()) return scalable;
			return nearest;
		}

		// cairo gives premultiplied native-endian ARGB words.
		bool FromSurface(cairo_surface_t* surface, RgbaPicture& picture)
		{
			if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return false;
			const cairo_format_t format = cairo_image_surface_get_format(surface);
			if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
			// Pending drawing must reach the memory before the pixels are read directly.
			cairo_surface_flush(surface);
			const int32_t width = cairo_image_surface_get_width(surface);
			const int32_t height = cairo_image_surface_get_height(surface);
			const int32_t stride = cairo_image_surface_get_stride(surface);
			const unsigned char* data = cairo_image_surface_get_data(surface);
			if (width < 1 || height < 1 || data == nullptr) return false;
			picture.width = width;
			picture.height = height;
			picture.pixels.assign(std::size_t(width) * std::size_t(height) * 4, 0);
			for (int32_t y = 0; y < height; ++y)
			{
				// The stride counts bytes and may include padding, so the row is found before the
				// cast to words; the output rows are packed.
				const auto* row = reinterpret_cast<const uint32_t*>(data + std::ptrdiff_t(y) * stride);
				uint8_t* out = picture.pixels.data() + std::size_t(y) * std::size_t(width) * 4;
				for (int32_t x = 0; x < width; ++x)
				{
					const uint32_t word = row[x];
					// RGB24 leaves the top byte unused, so it must not be read as alpha.
					const uint32_t a = format == CAIRO_FORMAT_RGB24 ? 255 : word >> 24;
					uint32_t r = (word >> 16) & 255, g = (word >> 8) & 255, b = word & 255;
					// Undoes the premultiplication, rounding to nearest: alpha 128 with stored red
					// 64 gives (16320 + 64) / 128 = 128. Alpha 0 would divide by zero and 255
					// needs no change.
					if (a != 0 && a != 255)
					{
						r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
						g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
						b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
					}
					out[x * 4 + 0] = uint8_t(r);
					out[x * 4 + 1] = uint8_t(g);
					out[x * 4 + 2] = uint8_t(b);
					out[x * 4 + 3] = uint8_t(a);
				}
			}
			return true;
		}

		bool ReadPng(const std::string& path, RgbaPicture& picture)
		{
			std::error_code error;
			const std::uintmax_t bytes = fs::file_size(path, error);
			if (error || bytes > MAXPICTUREBYTES) return false;
			// On failure cairo returns a surface in an error state, not null, so FromSurface
			// detects it and the destroy call is valid either way.
			cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
			const bool ok = FromSurface(surface, picture);
			cairo_surface_destroy(surface);
			return ok;
		}

		bool ReadSvg(const std::string& path, int32_t size, RgbaPicture& picture)
		{
			std::string bytes;
			if (size < 1 || !ReadBytes(path, bytes)) return false;
			auto image = SvgImage::Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
			if (!image) return false;
			const double longer = std::max(image->GetWidth(), image->GetHeight());
			// A 200 by 100 image at size 48 gets scale 0.24 and becomes 48 by 24.
			const double scale = std::min<int32_t>(size, MAXPICTURESIDE) / longer;
			// A very thin image could round to zero: 1000 by 4 at size 48 has a height of 0.192,
			// raised to 1.
			const int32_t width = std::max(1, int32_t(std::lround(image->GetWidth() * scale)));
			const int32_t height = std::max(1, int32_t(std::lround(image->GetHeight() * scale)));
			picture.width = width;
			picture.height = height;
			// Drawing starts from fully transparent pixels. The picture is already overwritten
			// here, so its content counts only when the result is true.
			picture.pixels.assign(std::size_t(width) * std::size_t(height) * 4, 0);
			return image->Render(scale, picture.pixels.data(), width, height);
		}

		// The length test comes first because the subtraction would wrap for a text shorter than
		// the ending.
		bool EndsWith(const std::string& text, const std::string& end)
		{
			return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
		}
	}

	std::string FindThumbnail(const std::string& path, int32_t size)
	{
		struct stat info = {};
		if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::string();
		std::error_code error;
		const fs::path absolute = fs::absolute(path, error);
		if (error) return std::string();
		// Folds "." and ".." by text alone, without resolving links, since the name depends on the
		// exact spelling: /a/./b/../c.png becomes /a/c.png.
		const std::string name = ThumbnailName(absolute.lexically_normal().string());
		if (name.empty()) return std::string();

		std::string cache = Environment("XDG_CACHE_HOME");
		if (cache.empty())
		{
			const std::string home = Environment("HOME");
			if (home.empty()) return std::string();
			cache = home + "/.cache";
		}
		struct Folder
		{
			const char* name;
			int32_t edge;
		};
		static const Folder folders[] = {{"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};
		// Size 200 gives large, x-large, xx-large, then normal; size 2000 gives all four from the
		// largest down.
		std::vector<Folder> order;
		for (const Folder& folder : folders)
		{
			if (folder.edge >= size) order.push_back(folder);
		}
		for (auto it = std::rbegin(folders); it != std::rend(folders); ++it)
		{
			if (it->edge < size) order.push_back(*it);
		}
		const std::string mtime = std::to_string(static_cast<long long>(info.st_mtime));
		for (const Folder& folder : order)
		{
			const std::string thumbnail = cache + "/thumbnails/" + folder.name + "/" + name;
			if (!fs::is_regular_file(thumbnail, error)) continue;
			const auto text = PngText(thumbnail);
			const auto recorded = text.find("Thumb::MTime");
			// A stale or unmarked thumbnail does not end the search, as another folder may hold a
			// current one. Times are compared as decimal text in whole seconds.
			if (recorded != text.end() && recorded->second == mtime) return thumbnail;
		}
		return std::string();
	}

	std::string GetContentType(const std::string& path)
	{
		struct stat info = {};
		if (path.empty() || ::stat(path.c_str(), &info) != 0) return std::string();
		if (S_ISDIR(info.st_mode)) return "inode/directory";

		std::string head(4096, '\0');
		std::size_t got = 0;
		// Only regular files are opened, since opening a pipe could block. For others got stays 0
		// and the guess rests on the name.
		if (S_ISREG(info.st_mode))
		{
			std::ifstream in(path, std::ios::binary);
			in.read(head.data(), std::streamsize(head.size()));
			got = std::size_t(std::max<std::streamsize>(0, in.gcount()));
		}
		const std::string name = fs::path(path).filename().string();
		gchar* type = g_content_type_guess(name.c_str(), reinterpret_cast<const guchar*>(head.data()), got, nullptr);
		if (type == nullptr) return "application/octet-stream";
		gchar* mime = g_content_type_get_mime_type(type);
		// The result is copied before both GLib strings are freed; g_free accepts a null mime.
		std::string result = mime != nullptr ? mime : type;
		g_free(mime);
		g_free(type);
		return result;
	}

	std::string FindTypeIcon(const std::string& contenttype, int32_t size)
	{
		if (contenttype.empty()) return std::string();
		std::vector<std::string> names;
		gchar* type = g_content_type_from_mime_type(contenttype.c_str());
		if (type != nullptr)
		{
			GIcon* icon = g_content_type_get_icon(type);
			if (icon != nullptr && G_IS_THEMED_ICON(icon))
			{
				// The null-terminated name array belongs to the icon, so names are copied before
				// the unref below.
				for (const gchar* const* name = g_themed_icon_get_names(G_THEMED_ICON(icon)); name != nullptr && *name != nullptr; ++name)
				{
					if (!EndsWith(*name, "-symbolic")) names.emplace_back(*name);
				}
			}
			if (icon != nullptr) g_object_unref(icon);
			g_free(type);
		}
		if (names.empty())
		{
			// Without names from GLib, the type itself serves: "text/plain" becomes "text-plain".
			std::string name = contenttype;
			std::replace(name.begin(), name.end(), '/', '-');
			names.push_back(name);
		}
		const auto roots = IconRoots();
		// Names form the outer loop, so a specific icon in hicolor is preferred to a generic one
		// in Adwaita.
		for (const std::string& name : names)
		{
			for (const char* theme : {"Adwaita", "hicolor"})
			{
				const std::string found = FindInTheme(roots, theme, name, size);
				if (!found.empty()) return found;
			}
		}
		return std::string();
	}

	bool ReadPicture(const std::string& path, int32_t size, RgbaPicture& picture)
	{
		// The ending alone decides, with case significant. PNG files keep their own dimensions;
		// size matters only for SVG.
		if (EndsWith(path, ".svg")) return ReadSvg(path, size, picture);
		return ReadPng(path, picture);
	}
}
