#pragma once

// Texts the models subsystem raises, each kept once here.

namespace Orvex::ModelsMessages
{
	inline constexpr char16_t PolygonMismatch[] = u"Mesh polygon vertices do not match.";
}
