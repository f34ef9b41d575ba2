#pragma once

// Texts the colliders and the physics side raise, each kept once here.

namespace Orvex::PhysicsMessages
{
	inline constexpr char16_t SubshapeCountMismatch[] = u"Number of subshapes and matrices must match";
	inline constexpr char16_t AssertFailed[] = u"Assert failed.";
}
