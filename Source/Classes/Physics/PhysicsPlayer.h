#pragma once

#include "PhysicsNode.h"

namespace Orvex::Physics
{
	// A character controller's physics-thread peer: its kit body is kinematic, and the world asks
	// the controller to move itself once per step, before the kit steps, through its list of
	// characters (where the controller enters itself when it makes its body).
	class PhysicsPlayer : public PhysicsNode
	{
	public:
		// A resting controller skips its steps until something wakes it; the world's overlap test
		// does, inside the kit's critical section, when a body comes to touch it.
		bool settled = false;

		PhysicsPlayer();

		// One step; timescale is 60 / the world's steps per second.
		virtual void Update(float timescale) = 0;
	};
}
