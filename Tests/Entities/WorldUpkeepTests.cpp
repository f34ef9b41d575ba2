#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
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

TEST_F(WorldUpkeepTest, PickReachesKidsOutsideTheirRootsBox)
{
	// The root is small and sits in a deep cell; its kid lies far outside that cell and that box,
	// first parented, then moved further out on its own.
	const auto root = CreatePivot(world);
	root->SetPickMode(3);
	root->SetPickBox(-1, -1, -1, 1, 1, 1);
	root->SetPosition(5, 5, 5);
	const auto kid = CreatePivot(world);
	kid->SetPickMode(3);
	kid->SetPickBox(-1, -1, -1, 1, 1, 1);
	kid->SetPosition(60, 5, 5);
	kid->SetParent(root);
	for (const float x : {60.0f, 150.0f})
	{
		kid->SetPosition(x, 5, 5, true);
		for (const bool closest : {true, false})
		{
			const PickInfo info = world->Pick(Vec3(x, 50, 5), Vec3(x, -50, 5), 0.0f, closest);
			EXPECT_TRUE(info.hit) << x << " " << closest;
			EXPECT_EQ(info.entity, kid) << x << " " << closest;
		}
		// Areas still test the root's own box.
		EXPECT_TRUE(world->GetEntitiesInArea(Aabb(x - 2, 0, 0, x + 2, 10, 10)).empty()) << x;
		EXPECT_TRUE(WorldUpkeepHolds(world->GetEntitiesInArea(Aabb(4, 4, 4, 6, 6, 6)), root)) << x;
	}
}

TEST_F(WorldUpkeepTest, ClosestPicksReachTheDeepestCellsOfTheLargestWorld)
{
	// The largest size a float holds gives the tree over a hundred levels; a small box sits in
	// its deepest cells, and a segment across the whole world walks the whole way down to it.
	world->SetSize(std::numeric_limits<float>::max());
	const auto box = CreatePivot(world);
	box->SetPickMode(3);
	box->SetPickBox(-1, -1, -1, 1, 1, 1);
	box->SetPosition(5, 5, 5);
	for (const bool closest : {true, false})
	{
		const PickInfo info = world->Pick(Vec3(5, 1e30f, 5), Vec3(5, -1e30f, 5), 0.0f, closest);
		EXPECT_TRUE(info.hit) << closest;
		EXPECT_EQ(info.entity, box) << closest;
	}
	ASSERT_TRUE(box->octreeNode);
	EXPECT_EQ(world->octree->level, 124);
	EXPECT_EQ(box->octreeNode->level, 0);
	// Sizes that are no number of units leave the world as it was.
	for (const float size : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
	{
		world->SetSize(size);
		EXPECT_EQ(world->octree->level, 124) << size;
	}
}

TEST_F(WorldUpkeepTest, ClosestPickTiesGoAsInIndexOrder)
{
	// Two boxes either side of the plane x = 0 whose top faces share an edge where the segments
	// meet them both: a segment running towards -x meets the +x one first. Either in cells on
	// either side of the root's plane, or both in a crowded root straddling its plane z = 0, with
	// others spread along x above the segments (the root then halves its entries along x).
	const auto Box = [this](const Vec3& low, const Vec3& high) {
		const auto box = CreatePivot(world);
		box->SetPickMode(3);
		const Vec3 half = (high - low) * 0.5f;
		box->SetPickBox(-half.x, -half.y, -half.z, half.x, half.y, half.z);
		box->SetPosition(low + half);
		return box;
	};
	for (const bool crowded : {false, true})
	{
		const float z = crowded ? -1.0f : 2.0f, width = crowded ? 50.0f : 2.0f;
		const auto low = Box(Vec3(-width, 8, z), Vec3(0, 10, z + 2));
		const auto high = Box(Vec3(0, 8, z), Vec3(width, 10, z + 2));
		std::vector<std::shared_ptr<Pivot>> others;
		for (int i = 0; crowded && i < 40; ++i)
		{
			const float x = float(i % 2 == 0 ? 5 + i * 3 : -7 - i * 3);
			others.push_back(Box(Vec3(x, 100, -1), Vec3(x + 2, 102, 1)));
		}
		world->FlushOctree();
		if (crowded)
		{
			ASSERT_EQ(low->octreeNode, high->octreeNode);
		}
		else
		{
			ASSERT_LT(low->octreeNode->bounds.min.x, 0.0f);
			ASSERT_GE(high->octreeNode->bounds.min.x, 0.0f);
		}
		// In index order: the cell on the -x side first; in one list, the newest entry first.
		const std::shared_ptr<Pivot>& first = crowded ? high : low;
		const std::shared_ptr<Pivot>& later = crowded ? low : high;
		struct Case
		{
			Vec3 start, end;
			// At the same distance the later of index order holds the hit, unless the segment
			// starts in both: then the first, where the walk in index order stops.
			bool later;
		};
		const float middle = z + 1.0f;
		const Case cases[] = {
			{Vec3(1, 20, middle), Vec3(-1, 0, middle), true},
			{Vec3(-1, 20, middle), Vec3(1, 0, middle), true},
			{Vec3(0, 9, middle), Vec3(-1, 0, middle), false},
			{Vec3(0, 9, middle), Vec3(1, 0, middle), false},
		};
		// Over and over: the first picks through a cell walk its lists, the later ones its tree.
		for (int round = 0; round < 8; ++round)
		{
			for (const Case& c : cases)
			{
				const PickInfo info = world->Pick(c.start, c.end, 0.0f, true);
				ASSERT_TRUE(info.hit) << crowded << " " << round << " " << c.start.x << " " << c.end.x;
				EXPECT_EQ(info.entity.get(), (c.later ? later : first).get()) << crowded << " " << round << " " << c.start.x << " " << c.end.x;
				EXPECT_EQ(info.position, c.later ? Vec3(0, 10, middle) : c.start) << crowded << " " << round << " " << c.start.x << " " << c.end.x;
			}
		}
	}
}

TEST_F(WorldUpkeepTest, ClosestPicksThroughACrowdedCellStillFindEachBoxBesideOneThatIsNotANumber)
{
	// An entity placed at no number stays in the root, the oldest of its entries; so do boxes
	// straddling the root's plane z = 0. Enough picks for the root to walk them through a tree.
	const auto lost = CreatePivot(world);
	lost->SetPickMode(3);
	lost->SetPickBox(-1, -1, -1, 1, 1, 1);
	lost->SetPosition(std::nanf(""), 0.0f, 0.0f);
	std::vector<std::shared_ptr<Pivot>> boxes;
	for (int i = 0; i < 24; ++i)
	{
		const auto box = CreatePivot(world);
		box->SetPickMode(3);
		box->SetPickBox(-1, -1, -1, 1, 1, 1);
		box->SetPosition(float(i * 10 - 120), float(i % 3), 0.0f);
		boxes.push_back(box);
	}
	world->FlushOctree();
	ASSERT_EQ(boxes[0]->octreeNode, boxes[23]->octreeNode);
	for (int round = 0; round < 3; ++round)
	{
		for (const auto& box : boxes)
		{
			const Vec3 at = box->GetPosition(true);
			const PickInfo info = world->Pick(at + Vec3(0, 50, 0.5f), at - Vec3(0, 50, -0.5f), 0.0f, true);
			EXPECT_EQ(info.entity.get(), box.get()) << round << " " << at.x;
		}
	}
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

namespace
{
	// An entity of the scan below, with the box it was given, kept apart from what the octree holds.
	struct WorldUpkeepScanned
	{
		std::shared_ptr<Pivot> entity;
		Vec3 half;
		Vec3 at;

		Aabb Box() const
		{
			return Aabb(at - half, at + half);
		}
	};

	// Where the segment enters the box, as a fraction of its length.
	bool WorldUpkeepEnters(const Aabb& box, const Vec3& a, const Vec3& b, float& fraction)
	{
		float enter = 0.0f, leave = 1.0f;
		for (int axis = 0; axis < 3; ++axis)
		{
			const float d = b[axis] - a[axis];
			if (d == 0.0f)
			{
				if (a[axis] < box.min[axis] || a[axis] > box.max[axis]) return false;
				continue;
			}
			float t0 = (box.min[axis] - a[axis]) / d, t1 = (box.max[axis] - a[axis]) / d;
			if (t0 > t1) std::swap(t0, t1);
			enter = std::max(enter, t0);
			leave = std::min(leave, t1);
			if (enter > leave) return false;
		}
		fraction = enter;
		return true;
	}

	struct WorldUpkeepGathered : Object
	{
		std::vector<Entity*> found;
	};
}

TEST_F(WorldUpkeepTest, QueriesAndPicksAgreeWithAScanOfEveryEntity)
{
	std::mt19937 random(1234);
	std::uniform_real_distribution<float> place(-300.0f, 300.0f), small(0.2f, 6.0f), large(10.0f, 120.0f), unit(0.0f, 1.0f);
	std::vector<WorldUpkeepScanned> scanned;
	for (int i = 0; i < 3000; ++i)
	{
		WorldUpkeepScanned s{CreatePivot(world), Vec3(small(random), small(random), small(random)), Vec3(place(random), place(random), place(random))};
		// Some boxes straddle the upper cells' planes, some reach beyond the root's box.
		if (i % 17 == 0) s.half = Vec3(large(random), small(random), large(random));
		if (i % 97 == 0) s.at.x = 560.0f;
		s.entity->SetPickMode(3);
		s.entity->SetPickBox(-s.half.x, -s.half.y, -s.half.z, s.half.x, s.half.y, s.half.z);
		s.entity->SetPosition(s.at);
		// Seen from anywhere: picked, but left out of the area queries.
		if (i % 7 == 0) s.entity->SetOctreeCategory(4);
		if (i % 11 == 0) s.entity->SetHidden(true);
		scanned.push_back(s);
	}
	world->FlushOctree();
	// Destroyed entities leave holes in their cells' lists; moved ones are filed again by the
	// queries' own flush, some within their cell, some into another.
	for (std::size_t i = 0; i < scanned.size(); i += 13) scanned[i].entity.reset();
	for (std::size_t i = 1; i < scanned.size(); i += 3)
	{
		WorldUpkeepScanned& s = scanned[i];
		if (!s.entity) continue;
		s.at += i % 2 == 0 ? Vec3(0.5f, -0.25f, 0.125f) : Vec3(place(random), place(random), place(random)) * 0.25f;
		s.entity->SetPosition(s.at);
	}
	const auto shown = [](const WorldUpkeepScanned& s) { return s.entity && !s.entity->GetHidden(); };

	for (int query = 0; query < 150; ++query)
	{
		const Vec3 corner(place(random), place(random), place(random));
		const Aabb area(corner, corner + Vec3(unit(random), unit(random), unit(random)) * (query % 10 == 0 ? 400.0f : 60.0f));
		std::vector<Entity*> expected;
		for (const auto& s : scanned)
		{
			if (shown(s) && s.entity->GetOctreeCategory() < 4 && s.Box().IntersectsAabb(area)) expected.push_back(s.entity.get());
		}
		std::sort(expected.begin(), expected.end());
		std::vector<Entity*> listed;
		for (const auto& entity : world->GetEntitiesInArea(area)) listed.push_back(entity.get());
		std::sort(listed.begin(), listed.end());
		ASSERT_EQ(listed, expected) << "area " << query;
		auto gathered = std::make_shared<WorldUpkeepGathered>();
		world->ForEachEntityInArea(
			area, [](std::shared_ptr<Entity> entity, std::shared_ptr<Object> extra) { static_cast<WorldUpkeepGathered&>(*extra).found.push_back(entity.get()); },
			gathered);
		std::sort(gathered->found.begin(), gathered->found.end());
		ASSERT_EQ(gathered->found, expected) << "area walk " << query;
	}

	for (int pick = 0; pick < 300; ++pick)
	{
		const Vec3 start(place(random), place(random), place(random)), end(place(random), place(random), place(random));
		const WorldUpkeepScanned* nearest = nullptr;
		float best = 2.0f;
		for (const auto& s : scanned)
		{
			float fraction = 0.0f;
			if (shown(s) && WorldUpkeepEnters(s.Box(), start, end, fraction) && fraction < best)
			{
				best = fraction;
				nearest = &s;
			}
		}
		const PickInfo closest = world->Pick(start, end, 0.0f, true);
		ASSERT_EQ(closest.hit, nearest != nullptr) << "pick " << pick;
		const PickInfo any = world->Pick(start, end, 0.0f, false);
		ASSERT_EQ(any.hit, nearest != nullptr) << "pick " << pick;
		if (nearest == nullptr) continue;
		// A start inside several boxes meets them all at once: any of those will do.
		float met = 0.0f;
		const auto picked = std::find_if(scanned.begin(), scanned.end(), [&](const WorldUpkeepScanned& s) { return s.entity == closest.entity; });
		ASSERT_NE(picked, scanned.end()) << "pick " << pick;
		EXPECT_TRUE(picked->entity == nearest->entity || (WorldUpkeepEnters(picked->Box(), start, end, met) && met == best)) << "pick " << pick;
		const Vec3 at = start + (end - start) * best;
		EXPECT_LT(closest.position.DistanceToPoint(at), 1e-3f) << "pick " << pick;
		// Without closest any entity the segment crosses will do.
		float fraction = 0.0f;
		const auto hit = std::find_if(scanned.begin(), scanned.end(), [&](const WorldUpkeepScanned& s) { return s.entity == any.entity; });
		ASSERT_NE(hit, scanned.end()) << "pick " << pick;
		EXPECT_TRUE(WorldUpkeepEnters(hit->Box(), start, end, fraction)) << "pick " << pick;
	}
}
