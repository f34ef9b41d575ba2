/*
 * Checks the plain render node: how it moves between drawn states, packs its record, reserves
 * instance blocks and passes changes on to its culling twin. A move sets the current state,
 * Interpolate works out the drawn matrix between the previous and current ones, and UpdateRecord
 * packs that matrix and the colour into words, which the tests read raw. The twin follows through
 * queued commands, so its state is compared after RunCulling.
 */
#include "RenderFixture.h"

#include <Classes/Core/IDSystem.h>
#include <Classes/Rendering/Culling/CullingNode.h>

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	using RenderNodeTest = RenderFixture;

	// Unsigned, so that shifting the top byte down brings in zeros and not copies of the sign bit.
	uint32_t Word(const RenderNode& node, int32_t word)
	{
		return uint32_t(node.RecordWord(word));
	}

	TEST_F(RenderNodeTest, FirstStateIsDrawnUnmovedAndLaterStatesInterpolateFromTheLastDrawn)
	{
		auto node = std::make_shared<RenderNode>();
		node->SetWorld(world);
		Move(*node, Vec3(3.0f, 0.0f, 0.0f));
		EXPECT_EQ(node->position[RenderNode::PREVIOUS], Vec3(3.0f, 0.0f, 0.0f)) << "the first state is both states";
		EXPECT_EQ(node->renderMatrix.t, Vec4(3.0f, 0.0f, 0.0f, 1.0f));
		// With both states equal there is nothing to interpolate, so the node is not listed as
		// moving.
		EXPECT_TRUE(world->movingNodes.empty());

		auto moving = DrawnNode(Vec3(0.0f, 0.0f, 0.0f));
		Move(*moving, Vec3(4.0f, 0.0f, 0.0f));
		Move(*moving, Vec3(2.0f, 0.0f, 0.0f));
		// Two changes before the next frame: interpolation still starts where it was drawn.
		EXPECT_EQ(moving->position[RenderNode::PREVIOUS], Vec3(0.0f, 0.0f, 0.0f));
		EXPECT_EQ(moving->position[RenderNode::CURRENT], Vec3(2.0f, 0.0f, 0.0f));
		ASSERT_EQ(world->movingNodes.size(), 1u);
		// However many moves come before a frame, the node is listed once and so uploaded once.
		EXPECT_EQ(std::count(world->dirtyNodes.begin(), world->dirtyNodes.end(), moving), 1);

		moving->Interpolate(0.5f);
		// Half-way from 0 to 2 is 1. Had the state at 4, which was never drawn, become the start,
		// this would be 3.
		EXPECT_NEAR(moving->renderMatrix.t.x, 1.0f, 1e-6f);
		moving->Interpolate(1.0f);
		EXPECT_EQ(moving->renderMatrix.t, Vec4(2.0f, 0.0f, 0.0f, 1.0f)) << "factor 1 draws the global matrix";
	}

	TEST_F(RenderNodeTest, ChildrenFollowTheParentsDrawnMatrixAndHiddenOnesStay)
	{
		auto parent = DrawnNode(Vec3(0.0f, 0.0f, 0.0f));
		auto child = DrawnNode(Vec3(0.0f, 1.0f, 0.0f));
		auto hidden = DrawnNode(Vec3(0.0f, 5.0f, 0.0f));
		child->SetParent(parent);
		hidden->SetParent(parent);
		hidden->SetHidden(true);
		// A copy, not a reference, because the matrix itself is compared after the parent has
		// moved.
		const Mat4 hiddenbefore = hidden->renderMatrix;

		Move(*parent, Vec3(2.0f, 0.0f, 0.0f));
		// Only the parent is interpolated here; it passes its drawn matrix on to the children that
		// are not hidden.
		parent->Interpolate(0.5f);
		// The child's local (0, 1, 0) placed by the parent drawn at (1, 0, 0).
		EXPECT_NEAR(child->renderMatrix.t.x, 1.0f, 1e-6f);
		EXPECT_NEAR(child->renderMatrix.t.y, 1.0f, 1e-6f);
		EXPECT_EQ(hidden->renderMatrix.t, hiddenbefore.t);
		EXPECT_TRUE(hidden->IsHidden());
		EXPECT_FALSE(child->IsHidden());
		parent->SetHidden(true);
		EXPECT_TRUE(child->IsHidden()) << "under a hidden parent";

		// Listed once however often the same parent is set.
		child->SetParent(parent);
		EXPECT_EQ(std::count(parent->children.begin(), parent->children.end(), child), 1);
		// A null parent detaches the node and also takes it out of the old parent's list.
		child->SetParent(nullptr);
		EXPECT_EQ(std::count(parent->children.begin(), parent->children.end(), child), 0);
	}

	TEST_F(RenderNodeTest, LockedTransformTakesOnlyTheColour)
	{
		auto node = DrawnNode(Vec3(1.0f, 0.0f, 0.0f));
		node->SetTransformLocked(true);
		// The position is dropped in both the current state and the drawn matrix, while the colour
		// of the same call is still taken.
		Move(*node, Vec3(9.0f, 0.0f, 0.0f), Vec4(0.5f, 0.5f, 0.5f, 1.0f));
		EXPECT_EQ(node->matrix.t, Vec4(1.0f, 0.0f, 0.0f, 1.0f));
		EXPECT_EQ(node->position[RenderNode::CURRENT], Vec3(1.0f, 0.0f, 0.0f));
		EXPECT_EQ(node->renderMatrix.t, Vec4(1.0f, 0.0f, 0.0f, 1.0f));
		EXPECT_EQ(node->renderColor, Vec4(0.5f, 0.5f, 0.5f, 1.0f));
		node->UpdateRecord();
		// The shift binds tighter than the mask, so this tests the flag in the top byte.
		EXPECT_EQ(Word(*node, 15) >> 24 & RenderNode::FLAG_LOCKED, uint32_t(RenderNode::FLAG_LOCKED));
	}

	TEST_F(RenderNodeTest, RecordPacksColourScaleRegionAndFlags)
	{
		auto node = std::make_shared<RenderNode>();
		node->renderColor = Vec4(2.0f, 1.0f, 0.5f, 1.0f);
		node->renderMatrix = At(Vec3(7.0f, 8.0f, 9.0f));
		node->SetMappingParameters(1.25f, -0.5f, 2.0f, -1.0f);
		node->UpdateRecord();
		// Normalised (1, 1, 0.5) and multiplier (2, 1, 1) / 8.
		EXPECT_EQ(Word(*node, 3), Rgba(255, 255, 127, 255));
		// Channels are cut, not rounded: 0.5 * 255 = 127.5 gives 127, 2 / 8 * 255 = 63.75 gives 63
		// and 1 / 8 * 255 = 31.875 gives 31.
		EXPECT_EQ(Word(*node, 7), Rgba(63, 31, 31, 255));
		EXPECT_EQ(node->record[8], 1.0f);
		EXPECT_EQ(int32_t(Word(*node, 9)), -1) << "no skeleton, no record owner";
		EXPECT_EQ(Word(*node, 10), Rgba(63, 127, 31, 15));
		// Words 12 to 14 hold the translation of the drawn matrix.
		EXPECT_EQ(node->record[12], 7.0f);
		EXPECT_EQ(node->record[14], 9.0f);
		EXPECT_EQ(Word(*node, 15), Rgba(0, 0, 0, RenderNode::FLAG_UNSCALED));

		struct Case
		{
			Mat4 matrix;
			float word8;
			bool unscaled;
		};
		// The mirrored matrix still counts as unscaled because its axes keep length 1; only the
		// sign of word 8 tells it apart.
		const Case cases[] = {
			{Mat4(Vec3(), Quat(), Vec3(1.0f, 1.0f, -1.0f)), -1.0f, true}, // mirrored: negative determinant
			{Mat4(Vec3(), Quat(), Vec3(2.0f, 1.0f, 3.0f)), 1.5f, false},  // z length 3 over face area 2
			{Mat4(Vec3(), Quat(), Vec3(0.0f, 0.0f, 0.0f)), 0.0f, false},  // zero scale: 0, not NaN
		};
		for (const Case& test : cases)
		{
			node->renderMatrix = test.matrix;
			node->UpdateRecord();
			EXPECT_EQ(node->record[8], test.word8);
			// The bit follows the matrix each time, also back off.
			EXPECT_EQ((Word(*node, 15) >> 24 & RenderNode::FLAG_UNSCALED) != 0, test.unscaled);
		}

		node->SetRegion(true, 16, 32, 8, 4);
		node->UpdateRecord();
		// Each word holds one corner, x in the low half and y in the high half: (16, 32), then (16
		// + 8, 32 + 4) = (24, 36).
		EXPECT_EQ(Word(*node, 9), (32u << 16) | 16u);
		EXPECT_EQ(Word(*node, 11), (36u << 16) | 24u);

		// A clip region (x, y, width, height) goes in as its corners, flagged for the shaders; a
		// corner past what 16 bits hold stays at their edge, and a negative one keeps its sign.
		node->SetRegion(false, 0, 0, 0, 0);
		node->SetClipRegion(true, iVec4(-5, 20, 100, 50));
		node->UpdateRecord();
		// The cast to 16 signed bits brings back the sign that the unsigned word hides.
		EXPECT_EQ(int16_t(Word(*node, 9) & 0xFFFFu), -5);
		EXPECT_EQ(Word(*node, 9) >> 16, 20u);
		// The far corner is (-5 + 100, 20 + 50) = (95, 70).
		EXPECT_EQ(Word(*node, 11), (70u << 16) | 95u);
		EXPECT_EQ(Word(*node, 15) >> 24 & RenderNode::FLAG_CLIPPED, uint32_t(RenderNode::FLAG_CLIPPED));
		node->SetClipRegion(true, iVec4(0, 0, 2147483647, 40000));
		node->UpdateRecord();
		// Corners are kept as signed 16-bit numbers, so both 2147483647 and 40000 stop at 32767
		// and do not wrap.
		EXPECT_EQ(Word(*node, 11), (32767u << 16) | 32767u);
		node->SetClipRegion(false, iVec4());
		node->UpdateRecord();
		EXPECT_EQ(int32_t(Word(*node, 9)), -1);
		EXPECT_EQ(Word(*node, 15) >> 24 & RenderNode::FLAG_CLIPPED, 0u);

		auto owner = std::make_shared<RenderNode>();
		// Set by hand, since the record takes only the number from its owner and no blocks need to
		// be reserved.
		owner->instanceIndex = 42;
		node->recordOwner = owner;
		// Region, clip region and owner all use word 9, so both regions are off before the owner's
		// index is expected there.
		node->SetRegion(false, 0, 0, 0, 0);
		// The two words replace the packed colour and multiplier as they are.
		node->SetOverrideWords(11, 22);
		node->UpdateRecord();
		EXPECT_EQ(Word(*node, 3), 11u);
		EXPECT_EQ(Word(*node, 7), 22u);
		EXPECT_EQ(Word(*node, 9), 42u);
		EXPECT_EQ(Word(*node, 15) >> 24 & RenderNode::FLAG_OWNED, uint32_t(RenderNode::FLAG_OWNED));
	}

	TEST_F(RenderNodeTest, InstanceRunsStartAfterTheWorldBlockAndRunOut)
	{
		auto first = std::make_shared<RenderNode>();
		first->AllocateInstance();
		EXPECT_EQ(first->instanceIndex, 1) << "block 0 is the world record";
		auto big = std::make_shared<RenderNode>();
		// The world record and the first node hold blocks 0 and 1, so this run takes everything
		// from 2 to the limit.
		big->recordBlocks = RenderingThreadManager::INSTANCELIMIT - 2;
		big->AllocateInstance();
		EXPECT_EQ(big->instanceIndex, 2);
		auto none = std::make_shared<RenderNode>();
		none->AllocateInstance();
		// Running out is reported by index -1 and an empty handle, and the node can try again
		// later.
		EXPECT_EQ(none->instanceIndex, -1);
		EXPECT_EQ(none->instanceHandle, nullptr);
		// The run comes back with the handle's last reference, which the twin held until the
		// culling thread ran its commands.
		big.reset();
		// Still no room: the node is gone, but its twin holds the handle until the queued commands
		// run.
		none->AllocateInstance();
		EXPECT_EQ(none->instanceIndex, -1);
		RunCulling();
		none->AllocateInstance();
		EXPECT_EQ(none->instanceIndex, 2);
	}

	TEST_F(RenderNodeTest, TwinTakesWhatVisibilityDependsOn)
	{
		auto parent = DrawnNode(Vec3(0.0f, 0.0f, 0.0f));
		auto node = DrawnNode(Vec3(0.0f, 0.0f, 0.0f));
		// Reserved first, so that there is an index and a handle for the twin to take over.
		node->AllocateInstance();
		node->SetParent(parent);
		node->SetLayerMask(6);
		node->SetBounds(Aabb(Vec3(-1.0f), Vec3(1.0f)), 1);
		node->SetTwinValue(3);
		node->SetCullingOption(true);
		Move(*node, Vec3(5.0f, 0.0f, 0.0f));
		RunCulling();
		const auto& twin = node->cullingTwin;
		// The twin refers to its node, world and parent weakly, so it keeps none of them alive.
		EXPECT_EQ(twin->renderNode.lock(), node);
		EXPECT_EQ(twin->world.lock(), world->cullingworld);
		EXPECT_EQ(twin->parent.lock(), parent->cullingTwin);
		EXPECT_EQ(twin->renderLayers, 6u);
		EXPECT_EQ(twin->bounds[1].max, Vec3(1.0f));
		EXPECT_EQ(twin->activeCount, 3);
		EXPECT_TRUE(twin->shadows);
		EXPECT_EQ(twin->renderId, node->instanceIndex);
		EXPECT_EQ(twin->idHandle, node->instanceHandle);
		EXPECT_EQ(twin->position, Vec3(5.0f, 0.0f, 0.0f));
		EXPECT_FALSE(twin->hidden);

		// Release hides the node on both sides while the object itself stays alive.
		node->Release();
		RunCulling();
		EXPECT_TRUE(twin->hidden);
		EXPECT_TRUE(node->hidden);
	}

	TEST_F(RenderNodeTest, DestroyedNodeStopsBeingCulled)
	{
		auto node = DrawnNode(Vec3(0.0f, 0.0f, 0.0f));
		// A copy of the pointer and not a reference into the node, because the twin has to outlive
		// the reset below.
		const std::shared_ptr<Culling::CullingNode> twin = node->cullingTwin;
		RunCulling();
		ASSERT_FALSE(twin->hidden);
		node.reset();
		RunCulling();
		EXPECT_TRUE(twin->hidden);
	}
}
