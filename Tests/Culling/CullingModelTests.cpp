/*
 * Checks how a culling model picks a level of detail and files its surfaces for drawing. In a
 * visibility walk, opaque surfaces are gathered into one batch per mesh, while depth-sorted ones
 * get a batch for each model. Views from a light leave out whatever casts no shadow and treat
 * static models separately. Octree cells use another path, Register, which files the first level
 * by shadow kind. CullingModelPlaced and CullingModelCamera set up a model and a viewer that sees
 * it, so each test only adds surfaces and flags.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Classes/Rendering/Culling/CullingLight.h"
#include "Classes/Rendering/Culling/CullingModel.h"
#include "Classes/Rendering/Culling/CullingOctreeNode.h"
#include "Classes/Rendering/Culling/SortedObject.h"
#include "Classes/Rendering/Render/RenderNode.h"
#include "CullingTestSupport.h"

using namespace Orvex;

namespace
{
	// A render mesh whose culling surface leads back to it, as the render mesh's Initialize leaves it.
	std::shared_ptr<Render::RenderMesh> CullingModelMesh(const std::shared_ptr<Culling::CullingMaterial>& material = nullptr)
	{
		// The surface does not keep its mesh alive, so callers must hold the returned pointer for
		// as long as the surface should count. A null material is allowed and batches as opaque.
		auto mesh = std::make_shared<Render::RenderMesh>();
		mesh->cullingsurface->SetOwner(mesh, mesh.get());
		mesh->cullingsurface->SetMaterial(material);
		return mesh;
	}

	// Keeps a model together with its render twin. The model refers to the twin weakly, so the
	// struct owns it for as long as the model is walked.
	struct CullingModelPlaced
	{
		std::shared_ptr<Render::RenderNode> twin = std::make_shared<Render::RenderNode>();
		std::shared_ptr<Culling::CullingModel> node = std::make_shared<Culling::CullingModel>();

		explicit CullingModelPlaced(int32_t renderId, const Vec3& at = Vec3(0, 0, 50))
		{
			node->renderNode = twin;
			node->renderId = renderId;
			node->SetActiveCount(1);
			Mat4 matrix;
			matrix.t = Vec4(at, 1.0f);
			node->SetMatrix(matrix, false);
			const Aabb box(at - Vec3(1), at + Vec3(1));
			node->SetBounds(box, 0);
			node->SetBounds(box, 1);
			node->SetShadows(true);
		}

		void Add(const std::shared_ptr<Culling::CameraVisibilityList>& list, const std::shared_ptr<Culling::CullingCamera>& camera)
		{
			// The distance is not worked out by the walk, so it is set here first, from the camera
			// to the centre of bounds 0. A model at depth 50 gets 50.
			node->distance = (camera->position - node->bounds[0].center).Length();
			node->AddToVisibilityList(list, list->surfaceMaps, nullptr, nullptr, camera, nullptr, true, -1);
		}
	};

	// The type parameter lets a light stand in as the viewer, with the same frustum as a camera: x
	// and y within plus or minus z, depth 1 to 100.
	template <typename T = Culling::CullingCamera>
	std::shared_ptr<T> CullingModelCamera()
	{
		auto camera = std::make_shared<T>();
		camera->SetRange(1.0f, 100.0f);
		auto buffer = std::make_shared<Culling::CullingBuffer>();
		buffer->SetSize(100, 100);
		camera->UpdateFrustum(buffer);
		return camera;
	}

	TEST(CullingModelTest, LevelDoublesTheFirstDistanceAndOneLevelNeedsNoDistance)
	{
		Culling::CullingModel model;
		EXPECT_EQ(model.lods.size(), 1u);
		EXPECT_EQ(model.GetLevel(1e9f), 0) << "one level";
		// Adding at level 2 also creates the empty level 1 in between, which gives three levels.
		model.AddLodSurface(CullingModelMesh()->cullingsurface, 2);
		ASSERT_EQ(model.lods.size(), 3u);
		const struct
		{
			float distance;
			int32_t level;
		} cases[] = {{0.0f, 0}, {10.0f, 0}, {15.0f, 1}, {20.0f, 1}, {25.0f, 2}, {1000.0f, 2}};
		for (const auto& c : cases) EXPECT_EQ(model.GetLevel(c.distance), c.level) << c.distance;

		// Only the first distance is read; later entries grow the list with zeros.
		model.SetLodDistance(2, 99.0f);
		EXPECT_EQ(model.lodDistances, (std::vector<float>{10.0f, 0.0f, 99.0f}));
		model.SetLodDistance(0, 5.0f);
		// With a first distance of 5 the limits are 5 and 10, so 10 is still level 1.
		EXPECT_EQ(model.GetLevel(10.0f), 1);
	}

	TEST(CullingModelTest, ScreenSizeIsTheProjectedHeightOfTheLocalBoxSphere)
	{
		// A 90 degree perspective on 100 by 100 pixels: a height h at depth z covers 50 h / z
		// pixels. The sphere's height is the scale's length times the local box's radius, raised
		// along the camera's own up axis.
		const Aabb unit(Vec3(-1.0f), Vec3(1.0f));
		// The unit box has radius sqrt(3) and a scale of 1 has length sqrt(3), so the height is 3
		// and 50 * 3 / 10 = 15 pixels. Scale 2 doubles the height to 6, and depth 20 brings it
		// back to 15. The offset box has its centre at depth 11.
		const struct
		{
			const char* name;
			Mat4 camera;
			Mat4 model;
			Aabb local;
			float pixels;
		} cases[] = {
			{"at the origin", Mat4(), Mat4(Vec3(0, 0, 10), Quat(), Vec3(1)), unit, 15.0f},
			{"moved and scaled", Mat4(Vec3(4, 2, -10), Quat(), Vec3(1)), Mat4(Vec3(4, 2, 10), Quat(), Vec3(2)), unit, 15.0f},
			{"box off the model's origin", Mat4(), Mat4(Vec3(0, 0, 10), Quat(), Vec3(1)), Aabb(Vec3(0, 2, 0), Vec3(2, 4, 2)), 50.0f * 3.0f / 11.0f},
			{"camera rolled onto its side", Mat4(Vec3(0, 1, 0), Vec3(-1, 0, 0), Vec3(0, 0, 1), Vec3(0, 0, 0)), Mat4(Vec3(0, 0, 10), Quat(), Vec3(1)),
				unit, 15.0f},
		};
		auto buffer = std::make_shared<Culling::CullingBuffer>();
		buffer->SetSize(100, 100);
		for (const auto& c : cases)
		{
			auto camera = std::make_shared<Culling::CullingCamera>();
			camera->SetMatrix(c.camera, false);
			// SetMatrix is followed by a direct copy, so that the view matrix describes the same
			// pose as the camera's matrix.
			camera->viewMatrix = camera->matrix;
			Culling::CullingModel model;
			model.SetMatrix(c.model, false);
			// Index 2 is the box in the model's own space; the world position comes from the
			// matrix alone.
			model.SetBounds(c.local, 2);
			EXPECT_NEAR(model.GetScreenSize(camera, buffer), c.pixels, 1e-3f) << c.name;
		}
	}

	TEST(CullingModelTest, ClearSurfacesLeavesOneEmptyLevelAndAddingAtTwoMakesThree)
	{
		Culling::CullingModel model;
		model.AddLodSurface(CullingModelMesh()->cullingsurface, 0);
		model.AddLodSurface(CullingModelMesh()->cullingsurface, 1);
		// Clearing leaves one empty level instead of none, so lods[0] can still be read
		// afterwards.
		model.ClearSurfaces();
		ASSERT_EQ(model.lods.size(), 1u);
		EXPECT_TRUE(model.lods[0].empty());
		model.AddLodSurface(CullingModelMesh()->cullingsurface, 2);
		ASSERT_EQ(model.lods.size(), 3u);
		EXPECT_TRUE(model.lods[0].empty());
		EXPECT_TRUE(model.lods[1].empty());
		EXPECT_EQ(model.lods[2].size(), 1u);
	}

	TEST(CullingModelTest, ModelsSharingAMeshShareABatchAndSortedSurfacesNever)
	{
		Testing::CullingScene scene;
		auto opaque = scene.MakeMaterial();
		auto sortedMaterial = scene.MakeMaterial();
		sortedMaterial->SetDepthSorted(true);
		auto shared = CullingModelMesh(opaque);
		auto glass = CullingModelMesh(sortedMaterial);
		auto bare = CullingModelMesh();
		auto gone = CullingModelMesh(opaque);
		auto goneSurface = gone->cullingsurface;
		// The surface outlives its mesh here, because goneSurface still holds it. Both models
		// carry it, and it must produce no batch.
		gone.reset();

		CullingModelPlaced a(7), b(9, Vec3(0, 0, 60));
		for (CullingModelPlaced* model : {&a, &b})
		{
			model->node->AddLodSurface(shared->cullingsurface, 0);
			model->node->AddLodSurface(glass->cullingsurface, 0);
			model->node->AddLodSurface(goneSurface, 0);
		}
		a.node->AddLodSurface(bare->cullingsurface, 0);
		a.node->skeletonId = 3;

		auto camera = CullingModelCamera();
		auto list = std::make_shared<Culling::CameraVisibilityList>();
		a.Add(list, camera);
		b.Add(list, camera);

		ASSERT_EQ(list->surfaceMaps[0].size(), 2u) << "one batch per live opaque mesh; an expired mesh adds nothing";
		const auto& batch = list->surfaceMaps[0].at(shared);
		EXPECT_EQ(batch->surface, shared->cullingsurface);
		// The ids are read only after Sort, which fills them in distance order and returns the
		// number of instances: 7 at depth 50, then 9 at 60.
		EXPECT_EQ(batch->Sort(), 2);
		EXPECT_EQ(batch->instanceIds, (std::vector<uint16_t>{7, 9})) << "in distance order";
		EXPECT_EQ(batch->indices, (std::vector<uint16_t>{3})) << "the skinned model's skeleton";
		EXPECT_TRUE(list->surfaceMaps[0].count(bare)) << "no material batches as opaque";
		EXPECT_EQ(list->usedIds, (std::set<uint16_t>{3}));
		EXPECT_EQ(list->objects.size(), 2u);
		EXPECT_EQ(list->visibleNodes.size(), 2u);

		ASSERT_EQ(list->sortedObjects.size(), 2u);
		// Both models use the same glass mesh, but a shared batch could have only one sort value
		// and could not be ordered against what lies between them.
		EXPECT_NE(list->sortedObjects[0].batch, list->sortedObjects[1].batch);
		for (const auto& sorted : list->sortedObjects)
		{
			EXPECT_EQ(sorted.batch->mesh, glass);
			EXPECT_EQ(sorted.batch->instanceCount, 1);
		}
		EXPECT_FLOAT_EQ(list->sortedObjects[0].batch->sortValue, 50.0f) << "distance from the camera to the model";
		EXPECT_FLOAT_EQ(list->sortedObjects[1].batch->sortValue, 60.0f);
	}

	TEST(CullingModelTest, LightViewsSkipWhatCastsNoShadowAndStaticModelsOnceTheShadowIsReady)
	{
		Testing::CullingScene scene;
		auto opaque = scene.MakeMaterial();
		auto unlit = scene.MakeMaterial();
		unlit->SetShadows(false);
		auto sortedMaterial = scene.MakeMaterial();
		sortedMaterial->SetDepthSorted(true);
		auto mesh = CullingModelMesh(opaque);
		auto noShadow = CullingModelMesh(unlit);
		auto glass = CullingModelMesh(sortedMaterial);

		// Of the three surfaces only the first can appear in a light's view: the second casts no
		// shadow and the third is depth-sorted.
		CullingModelPlaced model(4);
		for (const auto& m : {mesh, noShadow, glass}) model.node->AddLodSurface(m->cullingsurface, 0);
		CullingModelPlaced child(5);
		child.node->AddLodSurface(mesh->cullingsurface, 0);
		// The child is reached through its parent, so each Add below walks both. It uses the
		// parent's mesh, and their instances meet in one batch.
		child.node->SetParent(model.node);

		auto light = CullingModelCamera<Culling::CullingLight>();
		auto list = std::make_shared<Culling::CameraVisibilityList>();
		model.Add(list, light);
		ASSERT_EQ(list->surfaceMaps[0].size(), 1u) << "only the shadow-casting opaque surface";
		EXPECT_TRUE(list->sortedObjects.empty());
		EXPECT_EQ(list->surfaceMaps[0].at(mesh)->sortEntries.size(), 2u) << "the model and its child";

		// Static: its surfaces go to the static map until the static shadow is ready; then only
		// its children are walked.
		model.node->SetStatic(true);
		// A new list for each step, since batches would otherwise gather entries from the walk
		// before.
		list = std::make_shared<Culling::CameraVisibilityList>();
		model.Add(list, light);
		EXPECT_EQ(list->surfaceMaps[1].at(mesh)->sortEntries.size(), 1u);
		EXPECT_EQ(list->surfaceMaps[0].at(mesh)->sortEntries.size(), 1u) << "the moving child";
		light->staticShadowReady = true;
		list = std::make_shared<Culling::CameraVisibilityList>();
		model.Add(list, light);
		EXPECT_TRUE(list->surfaceMaps[1].empty());
		ASSERT_EQ(list->surfaceMaps[0].size(), 1u);
		EXPECT_EQ(list->surfaceMaps[0].at(mesh)->sortEntries.size(), 1u);
		// The static model is still recorded as visible although its surfaces are skipped; the
		// second node is the child.
		EXPECT_EQ(list->visibleNodes.size(), 2u);

		// Casting no shadow: nothing of it or its children in any light's view.
		model.node->SetShadows(false);
		list = std::make_shared<Culling::CameraVisibilityList>();
		model.Add(list, light);
		EXPECT_TRUE(list->surfaceMaps[0].empty());
		// Turning shadows off on the parent ends the walk there, so even the child, which does
		// cast shadows, is missing.
		EXPECT_TRUE(list->visibleNodes.empty());
	}

	TEST(CullingModelTest, ACellRegistersTheFirstLevelInTheMapOfItsShadowKind)
	{
		auto mesh = CullingModelMesh();
		auto farMesh = CullingModelMesh();
		// The id is wider than 16 bits; the cell keeps the low half, 0x2345.
		CullingModelPlaced model(0x12345);
		model.node->AddLodSurface(mesh->cullingsurface, 0);
		model.node->AddLodSurface(farMesh->cullingsurface, 1);
		model.node->skeletonId = 2;
		const struct
		{
			bool shadows, isStatic;
			int map;
		} cases[] = {{false, false, 0}, {false, true, 0}, {true, true, 1}, {true, false, 2}};
		// Map 0 takes models without shadows, static or not; map 1 takes static casters and map 2
		// moving ones. Each case uses a new cell, so earlier registrations cannot add to the
		// counts.
		for (const auto& c : cases)
		{
			auto cell = std::make_shared<Culling::CullingOctreeNode>();
			model.node->SetShadows(c.shadows);
			model.node->SetStatic(c.isStatic);
			model.node->Register(cell);
			// A size of 1 also shows that the second level's mesh was not registered.
			for (int map = 0; map < 3; ++map) EXPECT_EQ(cell->batches[map].size(), map == c.map ? 1u : 0u) << c.map;
			const auto& entry = cell->batches[c.map].at(mesh->cullingsurface);
			EXPECT_EQ(entry->instanceIds, (std::vector<uint16_t>{0x2345}));
			EXPECT_EQ(entry->indices, (std::vector<uint16_t>{2}));
		}
	}
}
