/*
 * Checks and adapts URLs and paths, then leaves the transfers to the platform's HTTP layer.
 * DownloadFile resolves its path and goes through DownloadUrl, while FetchUrl collects a body in
 * memory and passes its URL on unchanged.
 */
#include "Download.h"

#include "../../Platform/Http.h"
#include "../Core/Object.h"
#include "../Core/Unicode.h"
#include "Path.h"

namespace Orvex
{
	namespace Core
	{
		bool DownloadUrl(const WString& url, const std::string& systempath, const DownloadProgressCallback& callback, const std::shared_ptr<Object>& extra,
			const std::string& cabundle)
		{
			// Only the schemes the engine reads; a local path or another scheme is never "downloaded".
			if (!IsUrl(url) || systempath.empty()) return false;
			// For example, "a b+c" becomes "a%20b%2Bc". Percent signs are left alone, so escapes
			// already in the URL survive.
			const WString address = url.Replace(u"\\", u"//").Replace(u" ", u"%20").Replace(u"+", u"%2B");
			Platform::HttpProgress progress;
			if (callback)
			{
				progress = [&callback, &extra](float fraction)
				{
					return callback(fraction, extra);
				};
			}
			Platform::HttpLimits limits;
			limits.cabundle = cabundle;
			return Platform::HttpDownload(Utf16ToUtf8(address), systempath, progress, limits);
		}
	}

	bool DownloadFile(const WString& url, const WString& path, DownloadProgressCallback callback, std::shared_ptr<Object> extra)
	{
		if (path.empty()) return false;
		return Core::DownloadUrl(url, Core::ResolvePath(path), callback, extra);
	}

	String FetchUrl(const String& url)
	{
		if (!IsUrl(WString(url))) return String();
		std::string body;
		// A body received in part is dropped on failure.
		if (!Platform::HttpFetch(url, body)) return String();
		return String(std::move(body));
	}

	bool IsOnline()
	{
		return Platform::IsOnline();
	}
}
