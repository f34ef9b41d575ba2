#include "WebCache.h"

#include <string>
#include <string_view>
#include <vector>

#include "../../Platform/FileSystem.h"
#include "../../Platform/Folders.h"
#include "../Core/Unicode.h"
#include "Download.h"
#include "FileSystem.h"
#include "FilesMessages.h"
#include "Path.h"
#include "Print.h"
#include "Stream.h"

namespace Orvex
{
	namespace
	{
		constexpr std::string_view CacheSubfolder = "/Orvex/WebCache/";

		bool SafeByte(unsigned char c)
		{
			if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
			return std::string_view("-._~!$&'()+,;=@").find(static_cast<char>(c)) != std::string_view::npos;
		}

		std::string Encode(std::string_view piece)
		{
			static constexpr char digits[] = "0123456789ABCDEF";
			std::string out;
			out.reserve(piece.size());
			for (const char ch : piece)
			{
				const auto c = static_cast<unsigned char>(ch);
				if (SafeByte(c))
				{
					out += ch;
				}
				else
				{
					out += '%';
					out += digits[c >> 4];
					out += digits[c & 15];
				}
			}
			return out;
		}

		// The system path of the cache folder, ending in "/"; empty without an app-data folder.
		std::string CacheFolder()
		{
			const std::string data = Platform::AppDataFolder();
			if (data.empty()) return std::string();
			return data + std::string(CacheSubfolder.substr(data.back() == '/' ? 1 : 0));
		}

		// Scheme folder, host and path pieces relative to the cache folder; empty when the text
		// names no document. The query and fragment are kept whole (their "/" encoded) on the last
		// piece, because servers resolve "." and ".." in the path only.
		std::string RelativeCachePath(const WString& url)
		{
			if (!IsUrl(url)) return std::string();
			const std::string text = Utf16ToUtf8(url);
			const auto colon = text.find("://");
			const std::string scheme = text.substr(0, colon);
			std::string_view rest = std::string_view(text).substr(colon + 3);
			const auto tailstart = rest.find_first_of("?#");
			const std::string_view tail = tailstart == std::string_view::npos ? std::string_view() : rest.substr(tailstart);
			rest = rest.substr(0, tailstart);

			std::vector<std::string> pieces;
			std::size_t start = 0;
			bool host = true;
			while (start <= rest.size())
			{
				auto end = rest.find_first_of("/\\", start);
				if (end == std::string_view::npos) end = rest.size();
				const std::string_view piece = rest.substr(start, end - start);
				start = end + 1;
				if (host)
				{
					host = false;
					if (piece.empty()) return std::string();
					// A host spelled "." or ".." is kept, with its dots encoded, so it cannot climb.
					pieces.push_back(piece == "." ? "%2E" : piece == ".." ? "%2E%2E" : Encode(piece));
					continue;
				}
				if (piece.empty() || piece == ".") continue;
				if (piece == "..")
				{
					if (pieces.size() > 1) pieces.pop_back();
					continue;
				}
				pieces.push_back(Encode(piece));
			}
			pieces.back() += Encode(tail);

			std::string relative = scheme;
			for (const auto& piece : pieces) relative += "/" + piece;
			return relative;
		}

		// The last check before anything is written: the path must start with the folder and
		// below it hold no empty, "." or ".." piece.
		bool LiesUnder(const std::string& path, const std::string& folder)
		{
			if (folder.empty() || folder.back() != '/' || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
			std::size_t start = folder.size();
			while (start <= path.size())
			{
				auto end = path.find('/', start);
				if (end == std::string::npos) end = path.size();
				const std::string_view piece = std::string_view(path).substr(start, end - start);
				if (piece.empty() || piece == "." || piece == "..") return false;
				start = end + 1;
			}
			return true;
		}

		std::string SystemCachePath(const WString& url)
		{
			const std::string relative = RelativeCachePath(url);
			if (relative.empty()) return std::string();
			const std::string folder = CacheFolder();
			const std::string path = folder + relative;
			return LiesUnder(path, folder) ? path : std::string();
		}

		// Cache paths are used exactly as built: URL paths are case-sensitive, so the lookup that
		// forgives letter case for local data must not hand one URL another's copy.
		Platform::FileKind KindOf(const std::string& path)
		{
			Platform::FileInfo info;
			return Platform::GetFileInfo(path, info) ? info.kind : Platform::FileKind::None;
		}

		// Makes the folders of a cached copy below the application-data folder, exactly as spelled.
		bool MakeFolders(const std::string& folder, const std::string& base)
		{
			for (std::size_t slash = folder.find('/', base.size());; slash = folder.find('/', slash + 1))
			{
				const std::string part = folder.substr(0, slash);
				const Platform::FileKind kind = KindOf(part);
				if (kind != Platform::FileKind::Directory)
				{
					if (kind != Platform::FileKind::None) return false;
					// Another thread may make the same folder at the same moment.
					if (!Platform::MakeDir(part) && KindOf(part) != Platform::FileKind::Directory) return false;
				}
				if (slash == std::string::npos) return true;
			}
		}
	}

	bool ClearWebCache()
	{
		const WString folder = Core::WebCacheFolder();
		if (folder.empty() || FileType(folder) != FILETYPE_DIR) return true;
		return DeleteDir(folder, true);
	}

	namespace Core
	{
		WString WebCacheFolder()
		{
			return Utf8ToUtf16(CacheFolder());
		}

		WString WebCachePath(const WString& url)
		{
			return Utf8ToUtf16(SystemCachePath(url));
		}

		bool CacheUrl(const WString& url, bool refresh)
		{
			const std::string path = SystemCachePath(url);
			if (path.empty()) return false;
			if (!refresh && KindOf(path) == Platform::FileKind::File) return true;
			const std::string folder = path.substr(0, path.rfind('/'));
			// The engine's folder is made private first; the cache folders live inside it.
			const std::string data = Platform::EngineDataFolder();
			if (data.empty() || !MakeFolders(folder, data))
			{
				Print(WString(FilesMessages::FailedToCreateDirectory) + u"\"" + Utf8ToUtf16(folder) + u"\".");
				return false;
			}
			// The downloader writes beside the copy and renames, so a failed transfer leaves the old
			// copy (or none) and parallel readers never see a partial file.
			return DownloadUrl(url, path, nullptr, nullptr);
		}

		std::shared_ptr<Stream> ReadUrl(const WString& url, bool nocache)
		{
			const std::string path = SystemCachePath(url);
			if (path.empty()) return nullptr;
			const WString cached = Utf8ToUtf16(path);
			if (!nocache && KindOf(path) == Platform::FileKind::File)
			{
				if (auto stream = OpenFileStream(cached, "rb"))
				{
					stream->SetPath(url);
					return stream;
				}
			}
			if (!CacheUrl(url, true)) return nullptr;
			auto stream = OpenFileStream(cached, "rb");
			if (stream) stream->SetPath(url);
			return stream;
		}

		int UrlFileType(const WString& url)
		{
			return CacheUrl(url, false) ? FILETYPE_FILE : FILETYPE_NONE;
		}
	}
}
