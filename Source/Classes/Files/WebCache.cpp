#include "WebCache.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "../../Platform/FileSystem.h"
#include "../../Platform/Folders.h"
#include "../Core/GameEngine.h"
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

		// Names a folder of the cache: "/" written as %2F after the piece. Encode never leaves a
		// "/" unencoded, so no document's file can take a folder's name: "/a" and "/a/b" both fit.
		constexpr std::string_view FolderMark = "%2F";

		// A URL as the cache keeps it: the file relative to the cache folder, and the URL that
		// is downloaded into that file, spelled as the file was named.
		struct CacheEntry
		{
			std::string relative;
			std::string url;
		};

		// Scheme folder, host folder, path folders and the document's file; empty when the text
		// names no document. "\" separates as "/" does, "." and ".." resolve as a server resolves
		// them and empty pieces fall away; the query and fragment are kept whole (their "/" encoded)
		// on the document's name, because servers resolve "." and ".." in the path only. The URL
		// requested is rebuilt from the same pieces, so one URL never fills another's copy.
		CacheEntry EntryOf(const WString& url)
		{
			if (!IsUrl(url)) return {};
			const std::string text = Utf16ToUtf8(url);
			const auto colon = text.find("://");
			const std::string scheme = text.substr(0, colon);
			std::string_view rest = std::string_view(text).substr(colon + 3);
			const auto tailstart = rest.find_first_of("?#");
			const std::string_view tail = tailstart == std::string_view::npos ? std::string_view() : rest.substr(tailstart);
			rest = rest.substr(0, tailstart);

			const auto hostend = std::min(rest.find_first_of("/\\"), rest.size());
			const std::string_view host = rest.substr(0, hostend);
			if (host.empty()) return {};
			std::vector<std::string_view> pieces;
			std::size_t start = hostend + 1;
			while (start <= rest.size())
			{
				auto end = rest.find_first_of("/\\", start);
				if (end == std::string_view::npos) end = rest.size();
				const std::string_view piece = rest.substr(start, end - start);
				start = end + 1;
				if (piece.empty() || piece == ".") continue;
				if (piece == "..")
				{
					if (!pieces.empty()) pieces.pop_back();
					continue;
				}
				pieces.push_back(piece);
			}

			CacheEntry entry;
			// A host spelled "." or ".." is kept, with its dots encoded, so it cannot climb.
			entry.relative = scheme + "/" + (host == "." ? "%2E" : host == ".." ? "%2E%2E" : Encode(host));
			entry.url = scheme + "://" + std::string(host);
			for (std::size_t n = 0; n + 1 < pieces.size(); ++n)
			{
				entry.relative += "/" + Encode(pieces[n]) + std::string(FolderMark);
				entry.url += "/" + std::string(pieces[n]);
			}
			const std::string_view last = pieces.empty() ? std::string_view() : pieces.back();
			// The host's own document ("http://host/") is named as the "/" it is.
			const std::string name = Encode(last) + Encode(tail);
			entry.relative += "/" + (name.empty() ? std::string(FolderMark) : name);
			entry.url += "/" + std::string(last) + std::string(tail);
			return entry;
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

		// The system path of the entry's copy, or empty.
		std::string SystemCachePath(const CacheEntry& entry)
		{
			if (entry.relative.empty()) return std::string();
			const std::string folder = CacheFolder();
			const std::string path = folder + entry.relative;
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

	namespace
	{
		std::string CacheCertificates()
		{
			Core::GameEngine* engine = GetGameEngine();
			if (engine == nullptr) return std::string();
			std::lock_guard<std::mutex> guard(engine->webcachelock);
			return engine->webcachecertificates;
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
		void SetWebCacheCertificates(const std::string& systempath)
		{
			Core::GameEngine* engine = GetGameEngine();
			if (engine == nullptr) return;
			std::lock_guard<std::mutex> guard(engine->webcachelock);
			engine->webcachecertificates = systempath;
		}

		WString WebCacheFolder()
		{
			return Utf8ToUtf16(CacheFolder());
		}

		WString WebCachePath(const WString& url)
		{
			return Utf8ToUtf16(SystemCachePath(EntryOf(url)));
		}

		bool CacheUrl(const WString& url, bool refresh)
		{
			const CacheEntry entry = EntryOf(url);
			const std::string path = SystemCachePath(entry);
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
			return DownloadUrl(Utf8ToUtf16(entry.url), path, nullptr, nullptr, CacheCertificates());
		}

		std::shared_ptr<Stream> ReadUrl(const WString& url, bool nocache)
		{
			const std::string path = SystemCachePath(EntryOf(url));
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
