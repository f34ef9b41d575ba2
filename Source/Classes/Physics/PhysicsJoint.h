#pragma once

#include <memory>

#include "../../Platform/Physics/Kit2D.h"
#include "../../Platform/Physics/Kit3D.h"
#include "../Core/Object.h"
#include "../Math/Quat.h"

namespace Orvex
{
	class Joint;

	namespace Physics
	{
		class PhysicsNode;
		class PhysicsWorld;

		// A joint's physics-thread peer: the kit constraint between the parent's body and the
		// child's (or the world), built once by one of the builders, then adjusted by the settings
		// its Joint posts. The Joint fills it before its builder is posted; after that only the
		// physics thread touches it. Angles arrive in degrees and reach the kits in radians.
		class PhysicsJoint : public Object
		{
		public:
			// Radians per second for hinges, units per second otherwise.
			float motorSpeed = 1.0f;
			std::weak_ptr<Joint> joint;
			std::weak_ptr<PhysicsNode> childNode;
			std::weak_ptr<PhysicsNode> parentNode;
			Vec3 position;
			// Pin, slider axis or plane normal.
			Vec3 axis;
			float maxForce = 0.0f;
			float maxTorque = 0.0f;
			// Set by the builder that ran.
			bool hinge = false;
			bool rope = false;
			bool ball = false;
			bool slider = false;
			bool kinematic = false;
			bool plane = false;
			bool hingeActuator = false;
			// Degrees for hinges and balls, units for sliders.
			float limitLow = 0.0f;
			float limitHigh = 0.0f;
			bool motorEnabled = false;
			bool limitsEnabled = false;
			float pose = 0.0f;
			// Planar worlds: the constraint, and the motor that drives a hinge or slider.
			Platform::Kit2D::Joint* primary = nullptr;
			Platform::Kit2D::Joint* secondary = nullptr;
			// 3-D worlds.
			Platform::Kit3D::Joint* kitJoint = nullptr;
			Vec3 targetPosition;
			Quat targetRotation;
			// Degrees.
			Vec3 targetEuler;
			// Planar worlds: the angle between the bodies the last step saw, in degrees.
			float reported = 0.0f;

			PhysicsJoint();
			~PhysicsJoint() override;

			virtual void EnableMotor(bool on);
			virtual void SetTargetPosition(float x, float y, float z);
			virtual void SetTargetAngle(float angle);
			// Takes the constraints down and leaves the bodies' lists; the last reference deletes.
			virtual void Remove();
			virtual void BuildHinge();
			virtual void BuildSlider();
			virtual void BuildRope();
			virtual void EnableLimits(bool on);
			virtual void SetLimits(float low, float high);
			virtual void SetMotorSpeed(float value);
			virtual void SetMaxTorque(float value);
			virtual void SetMaxForce(float value);
			virtual void BuildKinematic();
			virtual void SetTargetRotation(float x, float y, float z);
			virtual void SetTargetRotation(const Quat& rotation);
			// Hinges: degrees; sliders: units; other kinds 0.
			virtual float GetPose();
			virtual void SetFriction(float value);
			virtual void Wake();
			virtual void SetPose(float value);
			virtual void SetSpring(float relaxation, float spring, float damper);
			virtual void BuildPlane();
			virtual void BuildHingeActuator();
			virtual void BuildBall();
			virtual void SetStiffness(float value);

			// The kit took a constraint down with one of its bodies or its world.
			void OnKitJointDestroyed();
			void OnPlanarJointDestroyed(Platform::Kit2D::Joint* gone);

		private:
			// The parent's world when it has a kit of the kind asked for, else null.
			std::shared_ptr<PhysicsWorld> SpatialWorld() const;
			std::shared_ptr<PhysicsWorld> PlanarWorld() const;
			void Adopt(Platform::Kit3D::Joint* built, bool listed);
			void Enter(const std::shared_ptr<PhysicsNode>& node);
			void Leave(const std::shared_ptr<PhysicsNode>& node);
			void DestroyPlanar();
			void DestroyKitJoint();
			void ApplyKinematicTarget();
			// The frame with the axis as its first row, at the position.
			Mat4 JointFrame(const Vec3& direction) const;
			// The kit the planar constraints were made in, and the 3-D one.
			Platform::Kit2D* kit2d = nullptr;
			Platform::Kit3D* kit3d = nullptr;
			// What the kinematic pull may use; 1000 each when built.
			float kinematicForce = 1000.0f;
			float kinematicTorque = 1000.0f;
			bool listedInNodes = false;
		};
	}
}
