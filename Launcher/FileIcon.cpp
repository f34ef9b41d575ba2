/*
 * Makes a small picture for a file from the best source that works: a thumbnail, then the image
 * itself, then the icon of its content type. MakeFileIcon does the work and shrinks the result.
 * LoadFileIcon runs it in the caller's thread, while RequestFileIcon runs it on a new one. Each
 * request carries its own path and size, and no state is shared between them.
 */
#include "FileIcon.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Classes/Core/Thread.h"
#include "Classes/Core/Unicode.h"
#include "Classes/Files/Buffer.h"
#include "Classes/Files/LoadFlags.h"
#include "Classes/Files/Path.h"
#include "Classes/Pixmap/Pixmap.h"
#include "Platform/FileIcons.h"

namespace Orvex::Hub
{
	namespace
	{
		// The byte counts must agree exactly before the copy, or memcpy would run past one of the
		// buffers. A 48 by 48 picture needs 48 * 48 * 4 = 9216 bytes.
		std::shared_ptr<Pixmap> FromPicture(const Platform::RgbaPicture& picture)
		{
			auto pixmap = CreatePixmap(picture.width, picture.height, TEXTURE_RGBA);
			if (!pixmap || pixmap->pixels->GetSize() != picture.pixels.size()) return nullptr;
			std::memcpy(pixmap->pixels->GetData(), picture.pixels.data(), picture.pixels.size());
			return pixmap;
		}

		std::shared_ptr<Pixmap> ReadPicture(const std::string& systempath, int32_t size)
		{
			Platform::RgbaPicture picture;
			// An empty path means no picture, so the result of a lookup can be passed in
			// unchecked.
			if (systempath.empty() || !Platform::ReadPicture(systempath, size, picture)) return nullptr;
			return FromPicture(picture);
		}

		std::shared_ptr<Pixmap> FitInto(std::shared_ptr<Pixmap> pixmap, int32_t size)
		{
			if (!pixmap) return nullptr;
			if (pixmap->format != TEXTURE_RGBA) pixmap = pixmap->Convert(TEXTURE_RGBA);
			if (!pixmap) return nullptr;
			const int32_t width = pixmap->size.x;
			const int32_t height = pixmap->size.y;
			// Small pictures are never enlarged, and a size below 1 means no limit.
			if (size < 1 || (width <= size && height <= size)) return pixmap;
			// The longer side becomes size and the other keeps the ratio: 200 by 100 at 64 gives
			// 64 by 32. A strip of 1000 by 3 would round to a height of 0, so 1 is the least.
			if (width > height)
				return pixmap->Resize(size, std::max(1, int32_t(std::lround(double(height) / double(width) * size))));
			return pixmap->Resize(std::max(1, int32_t(std::lround(double(width) / double(height) * size))), size);
		}

		// The icon is the thread's result; null means there was none.
		std::shared_ptr<Object> MakeOnThread(std::shared_ptr<Object> argument)
		{
			auto request = argument ? argument->CastTo<FileIconRequest>() : nullptr;
			if (!request) return nullptr;
			return MakeFileIcon(*request);
		}
	}

	std::shared_ptr<Pixmap> MakeFileIcon(const FileIconRequest& request)
	{
		if (request.path.empty()) return nullptr;
		const std::string systempath = Core::ResolvePath(request.path);
		const std::string type = Platform::GetContentType(systempath);
		if (type.empty()) return nullptr;

		// Each later source is tried only while pixmap is still null, so a broken thumbnail falls
		// through to the next.
		std::shared_ptr<Pixmap> pixmap = ReadPicture(Platform::FindThumbnail(systempath, request.size), request.size);
		if (!pixmap && type.rfind("image/", 0) == 0)
		{
			if (type == "image/svg+xml" || type == "image/png") pixmap = ReadPicture(systempath, request.size);
			// Every other image type goes through the texture plug-ins the program has loaded.
			if (!pixmap) pixmap = LoadPixmap(request.path, 0, 0, LOAD_QUIET | LOAD_NO_CACHE);
		}
		if (!pixmap) pixmap = ReadPicture(Platform::FindTypeIcon(type, request.size), request.size);
		// Applied whatever the source, since a picture may come back larger than asked for. Null
		// passes through.
		return FitInto(pixmap, request.size);
	}

	std::shared_ptr<Pixmap> LoadFileIcon(const WString& path, int32_t size)
	{
		FileIconRequest request;
		request.path = path;
		request.size = size;
		return MakeFileIcon(request);
	}

	std::shared_ptr<Thread> RequestFileIcon(const WString& path, int32_t size)
	{
		// Shared with the thread, so the request outlives this call.
		auto request = std::make_shared<FileIconRequest>();
		request->path = path;
		request->size = size;
		return CreateThread(&MakeOnThread, request, true);
	}
}
