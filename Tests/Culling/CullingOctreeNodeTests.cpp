/*
 * Builds small octrees by hand and checks which objects a camera's walk lists, and how state moves
 * between cells. Each cell gets its own objects sorted by class, plus counts per class for its
 * whole subtree; the caller supplies both, so a test that adds children must also give the root
 * matching counts. Culling and occlusion run from a cell down to its children, while dirty marks
 * and key counts climb from a cell to its ancestors. The tests cover both directions.
 */
#include <gtest/gtest.h>

#include "Classes/Rendering/Culling/CullingLight.h"
#include "Classes/Rendering/Culling/CullingOctreeNode.h"
#include "Classes/Rendering/Render/RenderNode.h"
#include "CullingTestSupport.h"

using namespace Orvex;
using Culling::CullingOctreeNode;

namespace
{
	Aabb OctreeBox(const Vec3& center, float half)
	{
		return Aabb(center - Vec3(half), center + Vec3(half));
	}

	// Render twins outlive every test, so a listed object is always found by its twin.
	std::shared_ptr<Culling::CullingNode> MakeObject(const Vec3& center, int32_t renderId = 1)
	{
		static std::vector<std::shared_ptr<Render::RenderNode>> twins;
		auto object = std::make_shared<Culling::CullingNode>();
		twins.push_back(std::make_shared<Render::RenderNode>());
		object->renderNode = twins.back();
		// The id matters to content bounds: an object whose render id is 0 does not widen them.
		object->renderId = renderId;
		object->SetActiveCount(1);
		object->SetBounds(OctreeBox(center, 0.5f), 0);
		object->SetBounds(OctreeBox(center, 0.5f), 1);
		return object;
	}

	// A cell holding the object in the given class, with the subtree counting just that.
	std::shared_ptr<CullingOctreeNode> MakeCell(const Aabb& box, const std::shared_ptr<Culling::CullingNode>& object, int32_t cls)
	{
		auto cell = std::make_shared<CullingOctreeNode>();
		cell->SetBounds(box);
		// The counts cover the subtree and the lists this cell alone; the class number indexes
		// both arrays.
		std::array<int32_t, 8> counts{};
		std::array<std::vector<std::shared_ptr<Culling::CullingNode>>, CullingOctreeNode::CLASSES> lists;
		// A null object gives a cell with zero counts and empty lists.
		if (object)
		{
			counts[size_t(cls)] = 1;
			lists[size_t(cls)].push_back(object);
		}
		cell->SetContents(counts, lists, {});
		return cell;
	}

	// Looking down +z from the origin, x and y within plus or minus z, depth 1 to 1000.
	template <typename T = Culling::CullingCamera>
	std::shared_ptr<T> OctreeMakeCamera()
	{
		auto camera = std::make_shared<T>();
		// A far plane of 1000 keeps cells at depth 150 inside the frustum, so a missing object
		// there was dropped for its class range and not by the frustum.
		camera->SetRange(1.0f, 1000.0f);
		auto buffer = std::make_shared<Culling::CullingBuffer>();
		buffer->SetSize(100, 100);
		camera->UpdateFrustum(buffer);
		return camera;
	}

	class CullingOctreeNodeTest : public ::testing::Test
	{
	protected:
		std::shared_ptr<Culling::CullingWorld> world = std::make_shared<Culling::CullingWorld>();
		std::shared_ptr<CullingOctreeNode> root = std::make_shared<CullingOctreeNode>();

		void SetUp() override
		{
			root->SetBounds(OctreeBox(Vec3(0, 0, 0), 400));
		}

		// The root counts everything below it, as the render side sends it.
		void SetRootCounts(const std::array<int32_t, 8>& counts)
		{
			root->SetContents(counts, {}, {});
		}

		std::shared_ptr<Culling::CameraVisibilityList> Cull(const std::shared_ptr<Culling::CullingCamera>& camera)
		{
			// A fresh list for each call keeps results of an earlier cull out of the next check.
			auto list = std::make_shared<Culling::CameraVisibilityList>();
			root->Cull(list, list->surfaceMaps, world, nullptr, camera, nullptr, camera->position, camera->projectionMode, true, true, -1);
			return list;
		}

		static bool Listed(const Culling::CameraVisibilityList& list, const std::shared_ptr<Culling::CullingNode>& object)
		{
			return std::find(list.visibleNodes.begin(), list.visibleNodes.end(), object.get()) != list.visibleNodes.end();
		}
	};

	TEST_F(CullingOctreeNodeTest, FarCellsOfShortRangeObjectsAreSkipped)
	{
		auto nearobject = MakeObject(Vec3(0, 0, 10));
		auto farobject = MakeObject(Vec3(0, 0, 160));
		auto farunlimited = MakeObject(Vec3(5, 0, 160));
		auto mediumobject = MakeObject(Vec3(0, 0, 40));
		// The walk goes by each cell's own box, so the boxes need not fit the octants they are
		// filed under. Distance is taken to the box: 5 for the first cell and 150 for the next
		// two, which share one box and differ in class alone, 0 against 4.
		root->SetChild(0, 0, 0, MakeCell(Aabb(-10, -10, 5, 10, 10, 15), nearobject, 0));
		root->SetChild(0, 0, 1, MakeCell(Aabb(-10, -10, 150, 10, 10, 170), farobject, 0));
		root->SetChild(0, 1, 0, MakeCell(Aabb(-10, -10, 150, 10, 10, 170), farunlimited, 4));
		// 20 away: beyond the near range, within the medium one.
		root->SetChild(0, 1, 1, MakeCell(Aabb(-10, -10, 20, 10, 10, 60), mediumobject, 1));
		// Two objects of class 0, one of class 1 and one of class 4, matching the four cells
		// above.
		SetRootCounts({2, 1, 0, 0, 1});

		auto camera = OctreeMakeCamera();
		auto list = Cull(camera);
		EXPECT_TRUE(Listed(*list, nearobject));
		EXPECT_FALSE(Listed(*list, farobject));
		EXPECT_TRUE(Listed(*list, farunlimited));
		EXPECT_TRUE(Listed(*list, mediumobject));

		// An orthographic camera has no view ranges.
		camera->SetProjectionMode(Culling::CullingCamera::PROJECTION_ORTHOGRAPHIC);
		camera->SetZoom(0.1f);
		auto buffer = std::make_shared<Culling::CullingBuffer>();
		buffer->SetSize(100, 100);
		// The frustum has to be rebuilt after the mode and zoom change, or the cull would still
		// work with the perspective planes.
		camera->UpdateFrustum(buffer);
		EXPECT_TRUE(Listed(*Cull(camera), farobject));
	}

	TEST_F(CullingOctreeNodeTest, OcclusionHidesACellForOneCameraOnly)
	{
		auto object = MakeObject(Vec3(0, 0, 10));
		auto cell = MakeCell(Aabb(-10, -10, 5, 10, 10, 15), object, 4);
		auto inner = MakeCell(Aabb(-5, -5, 5, 5, 5, 10), MakeObject(Vec3(0, 0, 7)), 4);
		cell->SetChild(1, 1, 1, inner);
		root->SetChild(1, 0, 0, cell);
		SetRootCounts({0, 0, 0, 0, 2});
		auto first = OctreeMakeCamera();
		auto second = OctreeMakeCamera();
		// The state is kept per camera. For the first one the walk ends at this cell, which also
		// hides the inner cell whose own state was never set; the second camera has no state here
		// and sees both.
		cell->SetOcclusion(first, 1);
		EXPECT_FALSE(Listed(*Cull(first), object));
		EXPECT_FALSE(Listed(*Cull(first), inner->objects[4][0]));
		EXPECT_TRUE(Listed(*Cull(second), object));
		EXPECT_TRUE(Listed(*Cull(second), inner->objects[4][0]));
	}

	TEST_F(CullingOctreeNodeTest, SetOcclusionResetsBelowUnlessMinusOne)
	{
		auto camera = OctreeMakeCamera();
		auto child = std::make_shared<CullingOctreeNode>();
		root->SetChild(0, 0, 0, child);
		auto light = MakeObject(Vec3(0, 0, 10));
		// Must be switched on before SetContents, which gathers the objects with occlusion culling
		// into occlusionObjects.
		light->SetOcclusionCulling(true);
		// The outer two brace pairs belong to std::array and the array within it; the third opens
		// the object list of class 0.
		root->SetContents({}, {{{light}, {}, {}, {}, {}}}, {});
		ASSERT_EQ(root->occlusionObjects.size(), 1u);
		child->SetOcclusion(camera, 1);
		light->SetOcclusion(camera, 1);

		// Storing -1 changes the root alone, so the results of 1 held by the child and the light
		// survive.
		root->SetOcclusion(camera, -1);
		EXPECT_EQ(root->GetOcclusion(camera), -1);
		EXPECT_EQ(child->GetOcclusion(camera), 1);
		EXPECT_EQ(light->GetOcclusion(camera), 1);

		// Storing 1 on the root puts the child and the light back to 0, so results from before the
		// cell was hidden do not linger below it.
		root->SetOcclusion(camera, 1);
		EXPECT_EQ(root->GetOcclusion(camera), 1);
		EXPECT_EQ(child->GetOcclusion(camera), 0);
		EXPECT_EQ(light->GetOcclusion(camera), 0);
	}

	TEST_F(CullingOctreeNodeTest, CollectSkipsWhatTheCameraMustNotSee)
	{
		auto camera = OctreeMakeCamera<Culling::CullingLight>();
		// For a probe both the shadow flag and the probe flag count. Each rejected object below
		// breaks one rule, so a failure points at the rule that went missing.
		camera->descriptor.kind = Core::LightDescriptor::LIGHT_PROBE;
		auto seen = MakeObject(Vec3(0, 0, 10));
		seen->SetShadows(true);
		// Keeps the default of casting no shadow, which is why the other objects switch shadows
		// on.
		auto noshadow = MakeObject(Vec3(0, 0, 10));
		auto probeHidden = MakeObject(Vec3(0, 0, 10));
		probeHidden->SetShadows(true);
		probeHidden->SetProbeVisible(false);
		// With a far range of 1000, an object at -50 would still be inside the cube, though it
		// lies behind the +z view.
		auto behind = MakeObject(Vec3(0, 0, -5000)); // outside the probe's cube of its far range
		behind->SetShadows(true);
		auto hidden = MakeObject(Vec3(0, 0, 10));
		hidden->SetShadows(true);
		hidden->Hide();
		auto occluded = MakeObject(Vec3(0, 0, 10));
		occluded->SetShadows(true);
		occluded->SetOcclusionCulling(true);
		occluded->SetOcclusion(camera, 1);
		root->SetContents({0, 0, 0, 0, 6}, {{{}, {}, {}, {}, {seen, noshadow, probeHidden, behind, hidden, occluded}}}, {});
		auto list = Cull(camera);
		EXPECT_EQ(list->visibleNodes.size(), 1u);
		EXPECT_TRUE(Listed(*list, seen));
		EXPECT_FLOAT_EQ(seen->distance, 10.0f);
	}

	TEST_F(CullingOctreeNodeTest, ContentBoundsFollowObjectsWithRenderIds)
	{
		// With render id 0 the object does not count: the cell stays empty and its content bounds
		// fall back to the cell's own box.
		auto cell = MakeCell(OctreeBox(Vec3(0, 0, 0), 10), MakeObject(Vec3(2, 2, 2), 0), 0);
		EXPECT_TRUE(cell->empty);
		EXPECT_EQ(cell->contentBounds.min, Vec3(-10, -10, -10));
		EXPECT_EQ(cell->contentBounds.max, Vec3(10, 10, 10));
		auto object = MakeObject(Vec3(2, 2, 2), 7);
		cell = MakeCell(OctreeBox(Vec3(0, 0, 0), 10), object, 0);
		EXPECT_FALSE(cell->empty);
		// The object at 2 with half size 0.5 spans 1.5 to 2.5 on each axis. The stored size must
		// be updated along with min and max, hence the check for 1 below.
		EXPECT_EQ(cell->contentBounds.min, Vec3(1.5f, 1.5f, 1.5f));
		EXPECT_EQ(cell->contentBounds.max, Vec3(2.5f, 2.5f, 2.5f));
		EXPECT_FLOAT_EQ(cell->contentBounds.size.x, 1.0f);
		// Taking an object into a cell also sets its weak link back to that cell.
		EXPECT_EQ(object->octreeNode.lock(), cell);
	}

	TEST_F(CullingOctreeNodeTest, DirtyMarksStopAtDirtyNodesAndAggregatesRebuild)
	{
		auto child = MakeCell(OctreeBox(Vec3(5, 5, 5), 5), MakeObject(Vec3(5, 5, 5)), 0);
		root->SetChild(1, 1, 1, child);
		root->MergeSubtree();
		EXPECT_TRUE(root->UpdateSubtreeBounds());
		EXPECT_FALSE(root->mergeDirty);
		EXPECT_FALSE(child->mergeDirty);
		ASSERT_EQ(root->activeNodes.size(), 2u);

		// The mark climbs to the root and empties its activeNodes, since that list was gathered
		// from cells that may now have changed.
		child->MarkDirty();
		EXPECT_TRUE(child->mergeDirty);
		EXPECT_TRUE(root->mergeDirty);
		EXPECT_TRUE(root->boundsDirty);
		EXPECT_TRUE(root->activeNodes.empty());

		root->MergeSubtree();
		// Sets the flag by hand under a clean root, a state MarkDirty does not produce. The climb
		// stops at the first node already dirty, so the root stays clean. Code that sets
		// mergeDirty directly would therefore leave the ancestors out of date.
		child->mergeDirty = true;
		child->MarkDirty();
		EXPECT_FALSE(root->mergeDirty);
	}

	TEST_F(CullingOctreeNodeTest, KeyCountsReachEveryAncestorAndLeaveWithTheNode)
	{
		auto child = std::make_shared<CullingOctreeNode>();
		auto grandchild = std::make_shared<CullingOctreeNode>();
		root->SetChild(0, 0, 0, child);
		child->SetChild(1, 0, 1, grandchild);
		// Index 5 is binary 101. The first and last coordinates are equal here, so this check
		// holds whichever of them is the high bit.
		EXPECT_EQ(child->children[5], grandchild);
		auto key = std::make_shared<Object>();
		grandchild->AddKeyCount(key, 3);
		child->AddKeyCount(7, 2);
		// An object key is counted under its address, in the same table as plain numeric keys.
		const uint64_t id = uint64_t(reinterpret_cast<uintptr_t>(key.get()));
		EXPECT_EQ(root->keyCounts[id], 3);
		EXPECT_EQ(root->keyCounts[7], 2);
		child->children[5].reset();
		// The node dies here, when its second owner lets go after the child's slot. Its 3 counts
		// are then taken from both ancestors, while the 2 that the child added under key 7 stay.
		grandchild.reset();
		EXPECT_EQ(root->keyCounts[id], 0);
		EXPECT_EQ(child->keyCounts[id], 0);
		EXPECT_EQ(root->keyCounts[7], 2);
	}
}
