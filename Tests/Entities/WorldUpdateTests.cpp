/*
 * Runs whole world updates with real physics bodies and checks what reaches the entities. An
 * update starts waiting components, and unless the world is paused it takes in the results of the
 * previous physics step and submits the next one, so entities trail their bodies by one update.
 * The fixture installs a fake clock before starting physics, and bodies are created through
 * commands queued to the physics manager. Tests then count updates exactly: the first one submits
 * a step, and the second is the first that can move an entity.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Classes/Assets/Material.h"
#include "Classes/Core/Clock.h"
#include "Classes/Entities/ActorBase.h"
#include "Classes/Entities/ComponentBase.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/Model.h"
#include "Classes/Physics/Collision.h"
#include "Classes/Physics/PhysicsNode.h"
#include "Classes/Physics/PhysicsShape.h"
#include "Classes/Physics/PhysicsThreadManager.h"
#include "Classes/Physics/PhysicsWorld.h"
#include "EntitiesTestSupport.h"

using namespace Orvex;
using Testing::RaisedBy;

namespace
{
	// The clock runs a millisecond per reading and never sleeps, so updates do not wait out frames.
	uint64_t WorldUpdateTestMicroseconds()
	{
		static uint64_t now = 0;
		return now += 1000;
	}

	void WorldUpdateTestSleep(uint32_t) {}

	// Records the contacts it is told of.
	struct WorldUpdateToucher : Pivot
	{
		// These are owning pointers: an entity recorded here cannot die until the list is cleared.
		std::vector<std::shared_ptr<Entity>> touched;
		std::vector<std::shared_ptr<Object>> materials;
		bool ReportCollision(const std::shared_ptr<Entity>& other, const Vec3&, const Vec3&, float, const std::shared_ptr<Object>& material) override
		{
			touched.push_back(other);
			materials.push_back(material);
			return false;
		}
	};

	struct WorldUpdateFixture : ::testing::Test
	{
		std::shared_ptr<World> world = CreateWorld();

		void SetUp() override
		{
			// The clock is replaced before physics starts, so no update reads the real time or
			// sleeps.
			world->clock->SetTimeSource(&WorldUpdateTestMicroseconds, &WorldUpdateTestSleep);
			world->StartPhysics();
		}

		void TearDown() override
		{
			world->clock->SetTimeSource(nullptr, nullptr);
		}

		// An entity given a box body the way the entity's own physics settings will give it.
		template <typename T = Pivot>
		std::shared_ptr<T> Body(const Vec3& position, const Vec3& size, float mass, int32_t type = 1)
		{
			auto entity = std::make_shared<T>();
			entity->world = world;
			// The world's list does not own the entity; the caller must keep the returned pointer
			// for as long as the entity should live.
			world->entities.push_back(entity);
			entity->SetPosition(position, true);
			entity->physicsMode = 2;
			entity->mass = mass;
			auto shape = std::make_shared<Physics::PhysicsShape>();
			shape->box = true;
			shape->size = size;
			auto node = std::make_shared<Physics::PhysicsNode>();
			node->entity = entity;
			node->world = world->physicsManager->world;
			node->shape = shape;
			// Copied from the entity, so the position has to be set before this line or the body
			// would start elsewhere.
			node->matrix = entity->matrix;
			node->mass = mass;
			node->collisiontype = type;
			node->collisionreporting = true;
			// The body is made when the manager runs its commands, not here. The lambda shares
			// ownership of the node, which keeps it alive until then.
			world->physicsManager->AddCommand([node] { node->CreateBody(); });
			entity->physicsNode = node;
			return entity;
		}

		void Updates(int count)
		{
			// Sixty updates per second, no extra threads, eight iterations and one substep, so
			// each update advances physics by 1/60 second.
			for (int n = 0; n < count; ++n) world->Update(60, 0, 8, 1);
		}
	};
}

TEST_F(WorldUpdateFixture, ArgumentsAreCheckedInOrder)
{
	const struct
	{
		int32_t frequency, threads, iterations, substeps;
		const char* message;
	} cases[] = {
		{0, 0, 1, 1, "Frequency must be greater than zero."},
		{60, -1, -1, 0, "Threads must be zero or greater."},
		{60, 0, -1, 0, "Iterations must be zero or greater."},
		{60, 0, 0, 0, "Substeps must be one or greater."},
	};
	// Rows with several bad values show which check comes first: {60, -1, -1, 0} is wrong in three
	// places and only the threads are named.
	for (const auto& c : cases)
		EXPECT_EQ(RaisedBy([&] { world->Update(c.frequency, c.threads, c.iterations, c.substeps); }), c.message);
	// The checks come before a step is submitted, so a refused call leaves nothing in flight.
	EXPECT_FALSE(world->physicsInFlight);
}

TEST_F(WorldUpdateFixture, APausedWorldStartsComponentsAndGoesNoFurther)
{
	auto actor = std::make_shared<ActorBase>();
	auto component = std::make_shared<ComponentBase>();
	actor->components.push_back(component);
	// The actor has no entity, so the test queues it by hand instead of going through
	// AddComponent.
	world->pendingStarts.insert(actor);
	world->Pause();
	Updates(1);
	EXPECT_TRUE(component->started);
	EXPECT_FALSE(world->physicsInFlight);
	world->Resume();
	Updates(1);
	EXPECT_TRUE(world->physicsInFlight);
}

TEST_F(WorldUpdateFixture, BodiesMoveOneStepBehindAndComeToRestOnTheFloor)
{
	auto floor = Body(Vec3(0, -0.5f, 0), Vec3(20, 1, 20), 0.0f, 2);
	world->SetCollisionResponse(1, 2, 1);
	auto box = Body(Vec3(0, 3, 0), Vec3(1, 1, 1), 1.0f);
	Updates(1);
	// The first update has only submitted a step and has no result to apply, so the height is
	// exactly unchanged.
	EXPECT_EQ(box->GetPosition(true).y, 3.0f);
	Updates(1);
	EXPECT_LT(box->GetPosition(true).y, 3.0f);
	EXPECT_LT(box->velocity.y, 0.0f);
	Updates(180);
	// The floor's top is at -0.5 + 0.5 = 0, so a unit box rests with its centre at 0.5. Falling
	// 2.5 units takes about 0.7 seconds, some 43 updates; 180 leave time to settle.
	EXPECT_NEAR(box->GetPosition(true).y, 0.5f, 0.05f);
	EXPECT_EQ(floor->GetPosition(true).y, -0.5f);
}

TEST_F(WorldUpdateFixture, OnlyMassiveBodiesInPhysicsMoveAndProgramMovesWin)
{
	auto moved = Body(Vec3(0, 50, 0), Vec3(1, 1, 1), 1.0f);
	auto massless = Body(Vec3(5, 50, 0), Vec3(1, 1, 1), 1.0f);
	// Only the entity's mass changes. Its body was given mass 1 and still falls, so this checks
	// that the result is not applied to the entity.
	massless->mass = 0.0f;
	auto off = Body(Vec3(10, 50, 0), Vec3(1, 1, 1), 1.0f);
	off->physicsMode = 0;
	Updates(3);
	EXPECT_LT(moved->GetPosition(true).y, 50.0f);
	EXPECT_EQ(massless->GetPosition(true).y, 50.0f);
	EXPECT_EQ(off->GetPosition(true).y, 50.0f);

	// The step already submitted knows nothing of this move and must not undo it.
	moved->SetPosition(Vec3(0, 100, 0), true);
	Updates(1);
	EXPECT_EQ(moved->GetPosition(true).y, 100.0f);
	Updates(1);
	EXPECT_LT(moved->GetPosition(true).y, 100.0f);
	// One step falls far less than a unit, so a height between 99 and 100 shows that the body went
	// on from the new place and not from near 50.
	EXPECT_GT(moved->GetPosition(true).y, 99.0f);
}

TEST_F(WorldUpdateFixture, ScaledEntitiesKeepTheirScale)
{
	auto box = Body(Vec3(0, 50, 0), Vec3(1, 1, 1), 1.0f);
	box->SetScale(Vec3(2, 3, 4));
	Updates(3);
	const Vec3 scale = box->GetScale(true);
	EXPECT_NEAR(scale.x, 2.0f, 1e-4f);
	EXPECT_NEAR(scale.y, 3.0f, 1e-4f);
	EXPECT_NEAR(scale.z, 4.0f, 1e-4f);
	// The box must have moved, or the scale checks above would pass without a pose ever being
	// applied.
	EXPECT_LT(box->GetPosition(true).y, 50.0f);
}

TEST_F(WorldUpdateFixture, CollisionsReachBothEntitiesWhileBothLive)
{
	auto floor = Body<WorldUpdateToucher>(Vec3(0, -0.5f, 0), Vec3(20, 1, 20), 0.0f, 2);
	// The box's underside starts at 0.6 - 0.5 = 0.1, just above the floor's top at 0.
	auto box = Body<WorldUpdateToucher>(Vec3(0, 0.6f, 0), Vec3(1, 1, 1), 1.0f);
	world->SetCollisionResponse(1, 2, 1);
	// The box lands within a few steps; contacts are reported while it settles.
	for (int n = 0; n < 30 && world->collisions.empty(); ++n) Updates(1);
	ASSERT_FALSE(world->collisions.empty());
	const auto& collision = world->collisions.front();
	// Which of the two comes first in a contact is not fixed, so both orders are accepted.
	EXPECT_TRUE((collision->entities[0] == floor && collision->entities[1] == box) || (collision->entities[0] == box && collision->entities[1] == floor));
	ASSERT_FALSE(box->touched.empty());
	EXPECT_EQ(box->touched.front(), floor);
	ASSERT_FALSE(floor->touched.empty());
	EXPECT_EQ(floor->touched.front(), box);

	// With the floor gone its contacts are not delivered, though its body may still report.
	const std::weak_ptr<Entity> gone = floor;
	world->collisions.clear();
	// The list owns the floor it recorded. Without this the reset below would not destroy the
	// floor and the assertion after it would fail.
	box->touched.clear();
	floor.reset();
	ASSERT_TRUE(gone.expired());
	// Lifted again so that the box would land anew and make fresh contacts if the floor's body
	// still reported.
	box->SetPosition(Vec3(0, 0.6f, 0), true);
	Updates(30);
	EXPECT_TRUE(box->touched.empty());
	EXPECT_TRUE(world->collisions.empty());
}

TEST_F(WorldUpdateFixture, AModelAskingForItGivesContactsItsMeshMaterial)
{
	// A floor of two triangles whose faces carry 2: the second mesh of the model's first level.
	const struct
	{
		bool flag;
		int meshes;
		bool expectMaterial;
	} cases[] = {{true, 2, true}, {true, 1, false}, {false, 2, false}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "flag " << c.flag << ", meshes " << c.meshes);
		auto floor = Body<Model>(Vec3(0, 0, 0), Vec3(1, 1, 1), 0.0f, 2);
		const auto& shape = floor->physicsNode->shape;
		// Body has already queued the creation of the body. Changing the shape here relies on that
		// command not running before the next update.
		shape->box = false;
		shape->mesh = true;
		// Three numbers per corner: two triangles sharing the diagonal from (-10, 0, -10) to (10,
		// 0, 10), which together cover a 20 by 20 square at height 0.
		shape->points = {-10, 0, -10, -10, 0, 10, 10, 0, 10, -10, 0, -10, 10, 0, 10, 10, 0, -10};
		shape->faceids = {2, 2};
		floor->meshcollisionmaterials = c.flag;
		std::vector<std::shared_ptr<Material>> materials;
		for (int n = 0; n < c.meshes; ++n)
		{
			materials.push_back(CreateMaterial());
			floor->AddMesh(3, 0)->material = materials.back();
		}
		auto box = Body<WorldUpdateToucher>(Vec3(0, 0.6f, 0), Vec3(1, 1, 1), 1.0f);
		world->SetCollisionResponse(1, 2, 1);
		for (int n = 0; n < 30 && box->touched.empty(); ++n) Updates(1);
		ASSERT_FALSE(box->touched.empty());
		EXPECT_EQ(box->touched.front(), floor);
		// Face id 2 counts meshes from one, so it selects materials[1]. With a single mesh there
		// is no second one, and with the flag off the id is not used; both give a null material.
		if (c.expectMaterial)
			EXPECT_EQ(box->materials.front(), materials[1]);
		else
			EXPECT_EQ(box->materials.front(), nullptr);
		world->entities.clear();
	}
}

TEST_F(WorldUpdateFixture, EntitiesWithoutPerFrameWorkLeaveTheUpdateSet)
{
	auto idle = Testing::MakeEntity(world, Aabb());
	auto acting = Testing::MakeEntity(world, Aabb());
	auto actor = std::make_shared<ActorBase>();
	actor->components.push_back(std::make_shared<ComponentBase>());
	acting->actor = actor;
	idle->RegisterForUpdate();
	acting->RegisterForUpdate();
	Updates(1);
	// One update is enough to drop an entity with nothing to do, while the one whose actor has a
	// component stays registered.
	EXPECT_EQ(world->scriptUpdate.count(idle), 0u);
	EXPECT_EQ(world->scriptUpdate.count(acting), 1u);
}

TEST_F(WorldUpdateFixture, PlanarBodiesKeepTheirDepthAndTurnAboutZ)
{
	// The physics thread has not run yet, so the world can still change kind.
	world->physicsMode = 1;
	// The kind has to match the physics mode set above, and both must change before the first
	// update submits a step.
	world->physicsManager->world->kind = Physics::PhysicsWorld::PLANAR;
	auto planar = [&](const Vec3& at, float mass) {
		auto entity = Testing::MakeEntity(world, Aabb());
		entity->SetPosition(at, true);
		entity->physicsMode = 2;
		entity->mass = mass;
		auto shape = std::make_shared<Physics::PhysicsShape>();
		shape->box2d = true;
		shape->size = Vec3(1, 1, 0);
		auto node = std::make_shared<Physics::PhysicsNode>();
		node->entity = entity;
		node->world = world->physicsManager->world;
		node->shape = shape;
		node->matrix = entity->matrix;
		node->mass = mass;
		world->physicsManager->AddCommand([node] {
			node->CreateBody();
			// Set in the same command, after CreateBody, because the body must exist before it can
			// be given a spin.
			node->SetOmega(0, 0, 90);
		});
		entity->physicsNode = node;
		return entity;
	};
	auto falling = planar(Vec3(10, 20, 7), 1.0f);
	// Without mass the body is kinematic: it keeps turning, and still moves its entity.
	auto turning = planar(Vec3(-10, 20, -3), 0.0f);
	// Results arrive one update late, so 31 updates apply 30 steps, half a second of motion.
	Updates(31);
	for (const auto& [entity, z] : {std::pair{falling, 7.0f}, std::pair{turning, -3.0f}})
	{
		// Compared exactly: a planar step has no depth of its own, so the entity's z must come
		// through untouched.
		EXPECT_EQ(entity->GetPosition(true).z, z);
		const Vec3 rotation = entity->GetRotation(true);
		EXPECT_NEAR(rotation.x, 0.0f, 1e-3f);
		EXPECT_NEAR(rotation.y, 0.0f, 1e-3f);
		EXPECT_GT(rotation.z, 10.0f);
		EXPECT_GT(entity->omega.z, 10.0f);
	}
	EXPECT_LT(falling->GetPosition(true).y, 20.0f);
	// Gravity does not act on the massless body, so it turns in place and its height stays exactly
	// 20.
	EXPECT_EQ(turning->GetPosition(true).y, 20.0f);

	// A step asked for before the program moved the entity leaves it where the program put it.
	falling->SetPosition(Vec3(10, 50, 7), true);
	Updates(1);
	EXPECT_EQ(falling->GetPosition(true).y, 50.0f);
}
