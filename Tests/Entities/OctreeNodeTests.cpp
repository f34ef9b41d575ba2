/*
 * Tests how a world's octree places entities in cells, keeps counts per cell, walks areas, picks
 * along a segment and collects what a camera sees. A test usually creates a world, sets an
 * entity's fields, places it, then compares what the tree reports and the counts it keeps. Fields
 * that decide the list, such as octreeCategory and lightCount, are set before placing, because the
 * tree reads them at that moment. Results come back through callbacks that append to a collector
 * object handed along as the extra argument. Cells refer to entities weakly, so tests hold shared
 * pointers for as long as an entity must stay in the tree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "Classes/Core/PickInfo.h"
#include "Classes/SceneObjects/Camera.h"
#include "EntitiesTestSupport.h"

using namespace Orvex;
using Core::OctreeNode;
using Testing::AddEntity;
using Testing::MakeEntity;
using Testing::Place;
using Testing::RaisedBy;

namespace
{
	// Registered during static initialisation, because googletest needs its environments before
	// RUN_ALL_TESTS starts. The framework takes ownership of the object, so nothing here deletes
	// it.
	const auto* const OctreeQuiet = ::testing::AddGlobalTestEnvironment(new Testing::QuietErrors);

	// Entities a walk reported, in order, collected through the extra object.
	struct Found : Object
	{
		std::vector<std::shared_ptr<Entity>> entities;

		// Static, so its address can be passed as the walk's callback. The cast is unchecked:
		// extra must really be a Found.
		static void Add(std::shared_ptr<Entity> entity, std::shared_ptr<Object> extra)
		{
			std::static_pointer_cast<Found>(extra)->entities.push_back(std::move(entity));
		}
	};

	// Picked as its box: the entity stays at the origin, so its space is world space.
	std::shared_ptr<Entity> OctreeNodePickable(std::shared_ptr<Entity> entity)
	{
		entity->pickMode = 3;
		entity->pickBox = entity->bounds;
		return entity;
	}

	std::vector<std::shared_ptr<Entity>> InArea(const std::shared_ptr<World>& world, const Aabb& area)
	{
		auto found = std::make_shared<Found>();
		world->octree->ForEachEntityInArea(area, &Found::Add, found);
		return found->entities;
	}

	std::vector<std::shared_ptr<Entity>> LightsInArea(const std::shared_ptr<World>& world, const Aabb& area)
	{
		auto found = std::make_shared<Found>();
		world->octree->ForEachLightHolderInArea(area, &Found::Add, found, true);
		return found->entities;
	}

	// Fills a plain vector instead of calling back. Unlike the callback walk, this query also
	// reports hidden entities, so the two are kept as separate helpers.
	std::vector<std::shared_ptr<Entity>> ListedInArea(const std::shared_ptr<World>& world, const Aabb& area)
	{
		std::vector<std::shared_ptr<Entity>> out;
		world->octree->GetEntitiesInArea(area, out);
		return out;
	}

	// The counts of a cell and every ancestor, from the cell up.
	std::vector<std::array<int32_t, 5>> CountsUp(const std::shared_ptr<OctreeNode>& cell)
	{
		std::vector<std::array<int32_t, 5>> out;
		// The parent link is weak and the root has none, so lock() gives null there and ends the
		// loop. The last element is therefore the root's counts.
		for (auto node = cell; node; node = node->parent.lock()) out.push_back(node->counts);
		return out;
	}

	// Takes the pointer by value because the loop climbs with it. The root gives 0, a level 0 cell
	// gives 6.
	int32_t Depth(std::shared_ptr<OctreeNode> cell)
	{
		int32_t depth = 0;
		while ((cell = cell->parent.lock())) ++depth;
		return depth;
	}

	// Counts entries whose entity still exists, over all lists of this cell and, by recursion, the
	// cells below it. Children are made on demand, so null slots are normal.
	std::size_t LiveEntries(const OctreeNode& node)
	{
		std::size_t n = 0;
		for (const auto& list : node.entities) n += std::size_t(std::count_if(list.begin(), list.end(), [](const auto& e) { return !e.expired(); }));
		for (const auto& child : node.children)
		{
			if (child) n += LiveEntries(*child);
		}
		return n;
	}

	// Counts expired entries too. When this equals the number of living entities, no dead entries
	// are left behind in the lists.
	std::size_t AllEntries(const OctreeNode& node)
	{
		std::size_t n = 0;
		for (const auto& list : node.entities) n += list.size();
		for (const auto& child : node.children)
		{
			if (child) n += AllEntries(*child);
		}
		return n;
	}
}

TEST(OctreeNodeTest, EntityLandsInTheDeepestCellHoldingItsBounds)
{
	const auto world = CreateWorld();
	const auto small = AddEntity(world, Aabb(1, 1, 1, 2, 2, 2));
	ASSERT_TRUE(small->octreeNode);
	// Levels count down from the root, which is 6, to the smallest cells at 0. Six halvings of the
	// root's 1,024 units in x and z give 16, and of its 1,034 units in y give 16.15625, hence the
	// top at -5 + 16.15625 = 11.15625.
	EXPECT_EQ(small->octreeNode->level, 0);
	EXPECT_EQ(Depth(small->octreeNode), 6);
	EXPECT_FLOAT_EQ(small->octreeNode->bounds.min.x, 0.0f);
	EXPECT_FLOAT_EQ(small->octreeNode->bounds.min.y, -5.0f);
	EXPECT_FLOAT_EQ(small->octreeNode->bounds.min.z, 0.0f);
	EXPECT_FLOAT_EQ(small->octreeNode->bounds.max.x, 16.0f);
	EXPECT_FLOAT_EQ(small->octreeNode->bounds.max.y, 11.15625f);
	EXPECT_FLOAT_EQ(small->octreeNode->bounds.max.z, 16.0f);

	// Straddling the root's centre plane x = 0, and reaching beyond the root's box.
	const auto straddling = AddEntity(world, Aabb(-1, 1, 1, 1, 2, 2));
	const auto outside = AddEntity(world, Aabb(500, 500, 500, 600, 600, 600));
	EXPECT_EQ(straddling->octreeNode, world->octree);
	EXPECT_EQ(outside->octreeNode, world->octree);
	// A point box on a split plane goes to the first child that holds it: closed boxes.
	const auto onPlane = AddEntity(world, Aabb(0, 0, 0, 0, 0, 0));
	EXPECT_EQ(onPlane->octreeNode->level, 0);
	// The root's counts include everything below it: two entities lie in the root itself and two
	// in level 0 cells. Slot 3 is used because these entities keep the default category.
	EXPECT_EQ(world->octree->counts[3], 4);
}

TEST(OctreeNodeTest, FindNodeMakesOnlyTheCellsOnItsWayDown)
{
	const auto world = CreateWorld();
	const auto& root = world->octree;
	// Counts the child slots that are filled, to show which cells a search has created.
	const auto made = [](const OctreeNode& node) { return std::count_if(std::begin(node.children), std::end(node.children), [](const auto& c) { return bool(c); }); };
	// Straddling the root's centre: every child is examined and none holds it.
	EXPECT_EQ(root->FindNode(Aabb(-1, 1, 1, 1, 2, 2)), root);
	EXPECT_EQ(made(*root), 0);

	// By point: (1, 1, 1) reaches a level 0 cell through one child per level, the first in index
	// order that holds it; the children passed are not made.
	const auto cell = root->FindNode(Vec3(1, 1, 1));
	EXPECT_EQ(cell->level, 0);
	EXPECT_TRUE(cell->bounds.IntersectsPoint(Vec3(1, 1, 1)));
	// Climbs from the leaf to the root, checking at each step that the parent's slot, the index,
	// the level and the world link agree. The slot number is x * 4 + y * 2 + z.
	for (auto node = cell; node != root;)
	{
		const auto up = node->parent.lock();
		ASSERT_TRUE(up);
		EXPECT_EQ(made(*up), 1);
		EXPECT_EQ(up->children[node->index.x * 4 + node->index.y * 2 + node->index.z], node);
		EXPECT_EQ(node->level, up->level - 1);
		EXPECT_EQ(node->world.lock(), world);
		node = up;
	}
	// (1, 1, 1) is in the upper half of the root on every axis.
	EXPECT_TRUE(root->children[7]);
	// A box on the same way down reaches the same cell and makes nothing more.
	EXPECT_EQ(root->FindNode(Aabb(1, 1, 1, 2, 2, 2)), cell);
	EXPECT_EQ(made(*root), 1);

	// Child (1, 0, 1) is the upper half in x and z, the lower in y.
	const Aabb box = root->GetChild(1, 0, 1)->bounds;
	EXPECT_FLOAT_EQ(box.min.x, 0.0f);
	EXPECT_FLOAT_EQ(box.max.y, -5.0f);
	EXPECT_FLOAT_EQ(box.max.z, 512.0f);
	EXPECT_EQ(root->children[5]->index.x * 4 + root->children[5]->index.y * 2 + root->children[5]->index.z, 5);
	EXPECT_EQ(root->children[5]->level, 5);
	// GetChild creates the cell it is asked for, so slot 5 now joins slot 7.
	EXPECT_EQ(made(*root), 2);
}

// Compares FindNode with a plain search written out here. Cells are compared by pointer, so both
// searches must end in the same object and not just in an equal box.
TEST(OctreeNodeTest, FindNodeTakesTheFirstChildBoxInIndexOrderThatHoldsTheTarget)
{
	// The child boxes as GetChildBounds gives them, tried in index order at every level.
	const auto expected = [](std::shared_ptr<OctreeNode> node, const auto& holds) {
		while (node->level > 0)
		{
			int32_t found = -1;
			for (int32_t i = 0; i < 8 && found < 0; ++i)
			{
				if (holds(node->GetChildBounds(i >> 2, (i >> 1) & 1, i & 1))) found = i;
			}
			// No child holds the target, so the current cell is the answer. Targets outside the
			// root's box, which the range of 530 allows, stop at the root in the same way.
			if (found < 0) break;
			node = node->GetChild(found >> 2, (found >> 1) & 1, found & 1);
		}
		return node;
	};
	const auto world = CreateWorld();
	const auto& root = world->octree;
	// The seed is fixed so that a failing index, printed by the assertions, comes up again in the
	// next run of the same build.
	std::mt19937 random(7);
	std::uniform_real_distribution<float> place(-530.0f, 530.0f), extent(0.0f, 20.0f);
	std::uniform_int_distribution<int> grid(-32, 32), kind(0, 3);
	for (int i = 0; i < 4000; ++i)
	{
		Vec3 min(place(random), place(random), place(random));
		// Some corners on the split planes, where a box or point fits both halves or neither.
		// (The root spans 1,034 units in y from -522, so its cells are 16.15625 high.)
		if (kind(random) == 0) min = Vec3(float(grid(random) * 16), -522.0f + float(grid(random) + 32) * 16.15625f, float(grid(random) * 16));
		const Vec3 size = kind(random) == 0 ? Vec3(0.0f) : Vec3(extent(random), extent(random), extent(random));
		// About a quarter of the boxes get sides that are whole multiples of a cell, to end on
		// split planes as well. Masking with 3 gives 0 to 3 even for negative values, so -1
		// becomes 3 and a side of 48 in x.
		const Aabb box(min, min + (kind(random) == 0 ? Vec3(float(grid(random) & 3) * 16.0f, float(grid(random) & 3) * 16.15625f, 16.0f) : size));
		ASSERT_EQ(root->FindNode(box), expected(root, [&box](const Aabb& cell) { return cell.Contains(box); })) << i;
		ASSERT_EQ(root->FindNode(min), expected(root, [&min](const Aabb& cell) { return cell.IntersectsPoint(min); })) << i;
	}
}

TEST(OctreeNodeTest, ViewRangeFourIsPickedButNotFoundByAreas)
{
	const auto world = CreateWorld();
	const auto far = OctreeNodePickable(MakeEntity(world, Aabb(1, 1, 1, 2, 2, 2)));
	// Set before Place, since the category picks the list at the time of adding.
	far->octreeCategory = 4;
	Place(far);
	EXPECT_EQ(world->octree->counts[4], 1);
	EXPECT_EQ(world->octree->counts[3], 0);

	const Aabb area(0, 0, 0, 3, 3, 3);
	EXPECT_TRUE(InArea(world, area).empty());
	EXPECT_TRUE(ListedInArea(world, area).empty());

	PickInfo info;
	// The segment runs straight down through the middle of the box, so a miss could only come from
	// the tree passing over category 4.
	EXPECT_TRUE(world->octree->Pick(Vec3(1.5f, 10, 1.5f), Vec3(1.5f, -10, 1.5f), info, 0.0f, false, nullptr, nullptr));
	EXPECT_EQ(info.entity, far);
}

TEST(OctreeNodeTest, AreaWalksSkipHiddenEntitiesThatTheListReports)
{
	const auto world = CreateWorld();
	const auto shown = AddEntity(world, Aabb(1, 1, 1, 2, 2, 2));
	// This box crosses x = 0, so it lies in the root, while the shown one lies in a leaf. That
	// gives the order check below a parent and a child to compare.
	const auto hidden = AddEntity(world, Aabb(-1, 1, 1, 1, 2, 2));
	const auto away = AddEntity(world, Aabb(100, 100, 100, 101, 101, 101));
	hidden->hidden = true;
	const Aabb area(-2, 0, 0, 2, 3, 3);
	EXPECT_EQ(InArea(world, area), (std::vector<std::shared_ptr<Entity>>{shown}));
	// Children report before their parent.
	EXPECT_EQ(ListedInArea(world, area), (std::vector<std::shared_ptr<Entity>>{shown, hidden}));
	// Touching counts.
	EXPECT_EQ(InArea(world, Aabb(2, 2, 2, 5, 5, 5)), (std::vector<std::shared_ptr<Entity>>{shown}));
}

// The callback takes each entity out of the very list being walked. The walk must still reach all
// five, with none skipped because the list shrank under it.
TEST(OctreeNodeTest, AreaCallbacksMayRemoveWhatTheyAreGiven)
{
	const auto world = CreateWorld();
	std::vector<std::shared_ptr<Entity>> held;
	for (int i = 0; i < 5; ++i) held.push_back(AddEntity(world, Aabb(1, 1, 1 + i * 0.1f, 2, 2, 2)));
	auto found = std::make_shared<Found>();
	world->octree->ForEachEntityInArea(
		Aabb(0, 0, 0, 3, 3, 3),
		[](std::shared_ptr<Entity> entity, std::shared_ptr<Object> extra) {
			entity->octreeNode->RemoveEntity(entity);
			Found::Add(entity, extra);
		},
		found);
	EXPECT_EQ(found->entities.size(), 5u);
	EXPECT_EQ(world->octree->counts[3], 0);
	EXPECT_EQ(AllEntries(*world->octree), 0u);
}

TEST(OctreeNodeTest, RemovingAndAddingAgainRestoresEveryCount)
{
	const auto world = CreateWorld();
	const auto plain = AddEntity(world, Aabb(1, 1, 1, 2, 2, 2));
	const auto lamp = MakeEntity(world, Aabb(1, 1, 1, 2, 2, 2));
	lamp->lightCount = 1;
	lamp->octreeCategory = 1;
	Place(lamp);
	// Kept separately because RemoveEntity clears the entity's own octreeNode, and the cell is
	// needed to add it back.
	const auto cell = lamp->octreeNode;
	const auto before = CountsUp(cell);
	// The root sees the lamp in slot 1, the plain entity in slot 3, and the lamp once more in slot
	// 4 because it holds a light.
	EXPECT_EQ(before.back(), (std::array<int32_t, 5>{0, 1, 0, 1, 1}));

	cell->RemoveEntity(lamp);
	EXPECT_FALSE(lamp->octreeNode);
	EXPECT_FALSE(lamp->inLightList);
	// Both of the lamp's contributions go, from slots 1 and 4, while the plain entity's stays.
	EXPECT_EQ(CountsUp(cell).back(), (std::array<int32_t, 5>{0, 0, 0, 1, 0}));
	cell->AddEntity(lamp);
	EXPECT_EQ(CountsUp(cell), before);
	EXPECT_EQ(cell->lightHolders.size(), 1u);
}

TEST(OctreeNodeTest, LightListTakesOnlyWhatHadLightsWhenAdded)
{
	const auto world = CreateWorld();
	const auto lamp = MakeEntity(world, Aabb(1, 1, 1, 2, 2, 2));
	lamp->lightCount = 1;
	Place(lamp);
	const auto late = AddEntity(world, Aabb(1, 1, 1, 2, 2, 2));
	late->lightCount = 1;
	const auto elsewhere = MakeEntity(world, Aabb(-300, 1, 1, -299, 2, 2));
	elsewhere->lightCount = 2;
	Place(elsewhere);

	EXPECT_EQ(LightsInArea(world, Aabb(0, 0, 0, 3, 3, 3)), (std::vector<std::shared_ptr<Entity>>{lamp}));
	// The slot counts holders, not lights: lamp has one and elsewhere has two, which makes 2
	// rather than 3. The late one is missing because it had no lights when it was added.
	EXPECT_EQ(world->octree->counts[4], 2);
	// Added again once it has lights, it joins the list.
	late->octreeNode->RemoveEntity(late);
	Place(late);
	EXPECT_EQ(LightsInArea(world, Aabb(0, 0, 0, 3, 3, 3)).size(), 2u);
	EXPECT_EQ(LightsInArea(world, Aabb(-400, -400, -400, 400, 400, 400)).size(), 3u);
}

TEST(OctreeNodeTest, ChangedCellsAreQueuedOnceUntilFlushed)
{
	const auto world = CreateWorld();
	const auto a = AddEntity(world, Aabb(1, 1, 1, 2, 2, 2));
	// The entity is not kept; what matters is that adding it touches cells that are already
	// queued. Without the queued flag the seven cells would be listed twice.
	AddEntity(world, Aabb(1, 1, 1, 2, 2, 2));
	// The leaf and its six ancestors, each once.
	ASSERT_EQ(world->changedNodes.size(), 7u);
	std::set<OctreeNode*> distinct;
	for (const auto& node : world->changedNodes)
	{
		distinct.insert(node.get());
		EXPECT_TRUE(node->queued);
	}
	EXPECT_EQ(distinct.size(), 7u);

	// What a flush does to the queue.
	for (const auto& node : world->changedNodes) node->queued = false;
	world->changedNodes.clear();
	// With the flags cleared, a removal must queue the leaf and its six ancestors again.
	a->octreeNode->RemoveEntity(a);
	EXPECT_EQ(world->changedNodes.size(), 7u);
}

// The cell outlives its world here because the test holds the root itself. Its link to the world
// is weak, so Invalidate finds no queue and must leave the flag unset; a set flag would claim a
// place in a queue that is gone.
TEST(OctreeNodeTest, CellWithoutItsWorldQueuesNothing)
{
	auto world = CreateWorld();
	const auto root = world->octree;
	world.reset();
	root->Invalidate();
	EXPECT_FALSE(root->queued);
}

TEST(OctreeNodeTest, RemovingFromTheWrongCellFails)
{
	const auto world = CreateWorld();
	const auto entity = AddEntity(world, Aabb(1, 1, 1, 2, 2, 2));
	// The entity is in a leaf, not in the root. The assertion has to come before any count is
	// changed, which the two checks after it confirm.
	EXPECT_EQ(RaisedBy([&] { world->octree->RemoveEntity(*entity); }), "Assert failed.");
	EXPECT_EQ(entity->octreeNode->counts[3], 1);
	EXPECT_EQ(world->octree->counts[3], 1);
}

// Valid categories are 0 to 4, one per list. A refused entity must leave no trace, neither a cell
// on the entity nor a count in the root.
TEST(OctreeNodeTest, ViewRangesOutsideTheListsAreRefusedAndChangesInPlaceStillLeaveCleanly)
{
	const auto world = CreateWorld();
	const auto odd = MakeEntity(world, Aabb(1, 1, 1, 2, 2, 2));
	odd->octreeCategory = 5;
	EXPECT_EQ(RaisedBy([&] { Place(odd); }), "Assert failed.");
	EXPECT_FALSE(odd->octreeNode);
	EXPECT_EQ(world->octree->counts, (std::array<int32_t, 5>{}));

	// Changed without leaving its cell first: it still leaves the list it is in, with its count.
	const auto moved = AddEntity(world, Aabb(1, 1, 1, 2, 2, 2));
	moved->octreeCategory = 0;
	moved->octreeNode->RemoveEntity(moved);
	// Removal has to go by the list the entity was put in, not by its present category. Going by
	// the new value would take slot 0 to -1 and leave slot 3 at 1.
	EXPECT_EQ(world->octree->counts, (std::array<int32_t, 5>{}));
	EXPECT_EQ(AllEntries(*world->octree), 0u);
}

TEST(OctreeNodeTest, PickFindsTheNearestOnlyWhenAskedTo)
{
	const auto world = CreateWorld();
	const auto nearEntity = OctreeNodePickable(AddEntity(world, Aabb(-1, 4, -1, 1, 5, 1)));
	const auto farEntity = OctreeNodePickable(AddEntity(world, Aabb(-1, -5, -1, 1, -4, 1)));
	// Lies in a leaf, while the other two cross x = 0 and stay in the root. The nearest hit
	// therefore has to be compared across cells and cannot depend on the order of visiting.
	const auto deep = OctreeNodePickable(AddEntity(world, Aabb(0.5f, 1, 0.5f, 0.6f, 1.1f, 0.6f)));
	const Vec3 top(0.55f, 10, 0.55f);
	const Vec3 bottom(0.55f, -10, 0.55f);

	PickInfo nearest;
	EXPECT_TRUE(world->octree->Pick(top, bottom, nearest, 0.0f, true, nullptr, nullptr));
	EXPECT_EQ(nearest.entity, nearEntity);
	EXPECT_FLOAT_EQ(nearest.position.y, 5.0f);
	PickInfo fromBelow;
	EXPECT_TRUE(world->octree->Pick(bottom, top, fromBelow, 0.0f, true, nullptr, nullptr));
	EXPECT_EQ(fromBelow.entity, farEntity);

	// The radius thickens the segment; a filter turns entities away.
	PickInfo beside;
	EXPECT_FALSE(world->octree->Pick(Vec3(3, 10, 3), Vec3(3, -10, 3), beside, 0.0f, true, nullptr, nullptr));
	// The segment passes 2 units from the larger boxes on both x and z, about 2.83 diagonally. A
	// radius of 2.5 is still expected to hit, so the reach applies per axis.
	EXPECT_TRUE(world->octree->Pick(Vec3(3, 10, 3), Vec3(3, -10, 3), beside, 2.5f, true, nullptr, nullptr));
	PickInfo filtered;
	// Returning true accepts the entity. The wanted one arrives through the extra object, so the
	// lambda needs no capture.
	const auto onlyDeep = [](std::shared_ptr<Entity> entity, std::shared_ptr<Object> extra) { return entity == std::static_pointer_cast<Found>(extra)->entities[0]; };
	auto wanted = std::make_shared<Found>();
	wanted->entities.push_back(deep);
	EXPECT_TRUE(world->octree->Pick(top, bottom, filtered, 0.0f, true, onlyDeep, wanted));
	EXPECT_EQ(filtered.entity, deep);
}

TEST(OctreeNodeTest, HundredThousandEntitiesAndHalfOfThemDestroyed)
{
	const auto world = CreateWorld();
	std::mt19937 random(65);
	std::uniform_real_distribution<float> place(-500.0f, 500.0f);
	std::uniform_real_distribution<float> extent(0.0f, 8.0f);
	std::vector<std::shared_ptr<Entity>> entities;
	entities.reserve(100000);
	for (int i = 0; i < 100000; ++i)
	{
		const Vec3 min(place(random), place(random), place(random));
		// Corners go up to 500 and sides up to 8, so every box stays inside the root, whose upper
		// faces are at 512.
		entities.push_back(AddEntity(world, Aabb(min, min + Vec3(extent(random), extent(random), extent(random)))));
	}
	EXPECT_EQ(world->octree->counts[3], 100000);
	EXPECT_EQ(LiveEntries(*world->octree), 100000u);

	// Drops the only owning pointers to every second entity, which destroys 50,000 of them without
	// an explicit RemoveEntity.
	for (std::size_t i = 0; i < entities.size(); i += 2) entities[i].reset();
	const auto seen = InArea(world, world->bounds);
	EXPECT_EQ(seen.size(), 50000u);
	EXPECT_EQ(world->octree->counts[3], 50000);
	// Expired entries are counted here as well, so the lists themselves must have been cleared of
	// the destroyed entities, not just the counts corrected.
	EXPECT_EQ(AllEntries(*world->octree), 50000u);
	EXPECT_EQ(world->GetEntities().size(), 50000u);
}

namespace
{
	struct Seen : Object
	{
		std::vector<std::shared_ptr<Entity>> entities;

		// Same role as Found::Add, but with the signature CollectVisible calls, which also passes
		// the camera.
		static void Add(std::shared_ptr<Camera>, std::shared_ptr<Entity> entity, std::shared_ptr<Object> extra)
		{
			std::static_pointer_cast<Seen>(extra)->entities.push_back(std::move(entity));
		}
	};

	std::shared_ptr<Entity> AddRenderable(const std::shared_ptr<World>& world, const Aabb& box, int32_t viewRange)
	{
		auto entity = MakeEntity(world, box);
		// Without a renderable, CollectVisible leaves the entity out.
		entity->renderableCount = 1;
		entity->octreeCategory = viewRange;
		Place(entity);
		return entity;
	}

	std::vector<std::shared_ptr<Entity>> Visible(const std::shared_ptr<OctreeNode>& cell, const std::shared_ptr<Camera>& camera)
	{
		auto seen = std::make_shared<Seen>();
		cell->CollectVisible(camera, &Seen::Add, seen);
		return seen->entities;
	}
}

TEST(OctreeNodeTest, CollectVisibleTakesTheViewRangesTheCellsDistanceAllows)
{
	const auto world = CreateWorld();
	const auto camera = std::make_shared<Camera>();
	// A perspective camera needs its world to work out view distances; without one the collection
	// raises an error.
	camera->world = world;

	// In a cell beside the camera every range counts, each to its own distance.
	const auto nearby = AddRenderable(world, Aabb(1, 1, 1, 2, 2, 2), 0);
	const auto beyondFirst = AddRenderable(world, Aabb(1, 1, 1, 2, 2, 2), 0);
	// It stays listed in the near cell, so only the test of the entity's own distance can turn it
	// away.
	beyondFirst->bounds = Aabb(11, 11, 11, 12, 12, 12); // moved, not yet placed again
	const auto plain = AddRenderable(world, Aabb(1, 1, 1, 2, 2, 2), 3);
	const auto unlimited = AddRenderable(world, Aabb(1, 1, 1, 2, 2, 2), 4);
	const auto hidden = AddRenderable(world, Aabb(1, 1, 1, 2, 2, 2), 3);
	hidden->hidden = true;
	const auto drawsNothing = AddEntity(world, Aabb(1, 1, 1, 2, 2, 2));
	const auto cell = nearby->octreeNode;
	const auto seen = Visible(cell, camera);
	// Three are left out for different reasons: beyondFirst is too far for range 0, hidden is
	// hidden, and drawsNothing has no renderable. Compared as sets, since the order across lists
	// is not the point.
	EXPECT_EQ(std::set<std::shared_ptr<Entity>>(seen.begin(), seen.end()), (std::set<std::shared_ptr<Entity>>{nearby, plain, unlimited}));
	EXPECT_EQ(camera->octreeNodesVisited, 1);

	// A cell 300 units away lies beyond the third view distance: ranges 0 to 2 are not looked at.
	const auto farTwo = AddRenderable(world, Aabb(300, 300, 300, 301, 301, 301), 2);
	const auto farThree = AddRenderable(world, Aabb(300, 300, 300, 301, 301, 301), 3);
	// With the entity itself near, only the distance of its cell can keep it out.
	farTwo->bounds = Aabb(1, 1, 1, 2, 2, 2); // close enough for the camera's own test
	EXPECT_EQ(Visible(farThree->octreeNode, camera), (std::vector<std::shared_ptr<Entity>>{farThree}));

	// Beyond the far range only range 4 counts, and a cell without any is not looked into.
	camera->range.y = 100.0f;
	EXPECT_TRUE(Visible(farThree->octreeNode, camera).empty());
	// One visit for each of the three calls so far. The last one counts too, although it reported
	// nothing.
	EXPECT_EQ(camera->octreeNodesVisited, 3);

	// Other projections take every range, without distances.
	camera->projectionMode = PROJECTION_ORTHOGRAPHIC;
	// Now farTwo is reported as well, since its range is no longer ruled out by the cell's
	// distance.
	EXPECT_EQ(Visible(farThree->octreeNode, camera).size(), 2u);
	// The four are nearby, beyondFirst, plain and unlimited. The hidden entity and the one without
	// renderables stay out under any projection used here.
	EXPECT_EQ(Visible(cell, camera).size(), 4u);
}

TEST(OctreeNodeTest, PerspectiveCameraWithoutItsWorldFails)
{
	const auto world = CreateWorld();
	const auto camera = std::make_shared<Camera>();
	const auto entity = AddRenderable(world, Aabb(1, 1, 1, 2, 2, 2), 3);
	EXPECT_EQ(RaisedBy([&] { Visible(entity->octreeNode, camera); }), "This should not be happening.");
	camera->projectionMode = PROJECTION_ORTHOGRAPHIC;
	// The same camera still has no world. Without distances to compare, the orthographic path does
	// not need one.
	EXPECT_EQ(Visible(entity->octreeNode, camera).size(), 1u);
}
