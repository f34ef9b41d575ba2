/*
 * Runs small scenes through whole world updates and checks what the entities report: characters
 * that fall, walk and crouch, a box that ignores input, and a joint that goes with its body. The
 * fixture builds a new world and floor for each test and feeds its clock from a counter. Changes
 * need updates to reach the simulation, so a test changes the scene, calls Updates, then reads the
 * entity.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "Classes/Core/Clock.h"
#include "Classes/Physics/Collider.h"
#include "Classes/Physics/Joint.h"
#include "Classes/Physics/PhysicsPlayer.h"
#include "Classes/Physics/PhysicsThreadManager.h"
#include "Classes/Physics/PhysicsWorld.h"
#include "EntitiesTestSupport.h"

using namespace Orvex;

namespace
{
	uint64_t EntityCharacterTestMicroseconds()
	{
		// One atomic step adds and returns the new value, so two readings never match, even from
		// different threads: 1000, then 2000.
		static std::atomic<uint64_t> now = 0;
		return now += 1000;
	}

	void EntityCharacterTestSleep(uint32_t) {}

	// A world with a floor whose top is y 0, updated 60 times a second.
	struct EntityCharacterFixture : ::testing::Test
	{
		std::shared_ptr<World> world = CreateWorld();
		std::shared_ptr<Pivot> floor;

		void SetUp() override
		{
			world->clock->SetTimeSource(&EntityCharacterTestMicroseconds, &EntityCharacterTestSleep);
			floor = CreatePivot(world);
			floor->SetPosition(Vec3(0, -0.5f, 0), true);
			floor->SetCollider(CreateBoxCollider(40, 1, 40));
			floor->SetCollisionType(2);
		}

		void TearDown() override { world->clock->SetTimeSource(nullptr, nullptr); }

		std::shared_ptr<Pivot> Character(const Vec3& feet)
		{
			auto character = CreatePivot(world);
			character->SetPosition(feet, true);
			character->SetCollisionType(3);
			character->SetMass(70);
			// Mode 2 is what makes the node a PhysicsPlayer, as the first test checks.
			character->SetPhysicsMode(2);
			return character;
		}

		void Updates(int count)
		{
			for (int n = 0; n < count; ++n) world->Update(60, 0, 8, 1);
		}
	};
}

TEST_F(EntityCharacterFixture, ACharacterFallsLandsAndWalksWhereItsInputSends)
{
	auto character = Character(Vec3(0, 1, 0));
	ASSERT_NE(std::dynamic_pointer_cast<Physics::PhysicsPlayer>(character->physicsNode), nullptr);
	Updates(2);
	EXPECT_TRUE(character->GetAirborne());
	Updates(60);
	EXPECT_FALSE(character->GetAirborne());
	EXPECT_NEAR(character->GetPosition(true).y, 0.0f, 0.02f);

	// Heading 90 degrees turns "forward" from +Z to +X.
	character->SetInput(90, 3, 0, 0, false, 60, 60);
	Updates(60);
	EXPECT_GT(character->GetPosition(true).x, 2.0f);
	EXPECT_NEAR(character->GetPosition(true).z, 0.0f, 0.05f);
	EXPECT_NEAR(character->GetVelocity(true).x, 3.0f, 0.2f);
}

TEST_F(EntityCharacterFixture, EntitiesThatAreNotCharactersIgnoreInputAndAreNeverAirborne)
{
	auto box = CreatePivot(world);
	box->SetPosition(Vec3(0, 5, 0), true);
	box->SetCollider(CreateBoxCollider(1, 1, 1));
	box->SetMass(1);
	box->SetInput(0, 3, 0, 5, false, 60, 60);
	Updates(10);
	// Ten updates are a sixth of a second, so the box is still in mid-air here and yet reports
	// false.
	EXPECT_FALSE(box->GetAirborne());
	EXPECT_NEAR(box->GetPosition(true).x, 0.0f, 1e-4f);
	EXPECT_EQ(std::dynamic_pointer_cast<Physics::PhysicsPlayer>(box->physicsNode), nullptr);
}

TEST_F(EntityCharacterFixture, AJointGoesWithTheBodyOfEitherEntity)
{
	world->SetGravity(0, -9.81f, 0);
	auto arm = CreatePivot(world);
	arm->SetPosition(Vec3(1, 5, 0), true);
	arm->SetCollider(CreateBoxCollider(2, 0.2f, 0.2f));
	arm->SetMass(1);
	// The hinge sits at the arm's left end: centre x 1 less half its length of 2 gives 0. Gravity
	// swings the free end down, which counts as a positive pose about -Z.
	auto hinge = CreateHingeJoint(0, 5, 0, 0, 0, -1, nullptr, arm);
	ASSERT_NE(hinge, nullptr);
	Updates(30);
	EXPECT_GT(hinge->GetPose(), 10.0f);
	std::shared_ptr<Physics::PhysicsWorld> physics = world->physicsManager->world;
	const auto joints = [&] {
		size_t count = 0;
		// The command writes to a local by reference, so it has to run before the lambda returns;
		// the updates that follow carry it out.
		world->physicsManager->AddCommand([physics, &count] { count = physics->kit3d->GetJointCount(); });
		Updates(2);
		return count;
	};
	EXPECT_EQ(joints(), 1u);
	// Physics off: the body goes on the physics thread, and the constraint with it.
	arm->SetPhysicsMode(0);
	// The hinge is still held here, so the count drops because the body went, not because the
	// joint was released.
	EXPECT_EQ(joints(), 0u);
	hinge.reset();
	Updates(2);
}

// The controller's crouch reaches its entity each step, and a ceiling too low to stand under keeps
// it crouched after the input lets go.
TEST_F(EntityCharacterFixture, TheCrouchReachesTheEntityAndALowCeilingKeepsIt)
{
	auto character = Character(Vec3(0, 0, 0));
	Updates(20);
	EXPECT_FALSE(character->crouched);
	character->SetInput(0, 0, 0, 0, true, 60, 60);
	Updates(3);
	EXPECT_TRUE(character->crouched);

	auto ceiling = CreatePivot(world);
	// The underside is at 1.7 - 0.5 = 1.2, above the crouched character but too low to stand
	// under.
	ceiling->SetPosition(Vec3(0, 1.7f, 0), true);
	ceiling->SetCollider(CreateBoxCollider(4, 1, 4));
	ceiling->SetCollisionType(2);
	// The ceiling must be in the simulation before the crouch is let go, or the character would
	// simply stand up.
	Updates(3);
	character->SetInput(0, 0, 0, 0, false, 60, 60);
	Updates(3);
	EXPECT_TRUE(character->crouched);

	// Input arrives every frame in a game; with the ceiling gone the next one stands it up.
	ceiling.reset();
	Updates(2);
	character->SetInput(0, 0, 0, 0, false, 60, 60);
	Updates(3);
	EXPECT_FALSE(character->crouched);
}
