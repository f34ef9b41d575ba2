/*
 * Runs the main-thread side of physics constraints: creation pairs a handle with a physics-thread
 * peer, setters send changes to that peer, and teardown sends its removal. JointCreate fills the
 * peer in before queuing its build, so in a world with physics, later changes queue behind that
 * build. Setters that keep a value compare it first and post nothing when it is unchanged. The
 * public Create functions differ in the kind and vectors they hand to JointCreate, which does the
 * shared work.
 */
#include "Joint.h"

#include <algorithm>

#include "../Entities/Entity.h"
#include "../Entities/World.h"
#include "PhysicsJoint.h"
#include "PhysicsNode.h"
#include "PhysicsThreadManager.h"

namespace Orvex
{
	Joint::Joint()
	{
		classname = "Joint";
	}

	Joint::~Joint()
	{
		// A virtual call from a destructor runs Joint's own Disconnect, not an override.
		Disconnect();
	}

	// The command holds its own reference to the peer, so the peer outlives a Disconnect that
	// comes before the command runs. Setters ignore the result: a value they store stays stored
	// even when nothing could be posted.
	bool Joint::Post(std::function<void(Physics::PhysicsJoint& peer)> call)
	{
		const auto owner = parent.lock();
		if (!peer || !owner) return false;
		const auto target = owner->GetWorld();
		if (!target || !target->physicsManager) return false;
		target->physicsManager->AddCommand([target = peer, call = std::move(call)] { call(*target); });
		return true;
	}

	void Joint::Disconnect()
	{
		if (peer)
		{
			// The peer goes on the physics thread, after everything posted to it before; the
			// command holds its last reference.
			const auto target = world.lock();
			// The move leaves peer null, so a second Disconnect posts nothing. The reset further
			// down covers the case with no world or manager to post to.
			if (target && target->physicsManager)
				target->physicsManager->AddCommand([gone = std::move(peer)]() mutable {
					gone->Remove();
					// Dropping the reference here, which is why the lambda is mutable, releases
					// the peer on the physics thread rather than wherever the command itself is
					// destroyed.
					gone.reset();
				});
			peer.reset();
		}
		child.reset();
		parent.reset();
		world.reset();
	}

	void Joint::SetTarget(const Vec3& position, const Quat& rotation)
	{
		// Position and rotation travel by copy in one command, so no other command can come
		// between them.
		Post([position, rotation](Physics::PhysicsJoint& p) {
			p.SetTargetPosition(position.x, position.y, position.z);
			p.SetTargetRotation(rotation);
		});
	}

	void Joint::SetTarget(const Vec3& position, const Vec3& rotation)
	{
		SetTarget(position, Quat(rotation));
	}

	void Joint::SetPose(float value)
	{
		// Limits of (0, 0) mean no limits. With (-45, 45) a value of 60 becomes 45, and asking for
		// 60 again posts nothing, because the clamped value is what gets compared.
		if (limits != Vec2()) value = std::min(std::max(limits.x, value), limits.y);
		if (value == pose) return;
		pose = value;
		Post([value](Physics::PhysicsJoint& p) { p.SetPose(value); });
	}

	Vec2 Joint::GetLimits() const
	{
		return limits;
	}

	float Joint::GetPose() const
	{
		return pose;
	}

	void Joint::SetMotorSpeed(float value)
	{
		Post([value](Physics::PhysicsJoint& p) { p.SetMotorSpeed(value); });
	}

	void Joint::SetMaxForce(float value)
	{
		// The field starts at 1, so setting 1 on a new joint posts nothing.
		if (value == maxForce) return;
		maxForce = value;
		Post([value](Physics::PhysicsJoint& p) { p.SetMaxForce(value); });
	}

	void Joint::SetMaxTorque(float value)
	{
		if (value == maxTorque) return;
		maxTorque = value;
		Post([value](Physics::PhysicsJoint& p) { p.SetMaxTorque(value); });
	}

	void Joint::SetLimits(float low, float high)
	{
		if (low == limits.x && high == limits.y) return;
		// Stored before SetPose runs, which clamps against this field: a pose of 60 under new
		// limits of (-30, 30) is sent as 30, after the limits themselves.
		limits = Vec2(low, high);
		Post([low, high](Physics::PhysicsJoint& p) { p.SetLimits(low, high); });
		// Within the new range the pose may have to move; SetPose posts only if it does.
		SetPose(pose);
	}

	void Joint::SetFriction(float value)
	{
		Post([value](Physics::PhysicsJoint& p) { p.SetFriction(value); });
	}

	void Joint::SetSpring(float relaxationValue, float value, float damperValue)
	{
		// A new damper or relaxation with the same spring still has to reach the constraint.
		if (value == spring && relaxationValue == relaxation && damperValue == damper) return;
		spring = value;
		relaxation = relaxationValue;
		damper = damperValue;
		Post([relaxationValue, value, damperValue](Physics::PhysicsJoint& p) { p.SetSpring(relaxationValue, value, damperValue); });
	}

	namespace
	{
		enum class JointKind
		{
			BALL,
			HINGE,
			SLIDER,
			KINEMATIC,
			PLANE
		};

		std::shared_ptr<Joint> JointCreate(JointKind kind, const Vec3& position, const Vec3& direction, const std::shared_ptr<Entity>& child,
			const std::shared_ptr<Entity>& parent)
		{
			if (!parent || parent->GetMass() == 0.0f) return nullptr;
			auto joint = std::make_shared<Joint>();
			joint->child = child;
			joint->parent = parent;
			if (child) child->joints.push_back(joint);
			parent->joints.push_back(joint);
			auto peer = std::make_shared<Physics::PhysicsJoint>();
			joint->peer = peer;
			// The peer's fields are set before AddCommand; after that the physics thread may be
			// reading them.
			peer->joint = joint;
			if (child && child->physicsNode) peer->childNode = child->physicsNode;
			peer->parentNode = parent->physicsNode;
			peer->position = position;
			// Ball and kinematic joints are created without a direction, so their peer's axis is
			// left alone.
			if (kind == JointKind::HINGE || kind == JointKind::SLIDER || kind == JointKind::PLANE) peer->axis = direction;
			if (kind == JointKind::BALL) joint->limits = Vec2(0.0f, 360.0f);
			const auto world = parent->GetWorld();
			// Without a world nothing is queued and the joint's world stays empty, so a later
			// Disconnect posts no removal either.
			if (!world || !world->physicsManager) return joint;
			joint->world = world;
			// The command captures the peer and not the joint, so it does not keep the handle
			// alive. If the handle goes first, its removal still queues behind this build.
			world->physicsManager->AddCommand([peer, kind] {
				switch (kind)
				{
				case JointKind::BALL: peer->BuildBall(); break;
				case JointKind::HINGE: peer->BuildHingeActuator(); break;
				case JointKind::SLIDER: peer->BuildSlider(); break;
				case JointKind::KINEMATIC: peer->BuildKinematic(); break;
				case JointKind::PLANE: peer->BuildPlane(); break;
				}
			});
			return joint;
		}
	}

	std::shared_ptr<Joint> CreateBallJoint(float x, float y, float z, const std::shared_ptr<Entity>& child, const std::shared_ptr<Entity>& parent)
	{
		return JointCreate(JointKind::BALL, Vec3(x, y, z), Vec3(), child, parent);
	}

	std::shared_ptr<Joint> CreateBallJoint(const Vec3& position, const std::shared_ptr<Entity>& child, const std::shared_ptr<Entity>& parent)
	{
		return JointCreate(JointKind::BALL, position, Vec3(), child, parent);
	}

	std::shared_ptr<Joint> CreateHingeJoint(float x, float y, float z, float px, float py, float pz, const std::shared_ptr<Entity>& child,
		const std::shared_ptr<Entity>& parent)
	{
		return JointCreate(JointKind::HINGE, Vec3(x, y, z), Vec3(px, py, pz), child, parent);
	}

	std::shared_ptr<Joint> CreateHingeJoint(const Vec3& position, const Vec3& pin, const std::shared_ptr<Entity>& child, const std::shared_ptr<Entity>& parent)
	{
		return JointCreate(JointKind::HINGE, position, pin, child, parent);
	}

	std::shared_ptr<Joint> CreateSliderJoint(float x, float y, float z, float ax, float ay, float az, const std::shared_ptr<Entity>& child,
		const std::shared_ptr<Entity>& parent)
	{
		return JointCreate(JointKind::SLIDER, Vec3(x, y, z), Vec3(ax, ay, az), child, parent);
	}

	std::shared_ptr<Joint> CreateSliderJoint(const Vec3& position, const Vec3& axis, const std::shared_ptr<Entity>& child, const std::shared_ptr<Entity>& parent)
	{
		return JointCreate(JointKind::SLIDER, position, axis, child, parent);
	}

	std::shared_ptr<Joint> CreateKinematicJoint(float x, float y, float z, const std::shared_ptr<Entity>& entity)
	{
		return JointCreate(JointKind::KINEMATIC, Vec3(x, y, z), Vec3(), nullptr, entity);
	}

	std::shared_ptr<Joint> CreateKinematicJoint(const Vec3& position, const std::shared_ptr<Entity>& entity)
	{
		return JointCreate(JointKind::KINEMATIC, position, Vec3(), nullptr, entity);
	}

	std::shared_ptr<Joint> CreatePlaneJoint(float x, float y, float z, float nx, float ny, float nz, const std::shared_ptr<Entity>& child,
		const std::shared_ptr<Entity>& parent)
	{
		return JointCreate(JointKind::PLANE, Vec3(x, y, z), Vec3(nx, ny, nz), child, parent);
	}

	std::shared_ptr<Joint> CreatePlaneJoint(const Vec3& position, const Vec3& normal, const std::shared_ptr<Entity>& child, const std::shared_ptr<Entity>& parent)
	{
		return JointCreate(JointKind::PLANE, position, normal, child, parent);
	}

	std::shared_ptr<Joint> CreatePlaneJoint(const dVec3& position, const dVec3& normal, const std::shared_ptr<Entity>& child,
		const std::shared_ptr<Entity>& parent)
	{
		// Narrowing to float rounds large coordinates: 16777217 becomes 16777216.
		return JointCreate(JointKind::PLANE, Vec3(float(position.x), float(position.y), float(position.z)),
			Vec3(float(normal.x), float(normal.y), float(normal.z)), child, parent);
	}
}
