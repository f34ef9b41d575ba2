#pragma once

#include <cstdint>
#include <memory>

#include "../Core/Object.h"
#include "../Math/Vec3.h"

namespace Orvex
{
	class Entity;

	// One contact: of a physics step, between two entities, or of a collider's contact query.
	class Collision : public Object
	{
	public:
		std::shared_ptr<Entity> entities[2];
		Vec3 position;
		Vec3 normal;
		// Penetration depth, from contact queries.
		float depth = 0.0f;
		// The kit's face attribute on the first and the second shape; -1 for none.
		int32_t faces[2] = {-1, -1};
		// Time of impact within the step, from continuous contact queries.
		float time = 0.0f;
		int32_t reserved = -1;

		Collision() { classname = "Collision"; }
	};
}
