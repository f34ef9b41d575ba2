/*
 * Fills pixmaps from image files or open streams by trying readers in a fixed order: DDS, then raw
 * square samples chosen by extension, then the texture plug-ins. After a failed attempt the stream
 * is sought back, so the next reader starts at the same position. Loading by path looks in the
 * cache, then makes a pixmap whose Reload opens the file and hands the stream to Load, which fills
 * that same pixmap. Loading from a stream runs its own sequence and uses neither Load nor the
 * cache.
 */
#include <cmath>

#include "../Core/GameEngine.h"
#include "../Files/Buffer.h"
#include "../Files/File.h"
#include "../Files/LoadFlags.h"
#include "../Files/Path.h"
#include "../Files/Print.h"
#include "../Files/Stream.h"
#include "../Loaders/DDSTextureLoader.h"
#include "../Loaders/PluginTextureBridges.h"
#include "Pixmap.h"
#include "PixmapMessages.h"

namespace Orvex
{
	namespace
	{
		// The path as messages show it: without the current folder.
		WString PixmapLoadShownPath(const WString& path)
		{
			return path.Replace(CurrentDir() + u"/", WString());
		}

		// The stream's bytes from its position to its end; null when there are none or memory
		// cannot be had.
		std::shared_ptr<Buffer> ReadRest(Stream& stream)
		{
			const uint64_t position = stream.GetPosition();
			const uint64_t size = stream.GetSize();
			// Also keeps the unsigned subtraction below from wrapping.
			if (size <= position) return nullptr;
			std::shared_ptr<Buffer> buffer;
			try
			{
				buffer = CreateBuffer(size - position);
			}
			catch (const RuntimeErrorException&)
			{
				return nullptr;
			}
			if (buffer == nullptr || buffer->GetSize() != size - position) return nullptr;
			if (stream.Read(buffer->GetData(), size - position) != size - position) return nullptr;
			return buffer;
		}

		bool IsPowerOfTwo(int64_t value)
		{
			// Clearing the lowest set bit leaves 0 only for a power of two: 8 & 7 is 0, 6 & 5 is
			// 4. Zero would pass that test, hence the first check.
			return value > 0 && (value & (value - 1)) == 0;
		}

		// A square image of samples read straight from the stream.
		std::shared_ptr<Pixmap> ReadRaw(Stream& stream, int32_t side, TextureFormat format)
		{
			std::shared_ptr<Pixmap> pixmap = CreatePixmap(side, side, format);
			if (pixmap == nullptr) return nullptr;
			const uint64_t bytes = pixmap->pixels->GetSize();
			if (stream.Read(pixmap->pixels->GetData(), bytes) != bytes) return nullptr;
			return pixmap;
		}
	}

	bool Pixmap::Reload(int32_t flags)
	{
		const bool quiet = (flags & LOAD_QUIET) != 0;
		if (!quiet && !path.empty()) Print(WString(PixmapMessages::LoadingPixmap) + u" \"" + PixmapLoadShownPath(path) + u"\"");
		if (path.empty()) return false;
		std::shared_ptr<Stream> stream = ReadFile(path, LoadFlags(flags));
		if (stream == nullptr)
		{
			if (!quiet) Print(WString(PixmapMessages::FailedToLoadPixmap) + u" \"" + PixmapLoadShownPath(path) + u"\"");
			return false;
		}
		// Load prints its own failure line, so only a failed open is reported above.
		const bool loaded = Load(stream, flags);
		stream->Close();
		return loaded;
	}

	bool Pixmap::Load(std::shared_ptr<Stream> stream, int32_t flags)
	{
		if (stream == nullptr) return false;
		const uint64_t start = stream->GetPosition();
		const WString extension = ExtractExt(path).Lower();
		// Runs before any reader, so the canvas copy and texture list are gone even when the load
		// fails.
		Reset();

		auto dds = std::make_shared<Core::DDSTextureLoader>();
		dds->requestedMip = miplevel;
		dds->requestedFace = layer;
		if (dds->Load(stream, SharedFromThis(), flags)) return true;
		stream->Seek(start);

		if (extension == u"r16")
		{
			const uint64_t size = stream->GetSize() - start;
			const int64_t side = std::llround(std::sqrt(double(size / 2)));
			// 131072 bytes give 65536 samples and side 256, which passes; 180000 bytes give side
			// 300, square but no power of two, and go on to the plug-ins. Squaring the rounded
			// root rejects counts that are not squares.
			if (size % 2 == 0 && uint64_t(side * side) == size / 2 && IsPowerOfTwo(side) && side <= MAX_PIXMAP_SIDE)
			{
				// Read into a separate pixmap, so a short read leaves this one's pixels alone.
				if (std::shared_ptr<Pixmap> raw = ReadRaw(*stream, int32_t(side), 70))
				{
					SetData(raw->size.x, raw->size.y, raw->format, raw->pixels);
					return true;
				}
			}
			stream->Seek(start);
		}

		if (std::shared_ptr<Buffer> data = ReadRest(*stream))
		{
			if (std::shared_ptr<Pixmap> loaded = Core::LoadPixmapFromPlugins(data, path, miplevel, layer, flags))
			{
				SetData(loaded->size.x, loaded->size.y, loaded->format, loaded->pixels);
				// SetData takes only size, format and pixels, so the source record is carried over
				// separately.
				sourcetexture = loaded->sourcetexture;
				return true;
			}
		}
		stream->Seek(start);
		if ((flags & LOAD_QUIET) == 0) Print(WString(PixmapMessages::FailedToLoadPixmap) + u" \"" + PixmapLoadShownPath(path) + u"\"");
		return false;
	}

	std::shared_ptr<Pixmap> LoadPixmap(const WString& path, int32_t mip, int32_t layer, int32_t flags)
	{
		bool usecache = (flags & LOAD_NO_CACHE) == 0;
		if (auto cached = FindLoadedAsset<Pixmap>(path, usecache)) return cached;
		auto pixmap = std::make_shared<Pixmap>();
		// Load takes the mip level, layer and path from the pixmap, so all three are set before
		// Reload.
		pixmap->miplevel = mip;
		pixmap->layer = layer;
		pixmap->SetPath(path);
		if (!pixmap->Reload(flags)) return nullptr;
		// Reached only after a successful load, so a failed one is never entered.
		if (usecache) pixmap->RegisterLoadedAsset();
		return pixmap;
	}

	std::shared_ptr<Pixmap> LoadPixmap(std::shared_ptr<Stream> stream, int32_t mip, int32_t layer, int32_t flags)
	{
		if (stream == nullptr) return nullptr;
		const uint64_t start = stream->GetPosition();
		const uint64_t size = stream->GetSize();
		if (size <= start) return nullptr;

		auto target = std::make_shared<Pixmap>();
		auto dds = std::make_shared<Core::DDSTextureLoader>();
		dds->requestedMip = mip;
		dds->requestedFace = layer;
		if (dds->Load(stream, target, flags))
		{
			if (auto pixmap = CreatePixmap(target->size, target->format, target->pixels))
			{
				pixmap->sourcetexture = target->sourcetexture;
				return pixmap;
			}
		}
		stream->Seek(start);

		const WString extension = ExtractExt(stream->path()).Lower();
		if (extension == u"r16" || extension == u"r32" || extension == u"raw")
		{
			const uint64_t samplebytes = extension == u"r16" ? 2 : 4;
			// Division drops leftover bytes: 9 bytes of r16 count as 4 samples, side 2. No power
			// of two is needed here, and zero samples give side 0, which CreatePixmap refuses.
			const uint64_t samples = (size - start) / samplebytes;
			const int64_t side = int64_t(std::sqrt(double(samples)));
			if (uint64_t(side * side) == samples && side <= MAX_PIXMAP_SIDE)
			{
				if (auto pixmap = ReadRaw(*stream, int32_t(side), extension == u"r16" ? 70 : 98)) return pixmap;
			}
			stream->Seek(start);
		}

		if (std::shared_ptr<Buffer> data = ReadRest(*stream))
		{
			if (auto pixmap = Core::LoadPixmapFromPlugins(data, stream->path(), mip, layer, flags)) return pixmap;
		}
		stream->Seek(start);
		return nullptr;
	}
}
