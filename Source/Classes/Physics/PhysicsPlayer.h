#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Math/Quat.h"
#include "../Math/dVec3.h"
#include "PhysicsNode.h"

namespace Orvex::Physics
{
	// A character controller's physics-thread peer: an upright character that walks, strafes,
	// jumps and crouches from its input, climbs steps, slides along walls, stands on moving bodies
	// and pushes the dynamic bodies it walks into. Its kit body is kinematic: the world asks the
	// controller to move itself once per step, before the kit steps, through its list of
	// characters, and the controller moves with its own kit queries (a cast for the ground,
	// shape-against-body contacts for everything else). Positions are the point between the feet.
	class PhysicsPlayer : public PhysicsNode
	{
	public:
		struct ControllerInput
		{
			// Heading in degrees about Y.
			float angle = 0.0f;
			float strafe = 0.0f;
			float move = 0.0f;
			float jump = 0.0f;
			bool crouch = false;
			float maxacceleration = 0.0f;
			float maxdeceleration = 0.0f;
			float unusedfloat = 0.0f;
			int32_t unusedinteger = 1;
		};

		// The cylinders of the controller, built with its body: standing and crouching above the
		// step, the whole body standing and crouching, and the foot below the step.
		std::shared_ptr<Platform::Kit3D::Collision> standingshape, crouchingshape, bodyshape, crouchbodyshape, footshape;
		float height = 1.8f;
		float stepheight = 0.51f;
		float radius = 0.4f;
		float crouchheight = 1.8f * 0.5f - 0.51f;
		// The steepest walkable slope, degrees.
		float maxslope = 45.1f;
		ControllerInput input;
		// Per axis, the most negative and most positive push out of one body's contacts.
		Vec3 pushmin, pushmax;
		// Own velocity, and that of the ground point under the feet.
		Vec3 velocity;
		Vec3 groundvelocity;
		Mat4 previousmatrix, currentmatrix;
		// Points away from the ground.
		Vec3 groundnormal;
		// (strafe, jump, move).
		Vec3 movement;
		Quat previousrotation, rotation;
		Vec3 previousposition;
		float penetrationlimit = 0.05f;
		float deceleration = 2.0f;
		// Bodies around the controller during its step.
		std::vector<PhysicsNode*> nearby;
		bool touchingtrigger = false;
		bool nearbymoving = false;
		// A resting controller skips its steps until something wakes it; the world's overlap test
		// does, inside the kit's critical section, when a body comes to touch it.
		bool settled = false;
		float angle = 0.0f;
		float acceleration = 0.4f;
		bool airborne = true;
		bool crouched = false;
		float playermass = 0.0f;

		// A record of the ground found under the feet.
		struct Ground
		{
			PhysicsNode* node = nullptr;
			Vec3 point;
			// Away from the ground.
			Vec3 normal;
			float penetration = 0.0f;
			int32_t face = 0;
		};

		PhysicsPlayer();

		// Makes the cylinders and a kinematic body of the whole standing one, and enters the
		// world's list of characters. Planar worlds make nothing.
		void CreateBody() override;
		bool GetAirborne() const override;
		bool GetCrouched() const override;
		float GetMass() const override;
		void SetMass(float value) override;
		void Wake() override;
		Vec3 GetVelocity() const override;
		Vec3 GetOmega() const override;
		// Both the pose before and after the move, and the kit body, take the matrix.
		void SetMatrix(const Mat4& value) override;
		// The controller keeps its own shapes.
		void SetShape(const std::shared_ptr<PhysicsShape>& value) override;
		void SetVelocity(float x, float y, float z) override;

		virtual void UpdateVelocity(float timescale);
		virtual void SetInput(const ControllerInput& value);
		// One step; timescale is 60 / the world's steps per second.
		virtual void Update(float timescale);
		virtual bool CastGround(const Vec3& start, const Vec3& end, Ground& ground);
		virtual bool CheckGround();
		// Resolves contacts with the bodies nearby; returns how many were walls.
		virtual int Collide();
		// Of the cast's hits, the highest walkable one between the two heights.
		virtual bool SelectGround(const std::vector<Platform::Kit3D::CastHit>& hits, float low, float high, Ground& ground);
		virtual void GatherNearby();
		virtual void ApplyForce(const Vec3& force);

	private:
		// Whether a body takes part in the controller's queries.
		bool Considers(Platform::Kit3D::Body* other) const;
		Vec3 Position() const { return currentmatrix.t.xyz(); }
		// The position is kept in double precision as well: a step's small moves far from the
		// origin would otherwise each be rounded to what a float holds there.
		void MoveTo(const dVec3& position)
		{
			exact = position;
			currentmatrix.t = Vec4(float(position.x), float(position.y), float(position.z), 1.0f);
		}
		dVec3 exact;
		dVec3 exactprevious;
		// The matrix a shape is placed by: at the position, upright.
		static Mat4 At(const Vec3& position);
		// The world, while one of the controller's own operations runs; the controller holds it no
		// longer, so it never keeps a world alive.
		PhysicsWorld* owner = nullptr;
	};
}
