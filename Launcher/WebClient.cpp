/*
 * Builds, sends and reads two kinds of HTTP request: a form POST that trades a user name and
 * password for a token, and a GET that carries such a token. Init has to succeed first, as both
 * give up at once while ready is false. Both report a failed transfer on stderr, still parse
 * whatever reply text arrived, and use an optional flag to tell a site that answered from one that
 * did not.
 */
#include "WebClient.h"

#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>

#include "Classes/Core/Unicode.h"
#include "Classes/Files/Json.h"
#include "Classes/Files/Print.h"
#include "LauncherMessages.h"
#include "LauncherSettings.h"
#include "Platform/Http.h"

namespace Orvex::Hub
{
	namespace
	{
		void ReportFailure(const std::string& error)
		{
			// Only the library's text: the request's address, body and headers carry secrets.
			std::fprintf(stderr, "%s%s\n", LauncherMessages::RequestFailed, error.c_str());
		}

		// A text that would end the header line and start another.
		bool HasLineBreak(const std::string& text)
		{
			// The null is searched for separately because the first call takes its set as a C
			// string, which would end at a null.
			return text.find_first_of("\r\n", 0) != std::string::npos || text.find('\0') != std::string::npos;
		}
	}

	bool WebClient::Init(const String& address, const String& id, const LauncherSettings& settings)
	{
		communityaddress = address;
		clientid = id;
		cabundle = settings.cabundle;
		connectseconds = settings.connectseconds;
		stallseconds = settings.stallseconds;
		ready = Platform::HttpReady();
		return ready;
	}

	String WebClient::RequestAccessToken(const WString& username, const WString& password, const String& scope, bool* refused)
	{
		// Cleared before the early return, so the caller never reads an old value.
		if (refused) *refused = false;
		if (!ready) return String();
		Platform::HttpRequest request;
		request.url = communityaddress + String("oauth/token/");
		request.post = true;
		// User name, password and scope are escaped so that an ampersand or equals sign inside
		// them stays part of the value instead of starting another field.
		request.body = "username=" + Platform::HttpEscape(Utf16ToUtf8(username)) + "&password=" + Platform::HttpEscape(Utf16ToUtf8(password)) +
					   "&client_id=" + clientid + "&grant_type=password&scope=" + Platform::HttpEscape(scope);
		request.cabundle = cabundle;
		request.connectseconds = connectseconds;
		request.stallseconds = stallseconds;
		std::string reply;
		std::string error;
		const bool exchanged = Platform::HttpExchange(request, reply, error);
		if (!exchanged) ReportFailure(error);
		const nlohmann::json parsed = ParseJson(String(std::move(reply)));
		const auto token = parsed.is_object() ? parsed.find("access_token") : parsed.end();
		if (token == parsed.end() || !token->is_string())
		{
			// A reply object alone is not a refusal: after a broken exchange it says nothing
			// certain about the credentials.
			if (refused) *refused = exchanged && parsed.is_object();
			return String();
		}
		return String(token->get<std::string>());
	}

	nlohmann::json WebClient::CommunityGet(const String& path, const String& token, const String& query, bool* answered)
	{
		if (answered) *answered = false;
		if (!ready || HasLineBreak(token)) return nullptr;
		Platform::HttpRequest request;
		// No separators are added, so the community address must end in a slash and path must
		// begin with one: "/x" gives "api/x".
		request.url = communityaddress + String("api") + path;
		if (!query.empty()) request.url += "?" + query;
		request.headers.push_back("Authorization: Bearer " + token);
		request.cabundle = cabundle;
		request.connectseconds = connectseconds;
		request.stallseconds = stallseconds;
		std::string reply;
		std::string error;
		const bool exchanged = Platform::HttpExchange(request, reply, error);
		if (!exchanged) ReportFailure(error);
		nlohmann::json parsed = ParseJson(String(std::move(reply)));
		// Set before the look at "errorMessage", so a refusal returns null and still counts as
		// answered.
		if (answered) *answered = exchanged && parsed.is_object();
		if (parsed.is_object())
		{
			const auto message = parsed.find("errorMessage");
			if (message != parsed.end() && message->is_string())
			{
				Print(std::string(LauncherMessages::ErrorPrefix) + message->get<std::string>());
				return nullptr;
			}
		}
		return parsed;
	}
}
