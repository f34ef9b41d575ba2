#include "Kit2D.h"

#include <box2d/box2d.h>

namespace Orvex::Platform
{
	namespace
	{
		b2Vec2 Kit2DVector(const Vec2& v) { return {v.x, v.y}; }
		Vec2 Kit2DVec2(const b2Vec2& v) { return {v.x, v.y}; }
		b2Body* Kit2DBody(Kit2D::Body* body) { return reinterpret_cast<b2Body*>(body); }
		const b2Body* Kit2DBody(const Kit2D::Body* body) { return reinterpret_cast<const b2Body*>(body); }
		Kit2D::Body* Kit2DOurs(b2Body* body) { return reinterpret_cast<Kit2D::Body*>(body); }

		Kit2D::Contact Kit2DContactOf(b2Contact* contact)
		{
			Kit2D::Contact out;
			out.tangentSpeed = contact->GetTangentSpeed();
			if (contact->GetManifold()->pointCount > 0)
			{
				b2WorldManifold manifold;
				contact->GetWorldManifold(&manifold);
				out.point = Kit2DVec2(manifold.points[0]);
				out.normal = Kit2DVec2(manifold.normal);
				out.hasPoint = true;
			}
			return out;
		}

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

	struct Kit2D::State : b2ContactFilter, b2ContactListener
	{
		b2World world;
		Kit2D::Filter filter;
		Kit2D::BeginContact begin;

		explicit State(const b2Vec2& gravity) : world(gravity) {}

		bool ShouldCollide(b2Fixture* a, b2Fixture* b) override
		{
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
	}

	Kit2D::~Kit2D() = default;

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

	Kit2D::Body* Kit2D::CreateBody(BodyType type, const Vec2& position, float angle)
	{
		b2BodyDef def;
		def.type = type == BodyType::DYNAMIC ? b2_dynamicBody : type == BodyType::KINEMATIC ? b2_kinematicBody : b2_staticBody;
		def.position = Kit2DVector(position);
		def.angle = angle;
		return Kit2DOurs(state->world.CreateBody(&def));
	}

	void Kit2D::DestroyBody(Body* body)
	{
		if (body) state->world.DestroyBody(Kit2DBody(body));
	}

	void Kit2D::AddBox(Body* body, const Vec2& halfSize, float density, float friction, float restitution)
	{
		b2PolygonShape shape;
		shape.SetAsBox(halfSize.x, halfSize.y);
		Kit2DAddFixture(body, shape, density, friction, restitution);
	}

	void Kit2D::AddCircle(Body* body, float radius, float density, float friction, float restitution)
	{
		b2CircleShape shape;
		shape.m_radius = radius;
		Kit2DAddFixture(body, shape, density, friction, restitution);
	}

	void Kit2D::SetSensor(Body* body, bool on)
	{
		for (b2Fixture* fixture = Kit2DBody(body)->GetFixtureList(); fixture; fixture = fixture->GetNext())
		{
			if (fixture->IsSensor() != on) fixture->SetSensor(on);
		}
	}

	bool Kit2D::IsSensor(const Body* body)
	{
		const b2Fixture* fixture = Kit2DBody(body)->GetFixtureList();
		return fixture && fixture->IsSensor();
	}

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

	void Kit2D::ForEachBody(const std::function<void(Body*)>& visit) const
	{
		for (b2Body* body = state->world.GetBodyList(); body; body = body->GetNext()) visit(Kit2DOurs(body));
	}

	void Kit2D::ForEachContact(const std::function<void(Body*, Body*, const Contact&)>& visit) const
	{
		for (b2Contact* contact = state->world.GetContactList(); contact; contact = contact->GetNext())
		{
			if (!contact->IsTouching()) continue;
			visit(Kit2DOurs(contact->GetFixtureA()->GetBody()), Kit2DOurs(contact->GetFixtureB()->GetBody()), Kit2DContactOf(contact));
		}
	}
}
