/*
 * Starts from built-in defaults and replaces them one by one with members of the "launcher" object
 * that pass a check of type and form. A value that fails leaves its default in place and doesn't
 * stop the others from being read; no error is reported. The address methods append to the website
 * without a separator, which is why the check insists on a closing slash.
 */
#include "LauncherSettings.h"

#include <nlohmann/json.hpp>

namespace Orvex::Hub
{
	namespace
	{
		// The built-in values, kept here only.
		constexpr char DefaultWebSite[] = "https://www.orvex.example/";
		constexpr char DefaultOAuthClientId[] = "5f0c3a9e1b7d4c2e8a6f9d3b1c7e5a20";
		constexpr char DefaultUserDataKey[] = "Qm7#vR2$kP9!xL4&tW8*zN3@hJ6^bD1%";

		bool IsWebSite(const std::string& text)
		{
			// Empty text fails both prefix tests, so back() is never reached on an empty string.
			return (text.rfind("https://", 0) == 0 || text.rfind("http://", 0) == 0) && text.back() == '/';
		}

		bool IsClientId(const std::string& text)
		{
			if (text.size() != 32) return false;
			for (const char c : text)
			{
				if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
			}
			return true;
		}

		bool IsKey(const std::string& text)
		{
			if (text.size() != 32) return false;
			for (const char c : text)
			{
				// Bytes above 0x7e fail whether char is signed or not: as negative values they
				// fall under the first test, otherwise under the second.
				if (c < 0x20 || c > 0x7e) return false;
			}
			return true;
		}

		void ReadSeconds(const nlohmann::json& launcher, const char* name, int32_t& seconds)
		{
			const auto it = launcher.find(name);
			// 3600 is accepted, while 0, 3601 and 30.0 keep the default. The range is checked at
			// 64 bits, so the 32-bit read can't overflow.
			if (it != launcher.end() && it->is_number_integer() && it->get<int64_t>() > 0 && it->get<int64_t>() <= 3600) seconds = it->get<int32_t>();
		}
	}

	LauncherSettings::LauncherSettings() : website(DefaultWebSite), oauthclientid(DefaultOAuthClientId), userdatakey(DefaultUserDataKey) {}

	String LauncherSettings::CommunityAddress() const
	{
		return website + String("community/");
	}

	String LauncherSettings::AppDataEndpoint() const
	{
		return website + String("appdata/orvex/");
	}

	LauncherSettings LoadLauncherSettings(const nlohmann::json& settings)
	{
		LauncherSettings result;
		if (!settings.is_object()) return result;
		const auto found = settings.find("launcher");
		if (found == settings.end() || !found->is_object()) return result;
		const nlohmann::json& launcher = *found;
		const auto text = [&](const char* name, bool (*valid)(const std::string&), String& target) {
			const auto it = launcher.find(name);
			// The type test must come first, since get throws on a value that isn't a string.
			if (it != launcher.end() && it->is_string() && valid(it->get<std::string>())) target = it->get<std::string>();
		};
		text("webSite", &IsWebSite, result.website);
		text("oauthClientId", &IsClientId, result.oauthclientid);
		text("userDataKey", &IsKey, result.userdatakey);
		text("caBundle", [](const std::string& path) { return !path.empty(); }, result.cabundle);
		ReadSeconds(launcher, "connectTimeout", result.connectseconds);
		ReadSeconds(launcher, "stallTimeout", result.stallseconds);
		return result;
	}
}
