/*
 * Steps physics worlds and checks what comes back. Most tests use the fixture: settings and
 * commands are queued on the manager, Submit runs them and then one world step, and WaitResult
 * hands back the frame's descriptions, contacts and statistics. Small subclasses of the world, the
 * kit and the player stand in for several kit threads, a character controller or a step that
 * throws. A few tests call PhysicsWorld directly, and one goes through the World that owns a
 * physics manager.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "Classes/Entities/World.h"
#include "Classes/Physics/PhysicsDescription.h"
#include "Classes/Physics/PhysicsNode.h"
#include "Classes/Physics/PhysicsPlayer.h"
#include "Classes/Physics/PhysicsThreadManager.h"
#include "Classes/Physics/PhysicsThreadResult.h"
#include "Classes/Physics/PhysicsWorld.h"

using namespace Orvex;
using namespace Orvex::Physics;
using Kit = Platform::Kit3D;

namespace
{
	Mat4 PhysicsThreadFixtureAt(float x, float y, float z)
	{
		Mat4 m;
		m.MakeTranslation(x, y, z);
		return m;
	}

	// A manager that runs each batch inside Submit, over a 3-D world with a floor (scene type,
	// top at y 0), stepping at 60 per second as a world update would ask.
	struct PhysicsThreadFixture : ::testing::Test
	{
		std::shared_ptr<PhysicsThreadManager> manager = std::make_shared<PhysicsThreadManager>();
		std::shared_ptr<PhysicsWorld> world = std::make_shared<PhysicsWorld>();
		std::shared_ptr<PhysicsNode> floor;
		int64_t frame = 0;

		// The kind has to be set before Initialize, which makes the kit world for it, and the
		// floor comes last because its body is created in that kit. The floor is 1 high and
		// centred at y -0.5, so its top is at 0.
		void SetUp() override
		{
			manager->singlethreaded = true;
			world->kind = PhysicsWorld::SPATIAL;
			manager->world = world;
			world->Initialize();
			world->SetCollisionResponse(1, 2, 1);
			floor = Node(Kit::Collision::Box(Vec3(20, 1, 20)), Vec3(0, -0.5f, 0), 0.0f, 2);
		}

		std::shared_ptr<PhysicsNode> Node(const std::shared_ptr<Kit::Collision>& shape, const Vec3& position, float mass, int32_t type)
		{
			auto node = std::make_shared<PhysicsNode>();
			node->world = world;
			node->collision = shape;
			node->matrix.MakeTranslation(position);
			node->mass = mass;
			node->collisiontype = type;
			node->CreateBody();
			return node;
		}

		// The cast passes a null result through, which is what a failed step gives, so a test that
		// could meet one has to check first.
		std::shared_ptr<PhysicsThreadResult> Cycle()
		{
			manager->PostSettings(++frame, 60, 0, 8, 1);
			EXPECT_TRUE(manager->Submit());
			return std::static_pointer_cast<PhysicsThreadResult>(manager->WaitResult());
		}
	};

	// Stands for a kit running its callbacks on eight threads: each records the same body.
	class EightThreadWorld : public PhysicsWorld
	{
	public:
		PhysicsNode* node = nullptr;

		// The lambda takes k by value because the loop changes it, and each thread appends only to
		// its own slot. All are joined before returning, since the lists are read once Update is
		// done.
		void Update(int32_t iterations, int32_t substeps, int32_t threads, int32_t frequency) override
		{
			PhysicsWorld::Update(iterations, substeps, threads, frequency);
			std::vector<std::thread> workers;
			for (int k = 0; k < 8; ++k)
			{
				workers.emplace_back([this, k] { kit3d->Critical(k, [&] { movedbodies[size_t(k)].push_back(node); }); });
			}
			for (std::thread& worker : workers) worker.join();
		}
	};

	// A kit that offers eight worker threads.
	class EightThreadKit : public Kit
	{
	public:
		// Three is neither one nor the maximum, so a request that leaves the count alone can be
		// told apart.
		int count = 3;
		int GetMaxThreadCount() const override { return 8; }
		int GetThreadCount() const override { return count; }
		void SetThreadCount(int value) override { count = value; }
	};

	// Stands for a character controller: a kinematic box that notes each step it is given.
	class CountingPlayer : public PhysicsPlayer
	{
	public:
		std::vector<float> steps;

		// Makes the kinematic body straight in the kit, without CreateBody, and stores this node
		// as its user data so that a contact can be traced back to it.
		void Place(const std::shared_ptr<PhysicsWorld>& owner, const Vec3& position, int32_t type)
		{
			world = owner;
			collisiontype = type;
			kit3d = owner->kit3d.get();
			matrix.MakeTranslation(position);
			body = kit3d->CreateBody(Kit::Collision::Box(Vec3(1)), matrix, true);
			Kit::SetUserData(body, this);
		}
		void Update(float timescale) override { steps.push_back(timescale); }
	};

	class ThrowingWorld : public PhysicsWorld
	{
	public:
		void Update(int32_t, int32_t, int32_t, int32_t) override { throw std::runtime_error("step failed"); }
	};
}

TEST_F(PhysicsThreadFixture, FallingBodyIsDescribedWhileItMovesAndReportsItsContacts)
{
	auto ball = Node(Kit::Collision::Sphere(0.5f), Vec3(0, 2, 0), 1.0f, 1);
	ball->collisionreporting = true;
	auto result = Cycle();
	ASSERT_TRUE(result);
	EXPECT_EQ(result->frame, frame);
	ASSERT_EQ(result->descriptions.size(), 1u);
	auto description = std::dynamic_pointer_cast<PhysicsBodyDescription>(result->descriptions[0]);
	ASSERT_TRUE(description);
	EXPECT_LT(description->matrix.t.y, 2.0f);
	EXPECT_LT(description->velocity.y, 0.0f);

	bool touched = false;
	// 300 steps are five seconds, enough for a fall of 1.5 units to end and the ball to go to
	// sleep.
	for (int n = 0; n < 300; ++n)
	{
		result = Cycle();
		for (const CollisionRecord& record : result->collisions)
		{
			touched = true;
			EXPECT_GT(std::abs(record.normal.y), 0.99f);
		}
	}
	EXPECT_TRUE(touched);
	EXPECT_NEAR(ball->matrix.t.y, 0.5f, 0.01f);
	// At rest and asleep: a quiet step describes nothing and reports nothing.
	EXPECT_TRUE(result->descriptions.empty());
	EXPECT_TRUE(result->collisions.empty());
}

TEST_F(PhysicsThreadFixture, ReportOnlyPairsPassThroughWithOneZeroRecordPerStep)
{
	world->SetCollisionResponse(1, 2, PhysicsWorld::RESPONSE_REPORT);
	// Radius 0.5 at height 0.45 overlaps the floor by 0.05 from the start, so each of the first
	// three steps has a record.
	auto ball = Node(Kit::Collision::Sphere(0.5f), Vec3(0, 0.45f, 0), 1.0f, 1);
	for (int n = 0; n < 3; ++n)
	{
		const auto result = Cycle();
		ASSERT_EQ(result->collisions.size(), 1u) << n;
		EXPECT_EQ(result->collisions[0].normal, Vec3());
		EXPECT_EQ(result->collisions[0].position, Vec3());
	}
	for (int n = 0; n < 60; ++n) Cycle();
	// The floor's underside is at -1, so the ball's centre has gone right through.
	EXPECT_LT(ball->matrix.t.y, -1.0f);
}

TEST_F(PhysicsThreadFixture, StatisticsAreCountedOnlyWhenRecorded)
{
	auto ball = Node(Kit::Collision::Sphere(0.5f), Vec3(0, 0.5f, 0), 1.0f, 1);
	ball->collisionreporting = true;
	auto result = Cycle();
	EXPECT_EQ(result->stats.threads, 1);
	EXPECT_EQ(result->stats.activebodies, 0);
	EXPECT_EQ(result->stats.substeps, 0);
	EXPECT_EQ(result->stats.iterations, 0);
	EXPECT_EQ(result->stats.collisions, 0);
	// The body did move, so the zeros above come from recording being off; the thread count is
	// filled in either way.
	EXPECT_FALSE(result->descriptions.empty());

	// The command runs in the batch of the next Submit, ahead of the step, so that same cycle is
	// already counted.
	manager->AddCommand([w = world] { w->RecordStats(true); });
	result = Cycle();
	EXPECT_EQ(result->stats.activebodies, 1);
	EXPECT_EQ(result->stats.substeps, 1);
	EXPECT_EQ(result->stats.iterations, 8);
	EXPECT_GT(result->stats.collisions, 0);
	EXPECT_EQ(result->stats.collisions, int32_t(result->collisions.size()));
}

TEST_F(PhysicsThreadFixture, BodyMovedOnSeveralKitThreadsIsDescribedOnce)
{
	auto eight = std::make_shared<EightThreadWorld>();
	eight->kind = PhysicsWorld::SPATIAL;
	eight->Initialize();
	// Both the manager and the fixture switch to this world, because Node makes bodies in the
	// fixture's one.
	manager->world = eight;
	world = eight;
	// Massless, so the step does not move it and only the eight threads list it as moved.
	auto box = Node(Kit::Collision::Box(Vec3(1)), Vec3(0, 5, 0), 0.0f, 1);
	eight->node = box.get();
	manager->AddCommand([w = eight] { w->RecordStats(true); });
	const auto result = Cycle();
	ASSERT_EQ(result->descriptions.size(), 1u);
	EXPECT_EQ(result->stats.activebodies, 1);
	// The lists must be emptied each cycle, or old entries would be described again.
	for (const auto& list : eight->movedbodies) EXPECT_TRUE(list.empty());
}

// The third argument of Update is the thread request: 0 keeps the kit's count, 200 is cut to the 8
// it offers, and 2 is taken as it is.
TEST(PhysicsWorld, ThreadRequestsAreClampedToTheKitAndZeroKeepsTheCount)
{
	PhysicsWorld world;
	world.kind = PhysicsWorld::SPATIAL;
	world.kit3d = std::make_unique<EightThreadKit>();
	world.Update(4, 1, 0, 60);
	EXPECT_EQ(world.stats.threads, 3);
	world.Update(4, 1, 200, 60);
	EXPECT_EQ(world.threadcount, 8);
	EXPECT_EQ(world.stats.threads, 8);
	world.Update(4, 1, 0, 60);
	EXPECT_EQ(world.stats.threads, 8);
	world.Update(4, 1, 2, 60);
	EXPECT_EQ(world.threadcount, 2);

	// Statistics count the slots of the threads in use.
	world.RecordStats(true);
	PhysicsNode node;
	world.movedbodies[1].push_back(&node);
	world.movedbodies[5].push_back(&node);
	// The count was left at 2, so slot 5 is included only because this call raises it to 8 first.
	// Entries are counted here, so one node in two slots gives 2.
	world.Update(4, 1, 8, 60);
	EXPECT_EQ(world.stats.activebodies, 2);
	EXPECT_EQ(world.stats.iterations, 4);
}

TEST_F(PhysicsThreadFixture, CycleOutcomes)
{
	// A batch that raises the stop flag: no step, nothing queued.
	manager->AddCommand([m = manager.get()] { m->Stop(); });
	EXPECT_FALSE(manager->Submit());
	std::vector<std::shared_ptr<Object>> results;
	manager->GetResults(results);
	EXPECT_TRUE(results.empty());

	// No kit chosen: an empty result, so a waiting world is never left blocked.
	auto none = std::make_shared<PhysicsThreadManager>();
	none->singlethreaded = true;
	none->world = std::make_shared<PhysicsWorld>();
	EXPECT_TRUE(none->Submit());
	none->GetResults(results);
	ASSERT_EQ(results.size(), 1u);
	EXPECT_EQ(results[0], nullptr);

	// A failing step still answers, empty, and the next one runs.
	auto failing = std::make_shared<PhysicsThreadManager>();
	failing->singlethreaded = true;
	failing->world = std::make_shared<ThrowingWorld>();
	failing->world->kind = PhysicsWorld::SPATIAL;
	results.clear();
	// Submitted twice: the exception of the first step must not keep the second from running, and
	// each leaves one null result.
	EXPECT_TRUE(failing->Submit());
	EXPECT_TRUE(failing->Submit());
	failing->GetResults(results);
	ASSERT_EQ(results.size(), 2u);
	EXPECT_EQ(results[0], nullptr);
	EXPECT_EQ(results[1], nullptr);
}

TEST(PhysicsWorld, ResponsesAreUnorderedPairsAndLookupsAddNothing)
{
	PhysicsWorld world;
	world.SetCollisionResponse(3, 1, 1);
	EXPECT_EQ(world.GetCollisionResponse(1, 3), 1);
	world.SetCollisionResponse(3, 1, 0);
	EXPECT_EQ(world.GetCollisionResponse(1, 3), 0);
	EXPECT_EQ(world.GetCollisionResponse(2, 2), 0);
	// Setting 0 overwrites the pair's entry and does not remove it, and asking for (2, 2) adds
	// none, so one entry remains.
	EXPECT_EQ(world.responses.size(), 1u);
	world.ClearCollisionResponses();
	EXPECT_TRUE(world.responses.empty());

	// A second initialise keeps the kit world and its bodies.
	world.kind = PhysicsWorld::SPATIAL;
	world.Initialize();
	Kit* kit = world.kit3d.get();
	world.Initialize();
	EXPECT_EQ(world.kit3d.get(), kit);
}

TEST(PhysicsWorld, WorldPostsItsDefaultsAndChangesToItsPhysicsWorld)
{
	const auto world = CreateWorld();
	const auto physics = world->physicsManager->world;
	ASSERT_TRUE(physics);
	EXPECT_EQ(physics->kind, PhysicsWorld::SPATIAL);
	EXPECT_EQ(world->GetCollisionResponse(2, 2), 0);
	const size_t entries = world->collisionResponses.size();
	world->SetCollisionResponse(3, 1, 0);
	world->SetGravity(0, -5, 0);
	world->RecordStats(true);
	// The setters above only post their changes; the physics world has them once a batch has run,
	// so the checks come after WaitResult.
	world->physicsManager->PostSettings(1, 60, 0, 4, 1);
	world->physicsManager->Submit();
	world->physicsManager->WaitResult();
	EXPECT_EQ(world->collisionResponses.size(), entries);
	EXPECT_EQ(physics->responses, world->collisionResponses);
	EXPECT_EQ(physics->GetCollisionResponse(1, 3), 0);
	EXPECT_EQ(physics->GetCollisionResponse(3, 2), 1);
	EXPECT_EQ(physics->GetCollisionResponse(5, 5), 0);
	EXPECT_EQ(physics->gravity, Vec3(0, -5, 0));
	EXPECT_TRUE(physics->recordstats);
	EXPECT_TRUE(physics->kit3d);
}

TEST_F(PhysicsThreadFixture, CharactersStepThemselvesBeforeTheKitUntilTheyAreGone)
{
	auto player = std::make_shared<CountingPlayer>();
	auto gone = std::make_shared<CountingPlayer>();
	// The list does not own its characters: after gone.reset() that entry is dead and the step
	// drops it, while player, listed twice, steps twice.
	world->characters = {player, gone, player};
	gone.reset();
	manager->PostSettings(++frame, 30, 0, 8, 1);
	ASSERT_TRUE(manager->Submit());
	manager->WaitResult();
	// The time scale is 60 over the frequency: 30 per second gives 2, and 60 gives 1.
	EXPECT_EQ(player->steps, std::vector<float>({2.0f, 2.0f}));
	ASSERT_EQ(world->characters.size(), 2u);
	Cycle();
	EXPECT_EQ(player->steps, std::vector<float>({2.0f, 2.0f, 1.0f, 1.0f}));
	EXPECT_TRUE(player->IsCharacter());
	EXPECT_FALSE(floor->IsCharacter());
}

TEST_F(PhysicsThreadFixture, BodyComingToTouchARestingCharacterWakesIt)
{
	struct Case
	{
		int32_t response;
		bool wakes;
	};
	for (const Case& c : {Case{1, true}, Case{0, false}, Case{PhysicsWorld::RESPONSE_REPORT, false}})
	{
		SCOPED_TRACE(c.response);
		world->SetCollisionResponse(1, 3, c.response);
		auto player = std::make_shared<CountingPlayer>();
		player->Place(world, Vec3(0, 5, 0), 3);
		player->settled = true;
		// Centres 0.8 apart with boxes 1 wide overlap by 0.2, so the first step already has the
		// contact. Only the solid response may clear settled.
		auto crate = Node(Kit::Collision::Box(Vec3(1)), Vec3(0.8f, 5, 0), 1.0f, 1);
		Cycle();
		EXPECT_EQ(player->settled, !c.wakes);
	}
}

TEST_F(PhysicsThreadFixture, MassTakesInertiaAndCentreFromTheCollision)
{
	struct Case
	{
		const char* name;
		std::shared_ptr<Kit::Collision> shape;
		Vec3 inertia;
		Vec3 centre;
	};
	// For mass 4, a box of side 2 has 4 * (4 + 4) / 12, about 2.67, and a ball of radius 1 has 0.4
	// * 4 = 1.6. The placed ball's inertia is about its own centre, not the node's origin, which
	// would add 4 * 9 on x.
	const Case cases[] = {
		{"box", Kit::Collision::Box(Vec3(2)), Vec3(4.0f * 8.0f / 12.0f), Vec3()},
		// Nothing to turn: a thousandth of the mass on each axis.
		{"empty", Kit::Collision::Compound({}), Vec3(0.004f), Vec3()},
		{"placed ball", Kit::Collision::Instance(Kit::Collision::Sphere(1), PhysicsThreadFixtureAt(0, 0, 3)), Vec3(1.6f), Vec3(0, 0, 3)},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		auto node = Node(c.shape, Vec3(0, 10, 0), 4.0f, 1);
		EXPECT_NEAR(Kit::GetInertia(node->body).x, c.inertia.x, 1e-4f);
		EXPECT_NEAR(Kit::GetInertia(node->body).z, c.inertia.z, 1e-4f);
		EXPECT_EQ(Kit::GetCentreOfMass(node->body), c.centre);
		EXPECT_EQ(Kit::GetMatrix(node->body).GetPosition(), Vec3(0, 10, 0));

		// Massless it holds still; given mass again it falls, turning as before.
		node->SetMass(0.0f);
		Cycle();
		// Exact, not near: a massless body is not moved at all.
		EXPECT_EQ(node->matrix.t.y, 10.0f);
		node->SetMass(4.0f);
		EXPECT_NEAR(Kit::GetInertia(node->body).x, c.inertia.x, 1e-4f);
		Cycle();
		EXPECT_LT(node->matrix.t.y, 10.0f);
	}
}
