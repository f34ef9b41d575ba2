/*
 * Moves data over http, https and ftp through libcurl and reads the state of the machine's network
 * interfaces. Each transfer takes a fresh handle from NewCurlHandle, sets its options, then blocks
 * in curl_easy_perform while the callbacks receive data through a user pointer. HttpFetch and
 * HttpDownload share Configure; HttpExchange sets its own options, with fewer schemes and without
 * turning error statuses into failures. The only state that calls share here is the stored result
 * of curl's start-up.
 */
#include "Http.h"

#include <curl/curl.h>

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <exception>
#include <memory>
#include <random>

namespace Orvex::Platform
{
	namespace
	{
		// Typed long because curl_easy_setopt is variadic and reads a long for numeric options; an
		// int would be passed with the wrong width.
		constexpr long MaxRedirects = 10;

		// curl's process-wide set-up must happen exactly once and before any handle exists; a
		// function-local static runs it once even when the first calls come from several threads.
		bool CurlReady()
		{
			// The result is kept as well as the call, so a failed start is not tried again: every
			// later call sees the same failure.
			static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
			return initialised == CURLE_OK;
		}

		using CurlHandle = std::unique_ptr<CURL, void (*)(CURL*)>;

		CurlHandle NewCurlHandle()
		{
			// A null handle stands for both a failed start and a failed curl_easy_init; unique_ptr
			// does not run its deleter on null, so callers need only test the handle.
			if (!CurlReady()) return CurlHandle(nullptr, &curl_easy_cleanup);
			return CurlHandle(curl_easy_init(), &curl_easy_cleanup);
		}

		// Every option that keeps a transfer safe must take, or the transfer does not start.
		bool Configure(CURL* curl, const std::string& url, const HttpLimits& limits)
		{
			// Each step runs only while ok still holds, so the first refused option skips the rest
			// and the function returns false.
			bool ok = curl_easy_setopt(curl, CURLOPT_URL, url.c_str()) == CURLE_OK;
#if LIBCURL_VERSION_NUM >= 0x075500
			// 0x075500 is 7.85.0 (0x55 is 85), from which curl takes the schemes as text. Redirect
			// targets have a list of their own, so both must be set.
			ok = ok && curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp") == CURLE_OK;
			ok = ok && curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https,ftp") == CURLE_OK;
#else
			// The older options take a bit mask, again as a long.
			const long protocols = CURLPROTO_HTTP | CURLPROTO_HTTPS | CURLPROTO_FTP;
			ok = ok && curl_easy_setopt(curl, CURLOPT_PROTOCOLS, protocols) == CURLE_OK;
			ok = ok && curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS, protocols) == CURLE_OK;
#endif
			ok = ok && curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
			ok = ok && curl_easy_setopt(curl, CURLOPT_MAXREDIRS, MaxRedirects) == CURLE_OK;
			// Statuses of 400 and above make curl_easy_perform fail, which is how the callers
			// learn of a 404 without looking at the status themselves.
			ok = ok && curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L) == CURLE_OK;
			ok = ok && curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
			// 2 asks that the certificate carry the host's name; VERIFYPEER alone checks only who
			// signed it.
			ok = ok && curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
			if (!limits.cabundle.empty()) ok = ok && curl_easy_setopt(curl, CURLOPT_CAINFO, limits.cabundle.c_str()) == CURLE_OK;
			// A dead server must not hang a worker thread for ever.
			ok = ok && curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connectseconds) == CURLE_OK;
			// These two work as a pair: a transfer averaging under 1 byte a second for
			// stallseconds is ended, while a slow but moving one goes on.
			ok = ok && curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK;
			ok = ok && curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.stallseconds) == CURLE_OK;
			if (limits.totalseconds > 0) ok = ok && curl_easy_setopt(curl, CURLOPT_TIMEOUT, limits.totalseconds) == CURLE_OK;
			// Signals cannot be used for time-outs in a program with several threads.
			ok = ok && curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
			return ok;
		}

		// May run many times in one transfer, each time with a piece that has no terminating zero,
		// hence the explicit length. Returning the full count tells curl that the piece was taken.
		size_t AppendToString(char* data, size_t size, size_t count, void* user)
		{
			static_cast<std::string*>(user)->append(data, size * count);
			return size * count;
		}

		// What the two download callbacks share with HttpDownload. It must outlive the curl
		// handle's use of it, as curl holds only its address.
		struct Transfer
		{
			int fd = -1;
			// Points at the caller's function and is set only when that function is not empty;
			// ReportProgress is registered in the same branch, so it may dereference this without
			// a test.
			const HttpProgress* progress = nullptr;
			// An exception thrown by the progress callback may not cross curl's C frames: it is kept
			// here, the transfer stops, and it is thrown again once curl has returned.
			std::exception_ptr error;
		};

		// write may take fewer bytes than offered, so the loop goes on from where it stopped: of
		// 16384 bytes, a first write of 10000 leaves 6384 to send from offset 10000.
		size_t WriteToFile(char* data, size_t size, size_t count, void* user)
		{
			auto* transfer = static_cast<Transfer*>(user);
			const size_t total = size * count;
			size_t done = 0;
			while (done < total)
			{
				const ssize_t n = ::write(transfer->fd, data + done, total - done);
				// Interrupted by a signal before anything was written, so the same range is tried
				// again.
				if (n < 0 && errno == EINTR) continue;
				if (n <= 0) return 0; // a short count makes curl fail with a write error
				done += static_cast<size_t>(n);
			}
			return total;
		}

		// Turns the caller's "true to go on" into curl's "zero to go on". 512 of 2048 bytes gives
		// 0.25; an unknown size arrives as 0 and must not be divided by.
		int ReportProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
		{
			auto* transfer = static_cast<Transfer*>(user);
			const float fraction = total > 0 ? static_cast<float>(now) / static_cast<float>(total) : 0.0f;
			try
			{
				return (*transfer->progress)(fraction) ? 0 : 1;
			}
			catch (...)
			{
				transfer->error = std::current_exception();
				return 1;
			}
		}

		// A new file beside path that no one else uses, created with the permissions a file written
		// in place would get (0666 less the umask). Hidden and marked, so a crash leaves it
		// recognisable.
		int CreateSibling(const std::string& path, std::string& sibling)
		{
			// The folder keeps its slash: "/srv/a.pdf" gives "/srv/" and "a.pdf", and a sibling
			// such as "/srv/.a.pdf.0123abcd89ef4567.part". Staying in the same folder lets the
			// later rename replace path in one step rather than cross file systems.
			const auto slash = path.rfind('/');
			const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
			std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
			// Room for the marks within the system's limit on one name.
			if (name.size() > 200) name.resize(200);
			std::random_device random;
			for (int attempt = 0; attempt < 100; ++attempt)
			{
				char suffix[32];
				// The suffix is 22 characters plus the terminator. With the leading dot and a name
				// cut to 200 that makes 223, under the usual limit of 255.
				std::snprintf(suffix, sizeof(suffix), ".%08x%08x.part", random(), random());
				sibling = folder + "." + name + suffix;
				// O_EXCL makes open fail on a name that exists instead of writing into someone
				// else's file.
				const int fd = ::open(sibling.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
				if (fd >= 0) return fd;
				// Only a name clash is worth another random suffix; a missing folder or a refused
				// permission would fail the same way again.
				if (errno != EEXIST) return -1;
			}
			return -1;
		}
	}

	bool HttpFetch(const std::string& url, std::string& body)
	{
		return HttpFetch(url, body, HttpLimits());
	}

	bool HttpFetch(const std::string& url, std::string& body, const HttpLimits& limits)
	{
		body.clear();
		CurlHandle curl = NewCurlHandle();
		if (!curl || !Configure(curl.get(), url, limits)) return false;
		curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &AppendToString);
		curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
		if (curl_easy_perform(curl.get()) != CURLE_OK)
		{
			// Part of the body may have arrived before the failure.
			body.clear();
			return false;
		}
		return true;
	}

	bool HttpDownload(const std::string& url, const std::string& path, const HttpProgress& progress)
	{
		return HttpDownload(url, path, progress, HttpLimits());
	}

	bool HttpDownload(const std::string& url, const std::string& path, const HttpProgress& progress, const HttpLimits& limits)
	{
		CurlHandle curl = NewCurlHandle();
		// Done before the sibling is created, so this early return has no file to remove.
		if (!curl || !Configure(curl.get(), url, limits)) return false;
		std::string sibling;
		Transfer transfer;
		transfer.fd = CreateSibling(path, sibling);
		if (transfer.fd < 0) return false;
		curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &WriteToFile);
		curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);
		if (progress)
		{
			transfer.progress = &progress;
			curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, &ReportProgress);
			curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &transfer);
			// curl leaves its progress callback uncalled unless this is switched off.
			curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
		}
		bool ok = curl_easy_perform(curl.get()) == CURLE_OK;
		// The handle still holds the address of transfer, so it is released before the descriptor
		// in there is closed.
		curl.reset();
		// Written through to the disk before the name is taken, so a crash cannot leave a
		// complete-looking name over a partial file.
		ok = ok && ::fsync(transfer.fd) == 0;
		// close stands first so that it runs even when ok is already false; its own failure counts
		// too, as it can report a late write error.
		ok = ::close(transfer.fd) == 0 && ok;
		ok = ok && std::rename(sibling.c_str(), path.c_str()) == 0;
		if (!ok) ::unlink(sibling.c_str());
		// Comes last: by now the descriptor is closed and the sibling removed, so the exception
		// leaves nothing behind.
		if (transfer.error) std::rethrow_exception(transfer.error);
		return ok;
	}

	bool IsOnline()
	{
		ifaddrs* list = nullptr;
		if (::getifaddrs(&list) != 0) return false;
		bool online = false;
		for (const ifaddrs* entry = list; entry != nullptr && !online; entry = entry->ifa_next)
		{
			// getifaddrs lists an interface without an address too, with a null pointer here.
			if (entry->ifa_addr == nullptr) continue;
			const int family = entry->ifa_addr->sa_family;
			const unsigned flags = entry->ifa_flags;
			// The family test drops link-level entries, which are present even when an interface
			// has no IP address.
			online = (family == AF_INET || family == AF_INET6) && (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
		}
		::freeifaddrs(list);
		return online;
	}

	bool IsLoopbackUp()
	{
		ifaddrs* list = nullptr;
		if (::getifaddrs(&list) != 0) return false;
		bool up = false;
		for (const ifaddrs* entry = list; entry != nullptr && !up; entry = entry->ifa_next)
		{
			if (entry->ifa_addr == nullptr) continue;
			const int family = entry->ifa_addr->sa_family;
			// Unlike IsOnline, this does not ask for IFF_RUNNING.
			up = (family == AF_INET || family == AF_INET6) && (entry->ifa_flags & IFF_UP) && (entry->ifa_flags & IFF_LOOPBACK);
		}
		::freeifaddrs(list);
		return up;
	}

	bool HttpReady()
	{
		return CurlReady();
	}

	std::string HttpEscape(const std::string& text)
	{
		CurlHandle curl = NewCurlHandle();
		// curl takes the length as an int, so longer text is refused before the cast could change
		// it. An empty result can therefore mean failure as well as empty text.
		if (!curl || text.size() > INT_MAX) return std::string();
		char* escaped = curl_easy_escape(curl.get(), text.data(), static_cast<int>(text.size()));
		if (escaped == nullptr) return std::string();
		// Copied before the buffer goes back through curl_free, which must release what curl
		// allocated. "a b/c" becomes "a%20b%2Fc".
		std::string result = escaped;
		curl_free(escaped);
		return result;
	}

	// Sets neither FAILONERROR nor FOLLOWLOCATION, so a 404 or a redirect counts as a completed
	// exchange and its body lands in reply. The status itself is not handed back.
	bool HttpExchange(const HttpRequest& request, std::string& reply, std::string& error)
	{
		reply.clear();
		error.clear();
		CurlHandle curl = NewCurlHandle();
		if (!curl)
		{
			error = curl_easy_strerror(CURLE_FAILED_INIT);
			return false;
		}
		CURL* handle = curl.get();
		bool ok = curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
#if LIBCURL_VERSION_NUM >= 0x075500
		ok = ok && curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
#else
		ok = ok && curl_easy_setopt(handle, CURLOPT_PROTOCOLS, long(CURLPROTO_HTTP | CURLPROTO_HTTPS)) == CURLE_OK;
#endif
		ok = ok && curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
		ok = ok && curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
		if (!request.cabundle.empty()) ok = ok && curl_easy_setopt(handle, CURLOPT_CAINFO, request.cabundle.c_str()) == CURLE_OK;
		ok = ok && curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, request.connectseconds) == CURLE_OK;
		ok = ok && curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK;
		ok = ok && curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, request.stallseconds) == CURLE_OK;
		ok = ok && curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
		if (request.post)
		{
			// The size must be set before COPYPOSTFIELDS, which copies that many bytes at once;
			// without it curl would stop at the first zero byte. Setting the fields also makes the
			// request a POST.
			ok = ok && curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size())) == CURLE_OK;
			ok = ok && curl_easy_setopt(handle, CURLOPT_COPYPOSTFIELDS, request.body.c_str()) == CURLE_OK;
		}
		curl_slist* headers = nullptr;
		for (const std::string& line : request.headers)
		{
			// A failed append returns null and leaves the old list intact, so headers is
			// overwritten only on success and the lines so far can still be freed.
			curl_slist* more = curl_slist_append(headers, line.c_str());
			if (more == nullptr)
			{
				ok = false;
				break;
			}
			headers = more;
		}
		// Takes ownership after the loop, covering the broken-off case too. curl does not copy the
		// list, so it has to live until curl_easy_perform has returned.
		std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerlist(headers, &curl_slist_free_all);
		if (headers != nullptr) ok = ok && curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers) == CURLE_OK;
		ok = ok && curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &AppendToString) == CURLE_OK;
		ok = ok && curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply) == CURLE_OK;
		if (!ok)
		{
			error = curl_easy_strerror(CURLE_FAILED_INIT);
			return false;
		}
		// On failure reply may keep the bytes that arrived before it; it is not cleared as in
		// HttpFetch.
		const CURLcode result = curl_easy_perform(handle);
		if (result == CURLE_OK) return true;
		error = curl_easy_strerror(result);
		return false;
	}
}
