#pragma once

#include <cstdint>
#include <memory>

#include "../Math/Vec3.h"

namespace Orvex
{
	class Entity;

	namespace Physics
	{
		// One contact reported by a step, between the entities of two bodies.
		struct CollisionRecord
		{
			std::weak_ptr<Entity> first;
			std::weak_ptr<Entity> second;
			Vec3 position;
			// Pushes the first body off the second.
			Vec3 normal;
			float speed = 0.0f;
			// The kit's attribute of the face touched; 0 where there is none.
			int32_t face = 0;
		};
	}
}
