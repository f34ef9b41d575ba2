#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "Classes/Core/GameEngine.h"
#include "Classes/Core/PickInfo.h"
#include "Classes/Entities/Pivot.h"
#include "Classes/Rendering/Culling/CullingNode.h"
#include "Classes/Rendering/Culling/CullingOctreeNode.h"
#include "Classes/Rendering/Culling/CullingThreadManager.h"
#include "Classes/Rendering/Culling/CullingWorld.h"
#include "Classes/Rendering/Render/RenderNode.h"
#include "Classes/Rendering/Render/RenderOctreeNode.h"
#include "Classes/Rendering/Render/RenderWorld.h"
#include "Classes/Rendering/Vulkan/RenderThreadResult.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"
#include "EntitiesTestSupport.h"

using namespace Orvex;
using Testing::RaisedBy;

namespace
{
	// A light as the refit sees one: it counts the boxes its shadows were refreshed for.
	class WorldUpkeepLight : public Pivot
	{
	public:
		std::vector<Aabb> refits;

		void RefitShadow(const Aabb& box) override
		{
			refits.push_back(box);
		}
	};

	class WorldUpkeepTest : public Testing::RenderedWorldTest
	{
	protected:
		// A renderable shadow caster with a small pick sphere, placed and with its first record
		// consumed.
		std::shared_ptr<Pivot> Caster(const Vec3& at)
		{
			auto caster = CreatePivot(world);
			caster->SetPickMode(1);
			caster->SetPosition(at);
			caster->isRenderable = true;
			caster->AdjustRenderableCount(1);
			caster->SetShadows(true);
			world->FlushOctree();
			world->UpdateMovedEntities();
			return caster;
		}

		// A light reaching radius around at, in the light list of its cell.
		std::shared_ptr<WorldUpkeepLight> Light(const Vec3& at, float radius)
		{
			auto light = std::make_shared<WorldUpkeepLight>();
			light->world = world;
			world->entities.push_back(light);
			light->lightCount = 1;
			light->SetPickRadius(radius);
			light->SetPickMode(1);
			light->SetPosition(at);
			light->UpdateOctree(false);
			world->FlushOctree();
			return light;
		}
	};

	bool WorldUpkeepHolds(const std::vector<std::shared_ptr<Entity>>& list, const std::shared_ptr<Entity>& entity)
	{
		return std::find(list.begin(), list.end(), entity) != list.end();
	}
}

TEST_F(WorldUpkeepTest, SetSizeRebuildsTheTreeAndRefilesEveryRoot)
{
	const auto oldRoot = world->octree;
	world->SetSize(1024);
	world->SetSize(0);
	world->SetSize(-5);
	EXPECT_EQ(world->octree, oldRoot);

	const auto a = CreatePivot(world);
	a->SetPosition(300, 0, 0);
	const auto b = CreatePivot(world);
	b->SetPosition(-20, 5, 7);
	const auto kid = CreatePivot(world);
	kid->SetParent(b);
	world->FlushOctree();
	world->SetSize(2048);
	EXPECT_EQ(world->octree->bounds.min, Vec3(-1024, -1034, -1024));
	EXPECT_EQ(world->octree->bounds.max, Vec3(1024, 1024, 1024));
	EXPECT_EQ(world->octree->level, 7);
	EXPECT_EQ(world->size, 2048.0f);
	// Every root sits in the new tree at once, the kid stays with its root.
	for (const auto& root : {a, b})
	{
		ASSERT_NE(root->octreeNode, nullptr);
		auto top = root->octreeNode;
		while (top->parent.lock()) top = top->parent.lock();
		EXPECT_EQ(top, world->octree);
	}
	EXPECT_EQ(kid->octreeNode, nullptr);
	const auto found = world->GetEntitiesInArea(Aabb(-1024, -1024, -1024, 1024, 1024, 1024));
	EXPECT_TRUE(WorldUpkeepHolds(found, a));
	EXPECT_TRUE(WorldUpkeepHolds(found, b));
	// And drawn: the render side has the new tree with the roots' culling twins in its cells.
	RunRender();
	EXPECT_EQ(world->renderWorld->cullingworld->octree, world->octree->renderNode->cullingTwin);
	const auto& cell = a->octreeNode->renderNode->cullingTwin->objects[3];
	EXPECT_NE(std::find(cell.begin(), cell.end(), a->renderNode->cullingTwin), cell.end());
}

TEST_F(WorldUpkeepTest, QueriesSeeMovesAtOnce)
{
	const auto e = CreatePivot(world);
	e->SetPosition(100, 0, 0);
	EXPECT_TRUE(WorldUpkeepHolds(world->GetEntitiesInArea(Aabb(99, -1, -1, 101, 1, 1)), e));
	e->SetPosition(-100, 0, 0);
	EXPECT_TRUE(world->GetEntitiesInArea(Aabb(99, -1, -1, 101, 1, 1)).empty());
	EXPECT_TRUE(WorldUpkeepHolds(world->GetEntitiesInArea(Aabb(-101, -1, -1, -99, 1, 1)), e));

	// Area walks skip the hidden, which the list reports.
	const auto hidden = CreatePivot(world);
	hidden->SetPosition(-100, 0, 0);
	world->FlushOctree();
	hidden->SetHidden(true);
	struct Seen : Object
	{
		std::vector<std::shared_ptr<Entity>> list;
	};
	auto seen = std::make_shared<Seen>();
	world->ForEachEntityInArea(Aabb(-101, -1, -1, -99, 1, 1), [](std::shared_ptr<Entity> entity, std::shared_ptr<Object> extra) {
		std::static_pointer_cast<Seen>(extra)->list.push_back(entity);
	}, seen);
	EXPECT_EQ(seen->list, (std::vector<std::shared_ptr<Entity>>{e}));
}

TEST_F(WorldUpkeepTest, PickStopsAtTheFirstHitUnlessTheNearestIsWanted)
{
	const auto second = Caster(Vec3(0, 0, 10));
	const auto first = Caster(Vec3(0, 0, 20));
	const PickInfo nearest = world->Pick(0, 0, 30, 0, 0, 0, 0.0f, true);
	EXPECT_TRUE(nearest.hit);
	EXPECT_EQ(nearest.entity, first);
	const PickInfo any = world->Pick(Vec3(0, 0, 30), Vec3(0, 0, 0), 0.0f, false);
	EXPECT_TRUE(any.hit);
	EXPECT_FALSE(world->Pick(Vec3(5, 5, 0), Vec3(5, 5, 30)).hit);
	(void)second;
}

TEST_F(WorldUpkeepTest, SmallMovesRefitLightsOnceAndOthersTwice)
{
	const auto caster = Caster(Vec3(4, 4, 4));
	const auto light = Light(Vec3(0, 0, 0), 100.0f);
	const auto node = caster->octreeNode;
	ASSERT_EQ(node->level, 0);
	ASSERT_NE(light->octreeNode, node);

	caster->SetPosition(9, 4, 4);
	ASSERT_EQ(caster->octreeNode, node);
	world->FlushOctree();
	world->UpdateMovedEntities();
	ASSERT_EQ(light->refits.size(), 1u);
	// One box holding the old and the new place.
	EXPECT_EQ(light->refits[0].min, Vec3(3.5f, 3.5f, 3.5f));
	EXPECT_EQ(light->refits[0].max, Vec3(9.5f, 4.5f, 4.5f));

	light->refits.clear();
	caster->SetPosition(19, 4, 4);
	world->FlushOctree();
	ASSERT_NE(caster->octreeNode, node);
	world->UpdateMovedEntities();
	EXPECT_EQ(light->refits.size(), 2u);

	// A light whose reach misses both boxes is left alone.
	const auto distant = Light(Vec3(-300, -300, -300), 1.0f);
	caster->SetPosition(20, 4, 4);
	world->FlushOctree();
	world->UpdateMovedEntities();
	EXPECT_TRUE(distant->refits.empty());

	// A record whose caster is gone still refits around the place it left.
	std::shared_ptr<Pivot> gone = Caster(Vec3(40, 4, 4));
	light->refits.clear();
	gone->SetPosition(41, 4, 4);
	gone.reset();
	world->UpdateMovedEntities();
	EXPECT_EQ(light->refits.size(), 1u);

	// A live record of a caster not marked queued is a broken queue.
	caster->SetPosition(21, 4, 4);
	caster->shadowQueued = false;
	EXPECT_EQ(RaisedBy([&] { world->UpdateMovedEntities(); }), "Assert failed.");
}

TEST_F(WorldUpkeepTest, FirstTransformAfterPlacementCarriesNoVelocity)
{
	const auto parent = CreatePivot(world);
	const auto e = CreatePivot(world);
	e->SetParent(parent);
	e->SetPosition(1, 2, 3);
	world->FlushTransforms();
	EXPECT_TRUE(world->transformDirty.empty());
	EXPECT_FALSE(e->motionReset);
	RunRender();
	const auto& node = *e->renderNode;
	EXPECT_EQ(node.matrix.GetPosition(), Vec3(1, 2, 3));
	EXPECT_EQ(node.extraVector[Render::RenderNode::CURRENT], Vec3());
	EXPECT_EQ(node.position[Render::RenderNode::PREVIOUS], Vec3(1, 2, 3));

	parent->SetPosition(0.5f, 0, 0);
	world->FlushTransforms();
	RunRender();
	EXPECT_EQ(node.extraVector[Render::RenderNode::CURRENT], Vec3(30, 0, 0));
	EXPECT_EQ(node.matrix.GetPosition(), Vec3(1.5f, 2, 3));

	// Hidden in effect through its parent, the kid's node is told so once.
	parent->SetHidden(true);
	e->Sync();
	world->FlushTransforms();
	EXPECT_TRUE(e->hiddenSent);
	RunRender();
	EXPECT_TRUE(node.hidden);
	// A sync makes the next transform a fresh start again.
	EXPECT_EQ(node.extraVector[Render::RenderNode::CURRENT], Vec3());
	EXPECT_EQ(e->syncFrame, world->frameNumber + 1);
}

TEST_F(WorldUpkeepTest, RenderResultsReachTheirWorld)
{
	const auto e = CreatePivot(world);
	const auto sent = [&](bool rendered, std::set<uint16_t> skeletons) {
		auto result = std::make_shared<Render::RenderThreadResult>();
		result->world = world;
		result->rendered = rendered;
		result->stats.polygons = 12;
		result->visibleSkeletons = std::make_shared<std::set<uint16_t>>(std::move(skeletons));
		result->releasedObjects.push_back(std::make_shared<Object>());
		result->entities.push_back(e);
		result->positions.push_back(Vec3(4, 5, 6));
		engine->renderingmanager->AddResult(result);
		return result;
	};
	const auto first = sent(false, {7, 3});
	world->ProcessRenderResults();
	EXPECT_TRUE(first->releasedObjects.empty());
	EXPECT_EQ(e->GetPosition(), Vec3(4, 5, 6));
	EXPECT_EQ(world->visibleSkeletons, (std::vector<uint16_t>{3, 7}));
	// Statistics only while the world records them.
	EXPECT_EQ(world->renderstats.polygons, 0);
	world->recordStats = true;
	// Neither skeletons nor a refresh: the list stays.
	sent(false, {});
	world->ProcessRenderResults();
	EXPECT_EQ(world->renderstats.polygons, 12);
	EXPECT_EQ(world->visibleSkeletons, (std::vector<uint16_t>{3, 7}));
	sent(true, {});
	world->ProcessRenderResults();
	EXPECT_TRUE(world->visibleSkeletons.empty());
}
