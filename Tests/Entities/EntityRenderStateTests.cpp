#include <gtest/gtest.h>

#include <memory>

#include "Classes/Core/GameEngine.h"
#include "Classes/Entities/Pivot.h"
#include "Classes/Rendering/Culling/CullingNode.h"
#include "Classes/Rendering/Culling/CullingThreadManager.h"
#include "Classes/Rendering/Render/RenderNode.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"
#include "Classes/SceneObjects/Camera.h"
#include "EntitiesTestSupport.h"

using namespace Orvex;
using Testing::RaisedBy;

namespace
{
	class EntityRenderStateTest : public Testing::RenderedWorldTest
	{
	protected:
		// A pivot standing in for a renderable kind that casts shadows.
		std::shared_ptr<Pivot> Caster()
		{
			auto caster = CreatePivot(world);
			caster->isRenderable = true;
			caster->AdjustRenderableCount(1);
			caster->SetShadows(true);
			world->FlushOctree();
			// Starting to cast was a change of its own.
			world->UpdateMovedEntities();
			return caster;
		}
	};

	bool SameBox(const Aabb& box, const Vec3& min, const Vec3& max)
	{
		return box.min == min && box.max == max;
	}
}

TEST_F(EntityRenderStateTest, PickShapesGiveTheBounds)
{
	const auto e = CreatePivot(world);
	e->SetPosition(10, 0, 0);
	// Mode 0: no box of its own, a point at the global position.
	EXPECT_TRUE(SameBox(e->GetBounds(BOUNDS_LOCAL), Vec3(), Vec3()));
	EXPECT_TRUE(SameBox(e->GetBounds(BOUNDS_GLOBAL), Vec3(10, 0, 0), Vec3(10, 0, 0)));
	EXPECT_EQ(e->bounds.radius, 0.0f);

	e->SetPickMode(1);
	EXPECT_TRUE(SameBox(e->localBounds, Vec3(-0.5f), Vec3(0.5f)));
	EXPECT_EQ(e->localBounds.radius, 0.5f);
	EXPECT_TRUE(SameBox(e->bounds, Vec3(9.5f, -0.5f, -0.5f), Vec3(10.5f, 0.5f, 0.5f)));
	e->SetPickRadius(2.0f);
	EXPECT_TRUE(SameBox(e->bounds, Vec3(8, -2, -2), Vec3(12, 2, 2)));

	e->SetPickMode(3);
	e->SetPickBox(1, 1, 1, -1, -1, -1);
	EXPECT_TRUE(SameBox(e->GetPickBox(), Vec3(-1), Vec3(1)));
	e->SetScale(2);
	EXPECT_TRUE(SameBox(e->bounds, Vec3(8, -2, -2), Vec3(12, 2, 2)));
	RunRender();
	EXPECT_TRUE(SameBox(e->renderNode->bounds[2], Vec3(-1), Vec3(1)));
	EXPECT_TRUE(SameBox(e->renderNode->bounds[0], Vec3(8, -2, -2), Vec3(12, 2, 2)));
	EXPECT_TRUE(SameBox(e->renderNode->cullingTwin->bounds[0], Vec3(8, -2, -2), Vec3(12, 2, 2)));

	EXPECT_EQ(RaisedBy([&] { e->GetBounds(3); }), "Invalid parameter.");
}

// A move's bounds name the render node without holding it: the node still lives when they run,
// though the entity was given another node or went first, and is let go after them.
TEST_F(EntityRenderStateTest, PostedBoundsOutliveAReplacedNodeAndTheirEntity)
{
	auto e = CreatePivot(world);
	RunRender();
	const std::weak_ptr<Render::RenderNode> first = e->renderNode;
	e->SetPosition(1, 2, 3);
	e->renderNode = std::make_shared<Render::RenderNode>();
	ASSERT_FALSE(first.expired());
	RunRender();
	// The next bounds go to the new node, and the old one goes after what named it.
	e->SetPosition(4, 5, 6);
	RunRender();
	EXPECT_TRUE(first.expired());
	EXPECT_TRUE(SameBox(e->renderNode->bounds[0], Vec3(4, 5, 6), Vec3(4, 5, 6)));

	const std::weak_ptr<Render::RenderNode> second = e->renderNode;
	e->SetPosition(7, 8, 9);
	e.reset();
	ASSERT_FALSE(second.expired());
	RunRender();
	EXPECT_TRUE(second.expired());
}

TEST_F(EntityRenderStateTest, RecursiveBoundsAreRebuiltLazilyAroundMovedKids)
{
	const auto root = CreatePivot(world);
	const auto kid = CreatePivot(world);
	kid->SetParent(root);
	const auto grandkid = CreatePivot(world);
	grandkid->SetParent(kid);
	grandkid->SetHidden(true);
	EXPECT_TRUE(SameBox(root->GetBounds(BOUNDS_RECURSIVE), Vec3(), Vec3()));
	grandkid->SetPosition(5, -3, 2);
	EXPECT_TRUE(root->recursiveBoundsDirty);
	EXPECT_TRUE(kid->recursiveBoundsDirty);
	// Hidden kids are held too.
	EXPECT_TRUE(SameBox(root->GetBounds(BOUNDS_RECURSIVE), Vec3(0, -3, 0), Vec3(5, 0, 2)));
	EXPECT_FALSE(kid->recursiveBoundsDirty);
	// The stale root was queued for placement by the move.
	EXPECT_EQ(world->pendingPlacement.count(root), 1u);
}

TEST_F(EntityRenderStateTest, HiddenRootsLeaveTheOctreeAndShownOnesAreQueued)
{
	const auto root = CreatePivot(world);
	const auto kid = CreatePivot(world);
	kid->SetParent(root);
	world->FlushOctree();
	ASSERT_NE(root->octreeNode, nullptr);
	kid->SetHidden(true);
	EXPECT_NE(root->octreeNode, nullptr);
	EXPECT_TRUE(kid->GetHidden());
	root->SetHidden(true);
	EXPECT_EQ(root->octreeNode, nullptr);
	EXPECT_TRUE(root->GetHidden(true));
	kid->SetHidden(false);
	EXPECT_FALSE(kid->GetHidden());
	EXPECT_TRUE(kid->GetHidden(true));
	RunRender();
	EXPECT_TRUE(root->renderNode->hidden);
	EXPECT_FALSE(kid->renderNode->hidden);
	EXPECT_TRUE(kid->renderNode->cullingTwin->GetHidden());

	world->pendingPlacement.clear();
	root->SetHidden(false);
	EXPECT_EQ(world->pendingPlacement.count(root), 1u);
	world->FlushOctree();
	EXPECT_NE(root->octreeNode, nullptr);
}

TEST_F(EntityRenderStateTest, MovedCastersRecordTheirOldBoundsOnce)
{
	const auto caster = Caster();
	caster->SetPosition(1, 0, 0);
	ASSERT_EQ(world->movedEntities.size(), 1u);
	EXPECT_TRUE(SameBox(world->movedEntities.front().bounds, Vec3(), Vec3()));
	EXPECT_EQ(world->movedEntities.front().node.lock(), caster->octreeNode);
	// Stopping to cast keeps the record of the place it left.
	caster->SetPosition(2, 0, 0);
	caster->SetShadows(false);
	ASSERT_EQ(world->movedEntities.size(), 1u);
	EXPECT_TRUE(SameBox(world->movedEntities.front().bounds, Vec3(), Vec3()));
	EXPECT_TRUE(caster->shadowQueued);
	world->UpdateMovedEntities();
	EXPECT_FALSE(caster->shadowQueued);
	EXPECT_TRUE(world->movedEntities.empty());
	// A kid is recorded through its root, and only a root that casts is recorded.
	const auto kid = CreatePivot(world);
	kid->SetParent(caster);
	kid->isRenderable = true;
	kid->AdjustRenderableCount(1);
	kid->SetShadows(true);
	kid->SetPosition(0, 1, 0);
	EXPECT_TRUE(world->movedEntities.empty());
	caster->SetShadows(true);
	kid->SetPosition(0, 2, 0);
	ASSERT_EQ(world->movedEntities.size(), 1u);
	EXPECT_EQ(world->movedEntities.front().entity.lock(), caster);
}

TEST_F(EntityRenderStateTest, ColourAndRenderSettingsReachTheRenderNode)
{
	const auto parent = CreatePivot(world);
	const auto kid = CreatePivot(world);
	kid->SetParent(parent);
	parent->SetColor(0.5f);
	world->transformDirty.clear();
	// Recursive colours every kid even when the parent already has the colour.
	parent->SetColor(0.5f, true);
	EXPECT_EQ(kid->color, Vec4(0.5f, 0.5f, 0.5f, 1.0f));
	EXPECT_EQ(world->transformDirty.count(kid), 1u);
	EXPECT_EQ(world->transformDirty.count(parent), 0u);

	parent->SetOcclusionCulling(true, true);
	EXPECT_TRUE(kid->GetOcclusionCulling());
	parent->SetRenderLayers(6);
	parent->SetShadows(true);
	parent->SetRenderFlag(5);
	parent->SendRenderValues(0.25f, 0.5f, 2.0f, 3);
	RunRender();
	const auto& node = *parent->renderNode;
	EXPECT_TRUE(node.twinOption);
	EXPECT_TRUE(node.cullingTwin->occlusionCulling);
	EXPECT_TRUE(kid->renderNode->cullingTwin->occlusionCulling);
	EXPECT_EQ(node.layerMask, 6u);
	EXPECT_EQ(node.cullingTwin->renderLayers, 6u);
	EXPECT_TRUE(node.cullingOption);
	EXPECT_TRUE(node.cullingTwin->shadows);
	EXPECT_EQ(node.recordMode, 5);
	EXPECT_EQ(node.mappingOffset, Vec2(0.25f, 0.5f));
	EXPECT_EQ(node.mappingScale, Vec2(2.0f, 3.0f));

	// Layers need a render node while the engine runs.
	parent->renderNode.reset();
	EXPECT_EQ(RaisedBy([&] { parent->SetRenderLayers(1); }), "Assert failed.");
	EXPECT_EQ(parent->GetRenderLayers(), 6);
}

TEST_F(EntityRenderStateTest, CameraKeepsTheCellItWasPlacedIn)
{
	auto camera = std::make_shared<Camera>();
	camera->world = world;
	camera->UpdateOctree(true);
	ASSERT_EQ(camera->octreeNode, world->octree);
	camera->SetPosition(100, 100, 100);
	world->FlushOctree();
	EXPECT_EQ(camera->octreeNode, world->octree);
	// Any other root goes to the deepest cell that holds it.
	const auto pivot = CreatePivot(world);
	pivot->SetPosition(100, 100, 100);
	world->FlushOctree();
	EXPECT_EQ(pivot->octreeNode->level, 0);
}
