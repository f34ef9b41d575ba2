/*
 * Checks a world's bookkeeping without running its update: default settings, collision responses,
 * tags, attached worlds, queued component starts and the links that must go when an entity or the
 * world dies. The world's lists do not keep entities alive, so the tests drop their own pointer
 * and then look at what the next query returns and what it leaves in the containers. Lookups are
 * therefore not read-only: they drop dead entries, and a tag lookup also starts waiting
 * components.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Classes/Core/GameEngine.h"
#include "Classes/Core/Thread.h"
#include "Classes/Entities/ActorBase.h"
#include "Classes/Entities/ComponentBase.h"
#include "Classes/Physics/PhysicsThreadManager.h"
#include "EntitiesTestSupport.h"

using namespace Orvex;
using Testing::AddEntity;
using Testing::MakeEntity;

namespace
{
	bool EngineListsManager(const std::shared_ptr<Core::ThreadManager>& manager)
	{
		const auto& managers = GetGameEngine()->managers;
		return std::find(managers.begin(), managers.end(), manager) != managers.end();
	}

	void ExpectVec3(const Vec3& actual, const Vec3& expected)
	{
		EXPECT_FLOAT_EQ(actual.x, expected.x);
		EXPECT_FLOAT_EQ(actual.y, expected.y);
		EXPECT_FLOAT_EQ(actual.z, expected.z);
	}
}

TEST(WorldTest, NewWorldHasTheDefaultSettings)
{
	const auto world = CreateWorld();
	ASSERT_TRUE(world);
	ExpectVec3(world->GetGravity(), Vec3(0.0f, -9.81f, 0.0f));
	ExpectVec3(world->GetAmbientLight(), Vec3(0.25f));
	EXPECT_FLOAT_EQ(world->size, 1024.0f);
	// Half of 1024 on each side of the origin, with the floor of the box 10 units lower: -512 - 10
	// = -522.
	ExpectVec3(world->bounds.min, Vec3(-512.0f, -522.0f, -512.0f));
	ExpectVec3(world->bounds.max, Vec3(512.0f));
	EXPECT_EQ(world->GetShadowQuality(), 1);
	EXPECT_EQ(world->physicsMode, 2);
	ASSERT_TRUE(world->octree);
	// Levels count down to 0 at the deepest cells, and doubling the size adds one: 2048 gives 7.
	EXPECT_EQ(world->octree->level, 6);
	EXPECT_EQ(world->octree->world.lock(), world);
	ExpectVec3(world->octree->bounds.min, world->bounds.min);
	ExpectVec3(world->octree->bounds.max, world->bounds.max);
	EXPECT_FLOAT_EQ(world->viewDistances[0], 15.0f);
	EXPECT_FLOAT_EQ(world->viewDistances[1], 30.0f);
	EXPECT_FLOAT_EQ(world->viewDistances[2], 100.0f);
}

TEST(WorldTest, CollisionResponsesIgnoreTheOrderOfTheTypes)
{
	const auto world = CreateWorld();
	const struct
	{
		int32_t a, b, response;
	} defaults[] = {{5, 5, 0}, {3, 4, 2}, {4, 3, 2}, {3, 2, 1}, {1, 6, 1}, {2, 7, 1}, {4, 4, 0}};
	for (const auto& row : defaults) EXPECT_EQ(world->GetCollisionResponse(row.a, row.b), row.response) << row.a << ", " << row.b;

	world->SetCollisionResponse(3, 1, 7);
	EXPECT_EQ(world->GetCollisionResponse(1, 3), 7);
	// The pair is stored with the smaller type first, so setting (3, 1) fills the key {1, 3}.
	// Lookups must order their arguments the same way.
	EXPECT_EQ(world->collisionResponses.count({1, 3}), 1u);
	EXPECT_EQ(world->collisionResponses.count({3, 1}), 0u);

	world->ClearCollisionResponses();
	// Clearing removes the entry set above, and a pair without an entry reads as 0.
	EXPECT_EQ(world->GetCollisionResponse(3, 1), 0);
}

TEST(WorldTest, PhysicsManagerIsFinishedAndLeavesTheEngineWithItsWorld)
{
	auto world = CreateWorld();
	// This second pointer keeps the manager alive past its world, so its state can still be
	// examined after the reset.
	const std::shared_ptr<Core::ThreadManager> manager = world->physicsManager;
	EXPECT_TRUE(EngineListsManager(manager));
	// A step submitted: the manager's thread runs until the world goes.
	manager->Submit();
	ASSERT_TRUE(manager->GetThread());
	world.reset();
	EXPECT_FALSE(EngineListsManager(manager));
	// Finished: its thread has ended.
	EXPECT_EQ(manager->GetThread()->GetState(), 0);
}

TEST(WorldTest, GetEntitiesUnlinksTheDestroyed)
{
	const auto world = CreateWorld();
	auto a = MakeEntity(world, Aabb());
	auto b = MakeEntity(world, Aabb());
	auto c = MakeEntity(world, Aabb());
	b.reset();
	EXPECT_EQ(world->GetEntities(), (std::vector<std::shared_ptr<Entity>>{a, c}));
	EXPECT_EQ(world->entities.size(), 2u);
}

TEST(WorldTest, TagsAreFoundInAnyLetterCase)
{
	const auto world = CreateWorld();
	const auto door = MakeEntity(world, Aabb());
	const auto gate = MakeEntity(world, Aabb());
	door->AddTag(u"Door");
	gate->AddTag(u"door");
	door->AddTag(u"Door");
	EXPECT_EQ(door->tags.size(), 1u);
	// "Door" and "door" share one set in the world, while each entity keeps the spelling it was
	// given. Adding the same spelling twice leaves one tag.
	EXPECT_EQ(world->tags.size(), 1u);
	EXPECT_EQ(world->GetTaggedEntities(u"DOOR").size(), 2u);
	EXPECT_EQ(world->GetTaggedEntities(u"door").size(), 2u);

	// Removal matches the entity's own letters.
	door->RemoveTag(u"DOOR");
	EXPECT_EQ(door->tags.size(), 1u);
	door->ClearTags();
	EXPECT_TRUE(door->tags.empty());
	EXPECT_EQ(world->GetTaggedEntities(u"Door"), (std::vector<std::shared_ptr<Entity>>{gate}));
}

TEST(WorldTest, TaggedEntitiesSkipTheDeadAndMakeNoSetForUnknownTags)
{
	const auto world = CreateWorld();
	auto kept = MakeEntity(world, Aabb());
	auto gone = MakeEntity(world, Aabb());
	kept->AddTag(u"crate");
	gone->AddTag(u"crate");
	gone.reset();
	EXPECT_EQ(world->GetTaggedEntities(u"crate"), (std::vector<std::shared_ptr<Entity>>{kept}));
	// The lookup above has erased the dead entry, not merely skipped it. Indexing the map would
	// create a missing set, which is why the unknown tag below is checked with count.
	EXPECT_EQ(world->tags[u"crate"].size(), 1u);
	EXPECT_TRUE(world->GetTaggedEntities(u"nothing").empty());
	EXPECT_EQ(world->tags.count(u"nothing"), 0u);
}

TEST(WorldTest, AttachingItselfOrTwiceIsRefused)
{
	const auto world = CreateWorld();
	const auto other = CreateWorld();
	world->AttachWorld(world);
	world->AttachWorld(other);
	world->AttachWorld(other);
	world->AttachWorld(nullptr);
	EXPECT_EQ(world->attachedWorlds, (std::vector<std::shared_ptr<World>>{other}));
}

namespace
{
	// Counts its starts and can add a further component to its actor from inside Start, which
	// changes the actor's components while they are being walked.
	class CountingComponent : public ComponentBase
	{
	public:
		int32_t starts = 0;
		// Weak, because the actor holds its components and a shared pointer back would keep both
		// alive. It must be set before Start if addOnStart is.
		std::weak_ptr<ActorBase> actor;
		std::shared_ptr<ComponentBase> addOnStart;

		void Start() override
		{
			++starts;
			// The exchange empties the member before AddComponent runs, so a repeated Start would
			// not add the component again.
			if (addOnStart) actor.lock()->AddComponent(std::exchange(addOnStart, nullptr));
		}
	};
}

TEST(WorldTest, PendingComponentsStartOnceBeforeTaggedEntitiesAreSeen)
{
	const auto world = CreateWorld();
	const auto entity = MakeEntity(world, Aabb());
	const auto actor = std::make_shared<ActorBase>();
	actor->entity = entity;
	const auto first = std::make_shared<CountingComponent>();
	const auto later = std::make_shared<CountingComponent>();
	first->actor = actor;
	first->addOnStart = later;
	actor->AddComponent(first);
	actor->AddComponent(first);
	// The queue holds actors, not components, so adding twice still makes one entry.
	EXPECT_EQ(world->pendingStarts.size(), 1u);
	EXPECT_TRUE(entity->collisionReporting);

	// No entity has this tag, yet the lookup still starts what is waiting.
	world->GetTaggedEntities(u"any");
	// Started once however often it was added; the one added during the start runs in the same walk.
	EXPECT_EQ(first->starts, 1);
	EXPECT_EQ(later->starts, 1);
	EXPECT_TRUE(first->started);
	// The actor was queued again while it started: that entry waits for the next call.
	EXPECT_EQ(world->pendingStarts.size(), 1u);
	// The leftover entry finds both components started already, so it only leaves the queue.
	world->StartPendingComponents();
	EXPECT_EQ(first->starts, 1);
	EXPECT_TRUE(world->pendingStarts.empty());
}

TEST(WorldTest, DestroyedEntityLeavesItsCell)
{
	const auto world = CreateWorld();
	auto entity = AddEntity(world, Aabb(1, 1, 1, 2, 2, 2));
	// Held here so that the cell's list can be read after the entity has gone. Destruction must
	// update both that list and the count kept in the root.
	const std::shared_ptr<Core::OctreeNode> cell = entity->octreeNode;
	EXPECT_EQ(world->octree->counts[3], 1);
	entity.reset();
	EXPECT_EQ(world->octree->counts[3], 0);
	EXPECT_TRUE(cell->entities[3].empty());
}
