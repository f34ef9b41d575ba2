#include <gtest/gtest.h>

#include "Classes/Core/GameEngine.h"
#include "Classes/Entities/Pivot.h"
#include "Classes/Math/MathFunctions.h"
#include "Classes/Rendering/Culling/CullingNode.h"
#include "Classes/Rendering/Culling/CullingOctreeNode.h"
#include "Classes/Rendering/Culling/CullingThreadManager.h"
#include "Classes/Rendering/Culling/CullingWorld.h"
#include "Classes/Rendering/Render/RenderNode.h"
#include "Classes/Rendering/Render/RenderOctreeNode.h"
#include "Classes/Rendering/Render/RenderWorld.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"
#include "EntitiesTestSupport.h"

using namespace Orvex;
using Core::OctreeNode;
using Render::RenderOctreeNode;
using Testing::AddEntity;

namespace
{
	// The render and culling managers run their batches on the calling thread, so a test can
	// run the render thread's commands and then the culling thread's, in turn.
	class RenderOctreeNodeTest : public ::testing::Test
	{
	protected:
		Core::GameEngine* engine = nullptr;

		void SetUp() override
		{
			engine = GetGameEngine();
			engine->renderingmanager->singlethreaded = true;
			engine->cullingmanager->singlethreaded = true;
		}

		void RunRenderThenCulling()
		{
			engine->renderingmanager->Submit();
			engine->cullingmanager->Submit();
		}
	};

	bool SameBox(const Aabb& a, const Aabb& b)
	{
		return a.min == b.min && a.max == b.max;
	}

	// Every cell's twins carry its box and its children, and the culling cell knows its render cell.
	void ExpectMirrored(const OctreeNode& node, int32_t& cells)
	{
		++cells;
		const auto& twin = node.renderNode;
		ASSERT_TRUE(twin);
		const auto& culling = twin->cullingTwin;
		EXPECT_EQ(culling->renderNode.lock(), twin);
		EXPECT_TRUE(SameBox(culling->bounds, node.bounds));
		for (int32_t i = 0; i < 8; ++i)
		{
			const auto& child = node.children[i];
			EXPECT_EQ(twin->children[i], child ? child->renderNode : nullptr) << i;
			EXPECT_EQ(culling->children[i], child ? child->renderNode->cullingTwin : nullptr) << i;
			if (!child) continue;
			EXPECT_EQ(culling->children[i]->parent.lock(), culling);
			ExpectMirrored(*child, cells);
		}
	}
}

TEST_F(RenderOctreeNodeTest, CullingTreeMirrorsTheWorldsOctree)
{
	const auto world = CreateWorld();
	AddEntity(world, Aabb(1, 1, 1, 2, 2, 2));
	AddEntity(world, Aabb(-200, -300, 100, -199, -299, 101));
	RunRenderThenCulling();
	int32_t cells = 0;
	ExpectMirrored(*world->octree, cells);
	// At least the root and the six cells down to each leaf.
	EXPECT_GE(cells, 13);
	const int32_t before = cells;

	// Cells made later reach the mirror with the next batches.
	AddEntity(world, Aabb(300, 300, 300, 301, 301, 301));
	RunRenderThenCulling();
	cells = 0;
	ExpectMirrored(*world->octree, cells);
	EXPECT_GT(cells, before);
}

TEST_F(RenderOctreeNodeTest, SetChildFillsItsSlotAndReplacesTheOldChild)
{
	const auto parent = std::make_shared<RenderOctreeNode>();
	parent->Initialize();
	auto first = std::make_shared<RenderOctreeNode>();
	const std::weak_ptr<RenderOctreeNode> firstWatch = first;
	parent->SetChild(1, 0, 1, first);
	EXPECT_EQ(parent->children[5], first);
	EXPECT_FALSE(parent->HasContent());
	first->level = 0;
	EXPECT_TRUE(parent->HasContent());

	const auto second = std::make_shared<RenderOctreeNode>();
	parent->SetChild(1, 0, 1, second);
	first.reset();
	RunRenderThenCulling();
	EXPECT_TRUE(firstWatch.expired());
	EXPECT_EQ(parent->children[5], second);
	EXPECT_EQ(parent->cullingTwin->children[5], second->cullingTwin);
	EXPECT_EQ(parent->cullingTwin->renderNode.lock(), parent);
}

TEST_F(RenderOctreeNodeTest, ContentsReachTheCullingTwinUnchanged)
{
	const auto cell = std::make_shared<RenderOctreeNode>();
	cell->SetBounds(Aabb(0, 0, 0, 16, 16, 16));
	auto object = std::make_shared<Culling::CullingNode>();
	object->renderId = 1;
	object->SetBounds(Aabb(1, 1, 1, 2, 2, 2), 1);
	RenderOctreeNode::Lists lists;
	lists[2].push_back(object);
	cell->SetContents({0, 0, 1, 0, 0, 0, 0, 0}, lists, {});
	RunRenderThenCulling();
	const auto& twin = cell->cullingTwin;
	EXPECT_EQ(twin->objects[2], std::vector<std::shared_ptr<Culling::CullingNode>>{object});
	EXPECT_EQ(twin->classCounts[2], 1);
	EXPECT_EQ(object->octreeNode.lock(), twin);

	// Empty containers empty the twin.
	cell->SetContents({}, {}, {});
	RunRenderThenCulling();
	EXPECT_TRUE(twin->objects[2].empty());
	EXPECT_EQ(twin->classCounts[2], 0);
}

TEST_F(RenderOctreeNodeTest, WorldHandsItsRootAttachedWorldsAndLightToTheRenderSide)
{
	const auto world = CreateWorld();
	const auto other = CreateWorld();
	world->AttachWorld(other);
	world->SetAmbientLight(0.5f, 0.5f, 0.5f);
	RunRenderThenCulling();
	const auto& twin = world->renderWorld;
	EXPECT_EQ(twin->world.lock(), world);
	EXPECT_EQ(twin->cullingworld->octree, world->octree->renderNode->cullingTwin);
	EXPECT_EQ(twin->subWorlds, std::vector<std::shared_ptr<Render::RenderWorld>>{other->renderWorld});
	EXPECT_EQ(twin->cullingworld->children, std::vector<std::shared_ptr<Culling::CullingWorld>>{other->renderWorld->cullingworld});
	EXPECT_TRUE(twin->ambientLight == Vec3(0.5f));
}

TEST_F(RenderOctreeNodeTest, QueuedCellSendsItsContentsToTheCullingCell)
{
	const auto world = CreateWorld();
	const auto shown = Testing::MakeEntity(world, Aabb(1, 1, 1, 2, 2, 2));
	shown->renderNode = std::make_shared<Render::RenderNode>();
	shown->octreeCategory = 2;
	Testing::Place(shown);
	const auto bare = AddEntity(world, Aabb(1, 1, 1, 2, 2, 2));
	bare->renderNode.reset();
	const auto cell = shown->octreeNode;
	ASSERT_TRUE(cell->queued);
	cell->SendContents();
	EXPECT_FALSE(cell->queued);
	RunRenderThenCulling();
	const auto& culling = cell->renderNode->cullingTwin;
	EXPECT_EQ(culling->objects[2], std::vector<std::shared_ptr<Culling::CullingNode>>{shown->renderNode->cullingTwin});
	// An entity without a render node has nothing to cull; the counts still count it.
	EXPECT_TRUE(culling->objects[3].empty());
	EXPECT_EQ(culling->classCounts[2], 1);
	EXPECT_EQ(culling->classCounts[3], 1);
	EXPECT_EQ(culling->classCounts[5], 0);
}

// A flush hands the render side the moved roots' boxes ahead of the cells' counts and lists, so
// each culling cell spans the boxes of the roots it holds now: one moved inside its cell, one
// moved to another cell, and the cells it left and joined.
TEST_F(RenderOctreeNodeTest, CullingCellsSpanTheRootsAFlushMoved)
{
	const auto world = CreateWorld();
	std::vector<std::shared_ptr<Pivot>> pivots;
	for (const Vec3& at : {Vec3(5, 5, 5), Vec3(7, 5, 5), Vec3(-200, 5, 5)})
	{
		auto pivot = CreatePivot(world);
		pivot->SetPickRadius(1.0f);
		pivot->SetPickMode(1);
		pivot->SetPosition(at);
		// Counted in a cell's span only once drawn.
		pivot->renderNode->cullingTwin->renderId = int32_t(pivots.size()) + 1;
		pivots.push_back(pivot);
	}
	world->FlushOctree();
	RunRenderThenCulling();
	const auto far = pivots[2]->octreeNode;
	pivots[0]->Translate(0.5f, 0.25f, 0.0f);
	pivots[2]->SetPosition(6.0f, 6.0f, 5.0f);
	world->FlushOctree();
	RunRenderThenCulling();
	ASSERT_NE(pivots[2]->octreeNode, far);
	ASSERT_TRUE(far->renderNode->cullingTwin->empty);
	for (const auto& pivot : pivots)
	{
		const auto& cell = pivot->octreeNode;
		Aabb span;
		bool first = true;
		for (const auto& other : pivots)
		{
			if (other->octreeNode != cell) continue;
			const Aabb& box = other->GetBounds(BOUNDS_RECURSIVE);
			span = first ? box : Aabb(Min(span.min, box.min), Max(span.max, box.max));
			first = false;
		}
		const auto& culling = cell->renderNode->cullingTwin;
		EXPECT_FALSE(culling->empty);
		EXPECT_TRUE(SameBox(culling->contentBounds, span)) << culling->contentBounds.min.x << " " << culling->contentBounds.max.x;
	}
}
