/*
 * Gives a node its simulated body in a 3-D or a planar kit world and keeps the settings that body
 * is made from. Creation reads the fields (matrix, shape, scale, mass, density), so values stored
 * beforehand take effect when the world supplies a kit; later calls go to whichever body exists.
 * In 3-D, forces and torques pile up in fields until the kit's force callback collects them, and
 * the transform callback writes the new matrix back and lists the node as moved. Planar calls go
 * straight to the kit, with lengths scaled and angles turned from degrees to radians on the way.
 */
#include "PhysicsNode.h"

#include <cmath>
#include <vector>

#include "PhysicsShape.h"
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
		DestroyKitBodies();
	}

	// The body is handed back only if the world is still there and still runs the kit it was made
	// in. Otherwise the pointers are just dropped, since they would lead into a kit that no longer
	// exists. Calling it again does nothing.
	void PhysicsNode::DestroyKitBodies()
	{
		// A world being destroyed takes its kit and every body with it.
		const auto owner = world.lock();
		if (owner && body && owner->kit3d.get() == kit3d) kit3d->DestroyBody(body);
		if (owner && body2d && owner->kit2d.get() == kit2d)
		{
			Kit2::SetUserData(body2d, nullptr);
			kit2d->DestroyBody(body2d);
		}
		body = nullptr;
		body2d = nullptr;
	}

	// A compound does not count as static here, whatever its parts are. With no shape the answer
	// is false too, so a collision given directly follows the mass.
	bool PhysicsNode::StaticShape() const
	{
		return shape && !shape->compound && (shape->mesh || shape->heightfield);
	}

	void PhysicsNode::CreateBody()
	{
		const auto owner = world.lock();
		// A node has at most one body, so a second call changes nothing until the first body is
		// destroyed.
		if (body || body2d || !owner) return;
		// The callbacks below hold this raw pointer rather than a shared one, so a body does not
		// keep its own world alive.
		PhysicsWorld* physics = owner.get();
		if (owner->kit2d)
		{
			CreatePlanarBody(owner);
			return;
		}
		if (!owner->kit3d) return;
		kit3d = owner->kit3d.get();
		// A collision given directly survives when there is no shape; the empty one stands in only
		// if neither exists.
		if (shape) collision = PhysicsShape::BuildCollision(shape, scale);
		if (!collision) collision = PhysicsShape::EmptyCollision();
		body = kit3d->CreateBody(collision, matrix, false);
		Kit::SetUserData(body, this);
		// Gravity is a force of each body's own, so a body can be made to float. Forces gathered
		// since the last step act over each of its substeps; the callbacks run inside the
		// world's step, so the world is there and no command runs meanwhile.
		Kit::SetForceCallback(body, [this, physics](Kit::Body* b, float, int) {
			// The first substep of a step moves the gathered force into stepforce and clears the
			// fields; later substeps see the same step number and reuse it. With 3 substeps and a
			// gathered force of 10, each substep applies 10, and nothing is left over for the next
			// step.
			if (forcestep != physics->steps)
			{
				forcestep = physics->steps;
				stepforce = force;
				steptorque = torque;
				force = Vec3();
				torque = Vec3();
			}
			Vec3 total = stepforce;
			// Multiplying by the mass makes bodies fall alike: gravity -10 on a mass of 2 gives a
			// force of -20. gravitymode is read on each call, so switching it needs no word to the
			// kit.
			if (gravitymode) total += physics->gravity * Kit::GetMass(b);
			if (total != Vec3()) Kit::AddForce(b, total);
			if (steptorque != Vec3()) Kit::AddTorque(b, steptorque);
		});
		Kit::SetTransformCallback(body, [this, physics](Kit::Body*, const Mat4& m, int thread) {
			// The kit calls this with a thread number, so the matrix and the lists are written
			// inside its critical section. Each thread number has its own lists, and the joints go
			// in as a set, so a joint between two moved bodies is entered once per list.
			physics->kit3d->Critical(thread, [&] {
				matrix = m;
				physics->movedbodies[size_t(thread)].push_back(this);
				physics->movedjoints[size_t(thread)].insert(joints.begin(), joints.end());
			});
		});
		Kit::SetContinuous(body, continuous);
		// Mass needs the body and its collision in place, because inertia and centre are read from
		// that collision.
		SetMass(mass);
		SetDamping(damping.x, damping.y);
	}

	void PhysicsNode::CreatePlanarBody(const std::shared_ptr<PhysicsWorld>& owner)
	{
		kit2d = owner->kit2d.get();
		// The turn about Z is read off the X axis: an axis of (0, 1) gives a quarter turn. Any
		// tilt out of the plane is lost.
		const float angle = std::atan2(matrix.i.y, matrix.i.x);
		body2d = kit2d->CreateBody(Kit2::BodyType::DYNAMIC, Vec2(matrix.t.x, matrix.t.y) * PhysicsWorld::PLANARSCALE, angle);
		Kit2::SetUserData(body2d, this);
		Kit2::SetDamping(body2d, 0.1f, 0.1f);
		Kit2::SetBullet(body2d, continuous);
		if (shape)
		{
			// With density 0 the shapes are still built at 1, so that the kit works out a mass and
			// an inertia whose ratio is used below.
			const float fixtureDensity = density > 0 ? density : 1.0f;
			if (shape->compound)
				for (const auto& sub : shape->subshapes) AddPlanarFixtures(sub, fixtureDensity);
			else
				AddPlanarFixtures(shape, fixtureDensity);
		}
		Kit2::SetRestitution(body2d, elasticity);
		Kit2::SetFriction(body2d, kineticfriction);
		if (density == 0.0f)
		{
			const float computed = Kit2::GetMass(body2d);
			// Inertia per unit of mass does not depend on the density used: mass 4 with inertia 2
			// keeps 0.5, and a later mass of 10 then gets 5. A body without area keeps the earlier
			// value, which also avoids dividing by zero.
			if (computed > 0) inertia = Kit2::GetInertia(body2d) / computed;
			SetMass(mass);
		}
	}

	void PhysicsNode::AddPlanarFixtures(const std::shared_ptr<PhysicsShape>& from, float fixtureDensity)
	{
		if (!from) return;
		constexpr float scaling = PhysicsWorld::PLANARSCALE;
		if (from->box2d)
		{
			// The box's lower corner sits at the offset.
			const Vec2 half(from->size.x * scaling * 0.5f, from->size.y * scaling * 0.5f);
			Kit2::AddBox(body2d, half, Vec2(from->offset.x * scaling, from->offset.y * scaling) + half, 0.0f, fixtureDensity, 0.3f, 0.0f);
		}
		else if (from->circle2d)
		{
			// size.x is the diameter, and the offset is the lower corner of the square around the
			// circle, as with the box. Before scaling, size 2 at offset (1, 0) puts the centre at
			// (2, 1).
			const float radius = from->size.x * scaling * 0.5f;
			Kit2::AddCircle(body2d, radius, Vec2(from->offset.x * scaling + radius, from->offset.y * scaling + radius), fixtureDensity, 0.3f, 0.0f);
		}
		else if (from->polygon2d)
		{
			std::vector<Vec2> corners;
			// Points are a flat run of x, y pairs. Comparing n + 1 with the size drops an odd
			// value at the end (7 values give 3 corners) and copes with an empty list.
			for (size_t n = 0; n + 1 < from->points.size(); n += 2) corners.emplace_back(from->points[n] * scaling, from->points[n + 1] * scaling);
			// Outside 3 to 8 usable points the kit refuses, and the body gets no fixture.
			Kit2::AddPolygon(body2d, corners, fixtureDensity, 0.3f, 0.0f);
		}
	}

	// Mass and density exclude each other, so setting the mass clears the density. The value is
	// kept even when there is no body yet, and creation applies it.
	void PhysicsNode::SetMass(float value)
	{
		mass = value;
		density = 0.0f;
		if (body)
		{
			const float kitmass = StaticShape() ? 0.0f : value;
			// A collision enclosing no volume still turns, as a small solid would.
			const auto current = Kit::GetCollision(body);
			const Vec3 unit = current ? current->GetInertia() : Vec3();
			// The collision's inertia is for a mass of 1 and is scaled up by the real one. Where
			// it is zero, each axis gets a thousandth of the mass: 0.005 for a mass of 5.
			kit3d->SetMassMatrix(body, kitmass, unit == Vec3() ? Vec3(kitmass * 0.001f) : unit * kitmass);
			kit3d->SetCentreOfMass(body, current ? current->GetCentre() : Vec3());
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

	void PhysicsNode::SetShape(const std::shared_ptr<PhysicsShape>& value)
	{
		// Stored before the world is checked, so a node outside a world still gets this shape when
		// its body is made.
		shape = value;
		if (world.expired()) return;
		if (body2d)
		{
			// The shapes are part of the planar body, so it is made anew from the fields, at
			// matrix.
			DestroyKitBodies();
			CreateBody();
			return;
		}
		if (!body)
		{
			CreateBody();
			return;
		}
		collision = PhysicsShape::BuildCollision(shape, scale);
		kit3d->SetCollision(body, collision);
		// Inertia and centre belong to the old collision until the mass is applied again.
		SetMass(mass);
	}

	void PhysicsNode::SetMatrix(const Mat4& value)
	{
		const Vec3 newscale = value.GetScale();
		matrix = value.Normalize();
		// The position is taken from the given matrix, whatever normalizing did to it.
		matrix.t = value.t;
		if (body2d)
			Kit2::SetTransform(body2d, Vec2(value.t.x, value.t.y) * PhysicsWorld::PLANARSCALE, std::atan2(value.i.y, value.i.x));
		if (body) kit3d->SetMatrix(body, matrix);
		if (newscale != scale)
		{
			// Stored before the rebuild, because SetShape builds the collision at this scale. A
			// planar body keeps its shapes at the size they had.
			scale = newscale;
			if (body) SetShape(shape);
		}
		Wake();
	}

	void PhysicsNode::SetDensity(float value)
	{
		if (body2d)
		{
			density = value;
			if (value > 0) Kit2::SetDensity(body2d, value);
			return;
		}
		// SetMass clears the density, so the new density has to be stored after it. Before a
		// planar body exists this leaves mass 0 and the density waiting for CreatePlanarBody.
		SetMass(0.0f);
		density = value;
	}

	void PhysicsNode::SetElasticity(float value)
	{
		elasticity = value;
		if (body2d) Kit2::SetRestitution(body2d, value);
	}

	void PhysicsNode::SetFriction(float kinetic, float staticFriction)
	{
		kineticfriction = kinetic;
		staticfriction = staticFriction;
		if (body2d) Kit2::SetFriction(body2d, kinetic);
	}

	void PhysicsNode::DestroyBody()
	{
		// Must come before the world is let go, since freeing the bodies needs to lock it.
		DestroyKitBodies();
		kit3d = nullptr;
		kit2d = nullptr;
		world.reset();
	}

	void PhysicsNode::Wake()
	{
		if (body) Kit::Wake(body);
	}

	void PhysicsNode::SetDamping(float linear, float angular)
	{
		if (body2d) Kit2::SetDamping(body2d, linear, angular);
		if (!body) return;
		damping = Vec2(linear, angular);
		Kit::SetDamping(body, linear, angular);
	}

	void PhysicsNode::AddPointForce(float fx, float fy, float fz, float px, float py, float pz, bool global)
	{
		Vec3 f(fx, fy, fz), p(px, py, pz);
		if (!global)
		{
			// A direction is only turned by the axes, while the point is also moved by the
			// position, so the two are converted differently.
			f = matrix.i.xyz() * f.x + matrix.j.xyz() * f.y + matrix.k.xyz() * f.z;
			p = matrix * p;
		}
		if (body2d)
		{
			constexpr float scaling = PhysicsWorld::PLANARSCALE;
			Kit2::ApplyForce(body2d, Vec2(f.x, f.y) * scaling, Vec2(p.x, p.y) * scaling, true);
			return;
		}
		AddForce(f.x, f.y, f.z);
		const Vec3 arm = p - matrix.GetPosition();
		// Off-centre force becomes a plain force plus a torque about the node's position: a force
		// of (0, 10, 0) acting 2 along X gives (0, 0, 20).
		const Vec3 t = arm.Cross(f);
		AddTorque(t.x, t.y, t.z);
	}

	float PhysicsNode::GetMass() const
	{
		return mass;
	}

	Vec3 PhysicsNode::GetPointVelocity(const Vec3& point) const
	{
		if (body2d)
		{
			const Vec2 v = Kit2::GetPointVelocity(body2d, Vec2(point.x, point.y) * PhysicsWorld::PLANARSCALE) * 10.0f;
			return {v.x, v.y, 0.0f};
		}
		return body ? Kit::GetPointVelocity(body, point) : Vec3();
	}

	void PhysicsNode::SetGravityMode(bool on)
	{
		gravitymode = on;
		if (body2d) Kit2::SetGravityScale(body2d, on ? 1.0f : 0.0f);
	}

	void PhysicsNode::AddForce(float x, float y, float z)
	{
		if (body2d)
		{
			Kit2::ApplyForceToCentre(body2d, Vec2(x, y) * PhysicsWorld::PLANARSCALE, true);
			return;
		}
		if (!body) return;
		// Woken first, because the sum reaches the kit only through the body's force callback.
		// Calls add up until the next step, so two of 5 make 10; without a body the force is
		// dropped.
		Kit::Wake(body);
		force += Vec3(x, y, z);
	}

	void PhysicsNode::AddTorque(float x, float y, float z)
	{
		if (body2d)
		{
			// In the plane only the turn about Z exists; x and y are ignored.
			Kit2::ApplyTorque(body2d, z / PhysicsWorld::DEGREES, true);
			return;
		}
		if (!body) return;
		Kit::Wake(body);
		torque += Vec3(x, y, z);
	}

	void PhysicsNode::SetContinuousCollision(bool on)
	{
		continuous = on;
		if (body2d) Kit2::SetBullet(body2d, on);
		if (body) Kit::SetContinuous(body, on);
	}

	void PhysicsNode::SetVelocity(float x, float y, float z)
	{
		if (body2d)
		{
			if (Kit2::GetType(body2d) == Kit2::BodyType::STATIC) return;
			Kit2::SetVelocity(body2d, Vec2(x, y) * PhysicsWorld::PLANARSCALE);
			return;
		}
		if (body) Kit::SetVelocity(body, Vec3(x, y, z));
	}

	void PhysicsNode::SetOmega(float x, float y, float z)
	{
		if (body2d)
		{
			if (Kit2::GetType(body2d) == Kit2::BodyType::STATIC) return;
			Kit2::SetOmega(body2d, z / PhysicsWorld::DEGREES);
			return;
		}
		if (body) Kit::SetOmega(body, Vec3(x, y, z));
	}

	void PhysicsNode::SetCollisionReporting(bool on)
	{
		collisionreporting = on;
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
		// Planar turning is reported in degrees, the reverse of the division in SetOmega.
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
