#pragma once

#include <functional>
#include <string>

// Reading documents behind http, https and ftp URLs. Every call blocks its caller and may run on
// any thread. Other schemes are refused, also as targets of redirects; certificates are verified;
// a server's error status (404, 500 ...) is a failure, never a body.
namespace Orvex::Platform
{
	// Called on the calling thread with the fraction received so far (0 while the size is not
	// known); returning false stops the transfer.
	using HttpProgress = std::function<bool(float progress)>;

	// The whole body into memory; false (and body empty) on any failure.
	bool HttpFetch(const std::string& url, std::string& body);

	// Downloads into a new file beside path, which is renamed over path only when the transfer
	// completed. A failed, refused or stopped transfer leaves path as it was and nothing beside it.
	// path is the system's UTF-8 path; its folder must exist.
	bool HttpDownload(const std::string& url, const std::string& path, const HttpProgress& progress);

	// True when the machine has a network interface other than loopback that is up and holds an
	// address; says nothing about whether a given server can be reached.
	bool IsOnline();
}
