/*
 * Wraps a Box2D world behind opaque handles, so that callers work with plain vectors, callbacks
 * and pointers to types that have no fields of their own. A heap-held state object owns the world
 * and also serves as its contact filter, contact listener and destruction listener, passing those
 * events on to whichever callbacks are set. Per-body and per-joint calls cast the handle back and
 * act on Box2D directly, while creating, destroying, stepping and listing go through the world.
 * Box2D locks the world during a step, so callbacks that run then must not create, move or destroy
 * bodies; note the change and apply it after the step.
 */
#include "Kit2D.h"

#include <algorithm>
#include <cmath>

#include <box2d/box2d.h>

namespace Orvex::Platform
{
	namespace
	{
		b2Vec2 Kit2DVector(const Vec2& v) { return {v.x, v.y}; }
		Vec2 Kit2DVec2(const b2Vec2& v) { return {v.x, v.y}; }
		// A Body handle is a b2Body pointer under another type, so these casts only undo
		// Kit2DOurs. A pointer from any other source would be read as a b2Body all the same, since
		// nothing here can check it.
		b2Body* Kit2DBody(Kit2D::Body* body) { return reinterpret_cast<b2Body*>(body); }
		const b2Body* Kit2DBody(const Kit2D::Body* body) { return reinterpret_cast<const b2Body*>(body); }
		Kit2D::Body* Kit2DOurs(b2Body* body) { return reinterpret_cast<Kit2D::Body*>(body); }

		Kit2D::Contact Kit2DContactOf(b2Contact* contact)
		{
			Kit2D::Contact out;
			out.tangentSpeed = contact->GetTangentSpeed();
			// With no manifold points Box2D leaves the world manifold unwritten, so reading it
			// would copy uninitialised values. Sensor contacts take this way out and keep the
			// defaults.
			if (contact->GetManifold()->pointCount > 0)
			{
				b2WorldManifold manifold;
				contact->GetWorldManifold(&manifold);
				// A manifold can hold two points, as when a box lies flat on another; only the
				// first is passed on.
				out.point = Kit2DVec2(manifold.points[0]);
				out.normal = Kit2DVec2(manifold.normal);
				out.hasPoint = true;
			}
			return out;
		}

		// Box2D clones the shape in CreateFixture, which is why callers can pass one from their
		// stack. A positive density also makes it recompute the body's mass from its shapes, so a
		// mass given through SetMassData has to be set again after a shape is added.
		void Kit2DAddFixture(Kit2D::Body* body, const b2Shape& shape, float density, float friction, float restitution)
		{
			b2FixtureDef def;
			def.shape = &shape;
			def.density = density;
			def.friction = friction;
			def.restitution = restitution;
			Kit2DBody(body)->CreateFixture(&def);
		}
	}

	// The world keeps raw pointers to this object, so it must stay at one address for as long as
	// the world uses it. The world is declared before the callbacks and is therefore destroyed
	// after them.
	struct Kit2D::State : b2ContactFilter, b2ContactListener, b2DestructionListener
	{
		b2World world;
		Kit2D::Filter filter;
		Kit2D::BeginContact begin;
		Kit2D::ShapeDestroyed destroyed;
		Kit2D::JointDestroyed jointDestroyed;

		void SayGoodbye(b2Joint* joint) override
		{
			if (jointDestroyed) jointDestroyed(reinterpret_cast<Kit2D::Joint*>(joint));
		}
		// Runs once for each fixture of a body being destroyed, so a body with three shapes is
		// reported three times. Receivers have to cope with repeats of the same handle.
		void SayGoodbye(b2Fixture* fixture) override
		{
			if (destroyed) destroyed(Kit2DOurs(fixture->GetBody()));
		}

		explicit State(const b2Vec2& gravity) : world(gravity) {}

		bool ShouldCollide(b2Fixture* a, b2Fixture* b) override
		{
			// Without a filter Box2D's own category, mask and group rules decide. A filter
			// replaces those rules entirely rather than adding to them.
			if (!filter) return b2ContactFilter::ShouldCollide(a, b);
			return filter(Kit2DOurs(a->GetBody()), Kit2DOurs(b->GetBody()));
		}

		void BeginContact(b2Contact* contact) override
		{
			if (begin) begin(Kit2DOurs(contact->GetFixtureA()->GetBody()), Kit2DOurs(contact->GetFixtureB()->GetBody()), Kit2DContactOf(contact));
		}
	};

	Kit2D::Kit2D(const Vec2& gravity) : state(std::make_unique<State>(Kit2DVector(gravity)))
	{
		state->world.SetContactFilter(state.get());
		state->world.SetContactListener(state.get());
		state->world.SetDestructionListener(state.get());
	}

	// Defined here because unique_ptr needs the complete State to delete it. The listener is
	// detached first, since the callbacks it would reach are destroyed before the world is.
	Kit2D::~Kit2D()
	{
		state->world.SetDestructionListener(nullptr);
	}

	void Kit2D::SetGravity(const Vec2& gravity)
	{
		state->world.SetGravity(Kit2DVector(gravity));
	}

	Vec2 Kit2D::GetGravity() const
	{
		return Kit2DVec2(state->world.GetGravity());
	}

	void Kit2D::SetAllowSleeping(bool on)
	{
		state->world.SetAllowSleeping(on);
	}

	// Begin-contact callbacks fire from inside this call, and so do filter questions for pairs
	// found during it. More iterations make contacts and joints stiffer at a higher cost.
	void Kit2D::Step(float timestep, int velocityIterations, int positionIterations)
	{
		state->world.Step(timestep, velocityIterations, positionIterations);
	}

	void Kit2D::SetFilter(Filter filter)
	{
		state->filter = std::move(filter);
	}

	void Kit2D::SetBeginContact(BeginContact callback)
	{
		state->begin = std::move(callback);
	}

	void Kit2D::SetDestructionListener(ShapeDestroyed callback)
	{
		state->destroyed = std::move(callback);
	}

	Kit2D::Body* Kit2D::CreateBody(BodyType type, const Vec2& position, float angle)
	{
		b2BodyDef def;
		// Any value other than DYNAMIC or KINEMATIC becomes a static body.
		def.type = type == BodyType::DYNAMIC ? b2_dynamicBody : type == BodyType::KINEMATIC ? b2_kinematicBody : b2_staticBody;
		def.position = Kit2DVector(position);
		def.angle = angle;
		return Kit2DOurs(state->world.CreateBody(&def));
	}

	// Joints attached to the body go with it and are announced first, then its shapes. Handles to
	// the body and to those joints are dead afterwards.
	void Kit2D::DestroyBody(Body* body)
	{
		if (body) state->world.DestroyBody(Kit2DBody(body));
	}

	void Kit2D::AddBox(Body* body, const Vec2& halfSize, float density, float friction, float restitution)
	{
		b2PolygonShape shape;
		// Box2D takes half extents too: a halfSize of (1, 0.5) gives a box 2 wide and 1 high.
		shape.SetAsBox(halfSize.x, halfSize.y);
		Kit2DAddFixture(body, shape, density, friction, restitution);
	}

	void Kit2D::AddCircle(Body* body, float radius, float density, float friction, float restitution)
	{
		b2CircleShape shape;
		shape.m_radius = radius;
		Kit2DAddFixture(body, shape, density, friction, restitution);
	}

	void Kit2D::AddBox(Body* body, const Vec2& halfSize, const Vec2& centre, float angle, float density, float friction, float restitution)
	{
		b2PolygonShape shape;
		shape.SetAsBox(halfSize.x, halfSize.y, Kit2DVector(centre), angle);
		Kit2DAddFixture(body, shape, density, friction, restitution);
	}

	void Kit2D::AddCircle(Body* body, float radius, const Vec2& centre, float density, float friction, float restitution)
	{
		b2CircleShape shape;
		shape.m_radius = radius;
		shape.m_p = Kit2DVector(centre);
		Kit2DAddFixture(body, shape, density, friction, restitution);
	}

	namespace
	{
		// Twice the signed area of the triangle o, a, b: positive for a left turn, zero when they
		// are in line. For (0,0), (1,0), (1,1) it is 1 * 1 - 0 * 1 = 1. The products are taken in
		// double to keep small turns from rounding away.
		double Kit2DCross(const b2Vec2& o, const b2Vec2& a, const b2Vec2& b)
		{
			return double(a.x - o.x) * double(b.y - o.y) - double(a.y - o.y) * double(b.x - o.x);
		}

		// Monotone chain, collinear corners and corners closer than the kit welds dropped. The kit
		// would otherwise replace a hull it cannot use with a 2 x 2 box without a word.
		std::vector<b2Vec2> Kit2DHull(const std::vector<Vec2>& points)
		{
			std::vector<b2Vec2> sorted;
			for (const Vec2& p : points)
			{
				// A NaN would break the strict ordering that std::sort relies on, and an infinity
				// would spoil the cross products.
				if (std::isfinite(p.x) && std::isfinite(p.y)) sorted.push_back(Kit2DVector(p));
			}
			// The chain needs the points from left to right, with ties in x broken by y.
			std::sort(sorted.begin(), sorted.end(), [](const b2Vec2& a, const b2Vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
			// The same distance under which Box2D merges polygon corners, so the corner count
			// found here is the one Box2D will see.
			const float weld = 0.5f * b2_linearSlop;
			std::vector<b2Vec2> unique;
			for (const b2Vec2& p : sorted)
			{
				// Compared with all kept points, not just the previous one, because near
				// neighbours need not be adjacent after sorting by x. Points are kept in sorted
				// order.
				if (std::none_of(unique.begin(), unique.end(), [&](const b2Vec2& q) { return b2DistanceSquared(p, q) < weld * weld; })) unique.push_back(p);
			}
			if (unique.size() < 3) return {};
			// Room for both chains, including the start point, which the upper chain adds again at
			// its end.
			std::vector<b2Vec2> hull(unique.size() * 2);
			size_t k = 0;
			// The lower chain, left to right. A corner that does not make a strict left turn is
			// popped, which also removes corners in line. For the unit square this leaves (0,0),
			// (1,0), (1,1).
			for (size_t n = 0; n < unique.size(); ++n)
			{
				while (k >= 2 && Kit2DCross(hull[k - 2], hull[k - 1], unique[n]) <= 0) --k;
				hull[k++] = unique[n];
			}
			// The upper chain runs back from the second-last point, as the last one already ends
			// the lower chain. The bound k + 1 stops the popping from eating into the lower chain.
			// The square gains (0,1) and then (0,0) again.
			for (size_t n = unique.size() - 1, lower = k + 1; n-- > 0;)
			{
				while (k >= lower && Kit2DCross(hull[k - 2], hull[k - 1], unique[n]) <= 0) --k;
				hull[k++] = unique[n];
			}
			// Drops the repeated start point, leaving the corners in counter-clockwise order.
			hull.resize(k - 1);
			double area = 0;
			// Sums doubled triangle areas in a fan from the first corner: the unit square gives 1
			// + 1 = 2, halved below to 1.
			for (size_t n = 1; n + 1 < hull.size(); ++n) area += Kit2DCross(hull[0], hull[n], hull[n + 1]);
			if (hull.size() < 3 || area * 0.5 <= double(b2_epsilon)) return {};
			return hull;
		}
	}

	bool Kit2D::AddPolygon(Body* body, const std::vector<Vec2>& points, float density, float friction, float restitution)
	{
		const std::vector<b2Vec2> hull = Kit2DHull(points);
		// The limit applies to hull corners, not to the points passed in: twenty points whose hull
		// has four corners are accepted.
		if (hull.size() < 3 || hull.size() > size_t(MAXPOLYGON)) return false;
		b2PolygonShape shape;
		shape.Set(hull.data(), int32(hull.size()));
		Kit2DAddFixture(body, shape, density, friction, restitution);
		return true;
	}

	// Box2D mixes friction into a contact when the contact is made, so existing contacts keep
	// their old value. Restitution behaves the same way.
	void Kit2D::SetFriction(Body* body, float friction)
	{
		for (b2Fixture* fixture = Kit2DBody(body)->GetFixtureList(); fixture; fixture = fixture->GetNext()) fixture->SetFriction(friction);
	}

	void Kit2D::SetRestitution(Body* body, float restitution)
	{
		for (b2Fixture* fixture = Kit2DBody(body)->GetFixtureList(); fixture; fixture = fixture->GetNext()) fixture->SetRestitution(restitution);
	}

	void Kit2D::SetDensity(Body* body, float density)
	{
		for (b2Fixture* fixture = Kit2DBody(body)->GetFixtureList(); fixture; fixture = fixture->GetNext()) fixture->SetDensity(density);
		// Changing a fixture's density does not touch the body's mass until this call. It also
		// discards any mass set through SetMassData.
		Kit2DBody(body)->ResetMassData();
	}

	// An actual change of type makes Box2D recompute the mass from the shapes, so call SetMassData
	// after this, not before.
	void Kit2D::SetType(Body* body, BodyType type)
	{
		Kit2DBody(body)->SetType(type == BodyType::DYNAMIC ? b2_dynamicBody : type == BodyType::KINEMATIC ? b2_kinematicBody : b2_staticBody);
	}

	Kit2D::BodyType Kit2D::GetType(const Body* body)
	{
		const b2BodyType type = Kit2DBody(body)->GetType();
		return type == b2_dynamicBody ? BodyType::DYNAMIC : type == b2_kinematicBody ? BodyType::KINEMATIC : BodyType::STATIC;
	}

	// Box2D subtracts mass x |centre|^2 from the inertia it is given. With mass 2 and centre (3,0)
	// that is 18: an inertia of 20 leaves 2 about the centre, while 18 or less is passed as 0,
	// which Box2D takes as no turning. A mass of zero or less becomes 1 in Box2D.
	void Kit2D::SetMassData(Body* body, float mass, const Vec2& centre, float inertia)
	{
		b2MassData data;
		data.mass = mass;
		data.center = Kit2DVector(centre);
		// The kit keeps the inertia about the centre and takes a negative one as it comes.
		data.I = inertia > mass * b2Dot(data.center, data.center) ? inertia : 0.0f;
		Kit2DBody(body)->SetMassData(&data);
	}

	void Kit2D::ResetMassData(Body* body)
	{
		Kit2DBody(body)->ResetMassData();
	}

	float Kit2D::GetMass(const Body* body)
	{
		return Kit2DBody(body)->GetMass();
	}

	float Kit2D::GetInertia(const Body* body)
	{
		return Kit2DBody(body)->GetInertia();
	}

	Vec2 Kit2D::GetLocalCentre(const Body* body)
	{
		return Kit2DVec2(Kit2DBody(body)->GetLocalCenter());
	}

	// Both force and point are in world coordinates. A point away from the centre of mass adds
	// torque as well.
	void Kit2D::ApplyForce(Body* body, const Vec2& force, const Vec2& point, bool wake)
	{
		Kit2DBody(body)->ApplyForce(Kit2DVector(force), Kit2DVector(point), wake);
	}

	void Kit2D::ApplyForceToCentre(Body* body, const Vec2& force, bool wake)
	{
		Kit2DBody(body)->ApplyForceToCenter(Kit2DVector(force), wake);
	}

	void Kit2D::ApplyTorque(Body* body, float torque, bool wake)
	{
		Kit2DBody(body)->ApplyTorque(torque, wake);
	}

	// Adds the turning part to the linear velocity at a world point. With velocity (1,0), angular
	// velocity 2 and a point 3 above the centre of mass, the result is (1,0) + (-6,0) = (-5,0).
	Vec2 Kit2D::GetPointVelocity(const Body* body, const Vec2& point)
	{
		return Kit2DVec2(Kit2DBody(body)->GetLinearVelocityFromWorldPoint(Kit2DVector(point)));
	}

	void Kit2D::SetDamping(Body* body, float linear, float angular)
	{
		Kit2DBody(body)->SetLinearDamping(linear);
		Kit2DBody(body)->SetAngularDamping(angular);
	}

	void Kit2D::SetGravityScale(Body* body, float scale)
	{
		Kit2DBody(body)->SetGravityScale(scale);
	}

	void Kit2D::SetBullet(Body* body, bool on)
	{
		Kit2DBody(body)->SetBullet(on);
	}

	// Covers the shapes present now; one added later starts out solid, so call this after the
	// shapes are in place.
	void Kit2D::SetSensor(Body* body, bool on)
	{
		for (b2Fixture* fixture = Kit2DBody(body)->GetFixtureList(); fixture; fixture = fixture->GetNext())
		{
			if (fixture->IsSensor() != on) fixture->SetSensor(on);
		}
	}

	// Reads only the first fixture in the list and lets it stand for the body. A body without
	// shapes answers false.
	bool Kit2D::IsSensor(const Body* body)
	{
		const b2Fixture* fixture = Kit2DBody(body)->GetFixtureList();
		return fixture && fixture->IsSensor();
	}

	// Only the pointer is stored; what it points to stays the caller's to keep alive and free.
	void Kit2D::SetUserData(Body* body, void* data)
	{
		Kit2DBody(body)->GetUserData().pointer = reinterpret_cast<uintptr_t>(data);
	}

	void* Kit2D::GetUserData(const Body* body)
	{
		return reinterpret_cast<void*>(const_cast<b2Body*>(Kit2DBody(body))->GetUserData().pointer);
	}

	Vec2 Kit2D::GetPosition(const Body* body)
	{
		return Kit2DVec2(Kit2DBody(body)->GetPosition());
	}

	float Kit2D::GetAngle(const Body* body)
	{
		return Kit2DBody(body)->GetAngle();
	}

	// Moves the body at once without changing its velocity; contacts are brought up to date in the
	// next step.
	void Kit2D::SetTransform(Body* body, const Vec2& position, float angle)
	{
		Kit2DBody(body)->SetTransform(Kit2DVector(position), angle);
	}

	Vec2 Kit2D::GetVelocity(const Body* body)
	{
		return Kit2DVec2(Kit2DBody(body)->GetLinearVelocity());
	}

	void Kit2D::SetVelocity(Body* body, const Vec2& velocity)
	{
		Kit2DBody(body)->SetLinearVelocity(Kit2DVector(velocity));
	}

	float Kit2D::GetOmega(const Body* body)
	{
		return Kit2DBody(body)->GetAngularVelocity();
	}

	void Kit2D::SetOmega(Body* body, float omega)
	{
		Kit2DBody(body)->SetAngularVelocity(omega);
	}

	bool Kit2D::IsAwake(const Body* body)
	{
		return Kit2DBody(body)->IsAwake();
	}

	// The next body is read after the visit, so the visitor must not destroy the body it is shown.
	void Kit2D::ForEachBody(const std::function<void(Body*)>& visit) const
	{
		for (b2Body* body = state->world.GetBodyList(); body; body = body->GetNext()) visit(Kit2DOurs(body));
	}

	void Kit2D::ForEachContact(const std::function<void(Body*, Body*, const Contact&)>& visit) const
	{
		for (b2Contact* contact = state->world.GetContactList(); contact; contact = contact->GetNext())
		{
			// Box2D holds a contact as soon as two shapes' bounds overlap, so many listed contacts
			// are not touching.
			if (!contact->IsTouching()) continue;
			visit(Kit2DOurs(contact->GetFixtureA()->GetBody()), Kit2DOurs(contact->GetFixtureB()->GetBody()), Kit2DContactOf(contact));
		}
	}

	// Shapes, as the particle solver sees them

	namespace
	{
		const b2Fixture* Kit2DFixtureOf(const Kit2D::Shape& shape) { return static_cast<const b2Fixture*>(shape.fixture); }

		struct Kit2DShapeQuery : b2QueryCallback
		{
			std::vector<Kit2D::Shape>* out = nullptr;

			bool ReportFixture(b2Fixture* fixture) override
			{
				// Returning true carries the query on; false would end it and lose the remaining
				// shapes.
				if (fixture->IsSensor()) return true;
				const b2AABB& box = fixture->GetAABB(0);
				out->push_back(Kit2D::Shape{fixture, Kit2DOurs(fixture->GetBody()), Kit2DVec2(box.lowerBound), Kit2DVec2(box.upperBound)});
				return true;
			}
		};

		// Nearest point of the segment to p.
		b2Vec2 Kit2DClosestOnSegment(const b2Vec2& a, const b2Vec2& b, const b2Vec2& p)
		{
			const b2Vec2 edge = b - a;
			// This is the squared length, so dividing the dot product by it gives the position
			// along the segment as a fraction. For a = (0,0), b = (4,0), p = (1,3) that is 4 / 16
			// = 0.25, giving (1,0). A segment of no length answers a.
			const float length = b2Dot(edge, edge);
			const float t = length > 0.0f ? std::clamp(b2Dot(p - a, edge) / length, 0.0f, 1.0f) : 0.0f;
			return a + t * edge;
		}
	}

	// Results are added to what out already holds, so clear it before reusing it for a fresh
	// query.
	void Kit2D::QueryShapes(const Vec2& lower, const Vec2& upper, std::vector<Shape>& out) const
	{
		Kit2DShapeQuery query;
		query.out = &out;
		b2AABB box;
		box.lowerBound = Kit2DVector(lower);
		box.upperBound = Kit2DVector(upper);
		state->world.QueryAABB(&query, box);
	}

	float Kit2D::ShapeDistance(const Shape& shape, const Vec2& point, Vec2& normal)
	{
		const b2Fixture* fixture = Kit2DFixtureOf(shape);
		const b2Transform& xf = fixture->GetBody()->GetTransform();
		// Works in the body's space, where the shape's corners are stored. Moving and turning keep
		// distances, so only the normal has to be turned back.
		const b2Vec2 local = b2MulT(xf, Kit2DVector(point));
		if (fixture->GetType() == b2Shape::e_circle)
		{
			const auto* circle = static_cast<const b2CircleShape*>(fixture->GetShape());
			b2Vec2 away = local - circle->m_p;
			const float length = away.Length();
			// At the very centre no direction is nearest, so an upward one in the body's space
			// stands in and avoids a division by zero. A radius of 2 gives 3 at distance 5 and -2
			// at the centre.
			away = length > b2_epsilon ? (1.0f / length) * away : b2Vec2(0.0f, 1.0f);
			normal = Kit2DVec2(b2Mul(xf.q, away));
			return length - circle->m_radius;
		}
		if (fixture->GetType() != b2Shape::e_polygon)
		{
			normal = Vec2(0.0f, 1.0f);
			return b2_maxFloat;
		}
		const auto* polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
		// Inside, the face least far behind; outside, the nearest point of the outline.
		float separation = -b2_maxFloat;
		int32 face = 0;
		for (int32 n = 0; n < polygon->m_count; ++n)
		{
			// Signed distance to the face's plane. Inside, all are negative and the largest marks
			// the nearest face: in a box of half size 1, (0.8, 0.5) gives -0.2 for the right face
			// and -0.5 for the top, so -0.2 wins.
			const float s = b2Dot(polygon->m_normals[n], local - polygon->m_vertices[n]);
			if (s > separation)
			{
				separation = s;
				face = n;
			}
		}
		b2Vec2 away = polygon->m_normals[face];
		// Beyond a corner the plane distance is too short. For the same box and the point (4,5)
		// the planes give 3 and 4, but the corner (1,1) is 5 away, so the outline is searched edge
		// by edge.
		if (separation > 0.0f)
		{
			float nearest = b2_maxFloat;
			for (int32 n = 0; n < polygon->m_count; ++n)
			{
				const b2Vec2 closest = Kit2DClosestOnSegment(polygon->m_vertices[n], polygon->m_vertices[(n + 1) % polygon->m_count], local);
				const float d = b2DistanceSquared(closest, local);
				if (d < nearest)
				{
					nearest = d;
					away = local - closest;
				}
			}
			separation = std::sqrt(nearest);
			// Almost on the outline the difference is too small to give a direction, so the face
			// normal is used.
			away = separation > b2_epsilon ? (1.0f / separation) * away : polygon->m_normals[face];
		}
		normal = Kit2DVec2(b2Mul(xf.q, away));
		// Polygons carry a thin skin the kit's own contacts keep.
		return separation - polygon->m_radius;
	}

	// fraction and normal are written only on a hit, which lies at from + fraction * (to - from).
	// Box2D casts against a polygon's bare outline, so ShapeDistance at the hit point is about
	// minus the polygon's skin, not zero.
	bool Kit2D::ShapeRayCast(const Shape& shape, const Vec2& from, const Vec2& to, float& fraction, Vec2& normal)
	{
		b2RayCastInput input;
		input.p1 = Kit2DVector(from);
		input.p2 = Kit2DVector(to);
		input.maxFraction = 1.0f;
		b2RayCastOutput output;
		if (!Kit2DFixtureOf(shape)->RayCast(&output, input, 0)) return false;
		fraction = output.fraction;
		normal = Kit2DVec2(output.normal);
		return true;
	}

	// Has no effect on a body that is not dynamic, or on a sleeping one when wake is false. An
	// impulse of (6,0) through the centre of a mass of 2 adds (3,0) to the velocity.
	void Kit2D::ApplyImpulse(Body* body, const Vec2& impulse, const Vec2& point, bool wake)
	{
		Kit2DBody(body)->ApplyLinearImpulse(Kit2DVector(impulse), Kit2DVector(point), wake);
	}

	// Joints

	namespace
	{
		b2Joint* Kit2DJointOf(Kit2D::Joint* joint) { return reinterpret_cast<b2Joint*>(joint); }
		const b2Joint* Kit2DJointOf(const Kit2D::Joint* joint) { return reinterpret_cast<const b2Joint*>(joint); }
		Kit2D::Joint* Kit2DJointOurs(b2Joint* joint) { return reinterpret_cast<Kit2D::Joint*>(joint); }

		template <typename T>
		T* Kit2DJointAs(Kit2D::Joint* joint, b2JointType type)
		{
			// Compares the joint's type before casting, so a null or different joint gives null;
			// that is what makes the setters below do nothing and the getters return their
			// fallback. T and type must name the same kind of joint, since the cast trusts the
			// pairing.
			return joint && Kit2DJointOf(joint)->GetType() == type ? static_cast<T*>(Kit2DJointOf(joint)) : nullptr;
		}

		template <typename T>
		const T* Kit2DJointAs(const Kit2D::Joint* joint, b2JointType type)
		{
			return joint && Kit2DJointOf(joint)->GetType() == type ? static_cast<const T*>(Kit2DJointOf(joint)) : nullptr;
		}
	}

	void Kit2D::SetJointDestroyed(JointDestroyed callback)
	{
		state->jointDestroyed = std::move(callback);
	}

	Kit2D::Joint* Kit2D::CreateRevolute(Body* a, Body* b, const Vec2& anchor)
	{
		if (!a || !b) return nullptr;
		b2RevoluteJointDef def;
		// The anchor is a world point. The bodies' present relative angle becomes the joint's
		// zero, so limits are measured from the pose at creation.
		def.Initialize(Kit2DBody(a), Kit2DBody(b), Kit2DVector(anchor));
		def.collideConnected = false;
		return Kit2DJointOurs(state->world.CreateJoint(&def));
	}

	Kit2D::Joint* Kit2D::CreatePrismatic(Body* a, Body* b, const Vec2& anchor, const Vec2& axis)
	{
		if (!a || !b) return nullptr;
		b2Vec2 direction = Kit2DVector(axis);
		// Normalize reports a near-zero length and leaves such a vector as it is, so the x axis is
		// used instead of a direction without length.
		if (direction.Normalize() < b2_epsilon) direction.Set(1.0f, 0.0f);
		b2PrismaticJointDef def;
		def.Initialize(Kit2DBody(a), Kit2DBody(b), Kit2DVector(anchor), direction);
		def.collideConnected = false;
		return Kit2DJointOurs(state->world.CreateJoint(&def));
	}

	Kit2D::Joint* Kit2D::CreateRope(Body* a, Body* b, const Vec2& anchor, float maxLength)
	{
		if (!a || !b) return nullptr;
		// A distance joint free between no length and the rope's: slack, never longer.
		b2DistanceJointDef def;
		def.bodyA = Kit2DBody(a);
		def.bodyB = Kit2DBody(b);
		// Both anchors are the same world point, stored in each body's own space, so the rope
		// starts fully slack.
		def.localAnchorA = Kit2DBody(a)->GetLocalPoint(Kit2DVector(anchor));
		def.localAnchorB = Kit2DBody(b)->GetLocalPoint(Kit2DVector(anchor));
		def.minLength = 0.0f;
		def.maxLength = std::max(maxLength, 0.0f);
		def.length = def.maxLength;
		// Zero stiffness turns the spring off, leaving only the length limits to act; otherwise
		// the joint would pull towards def.length.
		def.stiffness = 0.0f;
		def.damping = 0.0f;
		def.collideConnected = false;
		return Kit2DJointOurs(state->world.CreateJoint(&def));
	}

	Kit2D::Joint* Kit2D::CreateMotor(Body* a, Body* b, float maxForce, float maxTorque, float correction)
	{
		if (!a || !b) return nullptr;
		b2MotorJointDef def;
		def.Initialize(Kit2DBody(a), Kit2DBody(b));
		def.maxForce = maxForce;
		def.maxTorque = maxTorque;
		def.correctionFactor = correction;
		def.collideConnected = false;
		return Kit2DJointOurs(state->world.CreateJoint(&def));
	}

	void Kit2D::DestroyJoint(Joint* joint)
	{
		if (joint) state->world.DestroyJoint(Kit2DJointOf(joint));
	}

	void Kit2D::ForEachJoint(const std::function<void(Joint*)>& visit) const
	{
		for (b2Joint* joint = state->world.GetJointList(); joint;)
		{
			// The visitor may destroy the joint it is shown.
			b2Joint* next = joint->GetNext();
			// Only the shown joint may be destroyed here. Destroying a body could also take the
			// saved next joint with it and leave that pointer dangling.
			visit(Kit2DJointOurs(joint));
			joint = next;
		}
	}

	void Kit2D::SetJointUserData(Joint* joint, void* data)
	{
		Kit2DJointOf(joint)->GetUserData().pointer = reinterpret_cast<uintptr_t>(data);
	}

	void* Kit2D::GetJointUserData(const Joint* joint)
	{
		return reinterpret_cast<void*>(const_cast<b2Joint*>(Kit2DJointOf(joint))->GetUserData().pointer);
	}

	Kit2D::Body* Kit2D::GetJointBodyA(const Joint* joint)
	{
		return Kit2DOurs(const_cast<b2Joint*>(Kit2DJointOf(joint))->GetBodyA());
	}

	Kit2D::Body* Kit2D::GetJointBodyB(const Joint* joint)
	{
		return Kit2DOurs(const_cast<b2Joint*>(Kit2DJointOf(joint))->GetBodyB());
	}

	void Kit2D::EnableJointLimit(Joint* joint, bool on)
	{
		if (auto* revolute = Kit2DJointAs<b2RevoluteJoint>(joint, e_revoluteJoint)) revolute->EnableLimit(on);
		if (auto* prismatic = Kit2DJointAs<b2PrismaticJoint>(joint, e_prismaticJoint)) prismatic->EnableLimit(on);
	}

	bool Kit2D::IsJointLimitEnabled(const Joint* joint)
	{
		if (const auto* revolute = Kit2DJointAs<b2RevoluteJoint>(joint, e_revoluteJoint)) return revolute->IsLimitEnabled();
		if (const auto* prismatic = Kit2DJointAs<b2PrismaticJoint>(joint, e_prismaticJoint)) return prismatic->IsLimitEnabled();
		return false;
	}

	// Sets the range without turning the limit on; EnableJointLimit does that. A call with (2, -1)
	// is stored as -1 to 2.
	void Kit2D::SetJointLimits(Joint* joint, float low, float high)
	{
		// The kit insists on an ordered range.
		if (low > high) std::swap(low, high);
		if (auto* revolute = Kit2DJointAs<b2RevoluteJoint>(joint, e_revoluteJoint)) revolute->SetLimits(low, high);
		if (auto* prismatic = Kit2DJointAs<b2PrismaticJoint>(joint, e_prismaticJoint)) prismatic->SetLimits(low, high);
	}

	// x holds the lower limit and y the upper.
	Vec2 Kit2D::GetJointLimits(const Joint* joint)
	{
		if (const auto* revolute = Kit2DJointAs<b2RevoluteJoint>(joint, e_revoluteJoint)) return {revolute->GetLowerLimit(), revolute->GetUpperLimit()};
		if (const auto* prismatic = Kit2DJointAs<b2PrismaticJoint>(joint, e_prismaticJoint)) return {prismatic->GetLowerLimit(), prismatic->GetUpperLimit()};
		return {};
	}

	void Kit2D::SetJointMotorSpeed(Joint* joint, float speed)
	{
		if (auto* revolute = Kit2DJointAs<b2RevoluteJoint>(joint, e_revoluteJoint)) revolute->SetMotorSpeed(speed);
		if (auto* prismatic = Kit2DJointAs<b2PrismaticJoint>(joint, e_prismaticJoint)) prismatic->SetMotorSpeed(speed);
	}

	float Kit2D::GetJointMotorSpeed(const Joint* joint)
	{
		if (const auto* revolute = Kit2DJointAs<b2RevoluteJoint>(joint, e_revoluteJoint)) return revolute->GetMotorSpeed();
		if (const auto* prismatic = Kit2DJointAs<b2PrismaticJoint>(joint, e_prismaticJoint)) return prismatic->GetMotorSpeed();
		return 0.0f;
	}

	void Kit2D::SetJointMaxMotorForce(Joint* joint, float force)
	{
		if (auto* prismatic = Kit2DJointAs<b2PrismaticJoint>(joint, e_prismaticJoint)) prismatic->SetMaxMotorForce(force);
	}

	void Kit2D::SetMotorLinearOffset(Joint* joint, const Vec2& offset)
	{
		if (auto* motor = Kit2DJointAs<b2MotorJoint>(joint, e_motorJoint)) motor->SetLinearOffset(Kit2DVector(offset));
	}

	Vec2 Kit2D::GetMotorLinearOffset(const Joint* joint)
	{
		const auto* motor = Kit2DJointAs<b2MotorJoint>(joint, e_motorJoint);
		return motor ? Kit2DVec2(motor->GetLinearOffset()) : Vec2();
	}

	void Kit2D::SetMotorAngularOffset(Joint* joint, float angle)
	{
		if (auto* motor = Kit2DJointAs<b2MotorJoint>(joint, e_motorJoint)) motor->SetAngularOffset(angle);
	}

	float Kit2D::GetMotorAngularOffset(const Joint* joint)
	{
		const auto* motor = Kit2DJointAs<b2MotorJoint>(joint, e_motorJoint);
		return motor ? motor->GetAngularOffset() : 0.0f;
	}

	// Box2D asserts that the force is not negative, so anything below zero becomes zero. The
	// torque setter does the same.
	void Kit2D::SetMotorMaxForce(Joint* joint, float force)
	{
		if (auto* motor = Kit2DJointAs<b2MotorJoint>(joint, e_motorJoint)) motor->SetMaxForce(std::max(force, 0.0f));
	}

	// Zero can mean a motor without force or a joint that is no motor; the result does not tell
	// them apart.
	float Kit2D::GetMotorMaxForce(const Joint* joint)
	{
		const auto* motor = Kit2DJointAs<b2MotorJoint>(joint, e_motorJoint);
		return motor ? motor->GetMaxForce() : 0.0f;
	}

	void Kit2D::SetMotorMaxTorque(Joint* joint, float torque)
	{
		if (auto* motor = Kit2DJointAs<b2MotorJoint>(joint, e_motorJoint)) motor->SetMaxTorque(std::max(torque, 0.0f));
	}

	float Kit2D::GetMotorMaxTorque(const Joint* joint)
	{
		const auto* motor = Kit2DJointAs<b2MotorJoint>(joint, e_motorJoint);
		return motor ? motor->GetMaxTorque() : 0.0f;
	}
}
