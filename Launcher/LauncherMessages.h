#pragma once

// Texts the launcher prints or shows, each kept once here.

namespace Orvex::Hub::LauncherMessages
{
	// User data
	inline constexpr char LoadUserDataFailed[] = "Error: Failed to load user data.";
	inline constexpr char16_t SaveUserDataFailed[] = u"Failed to save user data.";
	inline constexpr char16_t ErrorCaption[] = u"Error";

	// Community web client. The first is followed by the library's text and a line feed.
	inline constexpr char RequestFailed[] = "curl_easy_perform() failed: ";
	// Followed by the service's message.
	inline constexpr char ErrorPrefix[] = "Error: ";
}
