#pragma once

#include <functional>
#include <memory>

#include "../Core/Object.h"
#include "../Math/Quat.h"
#include "../Math/Vec2.h"
#include "../Math/dVec3.h"

struct lua_State;

namespace Orvex
{
	class Entity;
	class World;

	namespace Physics
	{
		class PhysicsJoint;
	}

	// The main-thread handle of a constraint tying the parent entity's body to the child's, or to
	// the world. It never touches a kit: each change is posted to its physics-thread peer through
	// the parent's world, and each physics step reports the joint's angle or position back into
	// its pose. Joint and entities hold each other weakly: a joint lasts as long as whoever made it
	// keeps it, and dropping the last reference to it, or destroying either entity, takes the
	// constraint down.
	class Joint : public Object
	{
	public:
		// Null for a joint made bare by the script constructor, and after Disconnect.
		std::shared_ptr<Physics::PhysicsJoint> peer;
		// Hinges: degrees; sliders: units.
		float pose = 0.0f;
		float maxForce = 1.0f;
		float maxTorque = 1.0f;
		float spring = 0.0f;
		// What SetSpring last sent with the spring.
		float relaxation = 0.0f;
		float damper = 0.0f;
		// Low, high; a ball joint starts at (0, 360).
		Vec2 limits;
		std::weak_ptr<Entity> child;
		std::weak_ptr<Entity> parent;
		// The parent's world when the joint was made: a parent being destroyed can no longer name
		// it, and its joints still have to reach the physics thread to come down.
		std::weak_ptr<World> world;

		Joint();
		~Joint() override;

		// Takes the constraint down for good and lets go of both entities.
		virtual void Disconnect();
		virtual void SetTarget(const Vec3& position, const Quat& rotation);
		// Euler angles in degrees.
		virtual void SetTarget(const Vec3& position, const Vec3& rotation);
		// Held within the limits, when there are any; an unchanged pose posts nothing.
		virtual void SetPose(float value);
		virtual Vec2 GetLimits() const;
		virtual float GetPose() const;
		virtual void SetMotorSpeed(float value);
		virtual void SetMaxForce(float value);
		virtual void SetMaxTorque(float value);
		// Holds the pose to the new range, sending it again when that changes it.
		virtual void SetLimits(float low, float high);
		virtual void SetFriction(float value);
		// Posts when any of the three differs.
		virtual void SetSpring(float relaxation, float spring, float damper);

		static void BindClass(lua_State* L);

	protected:
		// Appends the call on the peer to the parent's world's physics batch; false, with nothing
		// posted, without a peer, a live parent or a world.
		bool Post(std::function<void(Physics::PhysicsJoint& peer)> call);
	};

	// Each returns null, printing nothing, when the parent is missing or has no mass; the child may
	// be null, tying the parent to the world. A parent in no world gives a joint whose constraint
	// is never built.
	std::shared_ptr<Joint> CreateBallJoint(float x, float y, float z, const std::shared_ptr<Entity>& child, const std::shared_ptr<Entity>& parent);
	std::shared_ptr<Joint> CreateBallJoint(const Vec3& position, const std::shared_ptr<Entity>& child, const std::shared_ptr<Entity>& parent);
	std::shared_ptr<Joint> CreateHingeJoint(float x, float y, float z, float px, float py, float pz, const std::shared_ptr<Entity>& child,
		const std::shared_ptr<Entity>& parent);
	std::shared_ptr<Joint> CreateHingeJoint(const Vec3& position, const Vec3& pin, const std::shared_ptr<Entity>& child,
		const std::shared_ptr<Entity>& parent);
	std::shared_ptr<Joint> CreateSliderJoint(float x, float y, float z, float ax, float ay, float az, const std::shared_ptr<Entity>& child,
		const std::shared_ptr<Entity>& parent);
	std::shared_ptr<Joint> CreateSliderJoint(const Vec3& position, const Vec3& axis, const std::shared_ptr<Entity>& child,
		const std::shared_ptr<Entity>& parent);
	// The entity is the joint's parent.
	std::shared_ptr<Joint> CreateKinematicJoint(float x, float y, float z, const std::shared_ptr<Entity>& entity);
	std::shared_ptr<Joint> CreateKinematicJoint(const Vec3& position, const std::shared_ptr<Entity>& entity);
	std::shared_ptr<Joint> CreatePlaneJoint(float x, float y, float z, float nx, float ny, float nz, const std::shared_ptr<Entity>& child,
		const std::shared_ptr<Entity>& parent);
	std::shared_ptr<Joint> CreatePlaneJoint(const Vec3& position, const Vec3& normal, const std::shared_ptr<Entity>& child,
		const std::shared_ptr<Entity>& parent);
	std::shared_ptr<Joint> CreatePlaneJoint(const dVec3& position, const dVec3& normal, const std::shared_ptr<Entity>& child,
		const std::shared_ptr<Entity>& parent);
}
