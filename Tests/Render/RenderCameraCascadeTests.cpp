#include "RenderFrameFixture.h"

#include <cstring>
#include <memory>

#include <Classes/Rendering/Culling/CullingCamera.h>
#include <Classes/Rendering/Culling/CullingWorld.h>
#include <Classes/Rendering/Culling/VisibilityList.h>
#include <Classes/Rendering/Render/RenderCamera.h>
#include <Classes/Rendering/Render/RenderMaterial.h>
#include <Classes/Rendering/Render/RenderOctreeNode.h>
#include <Classes/Rendering/Vulkan/RenderTexture.h>

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	// Cameras of a world on lavapipe. Lavapipe has no conservative rasterisation; the cases that
	// need cascades let the device claim it (nothing here draws with it).
	class RenderCameraCascadeTest : public RenderFrameFixture
	{
	protected:
		std::shared_ptr<RenderCamera> camera;

		void SetUp() override
		{
			RenderFrameFixture::SetUp();
			camera = std::make_shared<RenderCamera>();
			camera->Initialize(world, nullptr);
		}

		void TearDown() override
		{
			camera.reset();
			// What the world, the culling results and the frames hold keeps the cameras (and their
			// volumes): it must go before the device does.
			manager->currentWorld.reset();
			world->FlushDirtyNodes();
			world->ClearMovingNodes();
			world->visibilityList.reset();
			world->SetOctree(nullptr);
			RunCulling();
			while (culling->GetResult(false)) continue;
			// The culling world keeps the last list it made, keyed by the cameras.
			if (world->cullingworld) world->cullingworld->visibilityList.reset();
			world.reset();
			ClearKeepAlive();
			manager->Submit();
			manager->pendingmaterials.clear();
			context->visibility.reset();
			manager->currentVisibilityList.reset();
			// Every volume made here must take its zeros without a complaint.
			if (manager->device) manager->device->FlushUploads();
			RenderFrameFixture::TearDown();
		}

		void ClaimConservativeRasterisation()
		{
			manager->device->conservativeraster = true;
		}

		static int32_t RecordInt(const RenderCamera& node, int32_t offset)
		{
			int32_t value = 0;
			std::memcpy(&value, &node.record[size_t(offset / 4)], sizeof(value));
			return value;
		}
	};

	TEST_F(RenderCameraCascadeTest, WithoutConservativeRasterisationEnablingIsIgnored)
	{
		if (manager->device->conservativeraster) GTEST_SKIP() << "this device rasterises conservatively";
		camera->SetVoxelCascades(true, 64, 0.25f, 3, 1);
		EXPECT_FALSE(camera->cascadesEnabled);
		EXPECT_EQ(camera->cascadeCount, 0);
		EXPECT_EQ(camera->cascadeChildren[0], nullptr);
		EXPECT_EQ(camera->cascadeVolumes[0], nullptr);
		EXPECT_TRUE(manager->device->voxelvolumes.empty());
		EXPECT_TRUE(manager->device->resolutiontextures.empty());

		// Turning off cascades that never were releases nothing and still marks the camera.
		world->FlushDirtyNodes();
		ASSERT_FALSE(camera->inDirtySet);
		camera->SetVoxelCascades(false, 32, 0.5f, 2, 7);
		EXPECT_EQ(camera->cascadeResolution, 32);
		EXPECT_EQ(camera->cascadeOption, 7);
		EXPECT_TRUE(camera->inDirtySet);
	}

	// r 64, three levels of cell 0.25: children with cells 0.25, 0.5 and 1, each an orthographic
	// view from -32 to 32 over an r-cube, with a material of six direction volumes and one
	// occupancy volume; the device's volume of that r is shared by every camera.
	TEST_F(RenderCameraCascadeTest, LevelsDoubleTheirCellAndShareTheDevicesVolume)
	{
		ClaimConservativeRasterisation();
		camera->SetVoxelCascades(true, 64, 0.25f, 3, 5);
		EXPECT_TRUE(camera->cascadesEnabled);
		const float cells[3] = {0.25f, 0.5f, 1.0f};
		for (int32_t i = 0; i < 3; ++i)
		{
			SCOPED_TRACE(i);
			const auto child = camera->cascadeChildren[size_t(i)];
			ASSERT_NE(child, nullptr);
			EXPECT_TRUE(child->isCascadeChild);
			EXPECT_EQ(child->cascadeLevel, i);
			EXPECT_EQ(child->cascadeCellSize, cells[i]);
			EXPECT_EQ(child->cascadeOption, 5);
			EXPECT_EQ(child->cascadeCount, 3);
			EXPECT_EQ(child->cascadeResolution, 64);
			EXPECT_EQ(child->cascadeParent.lock(), camera);
			EXPECT_EQ(child->projectionMode, RenderCamera::PROJECTION_ORTHOGRAPHIC);
			EXPECT_EQ(child->range, Vec2(-32.0f, 32.0f));
			EXPECT_EQ(child->zoom, 1.0f);
			EXPECT_TRUE(child->cascadeDirty);
			ASSERT_NE(child->renderTarget, nullptr);
			EXPECT_EQ(child->renderTarget->size, iVec2(64, 64));
			EXPECT_EQ(child->cascadeVolumes[0], camera->cascadeVolumes[0]);
			const auto twin = child->cullingcamera;
			EXPECT_TRUE(twin->cascadeChild);
			EXPECT_EQ(twin->volumeExtent, 16.0f) << "r times the level-0 cell";
			EXPECT_TRUE(twin->hasViewport);
			EXPECT_EQ(twin->viewport, Vec4(0.0f, 0.0f, 64.0f, 64.0f));
			EXPECT_EQ(twin->referenceCamera.lock(), camera->cullingcamera);

			ASSERT_NE(child->cascadeMaterial, nullptr);
			EXPECT_GE(child->cascadeMaterial->materialid, 0);
			for (int32_t slot = 0; slot < 7; ++slot)
			{
				const auto volume = child->cascadeMaterial->textures[size_t(slot)];
				ASSERT_NE(volume, nullptr) << slot;
				EXPECT_EQ(volume->type, TEXTURE_3D);
				EXPECT_EQ(volume->size, iVec3(64, 64, 64));
				EXPECT_EQ(volume->format, slot < 6 ? 37 : 9);
				EXPECT_EQ(volume->miplevels, slot < 6 ? 1 : 6);
			}
		}
		EXPECT_EQ(camera->cascadeChildren[3], nullptr);

		const auto shared = manager->device->voxelvolumes[64];
		ASSERT_NE(shared, nullptr);
		EXPECT_EQ(camera->cascadeVolumes[0], shared);
		EXPECT_EQ(shared->type, TEXTURE_3D);
		EXPECT_EQ(shared->format, 37);
		EXPECT_EQ(shared->miplevels, 6);
		const auto plane = manager->device->resolutiontextures[64];
		ASSERT_NE(plane, nullptr);
		EXPECT_EQ(plane->format, 9);
		EXPECT_EQ(plane->miplevels, 7) << "the full chain of 64";

		camera->UpdateRecord();
		EXPECT_EQ(RecordInt(*camera, 64), camera->cascadeChildren[0]->instanceIndex);
		EXPECT_EQ(RecordInt(*camera, 116), 3);
		camera->cascadeChildren[1]->UpdateRecord();
		EXPECT_EQ(RecordInt(*camera->cascadeChildren[1], 68), camera->cascadeChildren[1]->cascadeMaterial->materialid);
		EXPECT_EQ(RecordInt(*camera->cascadeChildren[1], 172), camera->instanceIndex);

		auto second = std::make_shared<RenderCamera>();
		second->Initialize(world, nullptr);
		second->SetVoxelCascades(true, 64, 1.0f, 1, 1);
		EXPECT_EQ(second->cascadeVolumes[0], shared);
		EXPECT_EQ(manager->device->voxelvolumes.size(), 1u);
		second->SetVoxelCascades(true, 16, 1.0f, 1, 1);
		EXPECT_EQ(manager->device->voxelvolumes[16]->miplevels, 5) << "a 16-cube halves four times";
		EXPECT_EQ(second->cascadeVolumes[0], shared) << "the first volume stays";
		const auto kept = second->cascadeChildren[0];
		EXPECT_EQ(kept->cascadeResolution, 16) << "a kept child takes the new resolution";
		EXPECT_EQ(kept->renderTarget->size, iVec2(16, 16));
		EXPECT_EQ(kept->range, Vec2(-8.0f, 8.0f));
	}

	// Counts above 8 stop at 8; a smaller count releases the levels beyond it; a later call gives
	// the kept levels new materials; turning cascades off releases every child.
	TEST_F(RenderCameraCascadeTest, LaterCallsKeepReplaceAndReleaseChildren)
	{
		ClaimConservativeRasterisation();
		camera->SetVoxelCascades(true, 8, 0.5f, 12, 1);
		EXPECT_EQ(camera->cascadeCount, 8);
		for (const auto& child : camera->cascadeChildren) EXPECT_NE(child, nullptr);
		EXPECT_EQ(camera->cascadeChildren[7]->cascadeCellSize, 64.0f);

		const auto first = camera->cascadeChildren[0];
		const auto firstMaterial = first->cascadeMaterial;
		const auto third = camera->cascadeChildren[2];
		camera->SetVoxelCascades(true, 8, 1.0f, 2, 1);
		EXPECT_EQ(camera->cascadeChildren[0], first);
		EXPECT_NE(first->cascadeMaterial, firstMaterial);
		EXPECT_EQ(first->cascadeCellSize, 1.0f);
		for (size_t i = 2; i < 8; ++i) EXPECT_EQ(camera->cascadeChildren[i], nullptr) << i;
		EXPECT_TRUE(third->hidden) << "a level beyond the count is released";
		RunCulling();
		EXPECT_EQ(first->cullingcamera->volumeExtent, 8.0f) << "an existing child's twin hears of its new extent";

		camera->SetVoxelCascades(false, 8, 1.0f, 2, 1);
		EXPECT_FALSE(camera->cascadesEnabled);
		for (const auto& child : camera->cascadeChildren) EXPECT_EQ(child, nullptr);
		EXPECT_TRUE(first->hidden);
		EXPECT_EQ(camera->cascadeVolumes[0], manager->device->voxelvolumes[8]) << "the device's volume stays";
	}

	// A child snaps to multiples of eight of its cells under the parent and moves only when the
	// parent has left the child's centre cell for another snapped cell.
	TEST_F(RenderCameraCascadeTest, ChildrenFollowTheParentInStepsOfEightCells)
	{
		ClaimConservativeRasterisation();
		camera->SetVoxelCascades(true, 64, 0.25f, 2, 1);
		const auto level0 = camera->cascadeChildren[0];
		const auto level1 = camera->cascadeChildren[1];
		Move(*camera, Vec3(3.9f, 0.0f, -0.1f));
		level0->UpdateCascadePosition();
		level1->UpdateCascadePosition();
		EXPECT_EQ(level0->cascadeOrigin, (std::array<int64_t, 3>{8, 0, -8}));
		EXPECT_FLOAT_EQ(level0->renderMatrix.t.x, 2.0f);
		EXPECT_FLOAT_EQ(level0->renderMatrix.t.z, -2.0f);
		EXPECT_EQ(level1->cascadeOrigin, (std::array<int64_t, 3>{0, 0, -8}));
		EXPECT_EQ(level0->range, Vec2(-32.0f, 32.0f));
		EXPECT_FLOAT_EQ(level0->viewProjection[0].i.x, 2.0f / 64.0f) << "the projection spans r";

		for (const Vec3 smaller : {Vec3(3.0f, 0.0f, -0.1f), Vec3(2.1f, 0.0f, -1.9f)})
		{
			level0->cascadeDirty = false;
			Move(*camera, smaller);
			level0->UpdateCascadePosition();
			EXPECT_FALSE(level0->cascadeDirty);
			EXPECT_EQ(level0->cascadeOrigin, (std::array<int64_t, 3>{8, 0, -8}));
		}
		Move(*camera, Vec3(4.1f, 0.0f, -0.1f));
		level0->UpdateCascadePosition();
		EXPECT_TRUE(level0->cascadeDirty);
		EXPECT_EQ(level0->cascadeOrigin, (std::array<int64_t, 3>{16, 0, -8}));
		EXPECT_FLOAT_EQ(level0->renderMatrix.t.x, 4.0f);

		level0->cascadeDirty = false;
		level1->cascadeDirty = false;
		camera->InvalidateCascades();
		EXPECT_TRUE(level0->cascadeDirty);
		EXPECT_TRUE(level1->cascadeDirty);
	}

	// A frame of a world whose camera has cascades: the children are culled and placed under the
	// camera by the render cycle, and the scene pass draws the camera alone, without a complaint
	// from the validation layer.
	TEST_F(RenderCameraCascadeTest, AFrameMovesTheChildrenAndDrawsOnlyTheCamera)
	{
		ClaimConservativeRasterisation();
		auto root = std::make_shared<RenderOctreeNode>();
		root->Initialize();
		root->SetBounds(Aabb(Vec3(-256.0f), Vec3(256.0f)));
		world->SetOctree(root);
		Move(*camera, Vec3(10.0f, 0.0f, 0.0f));
		manager->AddCommand([camera = camera] { camera->SetVoxelCascades(true, 32, 0.5f, 2, 1); });
		Render(world, context, 1);
		Render(world, context, 2);

		ASSERT_NE(camera->cascadeChildren[0], nullptr);
		EXPECT_EQ(camera->cascadeChildren[0]->cascadeOrigin, (std::array<int64_t, 3>{16, 0, 0}));
		EXPECT_EQ(camera->cascadeChildren[1]->cascadeOrigin, (std::array<int64_t, 3>{8, 0, 0}));
		const auto& list = world->visibilityList;
		ASSERT_NE(list, nullptr);
		EXPECT_TRUE(list->cameraLists.count(camera));
		EXPECT_TRUE(list->cameraLists.count(camera->cascadeChildren[0])) << "children are culled";
		EXPECT_TRUE(camera->rendered);
		EXPECT_FALSE(camera->cascadeChildren[0]->rendered) << "a child is no view";
	}
}
