#pragma once

#include <nlohmann/json_fwd.hpp>

#include "Classes/Core/String.h"
#include "Classes/Core/WString.h"

namespace Orvex::Hub
{
	struct LauncherSettings;

	// The community site's two requests: the password grant that turns a user name and password
	// into an access token, and authorised GETs of its REST interface. Both block the calling
	// thread (the sign-in page runs them on its worker); set up once by Init, the client is only
	// read afterwards, so calls from several threads need no lock. Neither the password nor the
	// token is ever printed.
	class WebClient
	{
		String communityaddress;
		String clientid;
		String cabundle;
		int32_t connectseconds = 30;
		int32_t stallseconds = 60;
		bool ready = false;

	public:
		// The community site address, the OAuth client id, and the time-outs and certificates of
		// the settings. False when the transfer library cannot start.
		bool Init(const String& communityaddress, const String& clientid, const LauncherSettings& settings);

		// The access token, or the empty text on any failure. The scope the sign-in asks for is
		// "profile". refused, when given, tells a site that answered with a reply object but no
		// token (it refused the credentials) from one that gave no answer, broke off or sent
		// something unreadable.
		String RequestAccessToken(const WString& username, const WString& password, const String& scope, bool* refused = nullptr);
		// GET of the community address + "api" + path (+ "?" + query) with the token as bearer.
		// The parsed reply object; null on failure and for a reply carrying "errorMessage",
		// which is printed after "Error: ". answered, when given, tells whether the site gave a
		// readable reply object (a refusal among them) or none (no connection, a time-out, a
		// broken or unreadable reply).
		nlohmann::json CommunityGet(const String& path, const String& token, const String& query, bool* answered = nullptr);
	};
}
