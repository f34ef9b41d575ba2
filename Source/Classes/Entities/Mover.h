#pragma once

#include "../Math/Vec3.h"
#include "Component.h"

// Moves and turns its entity by a constant amount per second, at 60 updates a second.
class Mover : public Component
{
public:
	Orvex::Vec3 movement;
	// Degrees per second.
	Orvex::Vec3 rotation;
	// World axes rather than the entity's own.
	bool globalcoords = false;

	void Update() override;
};
