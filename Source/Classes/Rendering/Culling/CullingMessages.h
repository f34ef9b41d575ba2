#pragma once

// The texts the culling thread raises, spelled as the engine promises them.
namespace Orvex::Culling::Messages
{
	inline constexpr const char* INVALIDPROJECTIONMODE = "Invalid projection mode.";
}
