/*
 * Turns mouse motion and held keys into one step of free flight per update. The first update with
 * a window and an entity takes the rotation and mouse reading as a baseline; each update adds the
 * smoothed mouse difference to the stored rotation, which is written back whole.
 */
#include "CameraControls.h"

#include <cmath>

#include "../Window/KeyCodes.h"
#include "../Window/Window.h"
#include "Entity.h"

namespace
{
	// Tiny changes (and NaN) are no change, so a resting mouse never rewrites the rotation.
	float CameraControlsSettle(float value)
	{
		return std::fabs(value) < 0.001f || std::isnan(value) ? 0.0f : value;
	}
}

void CameraControls::Update()
{
	const std::shared_ptr<Orvex::Window> window = Orvex::ActiveWindow();
	if (!window || !entity) return;
	if (!freelookstarted)
	{
		freelookstarted = true;
		freelookrotation = entity->GetRotation(true);
		freelookmousepos = window->GetMouseMotion(1000);
	}
	const Orvex::Vec2 motion = window->GetMouseMotion(1000);
	const float s = mousesmoothing;
	// With smoothing 0.5 and speed 1, k is 0.5: a mouse difference of 0.02 adds 1 to half the
	// previous turn.
	const float k = mouselookspeed * (1.0f - s);
	lookchange.x = CameraControlsSettle((motion.y - freelookmousepos.y) * 100.0f * k + s * lookchange.x);
	lookchange.y = CameraControlsSettle((motion.x - freelookmousepos.x) * 100.0f * k + s * lookchange.y);
	if (lookchange.x != 0.0f || lookchange.y != 0.0f)
	{
		freelookrotation.x += lookchange.x;
		freelookrotation.y += lookchange.y;
		entity->SetRotation(freelookrotation, true);
	}
	freelookmousepos = motion;

	// A fixed sixtieth, not elapsed time: speed 4 gives about 0.067 units per update.
	float step = movespeed * 0.016666668f;
	if (window->KeyDown(Orvex::KEY_SHIFT))
		step *= 10.0f;
	else if (window->KeyDown(Orvex::KEY_CONTROL))
		step *= 0.25f;
	if (window->KeyDown('E')) entity->Translate(0.0f, step, 0.0f, false);
	if (window->KeyDown('Q')) entity->Translate(0.0f, -step, 0.0f, false);
	if (window->KeyDown('D')) entity->Move(step, 0.0f, 0.0f);
	if (window->KeyDown('A')) entity->Move(-step, 0.0f, 0.0f);
	if (window->KeyDown('W')) entity->Move(0.0f, 0.0f, step);
	if (window->KeyDown('S')) entity->Move(0.0f, 0.0f, -step);
}
