/*
 * Walks a character controller through a 3-D world and checks where its feet end up. The fixture
 * places boxes and players relative to a movable origin, sets an input once that holds until
 * replaced, and steps the world directly at 60 steps a second. The tests cover settling, climbing
 * and being blocked, jumping, crouching under a ceiling, pushing loose boxes, riding a moving
 * platform, and repeating the same walk far from the origin. Some effects of SetInput, such as
 * waking up or standing, show before the next step.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Classes/Physics/PhysicsPlayer.h"
#include "Classes/Physics/PhysicsShape.h"
#include "Classes/Physics/PhysicsWorld.h"

using namespace Orvex;
using namespace Orvex::Physics;

namespace
{
	// Collision types: movable boxes, fixed surroundings and the controller. SetUp decides which
	// pairs respond to each other.
	constexpr int32_t PlayerTestProp = 1;
	constexpr int32_t PlayerTestScene = 2;
	constexpr int32_t PlayerTestPlayer = 3;

	// A 3-D physics world stepped right here, 60 times a second, with a floor whose top is y 0
	// around origin (unless told otherwise).
	struct PhysicsPlayerFixture : ::testing::Test
	{
		std::shared_ptr<PhysicsWorld> world = std::make_shared<PhysicsWorld>();
		// Added to each position given to Box and Player and taken off again by Feet, so a test
		// can move its whole scene without changing its numbers.
		Vec3 origin;

		void SetUp() override
		{
			world->kind = PhysicsWorld::SPATIAL;
			world->Initialize();
			// Players meet the scene and props, and props meet the scene and each other. No
			// response is set between two players.
			for (const auto& [a, b] : {std::pair{PlayerTestPlayer, PlayerTestScene}, std::pair{PlayerTestPlayer, PlayerTestProp},
					 std::pair{PlayerTestProp, PlayerTestScene}, std::pair{PlayerTestProp, PlayerTestProp}})
				world->SetCollisionResponse(a, b, 1);
		}

		std::shared_ptr<PhysicsNode> Box(const Vec3& centre, const Vec3& size, float mass = 0.0f, int32_t type = PlayerTestScene, const Vec3& turn = Vec3())
		{
			auto shape = std::make_shared<PhysicsShape>();
			shape->box = true;
			shape->size = size;
			auto node = std::make_shared<PhysicsNode>();
			node->world = world;
			node->shape = shape;
			node->matrix = Mat4(origin + centre, turn, Vec3(1, 1, 1));
			node->mass = mass;
			node->collisiontype = type;
			node->CreateBody();
			return node;
		}

		std::shared_ptr<PhysicsNode> Floor() { return Box(Vec3(0, -0.5f, 0), Vec3(40, 1, 40)); }

		std::shared_ptr<PhysicsPlayer> Player(const Vec3& feet = Vec3())
		{
			auto player = std::make_shared<PhysicsPlayer>();
			player->world = world;
			player->collisiontype = PlayerTestPlayer;
			Mat4 at;
			// The matrix marks the feet, not the middle of the body, so a player at height 0
			// stands on the floor.
			at.t = Vec4(origin + feet, 1.0f);
			player->SetMatrix(at);
			player->CreateBody();
			player->SetMass(70.0f);
			return player;
		}

		static void Walk(PhysicsPlayer& player, float move, float jump = 0.0f, bool crouch = false, float angle = 0.0f)
		{
			// Starts from a fresh input each time, so a call without a jump or crouch also takes
			// back an earlier one.
			PhysicsPlayer::ControllerInput input;
			input.angle = angle;
			input.move = move;
			input.jump = jump;
			input.crouch = crouch;
			input.maxacceleration = 60.0f;
			input.maxdeceleration = 60.0f;
			player.SetInput(input);
		}

		void Steps(int count)
		{
			for (int n = 0; n < count; ++n)
			{
				world->Update(8, 1, 0, 60);
				// The lists that stepping can fill are emptied by hand, since these tests do not
				// read them and they would otherwise carry over into later steps.
				for (auto& list : world->movedbodies) list.clear();
				for (auto& list : world->collisionlists) list.clear();
			}
		}

		Vec3 Feet(const PhysicsPlayer& player) const { return player.currentmatrix.t.xyz() - origin; }
	};
}

TEST_F(PhysicsPlayerFixture, StandingStillSettlesAfterOneStepAndInputWakesIt)
{
	auto floor = Floor();
	auto player = Player();
	// A new player counts as airborne until a step has looked for ground under it.
	EXPECT_TRUE(player->GetAirborne());
	Steps(1);
	EXPECT_TRUE(player->settled);
	EXPECT_FALSE(player->GetAirborne());
	EXPECT_NEAR(Feet(*player).y, 0.0f, 0.01f);
	Walk(*player, 3.0f);
	// The input alone must clear the settled state, or the next step could pass the player over
	// and it would never start walking.
	EXPECT_FALSE(player->settled);
	Steps(30);
	// Half a second at 3 units a second is 1.5 at most; the bound leaves room for speeding up.
	EXPECT_GT(Feet(*player).z, 1.0f);
	EXPECT_NEAR(Feet(*player).y, 0.0f, 0.02f);
	EXPECT_FALSE(player->GetAirborne());
}

TEST_F(PhysicsPlayerFixture, AStepBelowTheStepHeightIsClimbedAndAHigherOneBlocks)
{
	const struct
	{
		float height;
		bool climbed;
	} cases[] = {{0.5f, true}, {0.6f, false}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.height);
		// The case's index shifts its scene by 100 units along x, so the 40-wide floors of the two
		// cases do not overlap in the shared world.
		origin = Vec3(float(&c - cases) * 100.0f, 0, 0);
		auto floor = Floor();
		// Centred at half its height so that it stands on the floor, with its front face at z 2.
		auto step = Box(Vec3(0, c.height * 0.5f, 3), Vec3(4, c.height, 2));
		auto player = Player();
		Walk(*player, 3.0f);
		Steps(90);
		if (c.climbed)
		{
			EXPECT_GT(Feet(*player).z, 2.5f);
			EXPECT_NEAR(Feet(*player).y, c.height, 0.02f);
		}
		else
		{
			// A blocked player has to stay at least 0.35 short of the face at z 2, that is below
			// 1.65.
			EXPECT_LT(Feet(*player).z, 2.0f - 0.35f);
			EXPECT_NEAR(Feet(*player).y, 0.0f, 0.02f);
		}
	}
}

TEST_F(PhysicsPlayerFixture, ASlopeSteeperThanTheMaximumIsNotClimbed)
{
	auto floor = Floor();
	// A 50-degree ramp rising toward +Z, its foot at z 2.
	auto ramp = Box(Vec3(0, 0, 4), Vec3(4, 0.2f, 8), 0.0f, PlayerTestScene, Vec3(50, 0, 0));
	auto player = Player();
	Walk(*player, 3.0f);
	// Two seconds at 3 units a second would take a free walker about 6 units, well past the bound
	// checked below.
	Steps(120);
	EXPECT_LT(Feet(*player).y, 0.6f);
	EXPECT_LT(Feet(*player).z, 2.5f);
}

TEST_F(PhysicsPlayerFixture, AJumpActsOnceAndTheControllerLandsAgain)
{
	auto floor = Floor();
	auto player = Player();
	// One step first, so that the player has found the ground before it is told to jump.
	Steps(1);
	Walk(*player, 0.0f, 5.0f);
	Steps(1);
	// The step uses the jump up. If it stayed in the input, the player would jump again on each
	// landing.
	EXPECT_EQ(player->movement.y, 0.0f);
	EXPECT_TRUE(player->GetAirborne());
	float highest = 0.0f;
	// Two seconds, enough for the rise, the fall and the landing.
	for (int n = 0; n < 120; ++n)
	{
		Steps(1);
		highest = std::max(highest, Feet(*player).y);
	}
	// The body climbs a quarter of the way a step toward where the controller rises to, so a jump
	// of 5 units a second, 1.27 high unsmoothed, lifts it about a quarter of that, once.
	EXPECT_GT(highest, 0.25f);
	EXPECT_LT(highest, 0.5f);
	EXPECT_NEAR(Feet(*player).y, 0.0f, 0.02f);
	EXPECT_FALSE(player->GetAirborne());
}

TEST_F(PhysicsPlayerFixture, ReleasingCrouchUnderALowCeilingStaysCrouched)
{
	auto floor = Floor();
	// The underside is at y 1.3 - 0.1 = 1.2, with room for a crouched player but not for a
	// standing one.
	auto ceiling = Box(Vec3(0, 1.3f, 0), Vec3(4, 0.2f, 4));
	auto player = Player();
	Walk(*player, 0.0f, 0.0f, true);
	Steps(2);
	EXPECT_TRUE(player->GetCrouched());
	Walk(*player, 0.0f, 0.0f, false);
	// Checked before stepping: releasing crouch tests for headroom at once, and the later steps
	// must not stand the player up either.
	EXPECT_TRUE(player->GetCrouched());
	Steps(2);
	EXPECT_TRUE(player->GetCrouched());

	// In the open it stands up.
	auto outside = Player(Vec3(10, 0, 0));
	Walk(*outside, 0.0f, 0.0f, true);
	Steps(1);
	Walk(*outside, 0.0f, 0.0f, false);
	EXPECT_FALSE(outside->GetCrouched());
}

TEST_F(PhysicsPlayerFixture, WalkingIntoABoxWithMassPushesItAndAStaticOneStaysPut)
{
	auto floor = Floor();
	auto loose = Box(Vec3(0, 0.5f, 2), Vec3(1, 1, 1), 1.0f, PlayerTestProp);
	// Same size and type as the loose box, so having no mass is the only difference that matters.
	auto fixed = Box(Vec3(5, 0.5f, 2), Vec3(1, 1, 1), 0.0f, PlayerTestProp);
	auto pushing = Player();
	auto blocked = Player(Vec3(5, 0, 0));
	Walk(*pushing, 3.0f);
	Walk(*blocked, 3.0f);
	Steps(90);
	EXPECT_GT(loose->matrix.t.z, 2.5f);
	// Pushed along, not thrown: it stays about where the walk takes it.
	EXPECT_LT(loose->matrix.t.z, 6.0f);
	EXPECT_GT(Feet(*pushing).z, 1.0f);
	EXPECT_EQ(fixed->matrix.t.z, 2.0f);
	// Walking against a box without mass must not gather a push on it either.
	EXPECT_EQ(fixed->force, Vec3());
	// The box's near face is at z 1.5, so the player stays below 1.15.
	EXPECT_LT(Feet(*blocked).z, 1.5f - 0.35f);
}

TEST_F(PhysicsPlayerFixture, OnAMovingPlatformTheGroundedControllerKeepsItsPointVelocity)
{
	// Its top is at y -4.5. A player that slipped off the platform could land here and be grounded
	// again, so the x position is checked as well.
	auto floor = Box(Vec3(0, -5, 0), Vec3(40, 1, 40));
	// Far heavier than the 70 of the player, so standing on it hardly slows or tilts it. Without
	// gravity and damping it keeps gliding at 1 unit a second.
	auto platform = Box(Vec3(0, -0.5f, 0), Vec3(6, 1, 6), 1000.0f, PlayerTestScene);
	platform->SetGravityMode(false);
	platform->SetDamping(0, 0);
	platform->SetVelocity(1, 0, 0);
	auto player = Player();
	Steps(60);
	EXPECT_FALSE(player->GetAirborne());
	EXPECT_NEAR(player->groundvelocity.x, 1.0f, 0.05f);
	EXPECT_NEAR(Feet(*player).x, platform->matrix.t.x, 0.1f);
	// The platform covers about 1 unit in 60 steps, and the player, given no input, has to be
	// carried along with it.
	EXPECT_GT(Feet(*player).x, 0.8f);
}

TEST_F(PhysicsPlayerFixture, TheSameWalkFarFromTheOriginTakesTheSamePath)
{
	std::vector<Vec3> paths[2];
	for (int far = 0; far < 2; ++far)
	{
		// Both runs share one world, so even the near scene is moved away to z -200. Feet takes
		// the origin off again, which makes the two paths comparable.
		origin = far ? Vec3(10000, 0, 10000) : Vec3(0, 0, -200);
		auto floor = Floor();
		auto step = Box(Vec3(0, 0.25f, 3), Vec3(4, 0.5f, 2));
		auto player = Player();
		Walk(*player, 3.0f, 0.0f, false, 20.0f);
		for (int n = 0; n < 90; ++n)
		{
			Steps(1);
			// Recorded after each step, so the paths must agree all the way, over the climb too,
			// and not just where they end.
			paths[far].push_back(Feet(*player));
		}
	}
	// A float 10000 units out holds about a thousandth of a unit.
	for (size_t n = 0; n < paths[0].size(); ++n) ASSERT_LT((paths[0][n] - paths[1][n]).Length(), 0.002f) << n;
}

