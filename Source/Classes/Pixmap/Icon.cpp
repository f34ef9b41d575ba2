/*
 * Reads SVG documents into icons and draws them into RGBA pixmaps at a requested scale. LoadIcon
 * looks for an already loaded icon, then opens the file and lets Load check the header, keep the
 * text and parse it. Rasterize draws the parsed document, while Save and Copy work from the kept
 * text. Rasters are remembered through weak references, so the cache does not keep a pixmap alive.
 */
#include "Icon.h"

#include <cmath>
#include <cstring>

#include "../../Platform/SvgImage.h"
#include "../Files/Buffer.h"
#include "../Files/File.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Files/SaveFlags.h"
#include "../Files/Stream.h"
#include "Pixmap.h"
#include "PixmapMessages.h"

namespace Orvex
{
	namespace
	{
		// The path as messages show it: without the application's folder.
		WString ShownPath(const WString& path)
		{
			return path.Replace(AppDir() + u"/", WString());
		}

		// Halves away from zero.
		int64_t RoundSide(double value)
		{
			return std::llround(value);
		}
	}

	Icon::Icon()
	{
		classname = "Icon";
	}

	Icon::~Icon() = default;

	// Afterwards Rasterize gives null even for a scale whose raster is still held, since it tests
	// the document before the cache.
	void Icon::Reset()
	{
		svgtext.reset();
		image.reset();
	}

	bool Icon::Reload(int32_t flags)
	{
		return false;
	}

	bool Icon::Load(std::shared_ptr<Stream> stream, int32_t flags)
	{
		if (stream == nullptr) return false;
		const uint64_t start = stream->GetPosition();
		const uint64_t total = stream->GetSize();
		// Guards the unsigned subtraction, which would wrap to a huge count if the position lay
		// beyond the end.
		const uint64_t remaining = total > start ? total - start : 0;
		if (remaining < 5 || remaining > MAXTEXTBYTES) return false;

		// The document starts with its declaration or its svg element, nothing before.
		char head[5] = {};
		stream->Read(head, 5);
		if (std::memcmp(head, "<?xml", 5) != 0 && std::memcmp(head, "<svg", 4) != 0)
		{
			stream->Seek(start);
			return false;
		}
		stream->Seek(start);
		std::shared_ptr<Buffer> text = CreateBuffer(remaining);
		if (text == nullptr || text->GetSize() != remaining)
		{
			return false;
		}
		stream->Read(text->GetData(), remaining);
		stream->Seek(start);

		// Text and document stay in locals until the last check has passed, so a failed load
		// leaves the icon's earlier contents in place.
		std::unique_ptr<Platform::SvgImage> parsed = Platform::SvgImage::Parse(static_cast<const uint8_t*>(text->GetData()), remaining);
		if (parsed == nullptr) return false;
		// Cut down before the limit is tested, so 16384.9 still loads as 16384. A side below 1
		// becomes 0: the icon loads, but Rasterize gives null for it.
		const double width = std::floor(parsed->GetWidth());
		const double height = std::floor(parsed->GetHeight());
		if (width > MAXSIDE || height > MAXSIDE) return false;
		svgtext = std::move(text);
		image = std::move(parsed);
		m_size = iVec2(int32_t(width), int32_t(height));
		return true;
	}

	std::shared_ptr<Asset> Icon::Copy()
	{
		auto copy = std::make_shared<Icon>();
		copy->m_size = m_size;
		copy->SetPath(m_path);
		if (svgtext != nullptr)
		{
			copy->svgtext = svgtext;
			// The parsed document has a single owner, so the copy parses the shared text again.
			// Cached rasters are not carried over.
			copy->image = Platform::SvgImage::Parse(static_cast<const uint8_t*>(svgtext->GetData()), svgtext->GetSize());
		}
		return copy;
	}

	bool Icon::Save(const WString& path, int32_t flags)
	{
		if (ExtractExt(path).Lower() != u"svg") return false;
		if ((flags & SAVE_QUIET) == 0) Print(WString(PixmapMessages::SavingIcon) + u" \"" + path + u"\".");
		if (svgtext == nullptr) return false;
		return svgtext->Save(path);
	}

	std::shared_ptr<Pixmap> Icon::Rasterize(float scale, bool cache)
	{
		// Written as a negation so that NaN is refused too; as a map key it would break the
		// ordering of rasters.
		if (!(scale > 0) || image == nullptr) return nullptr;
		if (cache)
		{
			auto found = rasters.find(scale);
			if (found != rasters.end())
			{
				// An expired entry falls through to a fresh drawing, which then replaces it.
				if (std::shared_ptr<Pixmap> held = found->second.lock()) return held;
			}
		}
		// 25 pixels at scale 1.5 are 37.5 and become 38.
		const int64_t width = RoundSide(double(m_size.x) * scale);
		const int64_t height = RoundSide(double(m_size.y) * scale);
		if (width <= 0 || height <= 0) return nullptr;
		// Both limits are needed: 16384 x 16384 passes the side test but takes 1 GiB, while 8192 x
		// 8192 takes exactly 256 MiB and is allowed.
		if (width > MAXSIDE || height > MAXSIDE || uint64_t(width) * uint64_t(height) * 4 > MAXBYTES) return nullptr;
		std::shared_ptr<Pixmap> raster = CreatePixmap(int32_t(width), int32_t(height), TEXTURE_RGBA);
		if (raster == nullptr || raster->pixels == nullptr) return nullptr;
		image->Render(scale, static_cast<uint8_t*>(raster->pixels->GetData()), int32_t(width), int32_t(height));
		if (cache) rasters[scale] = raster;
		return raster;
	}

	std::shared_ptr<Icon> LoadIcon(const WString& path, LoadFlags flags)
	{
		bool usecache = (flags & LOAD_NO_CACHE) == 0;
		if (auto cached = FindLoadedAsset<Icon>(path, usecache)) return cached;
		const bool quiet = (flags & LOAD_QUIET) != 0;
		if (!quiet) Print(WString(PixmapMessages::LoadingIcon) + u" \"" + ShownPath(path) + u"\"");
		std::shared_ptr<Stream> stream = ReadFile(path, flags);
		if (stream == nullptr) return nullptr;
		auto icon = std::make_shared<Icon>();
		const bool loaded = icon->Load(stream, flags);
		// Closed before the result is looked at, so a failed load does not leave the stream open.
		stream->Close();
		if (!loaded)
		{
			if (!quiet) Print(WString(PixmapMessages::FailedToLoadIcon) + u" \"" + ShownPath(path) + u"\"");
			return nullptr;
		}
		icon->SetPath(path);
		if (usecache) icon->RegisterLoadedAsset();
		return icon;
	}

	std::shared_ptr<Icon> LoadIcon(std::shared_ptr<Stream> stream, LoadFlags flags)
	{
		auto icon = std::make_shared<Icon>();
		if (!icon->Load(std::move(stream), flags)) return nullptr;
		return icon;
	}
}
