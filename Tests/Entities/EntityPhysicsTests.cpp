/*
 * Checks how entity setters turn into work for the physics thread, and what bodies, colliders and
 * velocities result. Most tests swap the world's thread manager for a batch that stores posted
 * commands, so they can count them and run them at a chosen moment. An entity's own values and its
 * node change at once, while the node's body and settings follow when the batch runs. The falling
 * box test keeps the real manager and goes through world updates instead, and the velocity test
 * needs no world at all.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "Classes/Core/Clock.h"
#include "Classes/Core/PickInfo.h"
#include "Classes/Models/Lod.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Models/Model.h"
#include "Classes/Physics/Collider.h"
#include "Classes/Physics/PhysicsNode.h"
#include "Classes/Physics/PhysicsShape.h"
#include "Classes/Physics/PhysicsThreadManager.h"
#include "Classes/Physics/PhysicsWorld.h"
#include "EntitiesTestSupport.h"

using namespace Orvex;

namespace
{
	// The clock runs a millisecond per reading and never sleeps, so updates do not wait out frames.
	uint64_t EntityPhysicsTestMicroseconds()
	{
		static uint64_t now = 0;
		return now += 1000;
	}

	void EntityPhysicsTestSleep(uint32_t) {}

	// Keeps what the entities post, to count it and to run it on the test's thread as the
	// physics thread would.
	struct EntityPhysicsBatch : Physics::PhysicsThreadManager
	{
		std::vector<Core::Command> posted;
		void AddCommand(Core::Command command) override { posted.push_back(std::move(command)); }
		size_t Run()
		{
			// The commands are moved out before they run, so one that posts again adds to the next
			// batch and does not disturb this loop. The clear is there because a moved-from vector
			// has no promised content.
			auto batch = std::move(posted);
			posted.clear();
			for (auto& command : batch) command();
			return batch.size();
		}
	};

	struct EntityPhysicsFixture : ::testing::Test
	{
		std::shared_ptr<World> world = CreateWorld();
		std::shared_ptr<EntityPhysicsBatch> batch = std::make_shared<EntityPhysicsBatch>();

		void SetUp() override
		{
			Platform::SetInteractive(false);
			SetPrintEnabled(false);
			// The batch takes over the same physics world, so its commands act on the simulation
			// the entities belong to. This has to come before an entity posts anything, or that
			// command would go to the old manager.
			batch->world = world->physicsManager->world;
			world->physicsManager = batch;
		}

		std::shared_ptr<Pivot> Entity() { return CreatePivot(world); }
	};
}

TEST_F(EntityPhysicsFixture, MassIsClampedAndPostedOnlyWhenItChanges)
{
	auto entity = Entity();
	// The mass is clamped to 0, but the call still creates a node and turns on mode 1.
	entity->SetMass(-2.0f);
	EXPECT_EQ(entity->GetMass(), 0.0f);
	ASSERT_NE(entity->physicsNode, nullptr);
	EXPECT_EQ(entity->GetPhysicsMode(), 1);
	batch->Run();
	EXPECT_EQ(entity->physicsNode->mass, 0.0f);
	EXPECT_NE(entity->physicsNode->body, nullptr);
	// Equal to the stored 0, so nothing is posted.
	entity->SetMass(0.0f);
	EXPECT_TRUE(batch->posted.empty());

	// The seven-value form only stores.
	entity->SetMass(3.0f, 0, 1, 0, 1, 1, 1);
	EXPECT_EQ(entity->GetMass(), 3.0f);
	EXPECT_TRUE(entity->customMassProperties);
	EXPECT_TRUE(batch->posted.empty());
	// The entity now says 3 while its node still has the 0 from the batch above.
	EXPECT_EQ(entity->physicsNode->mass, 0.0f);
}

TEST_F(EntityPhysicsFixture, SettersPostOnceAndGettersAnswerFromTheEntity)
{
	auto entity = Entity();
	// The mass gives the entity a node; without one the setters below would store their values and
	// post nothing. Running the batch empties it, so the counts in the loop start from zero.
	entity->SetMass(1.0f);
	batch->Run();
	const auto node = entity->physicsNode;
	const struct
	{
		const char* name;
		std::function<void()> set;
		// Reads the node rather than the entity, to show that the command did its work.
		std::function<bool()> reached;
	} setters[] = {
		{"friction", [&] { entity->SetFriction(0.2f, 0.7f); }, [&] { return node->kineticfriction == 0.2f && node->staticfriction == 0.7f; }},
		{"elasticity", [&] { entity->SetElasticity(0.9f); }, [&] { return node->elasticity == 0.9f; }},
		{"damping", [&] { entity->SetDamping(0.3f, 0.4f); }, [&] { return node->damping.x == 0.3f && node->damping.y == 0.4f; }},
		{"gravity", [&] { entity->SetGravityMode(false); }, [&] { return !node->gravitymode; }},
		{"swept", [&] { entity->SetSweptCollision(true); }, [&] { return node->continuous; }},
		{"type", [&] { entity->SetCollisionType(5); }, [&] { return node->collisiontype == 5; }},
	};
	for (const auto& setter : setters)
	{
		setter.set();
		EXPECT_EQ(batch->Run(), 1u) << setter.name;
		EXPECT_TRUE(setter.reached()) << setter.name;
		// The same value a second time must post nothing.
		setter.set();
		EXPECT_EQ(batch->Run(), 0u) << setter.name;
	}
	// The setter takes kinetic friction first, but the getter returns static friction in x: (0.2,
	// 0.7) comes back as (0.7, 0.2).
	EXPECT_EQ(entity->GetFriction().x, 0.7f);
	EXPECT_EQ(entity->GetFriction().y, 0.2f);
	EXPECT_EQ(entity->GetElasticity(), 0.9f);
	EXPECT_EQ(entity->GetDamping().y, 0.4f);
	EXPECT_FALSE(entity->GetGravityMode());
	EXPECT_TRUE(entity->GetSweptCollision());

	// Without a body the values wait for the next one.
	auto bare = Entity();
	bare->SetFriction(0.1f, 0.2f);
	bare->SetVelocity(1, 2, 3);
	EXPECT_TRUE(batch->posted.empty());
	bare->SetMass(2.0f);
	batch->Run();
	EXPECT_EQ(bare->physicsNode->kineticfriction, 0.1f);
}

TEST_F(EntityPhysicsFixture, AColliderChoosesTheModeOfAnEntityWithoutOne)
{
	// Only an entity in mode 0 has its mode chosen. Circle and 2D box give 6, while the polygon,
	// though built from 2D points, gives 1 like the box; a mode already set, here 4, stays.
	const struct
	{
		int32_t mode;
		std::shared_ptr<Collider> collider;
		int32_t expected;
	} cases[] = {
		{0, CreateBoxCollider(1, 1, 1), 1},
		{0, CreateCircleCollider(1.0f), 6},
		{0, CreateBox2DCollider(Vec2(1, 1)), 6},
		{0, CreatePolygonCollider({Vec2(0, 0), Vec2(1, 0), Vec2(0, 1)}), 1},
		{4, CreateBoxCollider(1, 1, 1), 4},
	};
	for (const auto& c : cases)
	{
		auto entity = Entity();
		entity->SetPhysicsMode(c.mode);
		// Mode 4 alone creates no node; that waits for the collider.
		EXPECT_EQ(entity->physicsNode, nullptr);
		entity->SetCollider(c.collider);
		EXPECT_EQ(entity->GetPhysicsMode(), c.expected);
		ASSERT_NE(entity->physicsNode, nullptr);
		batch->Run();
		EXPECT_EQ(entity->physicsNode->shape, c.collider->physicsShape);
		EXPECT_EQ(entity->GetCollider(), c.collider);
		entity->SetCollider(c.collider);
		EXPECT_TRUE(batch->posted.empty());
	}
}

TEST_F(EntityPhysicsFixture, BodiesGoWithModeZeroAndWithTheColliderOfAMasslessEntity)
{
	auto massless = Entity();
	massless->SetCollider(CreateBoxCollider(1, 1, 1));
	batch->Run();
	// A reference of the test's own, since the entity lets go of the node as soon as the collider
	// is cleared, before the batch has removed the body.
	auto node = massless->physicsNode;
	ASSERT_NE(node->body, nullptr);
	massless->SetCollider(nullptr);
	EXPECT_EQ(massless->physicsNode, nullptr);
	batch->Run();
	EXPECT_EQ(node->body, nullptr);

	auto massive = Entity();
	massive->SetCollider(CreateBoxCollider(1, 1, 1));
	massive->SetMass(1.0f);
	// With a mass of 1 the node outlives its collider, and only mode 0 takes it away.
	massive->SetCollider(nullptr);
	EXPECT_NE(massive->physicsNode, nullptr);
	massive->SetPhysicsMode(0);
	EXPECT_EQ(massive->physicsNode, nullptr);

	// A new mode is a new peer; modes that only store keep the one there is.
	auto entity = Entity();
	entity->SetMass(1.0f);
	const auto first = entity->physicsNode;
	entity->SetPhysicsMode(4);
	EXPECT_EQ(entity->physicsNode, first);
	// Mode 1 differs from the stored 4, so a second node replaces the first. The batch below then
	// removes the old body and makes the new one.
	entity->SetPhysicsMode(1);
	EXPECT_NE(entity->physicsNode, first);
	batch->Run();
	EXPECT_EQ(first->body, nullptr);
	EXPECT_NE(entity->physicsNode->body, nullptr);
}

TEST_F(EntityPhysicsFixture, CollisionTypesReachKidsWhetherOrNotTheParentChanges)
{
	auto parent = Entity();
	auto kid = Entity();
	auto grandkid = Entity();
	kid->SetParent(parent);
	grandkid->SetParent(kid);
	parent->SetCollisionType(3);
	EXPECT_EQ(kid->GetCollisionType(), 0);
	// The parent already has type 3, so this call changes nothing on it but must still go down to
	// both levels below.
	parent->SetCollisionType(3, true);
	EXPECT_EQ(kid->GetCollisionType(), 3);
	EXPECT_EQ(grandkid->GetCollisionType(), 3);
}

TEST_F(EntityPhysicsFixture, CollidersAreBuiltFromTheEntitysOwnGeometry)
{
	auto empty = Entity();
	EXPECT_FALSE(empty->BuildCollider(false, true));
	EXPECT_FALSE(empty->BuildCollider(true, true));
	EXPECT_EQ(empty->GetCollider(), nullptr);

	auto model = CreateModel(world);
	// The offset of 5 shows that the model's world position stays out of the collider: the quad
	// spans x -1 to 1 in model space, and the ray at 0.5 would miss if 5 were added.
	model->SetPosition(5, 0, 0);
	auto kid = CreateModel(world);
	kid->SetParent(model);
	kid->SetPosition(0, 2, 0);
	auto quad = kid->AddMesh(4, 0);
	for (const Vec3& p : {Vec3(-1, 0, -1), Vec3(-1, 0, 1), Vec3(1, 0, 1), Vec3(1, 0, -1)}) quad->AddVertex(p.x, p.y, p.z);
	quad->AddPrimitive(0, 1, 2, 3, 0);
	// The model has no mesh of its own, so without its kids there is nothing to build from.
	EXPECT_FALSE(model->BuildCollider(false, false));
	ASSERT_TRUE(model->BuildCollider(false, true));
	const auto collider = model->GetCollider();
	EXPECT_EQ(collider->kind, COLLIDER_COMPOUND);
	ASSERT_EQ(collider->subShapes.size(), 1u);
	EXPECT_EQ(collider->subShapes[0]->kind, COLLIDER_MESH);
	// In the model's own space: the kid's quad two units up.
	PickInfo pick;
	ASSERT_TRUE(collider->Pick(Vec3(0.5f, 5, 0.5f), Vec3(0.5f, -5, 0.5f), 0.0f, pick));
	EXPECT_NEAR(pick.position.y, 2.0f, 0.01f);
	EXPECT_EQ(model->GetPhysicsMode(), 1);
}

TEST(EntityPhysicsTest, ABoxFallsInARunningWorld)
{
	Platform::SetInteractive(false);
	SetPrintEnabled(false);
	auto world = CreateWorld();
	world->clock->SetTimeSource(&EntityPhysicsTestMicroseconds, &EntityPhysicsTestSleep);
	// Lets type 1, the box, collide with type 2, the floor.
	world->SetCollisionResponse(1, 2, 1);
	auto floor = CreatePivot(world);
	floor->SetCollisionType(2);
	floor->SetPosition(0, -0.5f, 0);
	floor->SetCollider(CreateBoxCollider(20, 1, 20));
	auto box = CreatePivot(world);
	box->SetCollisionType(1);
	box->SetPosition(0, 3, 0);
	box->SetCollider(CreateBoxCollider(1, 1, 1));
	box->SetMass(1.0f);
	// A third of a second, short enough for the box to be still falling when its velocity is read.
	for (int n = 0; n < 20; ++n) world->Update(60, 0, 8, 1);
	EXPECT_LT(box->GetPosition(true).y, 3.0f);
	EXPECT_LT(box->GetVelocity().y, 0.0f);
	// At the entity's own position there is no lever arm, so spin adds nothing and the values
	// match exactly.
	const Vec3 atOrigin = box->GetPointVelocity(box->GetPosition(true));
	EXPECT_EQ(atOrigin.x, box->GetVelocity().x);
	EXPECT_EQ(atOrigin.y, box->GetVelocity().y);
	EXPECT_EQ(atOrigin.z, box->GetVelocity().z);
	for (int n = 0; n < 200; ++n) world->Update(60, 0, 8, 1);
	// At rest the centre is half the box's height above the floor's top at 0.
	EXPECT_NEAR(box->GetPosition(true).y, 0.5f, 0.05f);
	EXPECT_EQ(floor->GetPosition(true).y, -0.5f);

	// A copy gets a body of its own where the source is, and Remove takes it away.
	box->SetPosition(3, 3, 0);
	auto copy = box->Copy();
	ASSERT_NE(copy->physicsNode, nullptr);
	EXPECT_NE(copy->physicsNode, box->physicsNode);
	EXPECT_EQ(copy->GetMass(), 1.0f);
	EXPECT_EQ(copy->GetCollider(), box->GetCollider());
	// Source and copy both stand at (3, 3, 0), so the source moves out of the way. If they shared
	// a body, the copy would end up at x -3 too.
	box->SetPosition(-3, 0.5f, 0);
	for (int n = 0; n < 200; ++n) world->Update(60, 0, 8, 1);
	EXPECT_NEAR(copy->GetPosition(true).x, 3.0f, 0.05f);
	EXPECT_NEAR(copy->GetPosition(true).y, 0.5f, 0.05f);
	copy->Remove();
	EXPECT_EQ(copy->physicsNode, nullptr);
	EXPECT_EQ(copy->GetPhysicsMode(), 0);
	world->clock->SetTimeSource(nullptr, nullptr);
}

TEST(EntityPhysicsTest, VelocitiesReadInTheEntitysSpaceWhenNotGlobal)
{
	auto entity = CreatePivot(nullptr);
	entity->SetRotation(0, 90, 0);
	// Turned 90 degrees about y, the entity's +Z points along world +X, so local (0, 0, 1) reads
	// as (1, 0, 0) globally.
	entity->SetVelocity(0, 0, 1, false);
	const Vec3 world = entity->GetVelocity(true);
	EXPECT_NEAR(world.x, 1.0f, 1e-5f);
	EXPECT_NEAR(world.z, 0.0f, 1e-5f);
	const Vec3 local = entity->GetVelocity(false);
	EXPECT_NEAR(local.z, 1.0f, 1e-5f);
	entity->SetOmega(Vec3(0, 0, 2), false);
	EXPECT_NEAR(entity->GetOmega(false).z, 2.0f, 1e-5f);
	EXPECT_NEAR(entity->GetOmega(true).x, 2.0f, 1e-5f);
	// Spinning about y at 1: a point one unit along x moves along -z.
	entity->SetOmega(0, 1, 0);
	// Clears the earlier velocity, leaving spin as the only part: (0, 1, 0) cross (1, 0, 0) is (0,
	// 0, -1).
	entity->SetVelocity(0, 0, 0);
	const Vec3 rim = entity->GetPointVelocity(1, 0, 0);
	EXPECT_NEAR(rim.z, -1.0f, 1e-5f);
}

TEST_F(EntityPhysicsFixture, OctreeCategoriesRefileTheEntityInItsCell)
{
	auto entity = Entity();
	auto kid = Entity();
	kid->SetParent(entity);
	// Files the new entities, so that there is a cell to compare with below.
	world->FlushOctree();
	const auto cell = entity->octreeNode;
	ASSERT_NE(cell, nullptr);
	EXPECT_EQ(entity->octreeList, 3);
	entity->SetOctreeCategory(4, true);
	EXPECT_EQ(entity->GetOctreeCategory(), 4);
	EXPECT_EQ(entity->octreeList, 4);
	// The entity moves between lists of the same cell at once, with no second flush.
	EXPECT_EQ(entity->octreeNode, cell);
	EXPECT_EQ(cell->entities[3].size(), 0u);
	ASSERT_EQ(cell->entities[4].size(), 1u);
	EXPECT_EQ(kid->GetOctreeCategory(), 4);
	// Category 5 is out of range and must be refused before the entity leaves its list, so list
	// and cell are unchanged afterwards.
	EXPECT_EQ(Testing::RaisedBy([&] { entity->SetOctreeCategory(5); }), "Assert failed.");
	EXPECT_EQ(entity->octreeList, 4);
	EXPECT_EQ(entity->octreeNode, cell);
}
