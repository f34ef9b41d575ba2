#include "PhysicsNode.h"

#include <cmath>

#include "PhysicsWorld.h"

namespace Orvex::Physics
{
	using Kit = Platform::Kit3D;
	using Kit2 = Platform::Kit2D;

	PhysicsNode::PhysicsNode()
	{
		classname = "PhysicsNode";
	}

	PhysicsNode::~PhysicsNode()
	{
		// A world being destroyed takes its kit and every body with it.
		const auto owner = world.lock();
		if (!owner) return;
		if (body && owner->kit3d.get() == kit3d) kit3d->DestroyBody(body);
		if (body2d && owner->kit2d.get() == kit2d) kit2d->DestroyBody(body2d);
	}

	void PhysicsNode::CreateBody()
	{
		const auto owner = world.lock();
		if (body || body2d || !owner) return;
		PhysicsWorld* physics = owner.get();
		if (owner->kit2d)
		{
			kit2d = owner->kit2d.get();
			const float angle = std::atan2(matrix.i.y, matrix.i.x);
			body2d = kit2d->CreateBody(Kit2::BodyType::DYNAMIC, Vec2(matrix.t.x, matrix.t.y) * 0.1f, angle);
			Kit2::SetUserData(body2d, this);
			if (density == 0.0f)
			{
				const float computed = Kit2::GetMass(body2d);
				if (computed > 0) inertia = Kit2::GetInertia(body2d) / computed;
				SetMass(mass);
			}
			return;
		}
		if (!owner->kit3d) return;
		kit3d = owner->kit3d.get();
		if (!collision) collision = Kit::Collision::Compound({});
		body = kit3d->CreateBody(collision, matrix, false);
		Kit::SetUserData(body, this);
		// Gravity is a force of each body's own, so a body can be made to float. The callbacks
		// run inside the world's step, so the world is there.
		Kit::SetForceCallback(body, [physics](Kit::Body* b, float, int) { Kit::AddForce(b, physics->gravity * Kit::GetMass(b)); });
		Kit::SetTransformCallback(body, [this, physics](Kit::Body*, const Mat4& m, int thread) {
			physics->kit3d->Critical(thread, [&] {
				matrix = m;
				physics->movedbodies[size_t(thread)].push_back(this);
			});
		});
		SetMass(mass);
	}

	void PhysicsNode::SetMass(float value)
	{
		mass = value;
		density = 0.0f;
		if (body)
		{
			// A collision enclosing no volume still turns, as a small solid would.
			const auto shape = Kit::GetCollision(body);
			const Vec3 unit = shape ? shape->GetInertia() : Vec3();
			kit3d->SetMassMatrix(body, value, unit == Vec3() ? Vec3(value * 0.001f) : unit * value);
			kit3d->SetCentreOfMass(body, shape ? shape->GetCentre() : Vec3());
		}
		if (!body2d) return;
		if (value > 0)
		{
			Kit2::SetType(body2d, Kit2::BodyType::DYNAMIC);
			Kit2::SetMassData(body2d, value, Kit2::GetLocalCentre(body2d), value * inertia);
		}
		else
		{
			Kit2::SetType(body2d, Kit2::BodyType::KINEMATIC);
		}
	}

	void PhysicsNode::SetMatrix(const Mat4& value)
	{
		matrix = value;
		if (body) kit3d->SetMatrix(body, value);
		if (body2d) Kit2::SetTransform(body2d, Vec2(value.t.x, value.t.y) * 0.1f, std::atan2(value.i.y, value.i.x));
	}

	Vec3 PhysicsNode::GetVelocity() const
	{
		if (body2d)
		{
			const Vec2 v = Kit2::GetVelocity(body2d) * 10.0f;
			return {v.x, v.y, 0.0f};
		}
		return body ? Kit::GetVelocity(body) : Vec3();
	}

	Vec3 PhysicsNode::GetOmega() const
	{
		if (body2d) return {0.0f, 0.0f, Kit2::GetOmega(body2d) * PhysicsWorld::DEGREES};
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
