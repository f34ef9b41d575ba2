#pragma once

#include <cstdint>
#include <memory>

#include "../../Platform/Physics/Kit2D.h"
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
			std::weak_ptr<PhysicsWorld> world;
			std::shared_ptr<Platform::Kit3D::Collision> collision;
			// The kit the body was made in: a body whose kit world has gone went with it.
			Platform::Kit3D* kit3d = nullptr;
			Platform::Kit3D::Body* body = nullptr;
			Platform::Kit2D* kit2d = nullptr;
			Platform::Kit2D::Body* body2d = nullptr;
			// The body's world matrix, written by the kit after every step that moves it.
			Mat4 matrix;
			float mass = 0.0f;
			// Planar bodies: rotational inertia per unit of mass about the body's origin, kept from
			// the shapes' own so a mass set later turns the body alike.
			float inertia = 0.0f;
			// Planar shape density; 0 takes the body's mass from mass.
			float density = 0.0f;
			int32_t collisiontype = 0;
			bool collisionreporting = false;
			float elasticity = 0.4f;
			float staticfriction = 0.9f;
			float kineticfriction = 0.5f;

			PhysicsNode();
			~PhysicsNode() override;

			// Makes the kit body of the world's kind from the collision and matrix; without a
			// collision, an empty one. A planar body without mass is kinematic, and its shapes are
			// the kit's own.
			virtual void CreateBody();
			// A body with mass moves, turning about its collision's centre of mass with the
			// collision's inertia; without, a 3-D body is static and a planar one kinematic.
			virtual void SetMass(float value);
			virtual void SetMatrix(const Mat4& value);
			virtual Vec3 GetVelocity() const;
			virtual Vec3 GetOmega() const;
			// Character controllers answer for themselves; bodies are never airborne or crouched.
			virtual bool GetAirborne() const;
			virtual bool GetCrouched() const;
			bool IsCharacter() const { return character; }

		protected:
			// Set by character controllers, so kit callbacks can tell them apart without a cast.
			bool character = false;
		};
	}
}
