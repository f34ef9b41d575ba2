#pragma once

// Texts the asset kinds print, each kept once here.

namespace Orvex::AssetsMessages
{
	// Followed by a blank and the path in double quotes.
	inline constexpr char16_t LoadingTexture[] = u"Loading texture";
	inline constexpr char16_t FailedToLoadTexture[] = u"Error: Failed to load texture";
}
