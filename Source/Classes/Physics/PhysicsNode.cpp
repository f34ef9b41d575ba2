#include "PhysicsNode.h"

#include "PhysicsWorld.h"

namespace Orvex::Physics
{
	using Kit = Platform::Kit3D;

	PhysicsNode::PhysicsNode()
	{
		classname = "PhysicsNode";
	}

	PhysicsNode::~PhysicsNode()
	{
		if (body) Kit::GetWorld(body)->DestroyBody(body);
	}

	void PhysicsNode::CreateBody()
	{
		if (body || !world || !world->kit3d) return;
		if (!collision) collision = Kit::Collision::Compound({});
		body = world->kit3d->CreateBody(collision, matrix, false);
		Kit::SetUserData(body, this);
		// Gravity is a force of each body's own, so a body can be made to float.
		Kit::SetForceCallback(body, [this](Kit::Body* b, float, int) { Kit::AddForce(b, world->gravity * Kit::GetMass(b)); });
		Kit::SetTransformCallback(body, [this](Kit::Body* b, const Mat4& m, int thread) {
			world->kit3d->Critical(thread, [&] {
				matrix = m;
				world->movedbodies[size_t(thread)].push_back(this);
			});
		});
		if (mass > 0) world->kit3d->SetMass(body, mass);
	}

	void PhysicsNode::SetMass(float value)
	{
		mass = value;
		if (body) world->kit3d->SetMass(body, value);
	}

	void PhysicsNode::SetMatrix(const Mat4& value)
	{
		matrix = value;
		if (body) world->kit3d->SetMatrix(body, value);
	}

	Vec3 PhysicsNode::GetVelocity() const
	{
		return body ? Kit::GetVelocity(body) : Vec3();
	}

	Vec3 PhysicsNode::GetOmega() const
	{
		return body ? Kit::GetOmega(body) : Vec3();
	}

	bool PhysicsNode::GetAirborne() const
	{
		return false;
	}

	bool PhysicsNode::GetCrouched() const
	{
		return false;
	}
}
