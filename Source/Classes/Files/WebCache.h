#pragma once

#include <memory>
#include <string>

#include "../Core/WString.h"

// The web cache: URLs read through ReadFile are kept as files below the application-data folder
// + "/Orvex/WebCache/" + scheme + "/" + host and path, without expiry. The folders of the path end
// in %2F ("https://host/dir/page.json" is kept as https/host/dir%2F/page.json), so a document and a
// folder never want the same name, and the host's own document is the file %2F in its folder.
namespace Orvex
{
	class Stream;

	// Deletes the cache folder with everything in it; true when there was none.
	bool ClearWebCache();

	namespace Core
	{
		// "<application data>/Orvex/WebCache/"; empty when the application-data folder is unavailable.
		WString WebCacheFolder();

		// Where a URL is kept: its host, path and query, each piece with "." and ".." resolved as a
		// server resolves them and bytes other than letters, digits and -._~!$&'()+,;=@ written as
		// %XX, so every URL stays inside the cache folder. The document downloaded into it is the
		// URL spelled from the same resolved pieces, so a copy only ever holds its own document.
		// Empty for a text that is no URL or has no host, and when there is no cache folder.
		WString WebCachePath(const WString& url);

		// The certificates the cache's https downloads trust in place of the system's: a file as the
		// system spells it, used as given; empty (the default) for the system's. From any thread;
		// downloads started later use it.
		void SetWebCacheCertificates(const std::string& systempath);

		// Makes sure the cached copy of a URL exists, downloading it when it is missing or when
		// refresh is set. Prints "Error: Failed to create directory ..." when its folder cannot be made.
		bool CacheUrl(const WString& url, bool refresh);

		// ReadFile of a URL: the cached copy unless nocache, else (or when that cannot be opened) a
		// fresh download into the cache. The stream's path is the URL.
		std::shared_ptr<Stream> ReadUrl(const WString& url, bool nocache);

		// FileType of a URL: 1 when it is cached or could be downloaded into the cache, else 0.
		int UrlFileType(const WString& url);
	}
}
