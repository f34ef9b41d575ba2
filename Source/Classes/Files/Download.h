#pragma once

#include <functional>
#include <memory>
#include <string>

#include "../Core/String.h"
#include "../Core/WString.h"

namespace Orvex
{
	class Object;

	// Called on the downloading thread with the fraction received (0 while the size is unknown)
	// and the extra object given to DownloadFile; false stops the transfer.
	using DownloadProgressCallback = std::function<bool(float progress, std::shared_ptr<Object> extra)>;

	// Downloads an http, https or ftp URL to a local file. In the URL "\" becomes "//", blanks
	// "%20" and "+" "%2B". The file is written under another name and takes the path's name only
	// once the transfer is complete, so a failed, refused or stopped download leaves the path as it
	// was. Blocks until the transfer ends.
	bool DownloadFile(const WString& url, const WString& path, DownloadProgressCallback callback = nullptr, std::shared_ptr<Object> extra = nullptr);

	// The body of an http, https or ftp document, fetched from the server; empty on any failure,
	// including a server's error status and a transfer that breaks off part-way.
	String FetchUrl(const String& url);

	// Whether the machine has a network connection other than loopback.
	bool IsOnline();

	namespace Core
	{
		// DownloadFile to a system path used exactly as given (no letter-case lookup), trusting the
		// certificates of the file cabundle in place of the system's when it is given.
		bool DownloadUrl(const WString& url, const std::string& systempath, const DownloadProgressCallback& callback, const std::shared_ptr<Object>& extra,
			const std::string& cabundle = std::string());
	}
}
