#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Platform/Physics/Kit2D.h"

using namespace Orvex;
using Kit2 = Platform::Kit2D;

namespace
{
	constexpr float Kit2DTestStep = 1.0f / 60.0f;

	void Kit2DRun(Kit2& kit, int steps)
	{
		for (int n = 0; n < steps; ++n) kit.Step(Kit2DTestStep, 8, 3);
	}
}

TEST(Kit2D, PolygonIsTheHullOfItsPointsOrNothing)
{
	struct Case
	{
		const char* name;
		std::vector<Vec2> points;
		// Of the hull; 0 when no polygon is made.
		float area;
	};
	std::vector<Vec2> nine;
	for (int n = 0; n < 9; ++n) nine.push_back(Vec2(std::cos(float(n) * 0.6981317f), std::sin(float(n) * 0.6981317f)));
	const Case cases[] = {
		{"square", {Vec2(0, 0), Vec2(2, 0), Vec2(2, 1), Vec2(0, 1)}, 2.0f},
		// Inner, repeated and collinear points and any order leave the same hull.
		{"crowded square", {Vec2(1, 0.5f), Vec2(2, 1), Vec2(0, 0), Vec2(1, 0), Vec2(0, 1), Vec2(2, 0), Vec2(2, 0), Vec2(0.5f, 0.5f), Vec2(0, 0.5f)}, 2.0f},
		{"triangle", {Vec2(0, 0), Vec2(3, 0), Vec2(0, 3)}, 4.5f},
		{"nine corners", nine, 0.0f},
		{"collinear", {Vec2(0, 0), Vec2(1, 1), Vec2(2, 2), Vec2(3, 3)}, 0.0f},
		{"two points", {Vec2(0, 0), Vec2(1, 0)}, 0.0f},
		{"welded", {Vec2(0, 0), Vec2(0.001f, 0), Vec2(0, 0.001f)}, 0.0f},
		{"not finite", {Vec2(0, 0), Vec2(NAN, 0), Vec2(0, INFINITY)}, 0.0f},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		Kit2 kit(Vec2(0, 0));
		Kit2::Body* body = kit.CreateBody(Kit2::BodyType::DYNAMIC, Vec2(0, 0), 0);
		ASSERT_EQ(Kit2::AddPolygon(body, c.points, 2.0f, 0.3f, 0.0f), c.area > 0);
		// With the polygon, density x area; without, the kit's own nothing.
		EXPECT_NEAR(Kit2::GetMass(body), 2.0f * c.area, 1e-4f);
	}
}

TEST(Kit2D, PlacedShapesMoveTheCentreOfMass)
{
	Kit2 kit(Vec2(0, 0));
	Kit2::Body* body = kit.CreateBody(Kit2::BodyType::DYNAMIC, Vec2(0, 0), 0);
	Kit2::AddBox(body, Vec2(1, 0.5f), Vec2(3, 0), 0.7f, 1.0f, 0.3f, 0.0f);
	EXPECT_NEAR(Kit2::GetLocalCentre(body).x, 3.0f, 1e-5f);
	EXPECT_NEAR(Kit2::GetMass(body), 2.0f, 1e-5f);
	// A 2 x 1 box turned about its own centre: m (w^2 + h^2) / 12 there, plus m d^2 about the origin.
	EXPECT_NEAR(Kit2::GetInertia(body), 2.0f * 5.0f / 12.0f + 2.0f * 9.0f, 1e-3f);
	Kit2::AddCircle(body, 1.0f, Vec2(-3, 0), 2.0f / 3.14159265f, 0.3f, 0.0f);
	EXPECT_NEAR(Kit2::GetLocalCentre(body).x, 0.0f, 1e-5f);
}

TEST(Kit2D, TypeAndMassChangeAfterCreation)
{
	Kit2 kit(Vec2(0, -10));
	Kit2::Body* body = kit.CreateBody(Kit2::BodyType::DYNAMIC, Vec2(0, 10), 0);
	Kit2::AddBox(body, Vec2(0.5f, 0.5f), 1.0f, 0.3f, 0.0f);
	Kit2DRun(kit, 30);
	EXPECT_LT(Kit2::GetVelocity(body).y, -4.0f);

	// Kinematic: gravity no longer acts, the velocity it had stays.
	Kit2::SetType(body, Kit2::BodyType::KINEMATIC);
	EXPECT_EQ(Kit2::GetType(body), Kit2::BodyType::KINEMATIC);
	const Vec2 held = Kit2::GetVelocity(body);
	Kit2DRun(kit, 30);
	EXPECT_EQ(Kit2::GetVelocity(body).y, held.y);
	// Static: it stops.
	Kit2::SetType(body, Kit2::BodyType::STATIC);
	const Vec2 at = Kit2::GetPosition(body);
	Kit2DRun(kit, 30);
	EXPECT_EQ(Kit2::GetPosition(body).y, at.y);
	EXPECT_EQ(Kit2::GetVelocity(body).y, 0.0f);
	// Dynamic again: it falls, weighing its shape.
	Kit2::SetType(body, Kit2::BodyType::DYNAMIC);
	EXPECT_NEAR(Kit2::GetMass(body), 1.0f, 1e-5f);
	Kit2DRun(kit, 10);
	EXPECT_LT(Kit2::GetPosition(body).y, at.y);

	// Mass data set by hand, then given back to the shapes.
	Kit2::SetMassData(body, 5.0f, Vec2(0.25f, 0), 2.0f);
	EXPECT_FLOAT_EQ(Kit2::GetMass(body), 5.0f);
	EXPECT_NEAR(Kit2::GetLocalCentre(body).x, 0.25f, 1e-6f);
	EXPECT_NEAR(Kit2::GetInertia(body), 2.0f, 1e-5f);
	// Nothing left about the centre: the body no longer turns.
	Kit2::SetMassData(body, 5.0f, Vec2(1, 0), 4.0f);
	Kit2::ApplyTorque(body, 100.0f, true);
	Kit2DRun(kit, 1);
	EXPECT_EQ(Kit2::GetOmega(body), 0.0f);
	Kit2::ResetMassData(body);
	EXPECT_NEAR(Kit2::GetMass(body), 1.0f, 1e-5f);
	EXPECT_NEAR(Kit2::GetInertia(body), 1.0f / 6.0f, 1e-5f);
}

TEST(Kit2D, ForceAtAPointPushesAndTurns)
{
	Kit2 kit(Vec2(0, 0));
	Kit2::Body* central = kit.CreateBody(Kit2::BodyType::DYNAMIC, Vec2(0, 0), 0);
	Kit2::Body* aside = kit.CreateBody(Kit2::BodyType::DYNAMIC, Vec2(10, 0), 0);
	for (Kit2::Body* body : {central, aside}) Kit2::AddBox(body, Vec2(0.5f, 0.5f), 1.0f, 0.3f, 0.0f);
	Kit2::ApplyForceToCentre(central, Vec2(0, 60), true);
	// Up, at the body's right edge: the same push, and a turn taking x towards y.
	Kit2::ApplyForce(aside, Vec2(0, 60), Vec2(10.5f, 0), true);
	Kit2DRun(kit, 1);
	EXPECT_NEAR(Kit2::GetVelocity(central).y, 1.0f, 1e-4f);
	EXPECT_NEAR(Kit2::GetVelocity(aside).y, 1.0f, 1e-4f);
	EXPECT_EQ(Kit2::GetOmega(central), 0.0f);
	// Torque 30 over inertia 1/6 for a sixtieth of a second.
	EXPECT_NEAR(Kit2::GetOmega(aside), 3.0f, 1e-3f);
	EXPECT_NEAR(Kit2::GetPointVelocity(aside, Kit2::GetPosition(aside) + Vec2(0, 1)).x, -3.0f, 0.01f);
	// Forces last one step.
	Kit2DRun(kit, 1);
	EXPECT_NEAR(Kit2::GetVelocity(central).y, 1.0f, 1e-4f);

	// A sleeping body told not to wake ignores the force.
	Kit2::SetVelocity(central, Vec2(0, 0));
	Kit2DRun(kit, 120);
	ASSERT_FALSE(Kit2::IsAwake(central));
	Kit2::ApplyForce(central, Vec2(0, 60), Vec2(0.5f, 0), false);
	Kit2DRun(kit, 1);
	EXPECT_EQ(Kit2::GetVelocity(central).y, 0.0f);
}

TEST(Kit2D, DestructionListenerHearsOfEachShapeGoingWithItsBody)
{
	Kit2 kit(Vec2(0, 0));
	Kit2::Body* body = kit.CreateBody(Kit2::BodyType::DYNAMIC, Vec2(0, 0), 0);
	Kit2::AddBox(body, Vec2(0.5f, 0.5f), 1.0f, 0.3f, 0.0f);
	Kit2::AddCircle(body, 0.5f, Vec2(2, 0), 1.0f, 0.3f, 0.0f);
	std::vector<Kit2::Body*> told;
	kit.SetDestructionListener([&](Kit2::Body* b) { told.push_back(b); });
	kit.DestroyBody(body);
	EXPECT_EQ(told, std::vector<Kit2::Body*>({body, body}));

	told.clear();
	kit.SetDestructionListener({});
	Kit2::Body* other = kit.CreateBody(Kit2::BodyType::DYNAMIC, Vec2(0, 0), 0);
	Kit2::AddBox(other, Vec2(0.5f, 0.5f), 1.0f, 0.3f, 0.0f);
	kit.DestroyBody(other);
	EXPECT_TRUE(told.empty());
}

TEST(Kit2D, ShapeAndBodySettingsTakeEffect)
{
	// Balls dropped on a floor: one springy (the kit takes the springier of a pair), one dead, one
	// held up by a gravity scale of 0.
	Kit2 kit(Vec2(0, -10));
	Kit2::Body* floor = kit.CreateBody(Kit2::BodyType::STATIC, Vec2(0, 0), 0);
	Kit2::AddBox(floor, Vec2(20, 0.5f), 1.0f, 0.3f, 0.0f);
	Kit2::Body* balls[3] = {};
	for (int n = 0; n < 3; ++n)
	{
		balls[n] = kit.CreateBody(Kit2::BodyType::DYNAMIC, Vec2(float(n) * 4.0f, 3), 0);
		Kit2::AddCircle(balls[n], 0.5f, 1.0f, 0.3f, 0.0f);
	}
	Kit2::SetRestitution(balls[0], 0.9f);
	Kit2::SetGravityScale(balls[2], 0.0f);
	Kit2::SetDensity(balls[1], 4.0f);
	EXPECT_NEAR(Kit2::GetMass(balls[1]), 4.0f * 3.14159265f * 0.25f, 1e-4f);
	float peaks[2] = {};
	bool bounced[2] = {};
	for (int step = 0; step < 150; ++step)
	{
		Kit2DRun(kit, 1);
		for (int n = 0; n < 2; ++n)
		{
			if (Kit2::GetVelocity(balls[n]).y > 0.5f) bounced[n] = true;
			if (bounced[n]) peaks[n] = std::max(peaks[n], Kit2::GetPosition(balls[n]).y);
		}
	}
	EXPECT_GT(peaks[0], 2.0f);
	EXPECT_FALSE(bounced[1]);
	EXPECT_EQ(Kit2::GetPosition(balls[2]).y, 3.0f);

	// Damping slows a body sliding through empty space.
	Kit2 space(Vec2(0, 0));
	Kit2::Body* free = space.CreateBody(Kit2::BodyType::DYNAMIC, Vec2(0, 0), 0);
	Kit2::Body* damped = space.CreateBody(Kit2::BodyType::DYNAMIC, Vec2(0, 5), 0);
	for (Kit2::Body* body : {free, damped})
	{
		Kit2::AddCircle(body, 0.5f, 1.0f, 0.3f, 0.0f);
		Kit2::SetVelocity(body, Vec2(1, 0));
		Kit2::SetOmega(body, 1);
	}
	Kit2::SetDamping(damped, 2.0f, 2.0f);
	Kit2DRun(space, 60);
	EXPECT_FLOAT_EQ(Kit2::GetVelocity(free).x, 1.0f);
	EXPECT_LT(Kit2::GetVelocity(damped).x, 0.2f);
	EXPECT_LT(Kit2::GetOmega(damped), 0.2f);
}
