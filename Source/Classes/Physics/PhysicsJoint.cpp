/*
 * Builds one constraint between the parent node's body and the child's body or the world, in the
 * planar or the 3-D kit, and passes later settings on to it. A builder marks the joint's kind
 * first; the setters then branch on that mark and on the kind of world the parent node is in. Most
 * settings are also stored in the joint, so a motor made later can be given them. The nodes list
 * the joint by raw pointer and the 3-D kit holds a callback to it, so teardown has to clear both
 * before the joint is gone.
 */
#include "PhysicsJoint.h"

#include <algorithm>
#include <cmath>

#include "PhysicsNode.h"
#include "PhysicsWorld.h"

namespace Orvex::Physics
{
	using Kit = Platform::Kit3D;
	using Kit2 = Platform::Kit2D;

	namespace
	{
		// Radians in one degree: 90 degrees times this is about 1.5708.
		constexpr float PhysicsJointRadians = 0.017453292f;
		// Planar lengths, anchors and forces are multiplied by this on their way into the kit;
		// angles are not.
		constexpr float PhysicsJointScale = PhysicsWorld::PLANARSCALE;
	}

	PhysicsJoint::PhysicsJoint()
	{
		classname = "PhysicsJoint";
	}

	// The nodes hold plain pointers to this joint, so it must leave their lists before its memory
	// goes. After Remove, these steps find nothing left to do.
	PhysicsJoint::~PhysicsJoint()
	{
		DestroyPlanar();
		Leave(parentNode.lock());
		Leave(childNode.lock());
		DestroyKitJoint();
	}

	// Null when the parent node is gone, has no world, or its world is of the other kind. A
	// non-null result therefore means the parent was alive, which is why the builders use the
	// parent without a test of its own.
	std::shared_ptr<PhysicsWorld> PhysicsJoint::SpatialWorld() const
	{
		const auto parent = parentNode.lock();
		auto owner = parent ? parent->world.lock() : nullptr;
		return owner && owner->kind == PhysicsWorld::SPATIAL && owner->kit3d ? owner : nullptr;
	}

	std::shared_ptr<PhysicsWorld> PhysicsJoint::PlanarWorld() const
	{
		const auto parent = parentNode.lock();
		auto owner = parent ? parent->world.lock() : nullptr;
		return owner && owner->kind == PhysicsWorld::PLANAR && owner->kit2d ? owner : nullptr;
	}

	// A node lists a joint once at most, even when parent and child are the same node. A null
	// node, as for a joint to the world, is skipped.
	void PhysicsJoint::Enter(const std::shared_ptr<PhysicsNode>& node)
	{
		if (node && std::find(node->joints.begin(), node->joints.end(), this) == node->joints.end()) node->joints.push_back(this);
	}

	void PhysicsJoint::Leave(const std::shared_ptr<PhysicsNode>& node)
	{
		if (node) std::erase(node->joints, this);
	}

	// Takes over a constraint fresh from the 3-D kit; null, from a failed creation, leaves the
	// joint unbuilt. The callback captures this object by raw pointer, so DestroyKitJoint has to
	// unhook it before the joint dies. With listed false the caller sees to the nodes' lists
	// itself.
	void PhysicsJoint::Adopt(Kit::Joint* built, bool listed)
	{
		if (!built) return;
		kitJoint = built;
		Kit::SetJointUserData(built, this);
		Kit::SetJointDestroyed(built, [this](Kit::Joint*) { OnKitJointDestroyed(); });
		if (!listed) return;
		Enter(parentNode.lock());
		Enter(childNode.lock());
	}

	// The constraint is already going, so the pointers are only forgotten. DestroyKitJoint then
	// stops at its first test instead of destroying it a second time.
	void PhysicsJoint::OnKitJointDestroyed()
	{
		kitJoint = nullptr;
		kit3d = nullptr;
	}

	// The constraint and its motor can go separately, so only the pointer that matches is cleared.
	void PhysicsJoint::OnPlanarJointDestroyed(Kit2::Joint* gone)
	{
		if (gone == primary) primary = nullptr;
		if (gone == secondary) secondary = nullptr;
	}

	// The callback comes off first, so destroying the constraint here does not lead back into
	// OnKitJointDestroyed, which would clear the kit pointer during the call made through it.
	void PhysicsJoint::DestroyKitJoint()
	{
		if (!kitJoint) return;
		// A kit that went has told the joint already, so one still set lives in its world.
		Kit::SetJointDestroyed(kitJoint, nullptr);
		Kit::SetJointUserData(kitJoint, nullptr);
		kit3d->DestroyJoint(kitJoint);
		kitJoint = nullptr;
	}

	// The world is found through the parent node and its kit compared with the one that made the
	// constraints, so a pointer is never handed to a different kit. The motor goes before the
	// constraint it was built from. Both pointers end up null in every case.
	void PhysicsJoint::DestroyPlanar()
	{
		const auto owner = PlanarWorld();
		// Without the world that made them, the constraints went with it.
		if (owner && owner->kit2d.get() == kit2d)
		{
			if (secondary) kit2d->DestroyJoint(secondary);
			if (primary) kit2d->DestroyJoint(primary);
		}
		primary = nullptr;
		secondary = nullptr;
	}

	Mat4 PhysicsJoint::JointFrame(const Vec3& direction) const
	{
		Mat4 frame;
		frame.AlignToVector(direction, 0);
		frame.t = Vec4(position, 1.0f);
		return frame;
	}

	void PhysicsJoint::Remove()
	{
		DestroyPlanar();
		Leave(parentNode.lock());
		Leave(childNode.lock());
		DestroyKitJoint();
	}

	// Builders

	void PhysicsJoint::BuildBall()
	{
		ball = true;
		const auto owner = SpatialWorld();
		const auto parent = parentNode.lock();
		if (!owner || !parent->body || kitJoint) return;
		const auto child = childNode.lock();
		Vec3 direction = parent->matrix.t.xyz() - position;
		// At the parent's own position there is no direction to take: the joint turns about up.
		if (direction.Length() < 1e-6f) direction = Vec3(0, 1, 0);
		kit3d = owner->kit3d.get();
		Adopt(kit3d->CreateBall(parent->body, child ? child->body : nullptr, JointFrame(direction.Normalize())), true);
		// Leaves the ball unrestricted: SetLimits reads a low of 0 and a high of 360 as no limit
		// on either side.
		SetLimits(0.0f, 360.0f);
	}

	void PhysicsJoint::BuildHingeActuator()
	{
		if (PlanarWorld())
		{
			// The planar kit's hinge is the revolute one, driven by its motor.
			BuildHinge();
			return;
		}
		hingeActuator = true;
		const auto owner = SpatialWorld();
		const auto parent = parentNode.lock();
		if (!owner || !parent->body || kitJoint) return;
		const auto child = childNode.lock();
		kit3d = owner->kit3d.get();
		Adopt(kit3d->CreateHinge(parent->body, child ? child->body : nullptr, JointFrame(axis)), true);
		if (!kitJoint) return;
		SetLimits(0.0f, 0.0f);
		// Free to swing: no drive, no limits, no torque.
		Kit::SetJointRate(kitJoint, 0.0f);
		Kit::SetJointLimits(kitJoint, false);
		Kit::SetJointMaxEffort(kitJoint, 0.0f);
	}

	// In a planar world the first body is the child's, else the ground's, else null; the parent's
	// is always the second. A joint that already has its constraint is left as it is.
	void PhysicsJoint::BuildHinge()
	{
		hinge = true;
		const auto parent = parentNode.lock();
		if (const auto owner = PlanarWorld())
		{
			if (!parent->body2d || primary) return;
			const auto child = childNode.lock();
			Kit2::Body* a = child && child->body2d ? child->body2d : owner->ground ? owner->ground->body2d : nullptr;
			kit2d = owner->kit2d.get();
			primary = kit2d->CreateRevolute(a, parent->body2d, Vec2(position.x, position.y) * PhysicsJointScale);
			if (primary) Kit2::SetJointUserData(primary, this);
			return;
		}
		const auto owner = SpatialWorld();
		if (!owner || !parent->body || kitJoint) return;
		const auto child = childNode.lock();
		kit3d = owner->kit3d.get();
		Adopt(kit3d->CreateHinge(parent->body, child ? child->body : nullptr, JointFrame(axis)), true);
		if (!kitJoint) return;
		// The range is sent as -pi to pi, but the limits are switched off right after it and stay
		// off until EnableLimits(true).
		SetLimits(-180.0f, 180.0f);
		Kit::SetJointLimits(kitJoint, false);
		Kit::SetJointRate(kitJoint, 0.0f);
	}

	// Planar sliders use only the x and y of the axis. In 3-D the slider starts with no effort and
	// no limits, so it moves freely until SetMaxForce or EnableLimits changes that.
	void PhysicsJoint::BuildSlider()
	{
		slider = true;
		const auto parent = parentNode.lock();
		if (const auto owner = PlanarWorld())
		{
			if (!parent->body2d || primary) return;
			const auto child = childNode.lock();
			Kit2::Body* a = child && child->body2d ? child->body2d : owner->ground ? owner->ground->body2d : nullptr;
			kit2d = owner->kit2d.get();
			primary = kit2d->CreatePrismatic(a, parent->body2d, Vec2(position.x, position.y) * PhysicsJointScale, Vec2(axis.x, axis.y));
			if (primary) Kit2::SetJointUserData(primary, this);
			return;
		}
		const auto owner = SpatialWorld();
		if (!owner || !parent->body || kitJoint) return;
		const auto child = childNode.lock();
		kit3d = owner->kit3d.get();
		Adopt(kit3d->CreateSlider(parent->body, child ? child->body : nullptr, JointFrame(axis)), true);
		if (!kitJoint) return;
		Kit::SetJointRate(kitJoint, 1.0f);
		Kit::SetJointLimits(kitJoint, false);
		Kit::SetJointMaxEffort(kitJoint, 0.0f);
	}

	void PhysicsJoint::BuildRope()
	{
		rope = true;
		const auto owner = PlanarWorld();
		const auto parent = parentNode.lock();
		const auto child = childNode.lock();
		// A rope needs two bodies; the 3-D kit has none.
		if (!owner || !parent->body2d || !child || !child->body2d || primary) return;
		const Vec2 anchor = Vec2(position.x, position.y) * PhysicsJointScale;
		kit2d = owner->kit2d.get();
		// The rope's length is the distance from the child's body to the anchor at the moment of
		// building, both in kit units.
		primary = kit2d->CreateRope(child->body2d, parent->body2d, anchor, (Kit2::GetPosition(child->body2d) - anchor).Length());
		if (primary) Kit2::SetJointUserData(primary, this);
	}

	// The planar form is a motor between the ground and the body, so without a ground body nothing
	// is built.
	void PhysicsJoint::BuildKinematic()
	{
		kinematic = true;
		const auto parent = parentNode.lock();
		if (const auto owner = PlanarWorld())
		{
			if (!parent->body2d || !owner->ground || !owner->ground->body2d || primary) return;
			kit2d = owner->kit2d.get();
			primary = kit2d->CreateMotor(owner->ground->body2d, parent->body2d, 1.0f, 1.0f, 0.3f);
			if (!primary) return;
			Kit2::SetJointUserData(primary, this);
			// The motor's target starts as the body's present position and angle, so it has
			// nothing to correct until a target is set.
			Kit2::SetMotorLinearOffset(primary, Kit2::GetPosition(parent->body2d));
			Kit2::SetMotorAngularOffset(primary, Kit2::GetAngle(parent->body2d));
			return;
		}
		const auto owner = SpatialWorld();
		if (!owner || !parent->body || kitJoint) return;
		kit3d = owner->kit3d.get();
		// The factory's position is the point of the body that is held.
		Adopt(kit3d->CreateKinematic(parent->body, position), false);
		if (!kitJoint) return;
		// Only the parent is entered, because this constraint holds a single body and takes no
		// child.
		Enter(parent);
		Kit::SetKinematicFriction(kitJoint, kinematicForce, kinematicTorque);
	}

	void PhysicsJoint::BuildPlane()
	{
		plane = true;
		const auto owner = SpatialWorld();
		const auto parent = parentNode.lock();
		if (!owner || !parent->body || kitJoint) return;
		const auto child = childNode.lock();
		kit3d = owner->kit3d.get();
		// The factory's position is a point of the plane.
		Adopt(kit3d->CreatePlane(parent->body, child ? child->body : nullptr, position, axis), false);
	}

	// Settings

	void PhysicsJoint::SetLimits(float low, float high)
	{
		if (low == limitLow && high == limitHigh) return;
		limitLow = low;
		limitHigh = high;
		const bool any = low != 0.0f || high != 0.0f;
		if (PlanarWorld())
		{
			if (!primary) return;
			// Hinge limits go from degrees to radians and slider limits to kit lengths; a scale of
			// 0 marks a kind that takes no limits here. A hinge given -90 and 90 gets about
			// -1.5708 and 1.5708.
			const float scale = hinge ? PhysicsJointRadians : slider ? PhysicsJointScale : 0.0f;
			if (scale == 0.0f) return;
			Kit2::EnableJointLimit(primary, any);
			Kit2::SetJointLimits(primary, low * scale, high * scale);
			return;
		}
		if (!kitJoint) return;
		if (hinge)
		{
			// The signs given are dropped, so the range always contains zero: 30 and 90 become -30
			// to 90 degrees. Whether the limits apply is left to EnableLimits.
			Kit::SetJointRange(kitJoint, -std::fabs(low) * PhysicsJointRadians, std::fabs(high) * PhysicsJointRadians);
		}
		else if (hingeActuator)
		{
			Kit::SetJointRange(kitJoint, low * PhysicsJointRadians, high * PhysicsJointRadians);
			EnableLimits(any);
		}
		else if (slider)
		{
			Kit::SetJointRange(kitJoint, low, high);
			EnableLimits(any);
		}
		else if (ball)
		{
			// Each side is switched by its own value: 0 and 45 give no low limit and a high one of
			// about 0.785 radians.
			Kit::SetBallLimits(kitJoint, low != 0.0f, low * PhysicsJointRadians, high < 360.0f, high * PhysicsJointRadians);
		}
	}

	void PhysicsJoint::EnableLimits(bool on)
	{
		if (on == limitsEnabled) return;
		limitsEnabled = on;
		if (PlanarWorld())
		{
			if (primary && (hinge || slider)) Kit2::EnableJointLimit(primary, on);
			return;
		}
		if (!kitJoint) return;
		if (hinge || hingeActuator) Kit::SetJointLimits(kitJoint, on);
		// A 3-D slider's limits hold only while it has no drive force. SetMaxForce applies the
		// same rule when the force changes, so the two must stay in step.
		if (slider) Kit::SetJointLimits(kitJoint, on && maxForce == 0.0f);
	}

	// The value is clamped before it is compared: with limits of -45 and 45 enabled, 60 becomes
	// 45, and a second 60 changes nothing. Only hinge actuators and sliders in 3-D worlds take a
	// pose.
	void PhysicsJoint::SetPose(float value)
	{
		if (limitsEnabled) value = std::min(std::max(limitLow, value), limitHigh);
		if (value == pose) return;
		if (!SpatialWorld()) return;
		if (hingeActuator)
		{
			pose = value;
			if (kitJoint) Kit::SetJointTarget(kitJoint, value * PhysicsJointRadians);
		}
		else if (slider)
		{
			pose = value;
			Wake();
			if (kitJoint) Kit::SetJointTarget(kitJoint, value);
		}
	}

	void PhysicsJoint::SetMotorSpeed(float value)
	{
		const bool turning = hinge || hingeActuator;
		// Stored in radians for turning kinds, so EnableMotor can pass it to the kit without
		// converting it again.
		motorSpeed = turning ? value * PhysicsJointRadians : value;
		if (PlanarWorld())
		{
			if (primary && (hinge || slider)) Kit2::SetJointMotorSpeed(primary, hinge ? motorSpeed : motorSpeed * PhysicsJointScale);
			return;
		}
		if (!kitJoint) return;
		if (hingeActuator) Kit::SetJointRate(kitJoint, motorEnabled ? motorSpeed : 0.0f);
		if (hinge)
		{
			// The plain hinge's motor turns at the speed, toward the end of the range it points to.
			Kit::SetJointRate(kitJoint, motorEnabled ? std::fabs(motorSpeed) : 0.0f);
			// The rate carries no sign, so the direction lies in a target too far off to reach:
			// -90 degrees per second gives a rate of about 1.5708 and a target of -1e9.
			Kit::SetJointTarget(kitJoint, motorSpeed < 0 ? -1e9f : 1e9f);
		}
		if (slider) Kit::SetJointRate(kitJoint, motorSpeed);
	}

	void PhysicsJoint::EnableMotor(bool on)
	{
		if (on == motorEnabled) return;
		// Stored before the rest because SetMaxTorque and SetMaxForce call back into this method;
		// with a force or torque set, that inner call ends at the test above.
		motorEnabled = on;
		if (const auto owner = PlanarWorld())
		{
			if (!primary || !(hinge || slider)) return;
			if (!on)
			{
				if (secondary) kit2d->DestroyJoint(secondary);
				secondary = nullptr;
				return;
			}
			if (secondary) return;
			// The motor joins the same two bodies, in the same order, as the constraint it drives.
			secondary = kit2d->CreateMotor(Kit2::GetJointBodyA(primary), Kit2::GetJointBodyB(primary), 1.0f, 1.0f, 0.3f);
			if (!secondary) return;
			Kit2::SetJointUserData(secondary, this);
			// The new motor knows nothing of settings made before it existed, so the stored
			// targets and the maximum for its kind are sent again.
			SetTargetPosition(targetPosition.x, targetPosition.y, targetPosition.z);
			SetTargetRotation(targetEuler.x, targetEuler.y, targetEuler.z);
			if (hinge)
				SetMaxTorque(maxTorque);
			else
				SetMaxForce(maxForce);
			return;
		}
		if (kitJoint && hingeActuator) Kit::SetJointRate(kitJoint, on ? motorSpeed : 0.0f);
		if (kitJoint && hinge) Kit::SetJointRate(kitJoint, on ? std::fabs(motorSpeed) : 0.0f);
	}

	void PhysicsJoint::SetMaxTorque(float value)
	{
		maxTorque = value;
		if (PlanarWorld())
		{
			// In planar worlds a nonzero force or torque is what turns the motor on. This runs
			// first so that a newly made motor is there for the lines below, and it removes the
			// motor when both are zero.
			EnableMotor(maxForce != 0.0f || maxTorque != 0.0f);
			if (hinge && secondary) Kit2::SetMotorMaxTorque(secondary, value * PhysicsJointRadians);
			if (kinematic && primary) Kit2::SetMotorMaxTorque(primary, value * PhysicsJointRadians);
			return;
		}
		if (!kitJoint) return;
		if (hingeActuator)
		{
			Kit::SetJointMaxEffort(kitJoint, std::fabs(value));
			EnableMotor(value > 0.0f);
		}
		if (kinematic)
		{
			kinematicTorque = std::fabs(value);
			Kit::SetKinematicFriction(kitJoint, kinematicForce, kinematicTorque);
		}
	}

	void PhysicsJoint::SetMaxForce(float value)
	{
		maxForce = value;
		if (PlanarWorld())
		{
			EnableMotor(maxForce != 0.0f || maxTorque != 0.0f);
			if (slider && primary)
			{
				Kit2::SetJointMaxMotorForce(primary, value * PhysicsJointScale);
				if (secondary) Kit2::SetMotorMaxForce(secondary, value * PhysicsJointScale);
			}
			if (kinematic && primary) Kit2::SetMotorMaxForce(primary, value * PhysicsJointScale);
			return;
		}
		if (!kitJoint) return;
		if (slider)
		{
			Kit::SetJointMaxEffort(kitJoint, std::fabs(value));
			// A driven slider runs without limits; setting the force back to 0 restores them if
			// they were enabled.
			Kit::SetJointLimits(kitJoint, limitsEnabled && value == 0.0f);
		}
		if (kinematic)
		{
			kinematicForce = std::fabs(value);
			Kit::SetKinematicFriction(kitJoint, kinematicForce, kinematicTorque);
		}
	}

	void PhysicsJoint::SetFriction(float value)
	{
		if (kitJoint && SpatialWorld() && (hinge || hingeActuator || slider)) Kit::SetJointFriction(kitJoint, std::fabs(value));
	}

	void PhysicsJoint::SetSpring(float relaxation, float spring, float damper)
	{
		// A spring of 0 or less switches the spring off.
		if (kitJoint && SpatialWorld() && (hinge || hingeActuator || slider)) Kit::SetJointSpring(kitJoint, spring > 0.0f, spring, damper, relaxation);
	}

	void PhysicsJoint::SetStiffness(float value)
	{
		if (kitJoint && SpatialWorld()) Kit::SetJointStiffness(kitJoint, value);
	}

	// Sends the whole pose from the stored position and rotation, so changing one keeps the other.
	void PhysicsJoint::ApplyKinematicTarget()
	{
		if (!kitJoint || !kinematic || !SpatialWorld()) return;
		Mat4 target;
		target.MakeRotation(targetRotation);
		target.t = Vec4(targetPosition, 1.0f);
		Kit::SetKinematicTarget(kitJoint, target);
	}

	void PhysicsJoint::SetTargetPosition(float x, float y, float z)
	{
		targetPosition = Vec3(x, y, z);
		if (PlanarWorld())
		{
			const Vec2 offset = Vec2(x, y) * PhysicsJointScale;
			if (slider && secondary) Kit2::SetMotorLinearOffset(secondary, offset);
			if (kinematic && primary) Kit2::SetMotorLinearOffset(primary, offset);
			return;
		}
		ApplyKinematicTarget();
	}

	void PhysicsJoint::SetTargetRotation(float x, float y, float z)
	{
		// The angles are kept beside the quaternion so that EnableMotor can replay them. A planar
		// motor uses only z.
		targetEuler = Vec3(x, y, z);
		targetRotation = Quat(targetEuler);
		if (PlanarWorld())
		{
			const float angle = z * PhysicsJointRadians;
			if (hinge && secondary) Kit2::SetMotorAngularOffset(secondary, angle);
			if (kinematic && primary) Kit2::SetMotorAngularOffset(primary, angle);
			return;
		}
		ApplyKinematicTarget();
	}

	void PhysicsJoint::SetTargetRotation(const Quat& rotation)
	{
		const Vec3 euler = rotation.ToEuler();
		SetTargetRotation(euler.x, euler.y, euler.z);
		// The quaternion itself, not its round trip through angles.
		targetRotation = rotation;
		ApplyKinematicTarget();
	}

	void PhysicsJoint::SetTargetAngle(float angle)
	{
		SetTargetRotation(0.0f, 0.0f, angle);
	}

	// The kit reports hinges in radians, converted here to degrees. Planar and unbuilt joints give
	// 0.
	float PhysicsJoint::GetPose()
	{
		if (!kitJoint || !SpatialWorld()) return 0.0f;
		if (hinge || hingeActuator) return Kit::GetJointPosition(kitJoint) * PhysicsWorld::DEGREES;
		if (slider) return Kit::GetJointPosition(kitJoint);
		return 0.0f;
	}

	// Either end may be missing, as the child is when the joint holds a body to the world.
	void PhysicsJoint::Wake()
	{
		if (const auto parent = parentNode.lock()) parent->Wake();
		if (const auto child = childNode.lock()) child->Wake();
	}
}
