/*
 * Each update applies a sixtieth of both rates, moving before turning.
 */
#include "Mover.h"

#include "Entity.h"

void Mover::Update()
{
	if (!entity) return;
	// A movement.x of 3 gives 0.05 per update.
	const Orvex::Vec3 step = movement / Orvex::Vec3(60.0f, 60.0f, 60.0f);
	const Orvex::Vec3 turn = rotation / Orvex::Vec3(60.0f, 60.0f, 60.0f);
	if (globalcoords)
		entity->Translate(step, true);
	else
		entity->Move(step);
	entity->Turn(turn, globalcoords);
}
