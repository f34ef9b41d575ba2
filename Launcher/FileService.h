#pragma once

#include <cstdint>
#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "Classes/Core/String.h"
#include "Classes/Core/WString.h"
#include "Classes/Files/Download.h"

namespace Orvex::Hub
{
	struct LauncherSettings;

	// The engine file service below the app-data endpoint: the version list ("getversions"), the
	// file list of one version ("listfiles") and one file ("download"). Every request carries the
	// account's token; every value in a query is percent-encoded (letters, digits and "-._~" stay
	// as they are), so a token or a name holding "&", "#" or a blank arrives whole and other text
	// travels as escaped UTF-8. Set up once, then only read: threads may share one or copy it.
	// Transfers follow the launcher's time-outs and certificates, block their caller, and treat a
	// server's error status as a failure. Tokens are never printed.
	class FileService
	{
	public:
		// The app-data endpoint, ending with "/".
		String endpoint;
		int32_t connectseconds = 30;
		int32_t stallseconds = 60;
		String cabundle;

		FileService();
		explicit FileService(const LauncherSettings& settings);

		String VersionsAddress(const String& token) const;
		String FileListAddress(const WString& version, const String& token) const;
		// name is the listed name with its group, as the list sent it.
		String DownloadAddress(const String& name, const WString& version, const String& token) const;

		// The body; empty on any failure (no connection, time-out, an error status).
		String Fetch(const String& address) const;
		// The body when it is a JSON object, else null.
		nlohmann::json FetchJson(const String& address) const;
		// Into a file beside path renamed over it once complete: a failed or stopped download
		// leaves path as it was. callback (may be empty) gets the fraction done and extra; false
		// stops the transfer.
		bool Download(const String& address, const WString& path, const DownloadProgressCallback& callback, std::shared_ptr<Object> extra) const;

		// A "time" or "size" of a reply: an integer as an unsigned 64-bit value (a negative one
		// wraps), a fraction truncated toward zero (clamped to the range), anything else 0.
		static uint64_t ReadNumber(const nlohmann::json& value);
		// A name of a reply: a string is UTF-8 (so it goes back to the service as it came), an
		// array of numbers holds character codes; anything else is empty.
		static WString ReadText(const nlohmann::json& value);
	};
}
