#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../../Platform/Physics/Kit2D.h"
#include "../../Platform/Physics/Kit3D.h"
#include "../Core/Object.h"

namespace Orvex
{
	class Entity;

	namespace Physics
	{
		class PhysicsJoint;
		class PhysicsShape;
		class PhysicsWorld;

		// A body's physics-thread peer. The entity fills it before handing it over; from then on
		// only the physics thread touches it.
		class PhysicsNode : public Object
		{
		public:
			std::weak_ptr<Entity> entity;
			std::weak_ptr<PhysicsWorld> world;
			// The shape the body is built from, at scale; without one the body touches nothing.
			std::shared_ptr<PhysicsShape> shape;
			// The collision the body was built with: the shape's at scale, or one given directly
			// when there is no shape.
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
			// Linear, angular.
			Vec2 damping{0.1f, 0.1f};
			// Gathered since the last step and handed to the kit over every substep of the next.
			Vec3 force;
			Vec3 torque;
			bool gravitymode = true;
			// The entity's scale, which the shape is built at; matrix carries none.
			Vec3 scale{1.0f, 1.0f, 1.0f};
			bool continuous = false;
			// Joints on the body; each enters and leaves the list itself.
			std::vector<PhysicsJoint*> joints;

			PhysicsNode();
			~PhysicsNode() override;

			// Makes the kit body of the world's kind from the collision and matrix; without a
			// collision, an empty one. A planar body without mass is kinematic, and its shapes are
			// the kit's own.
			virtual void CreateBody();
			// A body with mass moves, turning about its collision's centre of mass with the
			// collision's inertia; without, a 3-D body is static and a planar one kinematic.
			virtual void SetMass(float value);
			// Takes the scale out of the matrix; a new scale rebuilds the collision at it.
			virtual void SetMatrix(const Mat4& value);
			virtual Vec3 GetVelocity() const;
			virtual Vec3 GetOmega() const;
			virtual void SetDensity(float value);
			virtual void SetElasticity(float value);
			virtual void SetFriction(float kinetic, float staticFriction);
			// Frees the kit body on this thread and lets go of the world.
			virtual void DestroyBody();
			virtual void Wake();
			virtual void SetDamping(float linear, float angular);
			// A force at a point: global false reads both in the body's own space.
			virtual void AddPointForce(float fx, float fy, float fz, float px, float py, float pz, bool global);
			virtual float GetMass() const;
			virtual Vec3 GetPointVelocity(const Vec3& point) const;
			virtual void SetGravityMode(bool on);
			virtual void AddForce(float x, float y, float z);
			virtual void AddTorque(float x, float y, float z);
			virtual void SetContinuousCollision(bool on);
			// Rebuilds the body's collision (a planar body, the whole body) from the shape; the
			// shape is kept for a body made later.
			virtual void SetShape(const std::shared_ptr<PhysicsShape>& value);
			virtual void SetVelocity(float x, float y, float z);
			virtual void SetOmega(float x, float y, float z);
			virtual void SetCollisionReporting(bool on);
			// Character controllers answer for themselves; bodies are never airborne or crouched.
			virtual bool GetAirborne() const;
			virtual bool GetCrouched() const;
			bool IsCharacter() const { return character; }

		protected:
			// Set by character controllers, so kit callbacks can tell them apart without a cast.
			bool character = false;

		private:
			void CreatePlanarBody(const std::shared_ptr<PhysicsWorld>& owner);
			void AddPlanarFixtures(const std::shared_ptr<PhysicsShape>& from, float fixtureDensity);
			void DestroyKitBodies();
			// Meshes and height fields never move, whatever the mass.
			bool StaticShape() const;
			// The force and torque being handed over during the current step, and which one it is.
			Vec3 stepforce;
			Vec3 steptorque;
			uint64_t forcestep = 0;
		};
	}
}
