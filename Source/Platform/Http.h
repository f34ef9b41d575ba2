#pragma once

#include <functional>
#include <string>
#include <vector>

// Reading documents behind http, https and ftp URLs. Every call blocks its caller and may run on
// any thread. Other schemes are refused, also as targets of redirects; certificates are verified;
// a server's error status (404, 500 ...) is a failure, never a body.
namespace Orvex::Platform
{
	// Called on the calling thread with the fraction received so far (0 while the size is not
	// known); returning false stops the transfer.
	using HttpProgress = std::function<bool(float progress)>;

	// Seconds without a connection, and seconds below one byte a second, before a transfer fails.
	inline constexpr long HttpConnectSeconds = 30;
	inline constexpr long HttpStallSeconds = 60;

	// How long a transfer may wait and whom it trusts. The engine's own reads use the defaults;
	// an application talking to a service of its own brings that service's settings.
	struct HttpLimits
	{
		long connectseconds = HttpConnectSeconds;
		long stallseconds = HttpStallSeconds;
		// Seconds the whole transfer may take, connection included; 0 for no limit. For a
		// request that something waits on, such as a window that cannot show before it ends.
		long totalseconds = 0;
		// A file of certificates to trust in place of the system's; empty for the system's.
		std::string cabundle;
	};

	// The whole body into memory; false (and body empty) on any failure.
	bool HttpFetch(const std::string& url, std::string& body);
	bool HttpFetch(const std::string& url, std::string& body, const HttpLimits& limits);

	// Downloads into a new file beside path, which is renamed over path only when the transfer
	// completed. A failed, refused or stopped transfer leaves path as it was and nothing beside it.
	// path is the system's UTF-8 path; its folder must exist.
	bool HttpDownload(const std::string& url, const std::string& path, const HttpProgress& progress);
	bool HttpDownload(const std::string& url, const std::string& path, const HttpProgress& progress, const HttpLimits& limits);

	// One request to a web service, http or https only, without following redirects.
	struct HttpRequest
	{
		std::string url;
		// A POST with this form body (the library's form content type) when post is set; else GET.
		bool post = false;
		std::string body;
		// Whole header lines ("Name: value").
		std::vector<std::string> headers;
		// A file of certificates to trust in place of the system's; empty for the system's.
		std::string cabundle;
		long connectseconds = HttpConnectSeconds;
		long stallseconds = HttpStallSeconds;
	};

	// Performs the request and collects the reply's body, whatever its status: services answer
	// errors with a body the caller reads. False when the transfer failed; error then holds the
	// library's text for it.
	bool HttpExchange(const HttpRequest& request, std::string& reply, std::string& error);

	// The percent-encoding of every byte of the text that is not an unreserved character.
	std::string HttpEscape(const std::string& text);

	// The transfer library's process-wide start; true when it succeeded (once for all calls).
	bool HttpReady();

	// True when the machine has a network interface other than loopback that is up and holds an
	// address; says nothing about whether a given server can be reached.
	bool IsOnline();
	// Whether a loopback interface is up with an address (a server on this machine is reachable).
	bool IsLoopbackUp();
}
