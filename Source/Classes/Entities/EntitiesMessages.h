#pragma once

// Texts the entities, worlds and octrees raise, each kept once here.

namespace Orvex::EntitiesMessages
{
	inline constexpr char16_t AssertFailed[] = u"Assert failed.";
	inline constexpr char16_t ShouldNotHappen[] = u"This should not be happening.";
}
