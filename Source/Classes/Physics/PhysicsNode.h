#pragma once

#include <cstdint>
#include <memory>

#include "../../Platform/Physics/Kit3D.h"
#include "../Core/Object.h"

namespace Orvex
{
	class Entity;

	namespace Physics
	{
		class PhysicsWorld;

		// A body's physics-thread peer. The entity fills it before handing it over; from then on
		// only the physics thread touches it.
		class PhysicsNode : public Object
		{
		public:
			std::weak_ptr<Entity> entity;
			// Kept alive while the body is, so the body always has a kit to leave.
			std::shared_ptr<PhysicsWorld> world;
			std::shared_ptr<Platform::Kit3D::Collision> collision;
			Platform::Kit3D::Body* body = nullptr;
			// The body's world matrix, written by the kit after every step that moves it.
			Mat4 matrix;
			float mass = 0.0f;
			int32_t collisiontype = 0;
			bool collisionreporting = false;
			float elasticity = 0.4f;
			float staticfriction = 0.9f;
			float kineticfriction = 0.5f;

			PhysicsNode();
			~PhysicsNode() override;

			// Makes the kit body from the collision and matrix; without a collision, an empty one.
			virtual void CreateBody();
			virtual void SetMass(float value);
			virtual void SetMatrix(const Mat4& value);
			virtual Vec3 GetVelocity() const;
			virtual Vec3 GetOmega() const;
			// Character controllers answer for themselves; bodies are never airborne or crouched.
			virtual bool GetAirborne() const;
			virtual bool GetCrouched() const;
		};
	}
}
