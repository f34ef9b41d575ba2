/*
 * Builds the query addresses of the file service, sends them over HTTP and turns the replies into
 * JSON, numbers and names. The address methods only compose text; Fetch and Download do the
 * transfers, and FetchJson parses what Fetch brings. A transfer reads its limits from the object's
 * fields as it starts.
 */
#include "FileService.h"

#include <cmath>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "Classes/Core/Object.h"
#include "Classes/Core/Unicode.h"
#include "Classes/Files/Json.h"
#include "Classes/Files/Path.h"
#include "Launcher.h"
#include "LauncherSettings.h"
#include "Platform/Http.h"

namespace Orvex::Hub
{
	namespace
	{
		String Escape(const std::string& value)
		{
			return String(Platform::HttpEscape(value));
		}

		Platform::HttpLimits LimitsOf(const FileService& service)
		{
			Platform::HttpLimits limits;
			limits.connectseconds = service.connectseconds;
			limits.stallseconds = service.stallseconds;
			limits.cabundle = service.cabundle;
			return limits;
		}
	}

	FileService::FileService() = default;

	FileService::FileService(const LauncherSettings& settings)
		: endpoint(settings.AppDataEndpoint()), connectseconds(settings.connectseconds), stallseconds(settings.stallseconds), cabundle(settings.cabundle)
	{
	}

	String FileService::VersionsAddress(const String& token) const
	{
		return endpoint + String("?action=getversions&authtoken=") + Escape(token) + String("&clientversion=") + Escape(Launcher::ClientVersion);
	}

	String FileService::FileListAddress(const WString& version, const String& token) const
	{
		return endpoint + String("?action=listfiles&version=") + Escape(Utf16ToUtf8(version)) + String("&authtoken=") + Escape(token) +
			   String("&clientversion=") + Escape(Launcher::ClientVersion);
	}

	String FileService::DownloadAddress(const String& name, const WString& version, const String& token) const
	{
		return endpoint + String("?action=download&file=") + Escape(name) + String("&version=") + Escape(Utf16ToUtf8(version)) + String("&authtoken=") + Escape(token);
	}

	String FileService::Fetch(const String& address) const
	{
		std::string body;
		// A failed transfer drops whatever part of the body had arrived, so a caller sees either
		// the whole reply or empty text.
		if (!Platform::HttpFetch(address, body, LimitsOf(*this))) return String();
		return String(std::move(body));
	}

	nlohmann::json FileService::FetchJson(const String& address) const
	{
		return ParseJson(Fetch(address));
	}

	bool FileService::Download(const String& address, const WString& path, const DownloadProgressCallback& callback, std::shared_ptr<Object> extra) const
	{
		if (path.empty()) return false;
		Platform::HttpProgress progress;
		if (callback)
		{
			// Both captures are references, which holds only because HttpDownload blocks until the
			// transfer is over. Without a callback, progress stays empty.
			progress = [&callback, &extra](float fraction) { return callback(fraction, extra); };
		}
		return Platform::HttpDownload(address, Core::ResolvePath(path), progress, LimitsOf(*this));
	}

	uint64_t FileService::ReadNumber(const nlohmann::json& value)
	{
		// Tested first because is_number_integer is also true for unsigned values, and those above
		// 9223372036854775807 do not fit int64_t.
		if (value.is_number_unsigned()) return value.get<uint64_t>();
		if (value.is_number_integer()) return static_cast<uint64_t>(value.get<int64_t>());
		if (!value.is_number_float()) return 0;
		// Converting a double outside the target's range is undefined, so the ends are clamped.
		const double number = std::trunc(value.get<double>());
		if (std::isnan(number)) return 0;
		// This is 2 to the 64th. The largest uint64_t has no exact double, so the limit is the
		// next value up and must itself be clamped.
		if (number >= 18446744073709551616.0) return std::numeric_limits<uint64_t>::max();
		if (number >= 0) return static_cast<uint64_t>(number);
		if (number <= -9223372036854775808.0) return static_cast<uint64_t>(std::numeric_limits<int64_t>::min());
		// Negative fractions wrap as negative integers do: -2.7 is truncated to -2 and becomes
		// 18446744073709551614.
		return static_cast<uint64_t>(static_cast<int64_t>(number));
	}

	WString FileService::ReadText(const nlohmann::json& value)
	{
		if (value.is_string()) return Utf8ToUtf16(value.get_ref<const std::string&>());
		return JsonToWString(value);
	}
}
