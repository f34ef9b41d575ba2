/*
 * Drives single culling nodes and small parent and child trees by hand and checks what they
 * report. Camera tests place boxes in front of or behind a camera at the origin, run one walk from
 * a start node and look for node addresses in the resulting list. The transform test instead sets
 * frameValue on the engine's global culling manager, because nodes compare against it to decide
 * when a snapshot is due. That value is not restored afterwards.
 */
#include <gtest/gtest.h>

#include "Classes/Core/GameEngine.h"
#include "Classes/Rendering/Culling/CullingLight.h"
#include "Classes/Rendering/Culling/CullingNode.h"
#include "Classes/Rendering/Culling/CullingThreadManager.h"
#include "Classes/Rendering/Render/RenderNode.h"
#include "CullingTestSupport.h"

using namespace Orvex;

namespace
{
	Aabb Box(const Vec3& center, float half)
	{
		return Aabb(center - Vec3(half), center + Vec3(half));
	}

	// A node with a render twin of its own, so the lists show which nodes were reached.
	struct Node
	{
		// The culling node refers to its twin weakly, so this member is what keeps the twin alive
		// for the length of a test.
		std::shared_ptr<Render::RenderNode> twin = std::make_shared<Render::RenderNode>();
		std::shared_ptr<Culling::CullingNode> node = std::make_shared<Culling::CullingNode>();

		explicit Node(const Aabb& box, const std::shared_ptr<Culling::CullingNode>& parent = nullptr)
		{
			node->renderNode = twin;
			node->SetActiveCount(1);
			node->SetBounds(box, 0);
			// Both bounds slots get the same box. The tests below that set one slot alone use slot
			// 1, and IsCulled and GetVolumeMatrix follow it.
			node->SetBounds(box, 1);
			node->SetShadows(true);
			if (parent) node->SetParent(parent);
		}
	};

	bool Listed(const Culling::CameraVisibilityList& list, const Node& node)
	{
		return std::find(list.visibleNodes.begin(), list.visibleNodes.end(), node.node.get()) != list.visibleNodes.end();
	}

	// Looking down +z from the origin: x and y within plus or minus z, depth 1 to 100.
	template <typename T = Culling::CullingCamera>
	std::shared_ptr<T> MakeCamera()
	{
		auto camera = std::make_shared<T>();
		camera->SetRange(1.0f, 100.0f);
		auto buffer = std::make_shared<Culling::CullingBuffer>();
		buffer->SetSize(100, 100);
		camera->UpdateFrustum(buffer);
		return camera;
	}

	TEST(CullingNodeTest, HiddenAncestorHidesAndExpiredParentDoesNot)
	{
		auto root = std::make_shared<Culling::CullingNode>();
		auto middle = std::make_shared<Culling::CullingNode>();
		auto leaf = std::make_shared<Culling::CullingNode>();
		middle->SetParent(root);
		leaf->SetParent(middle);
		EXPECT_FALSE(leaf->GetHidden());
		root->Hide();
		EXPECT_TRUE(leaf->GetHidden());
		// The node's own flag stays false; GetHidden gets its answer by looking up through the
		// parents.
		EXPECT_FALSE(leaf->hidden);
		// Moving the leaf away takes it out of its old parent's children.
		leaf->SetParent(nullptr);
		EXPECT_TRUE(middle->children.empty());
		EXPECT_FALSE(leaf->GetHidden());
		leaf->SetParent(middle);
		// Drops the last owner of the hidden root. A child holds its parent weakly, and an expired
		// parent counts as none, so the leaf shows again although root was never unhidden.
		root.reset();
		EXPECT_FALSE(leaf->GetHidden());
	}

	TEST(CullingNodeTest, PreviousTransformIsTakenOncePerCullingFrame)
	{
		GetGameEngine()->cullingmanager->frameValue = 40;
		Culling::CullingNode node;
		Mat4 first, second, third;
		first.t = Vec4(1, 0, 0, 1);
		second.t = Vec4(2, 0, 0, 1);
		third.t = Vec4(3, 0, 0, 1);
		node.SetMatrix(first, true);
		node.SetMatrix(second, true);
		// The first call in frame 40 saved the default matrix as previous; the second, in the same
		// frame, moved the node to 2 but took no new snapshot. Frame 41 then saves that 2 before
		// moving on to 3.
		EXPECT_EQ(node.previousMatrix, Mat4());
		EXPECT_EQ(node.position, Vec3(2, 0, 0));
		GetGameEngine()->cullingmanager->frameValue = 41;
		node.SetMatrix(third, true);
		EXPECT_EQ(node.previousPosition, Vec3(2, 0, 0));

		// A jump (no interpolation) counts as a move in the last frame: snapshots leave the previous alone.
		node.SetMatrix(first, false);
		EXPECT_TRUE(node.WasMovedLastFrame());
		node.SnapshotTransform();
		EXPECT_EQ(node.previousPosition, Vec3(2, 0, 0));
		// Two frames after the jump at 41 the mark has lapsed, so the next snapshot copies the
		// current position, 1.
		GetGameEngine()->cullingmanager->frameValue = 43;
		EXPECT_FALSE(node.WasMovedLastFrame());
		node.SnapshotTransform();
		EXPECT_EQ(node.previousPosition, Vec3(1, 0, 0));
	}

	TEST(CullingNodeTest, ChildWalkFollowsFrustumLayersAndFlags)
	{
		auto camera = MakeCamera();
		Node root(Box(Vec3(0, 0, 50), 1));
		Node inside(Box(Vec3(0, 0, 50), 2), root.node);
		// Outside the frustum, but its parent lies wholly inside: taken without a test.
		Node beyondInside(Box(Vec3(0, 0, -50), 1), inside.node);
		// Root lies wholly inside the view as well, yet its direct children are still tested.
		// Being taken untested starts one level below the node the walk began at.
		Node outside(Box(Vec3(0, 0, -50), 1), root.node);
		// In view itself, but lost with its parent: a node that fails the test ends the walk for
		// its subtree.
		Node behindOutside(Box(Vec3(0, 0, 50), 1), outside.node);
		// Spans z from -1 to 3 and so crosses the near plane at 1. It is listed, but its children
		// must still pass a test of their own.
		Node straddling(Box(Vec3(0, 0, 1), 2), root.node);
		Node beyondStraddling(Box(Vec3(0, 0, -50), 1), straddling.node);
		Node layered(Box(Vec3(0, 0, 50), 1), root.node);
		layered.node->SetRenderLayers(2);
		Node unlit(Box(Vec3(0, 0, 50), 1), root.node);
		unlit.node->SetShadows(false);
		Node unlitChild(Box(Vec3(0, 0, 50), 1), unlit.node);
		Node inactive(Box(Vec3(0, 0, 50), 1), root.node);
		inactive.node->SetActiveCount(0);
		Node occluded(Box(Vec3(0, 0, 50), 1), root.node);
		// State 1 hides the node for this camera, although its box is in full view.
		occluded.node->SetOcclusion(camera, 1);

		auto list = std::make_shared<Culling::CameraVisibilityList>();
		root.node->AddToVisibilityList(list, list->surfaceMaps, nullptr, nullptr, camera, nullptr, true, -1);
		EXPECT_TRUE(Listed(*list, root));
		EXPECT_TRUE(Listed(*list, inside));
		EXPECT_TRUE(Listed(*list, beyondInside));
		EXPECT_FALSE(Listed(*list, outside));
		EXPECT_FALSE(Listed(*list, behindOutside));
		EXPECT_TRUE(Listed(*list, straddling));
		EXPECT_FALSE(Listed(*list, beyondStraddling));
		EXPECT_FALSE(Listed(*list, layered));
		EXPECT_TRUE(Listed(*list, unlit));
		EXPECT_TRUE(Listed(*list, unlitChild));
		EXPECT_FALSE(Listed(*list, inactive));
		EXPECT_FALSE(Listed(*list, occluded));
		// Measured to the centre of the box, since its near face lies at 48.
		EXPECT_FLOAT_EQ(inside.node->distance, 50.0f);

		// A light's shadow view skips what casts no shadow, with its subtree.
		auto light = MakeCamera<Culling::CullingLight>();
		// Mask 3 holds bits 1 and 2, so the node on layer 2 that the camera passed over is now
		// taken.
		light->renderLayers = 3;
		auto shadowlist = std::make_shared<Culling::CameraVisibilityList>();
		root.node->AddToVisibilityList(shadowlist, shadowlist->surfaceMaps, nullptr, nullptr, light, nullptr, true, -1);
		EXPECT_TRUE(Listed(*shadowlist, inside));
		EXPECT_TRUE(Listed(*shadowlist, layered));
		EXPECT_FALSE(Listed(*shadowlist, unlit));
		EXPECT_FALSE(Listed(*shadowlist, unlitChild));
	}

	TEST(CullingNodeTest, NodeOfAnExpiredTwinIsListedAndVolumeMatrixSpansTheBox)
	{
		auto camera = MakeCamera();
		Culling::CullingNode node;
		auto list = std::make_shared<Culling::CameraVisibilityList>();
		// The node has no twin, bounds or active count set and is still listed, so whoever reads a
		// list must expect renderNode to lock to null.
		node.AddToVisibilityList(list, list->surfaceMaps, nullptr, nullptr, camera, nullptr, true, -1);
		ASSERT_EQ(list->visibleNodes.size(), 1u);
		EXPECT_TRUE(list->visibleNodes[0]->renderNode.expired());

		node.SetBounds(Aabb(Vec3(1, 2, 3), Vec3(3, 6, 11)), 1);
		const Mat4 volume = node.GetVolumeMatrix();
		// The matrix maps a unit cube around the origin onto the box: centre (2, 4, 7) plus half
		// of size (2, 4, 8) gives (3, 6, 11).
		EXPECT_EQ(volume * Vec3(0.5f, 0.5f, 0.5f), Vec3(3, 6, 11));
		EXPECT_EQ(volume * Vec3(-0.5f, -0.5f, -0.5f), Vec3(1, 2, 3));
	}

	TEST(CullingNodeTest, IsCulledBySphereAndOcclusion)
	{
		auto camera = MakeCamera();
		Culling::CullingNode node;
		node.SetBounds(Box(Vec3(0, 0, 50), 1), 1);
		EXPECT_FALSE(node.IsCulled(camera));
		node.SetOcclusion(camera, 1);
		EXPECT_TRUE(node.IsCulled(camera));
		node.SetOcclusionCulling(true);
		node.SetOcclusionCulling(false); // switching off forgets the states
		EXPECT_FALSE(node.IsCulled(camera));
		// With the occlusion state gone, the position behind the camera is the one reason left to
		// cull.
		node.SetBounds(Box(Vec3(0, 0, -50), 1), 1);
		EXPECT_TRUE(node.IsCulled(camera));
	}
}
