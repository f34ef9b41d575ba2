/*
 * Builds small trees of pivots in a rendered test world and checks their counts, transforms, name
 * search, asset roots, copying and removal. What a call changes on the entity itself is compared
 * straight after the call. State on renderNode and cullingTwin lags behind until RunRender has
 * carried it across, and octreeNode is settled by FlushOctree, so the tests make those calls
 * before they read what a change did there.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Classes/Core/GameEngine.h"
#include "Classes/Entities/Pivot.h"
#include "Classes/Rendering/Culling/CullingNode.h"
#include "Classes/Rendering/Culling/CullingThreadManager.h"
#include "Classes/Rendering/Render/RenderNode.h"
#include "Classes/Rendering/Vulkan/RenderingThreadManager.h"
#include "EntitiesTestSupport.h"

using namespace Orvex;
using Testing::RaisedBy;

namespace
{
	class PivotTest : public Testing::RenderedWorldTest
	{
	protected:
		// With the default null parent the pivot stays a root of the world. The parent is set
		// while the pivot is still untransformed, so tests that need a position set it afterwards.
		std::shared_ptr<Pivot> Named(const char16_t* name, const std::shared_ptr<Entity>& parent = nullptr)
		{
			auto pivot = CreatePivot(world);
			pivot->name = name;
			if (parent) pivot->SetParent(parent);
			return pivot;
		}

		// What a renderable kind's constructor sets up.
		static void MakeRenderable(Entity& entity)
		{
			entity.isRenderable = true;
			// The count goes up through the ancestors, so two renderables below a group add 2 to
			// the group and 2 to the group's parent.
			entity.AdjustRenderableCount(1);
		}
	};

	// Keeps the order of the list, so comparing the result checks the order of a search as well as
	// its matches.
	std::vector<std::u16string> PivotNames(const std::vector<std::shared_ptr<Entity>>& list)
	{
		std::vector<std::u16string> names;
		for (const auto& entity : list) names.push_back(entity->name);
		return names;
	}
}

TEST_F(PivotTest, CreatedInAWorldOrInNone)
{
	const auto lonely = CreatePivot(nullptr);
	EXPECT_EQ(lonely->GetWorld(), nullptr);
	EXPECT_EQ(lonely->collisiontype, 0);
	const auto pivot = CreatePivot(world);
	EXPECT_EQ(world->GetEntities(), (std::vector<std::shared_ptr<Entity>>{pivot}));
	// A new entity waits in pendingPlacement until it is given a cell.
	EXPECT_EQ(world->pendingPlacement.count(pivot), 1u);
	RunRender();
	// Only the pivot made in a world was given the world's render side.
	EXPECT_EQ(pivot->renderNode->renderWorld.lock(), world->renderWorld);
	EXPECT_TRUE(lonely->renderNode->renderWorld.expired());
	EXPECT_EQ(lonely->renderNode->lastUpdateFrame, 0u);
}

TEST_F(PivotTest, CountsMoveWithTheSubtreeAndTheRenderSideFollows)
{
	const auto p1 = Named(u"P1");
	const auto p2 = Named(u"P2");
	const auto group = Named(u"group", p1);
	const auto model = Named(u"model", group);
	MakeRenderable(*model);
	const auto lamp = Named(u"lamp", group);
	MakeRenderable(*lamp);
	lamp->lightCount = 1;
	// The lamp's own count was written by hand, so the change starts at its parent. Starting at
	// the lamp would count its light twice there.
	group->AdjustLightCount(1);
	ASSERT_EQ(p1->renderableCount, 2);
	ASSERT_EQ(p1->lightCount, 1);
	EXPECT_EQ(group->CountRenderableDescendants(), 2);
	// The model is renderable itself, yet it has nothing below it: the entity asked is left out of
	// its own descendants.
	EXPECT_EQ(model->CountRenderableDescendants(), 0);

	// Moving the group takes its whole totals along: p1 drops from 2 renderables and 1 light to
	// none, and p2 gains the same numbers.
	group->SetParent(p2, false);
	EXPECT_EQ(p1->renderableCount, 0);
	EXPECT_EQ(p1->lightCount, 0);
	EXPECT_EQ(p2->renderableCount, 2);
	EXPECT_EQ(p2->lightCount, 1);
	RunRender();
	// On the render side twinValue holds the renderable count, and the culling twin repeats it as
	// activeCount.
	EXPECT_EQ(p1->renderNode->twinValue, 0);
	EXPECT_EQ(p2->renderNode->twinValue, 2);
	EXPECT_EQ(p2->renderNode->cullingTwin->activeCount, 2);
	EXPECT_EQ(group->renderNode->parent.lock(), p2->renderNode);
	EXPECT_TRUE(p1->renderNode->children.empty());

	group->SetParent(nullptr);
	RunRender();
	EXPECT_TRUE(group->renderNode->parent.expired());
	EXPECT_EQ(p2->renderableCount, 0);
	// A count driven below zero is reported once every ancestor has been adjusted.
	EXPECT_EQ(RaisedBy([&] { model->AdjustRenderableCount(-2); }), "Renderable entity count error.");
	// The model goes from 1 to -1, which raises the error, while the group goes from 2 to 0. Had
	// the error cut the walk short, the group would still hold 2.
	EXPECT_EQ(group->renderableCount, 0);
}

TEST_F(PivotTest, ParentingKeepsTheTransformTheModeAsksFor)
{
	const auto parent = Named(u"parent");
	parent->SetPosition(10, 0, 0);
	parent->SetScale(2);
	const auto kid = Named(u"kid");
	kid->SetPosition(1, 0, 0);
	// With false the kid keeps its local numbers instead of its place in the world. Local x 1
	// under a parent at 10 with scale 2 becomes 10 + 2 * 1 = 12.
	kid->SetParent(parent, false);
	EXPECT_EQ(kid->GetPosition(false), Vec3(1, 0, 0));
	EXPECT_EQ(kid->GetPosition(true), Vec3(12, 0, 0));
	// Kept in the parent's space, its box moved with it.
	EXPECT_EQ(kid->bounds.center, Vec3(12, 0, 0));
	// The parent itself sits at 10, so a maximum of 12 can come only from the kid's box.
	EXPECT_EQ(parent->GetBounds(BOUNDS_RECURSIVE).max, Vec3(12, 0, 0));
}

TEST_F(PivotTest, FindChildAndFindChildrenSearchDepthFirst)
{
	const auto house = Named(u"House");
	const auto hall = Named(u"Hall", house);
	const auto frontDoor = Named(u"DoorFront", hall);
	const auto knob = Named(u"DoorKnob", frontDoor);
	const auto backDoor = Named(u"doorBack", house);
	const auto wild = Named(u"Wind?w", house);

	// Names match without regard to case unless the second argument is true, so the next line
	// finds nothing for the same text.
	EXPECT_EQ(house->FindChild(u"doorknob"), knob);
	EXPECT_EQ(house->FindChild(u"doorknob", true), nullptr);
	EXPECT_EQ(house->FindChild(u"DoorKnob", true), knob);
	EXPECT_EQ(house->FindChild(u"Attic"), nullptr);

	// The list starts with an entry to show that matches are appended and that the returned number
	// counts the new ones: 2 found, 3 in the list.
	std::vector<std::shared_ptr<Entity>> out{house};
	EXPECT_EQ(house->FindChildren(u"Door*", out, true), 2);
	EXPECT_EQ(PivotNames(out), (std::vector<std::u16string>{u"House", u"DoorFront", u"DoorKnob"}));
	out.clear();
	EXPECT_EQ(house->FindChildren(u"Door*", out), 3);
	// DoorKnob comes before doorBack because the search goes down into DoorFront before it moves
	// on to the next kid of the house.
	EXPECT_EQ(PivotNames(out), (std::vector<std::u16string>{u"DoorFront", u"DoorKnob", u"doorBack"}));
	// Without an asterisk in the pattern, a kid's name that holds wildcards acts as the pattern.
	out.clear();
	EXPECT_EQ(house->FindChildren(u"Window", out, true), 1);
	// The question mark in "Wind?w" stands for the "o" of "Window".
	EXPECT_EQ(out.front(), wild);
	(void)backDoor;
}

TEST_F(PivotTest, AssetRootIsFoundThroughAssetNodesOnly)
{
	const auto root = Named(u"root");
	const auto node = Named(u"node", root);
	const auto leaf = Named(u"leaf", node);
	EXPECT_EQ(leaf->GetAssetRoot(), nullptr);
	root->isAssetRoot = true;
	node->isAssetNode = true;
	// The leaf lies below an asset root and an asset node, but it is not an asset node itself, so
	// the search does not begin.
	EXPECT_EQ(leaf->GetAssetRoot(), nullptr);
	leaf->isAssetNode = true;
	EXPECT_EQ(leaf->GetAssetRoot(), root);
	EXPECT_EQ(root->GetAssetRoot(), root);
	node->isAssetNode = false;
	// One plain entity between the leaf and the root breaks the chain, even with both ends still
	// marked.
	EXPECT_EQ(leaf->GetAssetRoot(), nullptr);
}

TEST_F(PivotTest, InstancesKeepTheUuidCopiesDoNot)
{
	const auto source = Named(u"source");
	source->SetPosition(1, 2, 3);
	source->SetColor(0.5f);
	source->keyValues["door"] = "open";
	source->SetMass(2.0f);
	const auto a = Named(u"a", source);
	const auto b = Named(u"b", source);
	// The last argument makes the position local. With the source at (1, 2, 3) the kid ends up at
	// (2, 2, 3) in the world, which the instance's kid must repeat.
	a->SetPosition(1, 0, 0, false);

	const auto instance = source->Instantiate();
	EXPECT_EQ(instance->GetUuid(), source->GetUuid());
	EXPECT_EQ(instance->GetWorld(), world);
	EXPECT_EQ(instance->GetPosition(true), Vec3(1, 2, 3));
	EXPECT_EQ(instance->color, Vec4(0.5f, 0.5f, 0.5f, 1.0f));
	EXPECT_EQ(instance->keyValues, source->keyValues);
	EXPECT_EQ(instance->mass, 2.0f);
	EXPECT_EQ(instance->name, u"source");
	ASSERT_EQ(instance->kids.size(), 2u);
	EXPECT_EQ(instance->kids[0]->GetUuid(), a->GetUuid());
	EXPECT_EQ(instance->kids[1]->GetUuid(), b->GetUuid());
	EXPECT_EQ(instance->kids[0]->GetPosition(true), Vec3(2, 2, 3));
	EXPECT_EQ(instance->kids[0]->GetParent(), instance);

	const auto copy = source->Copy();
	EXPECT_NE(copy->GetUuid(), source->GetUuid());
	ASSERT_EQ(copy->kids.size(), 2u);
	// New uuids are given all the way down, not just to the copied root.
	EXPECT_NE(copy->kids[0]->GetUuid(), a->GetUuid());
	// The sources keep their own kids.
	EXPECT_EQ(source->kids.size(), 2u);
	// Without a world, into none.
	const auto lonely = CreatePivot(nullptr);
	EXPECT_EQ(lonely->Copy()->GetWorld(), nullptr);
}

TEST_F(PivotTest, CopiesCarryHiddenStateAndStoredPhysicsToTheirOwnSides)
{
	const auto source = Named(u"source");
	source->SetHidden(true);
	source->physicsMode = 4;
	const auto copy = source->Copy();
	EXPECT_TRUE(copy->hidden);
	// A kinematic source stays kinematic.
	EXPECT_EQ(copy->physicsMode, 4);
	// The mass is left at its default when the source has none.
	EXPECT_EQ(copy->mass, 0.0f);
	RunRender();
	EXPECT_TRUE(copy->renderNode->hidden);
	EXPECT_TRUE(copy->renderNode->cullingTwin->hidden);
	// Hidden, it is not filed in the octree.
	world->FlushOctree();
	EXPECT_EQ(copy->octreeNode, nullptr);
}

TEST_F(PivotTest, RemoveTakesTheEntityOutOfTheSceneAndKeepsItsKids)
{
	const auto parent = Named(u"parent");
	const auto e = Named(u"e", parent);
	const auto kid = Named(u"kid", e);
	e->physicsMode = 1;
	e->Remove();
	EXPECT_EQ(e->GetParent(), nullptr);
	EXPECT_TRUE(e->hidden);
	EXPECT_EQ(e->physicsMode, 0);
	EXPECT_EQ(kid->GetParent(), e);
	// The flush settles where entities are filed, and the removed one, being hidden, gets no cell.
	world->FlushOctree();
	EXPECT_EQ(e->octreeNode, nullptr);
	// Removal does not take the entity off the world's list: parent, e and kid are still counted.
	EXPECT_EQ(world->GetEntities().size(), 3u);
}
