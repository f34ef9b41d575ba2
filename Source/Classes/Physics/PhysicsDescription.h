#pragma once

#include <memory>

#include "../Core/Object.h"
#include "../Math/Mat4.h"
#include "../Math/Vec2.h"

namespace Orvex
{
	class Entity;
	class Joint;

	namespace Physics
	{
		// What a step says about one body or joint; the reader tells the kinds apart by type.
		class PhysicsDescription : public Object
		{
		};

		class PhysicsBodyDescription : public PhysicsDescription
		{
		public:
			std::weak_ptr<Entity> entity;
			// Planar worlds only: position in world units and angle in degrees.
			Vec2 position;
			float rotation = 0.0f;
			bool crouched = false;
			Mat4 matrix;
			Vec3 velocity;
			// Radians per second in 3-D worlds, degrees per second about Z in planar ones.
			Vec3 omega;
			bool airborne = false;
		};

		class PhysicsJointDescription : public PhysicsDescription
		{
		public:
			std::weak_ptr<Joint> joint;
			float value = 0.0f;
		};
	}
}
