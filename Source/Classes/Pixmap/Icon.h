#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "../Assets/Asset.h"
#include "../Files/LoadFlags.h"
#include "../Math/iVec2.h"

namespace Orvex
{
	class Buffer;
	class Pixmap;
	class Stream;

	namespace Platform
	{
		class SvgImage;
	}

	// A vector image: an SVG document kept as read and turned into RGBA pixmaps on demand, at
	// whatever scale the interface needs. Rasters are cached by scale through weak references,
	// so widgets showing one icon at one scale share a pixmap while any of them holds it.
	class Icon : public Asset
	{
		// The document's bytes exactly as read; copies share them.
		std::shared_ptr<Buffer> svgtext;
		std::unique_ptr<Platform::SvgImage> image;
		iVec2 m_size;

	public:
		// Largest side and largest pixel data of a raster; beyond them Rasterize gives null. A
		// document larger than MAXSIDE at scale 1 is refused when loaded.
		static constexpr int32_t MAXSIDE = 16384;
		static constexpr uint64_t MAXBYTES = uint64_t(256) * 1024 * 1024;
		// Larger documents are not read.
		static constexpr uint64_t MAXTEXTBYTES = uint64_t(64) * 1024 * 1024;

		// Rasters made with caching, by scale.
		std::map<float, std::weak_ptr<Pixmap>> rasters;
		// The document's width and height in pixels, cut to integers.
		const iVec2& size = m_size;

		Icon();
		~Icon() override;

		// The object's script values plus "size".
		void debug(lua_State* L) const override;
		// Drops the text and the document; the size and the rasters stay.
		void Reset() override;
		// False: icons are read only through LoadIcon.
		bool Reload(int32_t flags) override;
		// Reads an SVG document from the stream's position: it must begin with "<?xml" or
		// "<svg". The position is left where it was, success or not.
		bool Load(std::shared_ptr<Stream> stream, int32_t flags) override;
		// A new icon with the same size and path over the same text (so it can be saved too).
		std::shared_ptr<Asset> Copy() override;
		// Writes the text as read to a path ending in ".svg".
		bool Save(const WString& path, int32_t flags) override;

		// An RGBA8 pixmap of round(size x scale) pixels, transparent where the document draws
		// nothing. Null for a scale of 0 or less, an empty icon, a side of 0 pixels, or a raster
		// beyond MAXSIDE or MAXBYTES. With cache, a raster of this exact scale still held
		// elsewhere is returned, and a new one is remembered.
		virtual std::shared_ptr<Pixmap> Rasterize(float scale, bool cache = true);
	};

	// The icon at a path (any place ReadFile reaches), shared with earlier loads of the same path
	// unless LOAD_NO_CACHE. Prints "Loading icon" and, on failure, "Failed to load icon" unless
	// LOAD_QUIET. Null when the file is missing or no icon.
	std::shared_ptr<Icon> LoadIcon(const WString& path, LoadFlags flags = LOAD_DEFAULT);
	// From a stream, without the cache and without messages.
	std::shared_ptr<Icon> LoadIcon(std::shared_ptr<Stream> stream, LoadFlags flags = LOAD_DEFAULT);
}
