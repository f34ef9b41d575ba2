/*
 * Checks the planar side of PhysicsWorld, where nodes, gravity and results are in world units and
 * degrees while the 2-D kit works in scaled lengths and radians. The fixture makes boxes directly
 * on kit bodies and steps the world through the manager on the calling thread. The tests then
 * compare the kit's state, the node's matrix and the returned descriptions with each other.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Classes/Physics/PhysicsDescription.h"
#include "Classes/Physics/PhysicsNode.h"
#include "Classes/Physics/PhysicsThreadManager.h"
#include "Classes/Physics/PhysicsThreadResult.h"
#include "Classes/Physics/PhysicsWorld.h"

#include "PlanarWorldTest.h"

using namespace Orvex;
using namespace Orvex::Physics;
using Kit2 = Platform::Kit2D;

namespace
{
	struct PlanarFixture : PlanarWorldTest
	{
		// A box of the given half size in world units, placed at (x, y).
		std::shared_ptr<PhysicsNode> Box(float x, float y, float half, float mass, int32_t type)
		{
			auto node = std::make_shared<PhysicsNode>();
			node->world = world;
			node->matrix.MakeTranslation(x, y, 0);
			node->mass = mass;
			node->collisiontype = type;
			node->CreateBody();
			// The kit works in scaled lengths, so the half size is scaled here; the node's matrix
			// stays in world units.
			Kit2::AddBox(node->body2d, Vec2(half, half) * PhysicsWorld::PLANARSCALE, 1.0f, 0.5f, 0.0f);
			return node;
		}

		std::shared_ptr<PhysicsThreadResult> Cycle()
		{
			manager->PostSettings(1, 60, 0, 8, 1);
			EXPECT_TRUE(manager->Submit());
			return std::static_pointer_cast<PhysicsThreadResult>(manager->WaitResult());
		}
	};
}

TEST_F(PlanarFixture, GravityIsScaledForTheKitAndReadsBackUnscaled)
{
	world->SetGravity(0, -9.81f, 0);
	EXPECT_EQ(world->gravity, Vec3(0, -9.81f, 0));
	// The kit gets a tenth of the value while world->gravity keeps what was set.
	EXPECT_NEAR(world->kit2d->GetGravity().y, -0.981f, 1e-6f);
	// The ground is a kinematic body of this world, and a second initialise keeps the kit.
	ASSERT_TRUE(world->ground);
	EXPECT_TRUE(world->ground->body2d);
	Kit2* kit = world->kit2d.get();
	world->Initialize();
	EXPECT_EQ(world->kit2d.get(), kit);
}

TEST_F(PlanarFixture, SpinningBodysDescriptionMatrixAgreesWithItsRotation)
{
	world->SetGravity(0, 0, 0);
	auto box = Box(20, 30, 1, 1, 1);
	// Bodies start with some damping; this one spins freely.
	Kit2::SetDamping(box->body2d, 0.0f, 0.0f);
	Kit2::SetOmega(box->body2d, 1.0f);
	std::shared_ptr<PhysicsBodyDescription> description;
	for (int n = 0; n < 10; ++n)
	{
		const auto result = Cycle();
		ASSERT_FALSE(result->descriptions.empty());
		for (const auto& d : result->descriptions)
		{
			auto body = std::dynamic_pointer_cast<PhysicsBodyDescription>(d);
			ASSERT_TRUE(body);
			// The ground can be described too; x tells the box, at 20, from a body at 0.
			if (body->position.x != 0.0f) description = body;
		}
	}
	ASSERT_TRUE(description);
	// Ten steps at one radian per second turn x towards y by about 9.5 degrees.
	EXPECT_NEAR(description->rotation, 10.0f / 60.0f * PhysicsWorld::DEGREES, 0.5f);
	EXPECT_NEAR(description->omega.z, PhysicsWorld::DEGREES, 0.5f);
	EXPECT_NEAR(description->position.x, 20.0f, 1e-3f);
	EXPECT_NEAR(description->position.y, 30.0f, 1e-3f);
	// The x axis turned by a is (cos a, sin a), here about (0.986, 0.166). The check for a
	// positive i.y fixes the direction without relying on MakeRotationZ.
	Mat4 expected;
	expected.MakeRotationZ(description->rotation);
	EXPECT_NEAR(description->matrix.i.x, expected.i.x, 1e-5f);
	EXPECT_NEAR(description->matrix.i.y, expected.i.y, 1e-5f);
	EXPECT_GT(description->matrix.i.y, 0.0f);
	EXPECT_NEAR(description->matrix.t.x, 20.0f, 1e-3f);
	EXPECT_NEAR(description->matrix.t.y, 30.0f, 1e-3f);
	// The node's own matrix follows the same sign.
	EXPECT_NEAR(box->matrix.i.y, description->matrix.i.y, 1e-5f);
}

TEST_F(PlanarFixture, SensorPairPassesThroughAndIsReportedWhileSolidPairRests)
{
	struct Case
	{
		int32_t response;
		bool passes;
	};
	for (const Case& c : {Case{PhysicsWorld::RESPONSE_SENSOR, true}, Case{1, false}})
	{
		SCOPED_TRACE(c.response);
		// Each response gets a fresh manager and world, replaced before SetUp, which joins and
		// initialises whatever the members hold.
		manager = std::make_shared<PhysicsThreadManager>();
		world = std::make_shared<PhysicsWorld>();
		SetUp();
		world->SetCollisionResponse(3, 4, c.response);
		// The floor's top is at 10 and the ball's lower edge at 11. A solid ball falls one unit
		// and rests with its centre at 11; a sensor sinks past the floor's underside at -10.
		auto floor = Box(0, 0, 10, 0, 4);
		auto ball = Box(0, 12, 1, 1, 3);
		ball->collisionreporting = true;
		int reported = 0, counted = 0;
		for (int n = 0; n < 240; ++n)
		{
			const auto result = Cycle();
			reported += int(result->collisions.size());
			// The collision count is filled here although RecordStats was not called.
			counted += result->stats.collisions;
			if (c.response == PhysicsWorld::RESPONSE_SENSOR)
			{
				for (const CollisionRecord& record : result->collisions) EXPECT_EQ(record.normal, Vec3());
			}
		}
		EXPECT_GT(reported, 0);
		EXPECT_GT(counted, 0);
		EXPECT_EQ(Kit2::IsSensor(ball->body2d), c.passes);
		if (c.passes)
			EXPECT_LT(ball->matrix.t.y, -10.0f);
		else
			EXPECT_NEAR(ball->matrix.t.y, 11.0f, 0.2f);
	}
}

TEST_F(PlanarFixture, MassSetAfterTheBodyExistsSwitchesBetweenKinematicAndDynamic)
{
	// Massless, the body is kinematic and gravity leaves it be.
	auto box = Box(0, 50, 1, 0, 1);
	EXPECT_EQ(Kit2::GetType(box->body2d), Kit2::BodyType::KINEMATIC);
	for (int n = 0; n < 10; ++n) Cycle();
	EXPECT_EQ(box->matrix.t.y, 50.0f);

	// Inertia is per unit of mass: 0.5 * 2 gives the 1.0 checked below. Setting a mass also clears
	// the density.
	box->inertia = 0.5f;
	box->density = 3.0f;
	box->SetMass(2.0f);
	EXPECT_EQ(box->density, 0.0f);
	EXPECT_EQ(Kit2::GetType(box->body2d), Kit2::BodyType::DYNAMIC);
	EXPECT_FLOAT_EQ(Kit2::GetMass(box->body2d), 2.0f);
	EXPECT_NEAR(Kit2::GetInertia(box->body2d), 1.0f, 1e-5f);
	for (int n = 0; n < 30; ++n) Cycle();
	EXPECT_LT(box->matrix.t.y, 49.0f);

	// Massless again: kinematic, keeping the speed it had.
	box->SetMass(0.0f);
	EXPECT_EQ(Kit2::GetType(box->body2d), Kit2::BodyType::KINEMATIC);
	const float speed = box->GetVelocity().y;
	// It must really be falling, or an unchanged speed of zero would prove nothing.
	ASSERT_LT(speed, -1.0f);
	for (int n = 0; n < 10; ++n) Cycle();
	EXPECT_FLOAT_EQ(box->GetVelocity().y, speed);
}
