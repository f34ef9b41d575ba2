#include "Kit3D.h"
#include "Kit3DState.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Orvex::Platform
{
	namespace
	{
		constexpr float Kit3DJointPi = 3.14159265f;
		// Past a half turn: a cone or twist limit the kit can never reach, so it is free.
		constexpr float Kit3DJointFree = 3.3f;
		constexpr float Kit3DJointMaxCone = 120.0f * 0.017453292f;
		// What the kinematic pull's servos ask for: far more than they may use, so the pull closes
		// the gap within a step or two, capped by the frictions.
		constexpr float Kit3DJointPullSpeed = 1000.0f;

		// A world frame with the given unit axes as its kit columns, at the anchor.
		btTransform Kit3DJointFrame(const Vec3& x, const Vec3& y, const Vec3& z, const Vec3& anchor)
		{
			const btMatrix3x3 basis(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
			return btTransform(basis, Kit3DVector(anchor));
		}

		// Unit axes around a direction, right-handed, the direction first.
		void Kit3DJointAxesAround(const Vec3& direction, Vec3& x, Vec3& y, Vec3& z)
		{
			const float length = direction.Length();
			x = length > 0 ? direction / length : Vec3(1, 0, 0);
			const Vec3 helper = std::fabs(x.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
			z = x.Cross(helper).Normalize();
			y = z.Cross(x);
		}

		// The frame rows as unit axes: the axis row first, then the two across it.
		void Kit3DJointAxesOf(const Mat4& frame, Vec3& axis, Vec3& across, Vec3& other)
		{
			Kit3DJointAxesAround(frame.i.xyz(), axis, across, other);
			// Keep the caller's own cross axes when they are sound.
			const Vec3 j = frame.j.xyz(), k = frame.k.xyz();
			if (std::fabs(j.Length() - 1.0f) < 1e-3f && std::fabs(k.Length() - 1.0f) < 1e-3f && std::fabs(j.Dot(axis)) < 1e-3f && std::fabs(k.Dot(axis)) < 1e-3f &&
				(axis.Cross(j) - k).Length() < 1e-3f)
			{
				across = j;
				other = k;
			}
		}

		btRigidBody& Kit3DJointRigid(Kit3D::Body* body)
		{
			return body ? *body->rigid : btTypedConstraint::getFixedBody();
		}

		// The world frame in the rigid's own, the kit's frame sitting at its centre of mass.
		btTransform Kit3DJointLocal(Kit3D::Body* body, const btTransform& world)
		{
			return body ? body->rigid->getWorldTransform().inverse() * world : world;
		}

		void Kit3DJointWake(const Kit3D::Joint* joint)
		{
			for (Kit3D::Body* body : {joint->parent, joint->child})
			{
				if (body && !body->kinematic) body->rigid->activate(true);
			}
		}

		// The joint's axis in the world, for springs.
		btVector3 Kit3DJointAxis(const Kit3D::Joint* joint)
		{
			if (joint->kind == Kit3D::Joint::Kind::HINGE)
			{
				auto* hinge = static_cast<btHingeConstraint*>(joint->constraint.get());
				return hinge->getRigidBodyA().getWorldTransform().getBasis() * hinge->getFrameOffsetA().getBasis().getColumn(2);
			}
			auto* slider = static_cast<btSliderConstraint*>(joint->constraint.get());
			return slider->getRigidBodyA().getWorldTransform().getBasis() * slider->getFrameOffsetA().getBasis().getColumn(0);
		}
	}

	Kit3D::Joint* Kit3D::State::AddJoint(std::unique_ptr<Joint> joint)
	{
		// The two bodies of a joint never collide with each other.
		world.addConstraint(joint->constraint.get(), true);
		joint->index = joints.size();
		joints.push_back(std::move(joint));
		return joints.back().get();
	}

	void Kit3D::State::RemoveJoint(Joint* joint, bool tell)
	{
		world.removeConstraint(joint->constraint.get());
		for (Body* body : {joint->parent, joint->child})
		{
			if (body && !body->kinematic) body->rigid->activate(true);
		}
		if (tell && joint->destroyed)
		{
			const JointDestroyed destroyed = std::move(joint->destroyed);
			destroyed(joint);
		}
		const size_t index = joint->index;
		std::swap(joints[index], joints.back());
		joints[index]->index = index;
		joints.pop_back();
	}

	void Kit3D::State::RemoveJointsOf(const Body* body)
	{
		for (size_t n = joints.size(); n-- > 0;)
		{
			if (n >= joints.size()) continue;
			Joint* joint = joints[n].get();
			if (!body || joint->parent == body || joint->child == body) RemoveJoint(joint, true);
		}
	}

	void Kit3D::State::DriveJoints(btScalar timestep)
	{
		if (!(timestep > 0)) return;
		for (const std::unique_ptr<Joint>& joint : joints)
		{
			if (joint->kind != Joint::Kind::HINGE && joint->kind != Joint::Kind::SLIDER) continue;
			const float position = GetJointPosition(joint.get());
			const bool driven = joint->rate > 0 && joint->effort > 0;
			float speed = 0.0f, most = 0.0f;
			if (driven)
			{
				const float goal = joint->limits ? std::clamp(joint->target, joint->low, joint->high) : joint->target;
				speed = std::clamp((goal - position) / float(timestep), -joint->rate, joint->rate);
				most = joint->effort;
				if (speed != 0.0f) Kit3DJointWake(joint.get());
			}
			else if (joint->friction > 0)
			{
				most = joint->friction;
			}
			if (joint->kind == Joint::Kind::HINGE)
			{
				auto* hinge = static_cast<btHingeConstraint*>(joint->constraint.get());
				// The hinge's motor takes an impulse per substep.
				if (most > 0)
					hinge->enableAngularMotor(true, speed, most * float(timestep));
				else
					hinge->enableMotor(false);
			}
			else
			{
				auto* slider = static_cast<btSliderConstraint*>(joint->constraint.get());
				slider->setPoweredLinMotor(most > 0);
				slider->setTargetLinMotorVelocity(speed);
				slider->setMaxLinMotorForce(most);
			}
			if (!joint->spring) continue;
			btRigidBody& a = joint->constraint->getRigidBodyA();
			btRigidBody& b = joint->constraint->getRigidBodyB();
			const btVector3 axis = Kit3DJointAxis(joint.get());
			if (joint->kind == Joint::Kind::HINGE)
			{
				// The parent is the hinge's first body; the pull turns it back, and the child the
				// other way.
				const float turning = (a.getAngularVelocity() - b.getAngularVelocity()).dot(axis);
				const btVector3 torque = axis * -(joint->springiness * position + joint->damper * turning);
				a.applyTorque(torque);
				b.applyTorque(-torque);
			}
			else
			{
				// The parent is the slider's second body.
				const float sliding = (b.getLinearVelocity() - a.getLinearVelocity()).dot(axis);
				const btVector3 force = axis * -(joint->springiness * position + joint->damper * sliding);
				b.applyCentralForce(force);
				a.applyCentralForce(-force);
			}
			Kit3DJointWake(joint.get());
		}
	}

	Kit3D::Joint* Kit3D::CreateBall(Body* parent, Body* child, const Mat4& frame)
	{
		if (!parent) return nullptr;
		Vec3 x, y, z;
		Kit3DJointAxesOf(frame, x, y, z);
		const btTransform world = Kit3DJointFrame(x, y, z, frame.t.xyz());
		auto joint = std::make_unique<Joint>();
		joint->kind = Joint::Kind::BALL;
		joint->world = this;
		joint->parent = parent;
		joint->child = child;
		auto cone = std::make_unique<btConeTwistConstraint>(*parent->rigid, Kit3DJointRigid(child), Kit3DJointLocal(parent, world), Kit3DJointLocal(child, world));
		cone->setLimit(Kit3DJointFree, Kit3DJointFree, Kit3DJointFree);
		joint->constraint = std::move(cone);
		return state->AddJoint(std::move(joint));
	}

	Kit3D::Joint* Kit3D::CreateHinge(Body* parent, Body* child, const Mat4& frame)
	{
		if (!parent) return nullptr;
		Vec3 x, y, z;
		Kit3DJointAxesOf(frame, x, y, z);
		// The kit's hinge turns about its frame's third column.
		const btTransform world = Kit3DJointFrame(y, z, x, frame.t.xyz());
		auto joint = std::make_unique<Joint>();
		joint->kind = Joint::Kind::HINGE;
		joint->world = this;
		joint->parent = parent;
		joint->child = child;
		joint->low = -Kit3DJointPi;
		joint->high = Kit3DJointPi;
		auto hinge = std::make_unique<btHingeConstraint>(*parent->rigid, Kit3DJointRigid(child), Kit3DJointLocal(parent, world), Kit3DJointLocal(child, world));
		// A lower limit above the upper leaves the hinge free.
		hinge->setLimit(1.0f, -1.0f);
		joint->constraint = std::move(hinge);
		return state->AddJoint(std::move(joint));
	}

	Kit3D::Joint* Kit3D::CreateSlider(Body* parent, Body* child, const Mat4& frame)
	{
		if (!parent) return nullptr;
		Vec3 x, y, z;
		Kit3DJointAxesOf(frame, x, y, z);
		const btTransform world = Kit3DJointFrame(x, y, z, frame.t.xyz());
		auto joint = std::make_unique<Joint>();
		joint->kind = Joint::Kind::SLIDER;
		joint->world = this;
		joint->parent = parent;
		joint->child = child;
		joint->low = -100000.0f;
		joint->high = 100000.0f;
		// The kit measures its second body against its first, so the parent goes second.
		auto slider = std::make_unique<btSliderConstraint>(Kit3DJointRigid(child), *parent->rigid, Kit3DJointLocal(child, world), Kit3DJointLocal(parent, world), true);
		slider->setLowerLinLimit(1.0f);
		slider->setUpperLinLimit(-1.0f);
		slider->setLowerAngLimit(0.0f);
		slider->setUpperAngLimit(0.0f);
		joint->constraint = std::move(slider);
		return state->AddJoint(std::move(joint));
	}

	Kit3D::Joint* Kit3D::CreateKinematic(Body* body, const Vec3& attachment)
	{
		if (!body) return nullptr;
		// The pull holds the attachment point and the body's heading where they are now.
		const btTransform world(body->rigid->getWorldTransform().getBasis(), Kit3DVector(attachment));
		auto joint = std::make_unique<Joint>();
		joint->kind = Joint::Kind::KINEMATIC;
		joint->world = this;
		joint->parent = body;
		auto pull = std::make_unique<btGeneric6DofSpring2Constraint>(btTypedConstraint::getFixedBody(), *body->rigid, world, Kit3DJointLocal(body, world));
		pull->setLinearLowerLimit(btVector3(1, 1, 1));
		pull->setLinearUpperLimit(btVector3(-1, -1, -1));
		pull->setAngularLowerLimit(btVector3(1, 1, 1));
		pull->setAngularUpperLimit(btVector3(-1, -1, -1));
		for (int axis = 0; axis < 6; ++axis)
		{
			pull->enableMotor(axis, true);
			pull->setServo(axis, true);
			pull->setServoTarget(axis, 0.0f);
			pull->setTargetVelocity(axis, Kit3DJointPullSpeed);
			pull->setMaxMotorForce(axis, 0.0f);
		}
		joint->constraint = std::move(pull);
		return state->AddJoint(std::move(joint));
	}

	Kit3D::Joint* Kit3D::CreatePlane(Body* parent, Body* child, const Vec3& pivot, const Vec3& normal)
	{
		if (!parent) return nullptr;
		Vec3 x, y, z;
		// The plane's normal is the frame's third axis: the kit's free turn is best about it.
		Kit3DJointAxesAround(normal, z, x, y);
		const btTransform world = Kit3DJointFrame(x, y, z, pivot);
		auto joint = std::make_unique<Joint>();
		joint->kind = Joint::Kind::PLANE;
		joint->world = this;
		joint->parent = parent;
		joint->child = child;
		auto plane = std::make_unique<btGeneric6DofSpring2Constraint>(Kit3DJointRigid(child), *parent->rigid, Kit3DJointLocal(child, world), Kit3DJointLocal(parent, world));
		plane->setLinearLowerLimit(btVector3(1, 1, 0));
		plane->setLinearUpperLimit(btVector3(-1, -1, 0));
		plane->setAngularLowerLimit(btVector3(0, 0, 1));
		plane->setAngularUpperLimit(btVector3(0, 0, -1));
		joint->constraint = std::move(plane);
		return state->AddJoint(std::move(joint));
	}

	void Kit3D::DestroyJoint(Joint* joint)
	{
		if (joint && joint->world == this) state->RemoveJoint(joint, false);
	}

	size_t Kit3D::GetJointCount() const
	{
		return state->joints.size();
	}

	void Kit3D::SetJointUserData(Joint* joint, void* data)
	{
		joint->user = data;
	}

	void* Kit3D::GetJointUserData(const Joint* joint)
	{
		return joint->user;
	}

	void Kit3D::SetJointDestroyed(Joint* joint, JointDestroyed callback)
	{
		joint->destroyed = std::move(callback);
	}

	float Kit3D::GetJointPosition(const Joint* joint)
	{
		if (joint->kind == Joint::Kind::HINGE) return static_cast<btHingeConstraint*>(joint->constraint.get())->getHingeAngle();
		if (joint->kind != Joint::Kind::SLIDER) return 0.0f;
		auto* slider = static_cast<btSliderConstraint*>(joint->constraint.get());
		slider->calculateTransforms(slider->getRigidBodyA().getCenterOfMassTransform(), slider->getRigidBodyB().getCenterOfMassTransform());
		return slider->getLinearPos();
	}

	namespace
	{
		void Kit3DJointApplyLimits(Kit3D::Joint* joint)
		{
			const bool on = joint->limits && joint->low <= joint->high;
			if (joint->kind == Kit3D::Joint::Kind::HINGE)
			{
				auto* hinge = static_cast<btHingeConstraint*>(joint->constraint.get());
				if (on)
					hinge->setLimit(std::max(joint->low, -Kit3DJointPi), std::min(joint->high, Kit3DJointPi));
				else
					hinge->setLimit(1.0f, -1.0f);
			}
			else if (joint->kind == Kit3D::Joint::Kind::SLIDER)
			{
				auto* slider = static_cast<btSliderConstraint*>(joint->constraint.get());
				slider->setLowerLinLimit(on ? joint->low : 1.0f);
				slider->setUpperLinLimit(on ? joint->high : -1.0f);
			}
			Kit3DJointWake(joint);
		}
	}

	namespace
	{
		// The share of its error the joint corrects each substep, on every row it has.
		void Kit3DJointSetErp(Kit3D::Joint* joint, float erp)
		{
			const bool sixAxes = joint->kind == Kit3D::Joint::Kind::KINEMATIC || joint->kind == Kit3D::Joint::Kind::PLANE;
			if (!sixAxes)
			{
				joint->constraint->setParam(BT_CONSTRAINT_ERP, erp, -1);
				return;
			}
			for (int axis = 0; axis < 6; ++axis) joint->constraint->setParam(BT_CONSTRAINT_STOP_ERP, erp, axis);
		}
	}

	void Kit3D::SetJointRange(Joint* joint, float low, float high)
	{
		joint->low = low;
		joint->high = high;
		Kit3DJointApplyLimits(joint);
	}

	void Kit3D::SetJointLimits(Joint* joint, bool on)
	{
		joint->limits = on;
		Kit3DJointApplyLimits(joint);
	}

	void Kit3D::SetJointTarget(Joint* joint, float target)
	{
		if (std::fabs(target - joint->target) > 0.001f) Kit3DJointWake(joint);
		joint->target = target;
	}

	void Kit3D::SetJointRate(Joint* joint, float rate)
	{
		joint->rate = std::fabs(rate);
	}

	void Kit3D::SetJointMaxEffort(Joint* joint, float maxEffort)
	{
		joint->effort = std::fabs(maxEffort);
		Kit3DJointWake(joint);
	}

	void Kit3D::SetJointFriction(Joint* joint, float effort)
	{
		joint->friction = std::fabs(effort);
	}

	void Kit3D::SetJointSpring(Joint* joint, bool on, float spring, float damper, float relaxation)
	{
		joint->spring = on && spring > 0;
		joint->springiness = spring;
		joint->damper = damper;
		// Relaxation softens the joint's own rows; 0 keeps them as hard as the kit makes them.
		const float softness = 1.0f - std::clamp(relaxation, 0.0f, 0.99f);
		Kit3DJointSetErp(joint, 0.2f * softness);
		Kit3DJointWake(joint);
	}

	void Kit3D::SetJointStiffness(Joint* joint, float value)
	{
		Kit3DJointSetErp(joint, std::clamp(value, 0.0f, 1.0f));
	}

	void Kit3D::SetBallLimits(Joint* joint, bool cone, float coneAngle, bool twist, float twistAngle)
	{
		if (joint->kind != Joint::Kind::BALL) return;
		auto* ball = static_cast<btConeTwistConstraint*>(joint->constraint.get());
		const float swing = cone ? std::clamp(std::fabs(coneAngle), 0.0f, Kit3DJointMaxCone) : Kit3DJointFree;
		// The kit holds a swing back only once it is past the limit: starting to hold at 0.8 of
		// it keeps a swing at walking speeds, one step at a time, within the cone.
		ball->setLimit(swing, swing, twist ? std::min(std::fabs(twistAngle), Kit3DJointFree) : Kit3DJointFree, 0.8f, 0.3f, 1.0f);
		Kit3DJointWake(joint);
	}

	void Kit3D::SetKinematicTarget(Joint* joint, const Mat4& target)
	{
		if (joint->kind != Joint::Kind::KINEMATIC) return;
		auto* pull = static_cast<btGeneric6DofSpring2Constraint*>(joint->constraint.get());
		pull->setFrames(Kit3DTransform(target), pull->getFrameOffsetB());
		Kit3DJointWake(joint);
	}

	void Kit3D::SetKinematicFriction(Joint* joint, float linear, float angular)
	{
		if (joint->kind != Joint::Kind::KINEMATIC) return;
		auto* pull = static_cast<btGeneric6DofSpring2Constraint*>(joint->constraint.get());
		for (int axis = 0; axis < 3; ++axis)
		{
			pull->setMaxMotorForce(axis, std::fabs(linear));
			pull->setMaxMotorForce(axis + 3, std::fabs(angular));
		}
		Kit3DJointWake(joint);
	}
}
