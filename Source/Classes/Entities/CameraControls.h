#pragma once

#include "../Math/Vec2.h"
#include "../Math/Vec3.h"
#include "Component.h"

// A free-look flying camera: the mouse turns the entity, W A S D move it along its own axes, E and
// Q along its up axis; Shift speeds up tenfold, Control slows to a quarter.
class CameraControls : public Component
{
public:
	// Set by the first update that finds a window.
	bool freelookstarted = false;
	// From 0 up to below 1; not clamped.
	float mousesmoothing = 0.0f;
	float mouselookspeed = 1.0f;
	// Units per second at 60 updates a second.
	float movespeed = 4.0f;
	// The mouse reading of the previous update.
	Orvex::Vec2 freelookmousepos;
	// The entity's global rotation as this component drives it (pitch, yaw, roll).
	Orvex::Vec3 freelookrotation;
	// The smoothed turn of the last update (x pitch, y yaw).
	Orvex::Vec2 lookchange;

	void Update() override;
};
