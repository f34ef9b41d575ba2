#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "Classes/Core/String.h"

namespace Orvex::Hub
{
	// Where the launcher's web services live and the keys it uses with them. Each has a built-in
	// default; a "launcher" object in the engine's settings file (Orvex.json beside the program)
	// overrides them by name: "webSite", "oauthClientId", "userDataKey", "caBundle",
	// "connectTimeout" and "stallTimeout" (seconds).
	struct LauncherSettings
	{
		// An http or https address ending with "/".
		String website;
		// 32 lower-case hexadecimal digits.
		String oauthclientid;
		// 32 printable ASCII characters that scramble the user data file.
		String userdatakey;
		// Certificates to trust in place of the system's; empty for the system's.
		String cabundle;
		int32_t connectseconds = 30;
		int32_t stallseconds = 60;

		LauncherSettings();

		// The website followed by "community/": the token endpoint and the REST interface.
		String CommunityAddress() const;
		// The website followed by "appdata/orvex/": application information and engine files.
		String AppDataEndpoint() const;
	};

	// The defaults with the members of settings["launcher"] applied. A member of the wrong type
	// or form is ignored (an empty or short user data key would leave the file readable).
	LauncherSettings LoadLauncherSettings(const nlohmann::json& settings);
}
