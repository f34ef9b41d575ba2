/*
 * Checks which level of detail of a model gets drawn at a given distance from the camera. Models
 * and meshes are made through the engine's own calls, while materials, placement, bounds and
 * octree contents are set in commands queued on the render manager. A single render call then
 * culls the scene, and the test reads the camera's batches in the world's visibility list instead
 * of comparing pixels.
 */
#include "RenderFrameFixture.h"

#include <set>

#include <Classes/Models/Lod.h>
#include <Classes/Models/Mesh.h>
#include <Classes/Models/Model.h>
#include <Classes/Rendering/Culling/CameraVisibilityList.h>
#include <Classes/Rendering/Culling/CullingModel.h>
#include <Classes/Rendering/Culling/CullingSurface.h>
#include <Classes/Rendering/Culling/VisibilityList.h>
#include <Classes/Rendering/Render/RenderCamera.h>
#include <Classes/Rendering/Render/RenderMaterial.h>
#include <Classes/Rendering/Render/RenderMesh.h>
#include <Classes/Rendering/Render/RenderModel.h>
#include <Classes/Rendering/Render/RenderOctreeNode.h>
#include <Classes/Rendering/Render/RenderShaderFamily.h>

using namespace Orvex;
using namespace Orvex::Render;

namespace
{
	// Models built on the main thread, their levels reaching the culling side through the
	// engine's managers, culled and drawn on lavapipe.
	class ModelLevelFrameTest : public RenderFrameFixture
	{
	protected:
		std::shared_ptr<RenderShaderFamily> family = std::make_shared<RenderShaderFamily>();

		void TearDown() override
		{
			// The list belongs to the engine, not the fixture, so entries left in it could outlast
			// this test.
			GetGameEngine()->changedmeshes.clear();
			RenderFrameFixture::TearDown();
		}

		// One triangle with a render material of its own.
		std::shared_ptr<Mesh> Triangle()
		{
			std::vector<Vertex> vertices;
			for (int32_t n = 0; n < 3; ++n) vertices.emplace_back(Vec3(float(n), float(n % 2), 0.0f), Vec3(0, 0, -1), Vec2(), 1.0f);
			auto mesh = CreateMesh(3, vertices, {0, 1, 2});
			auto material = std::make_shared<RenderMaterial>(manager);
			// The closure holds its own references to the material, family and render mesh, so
			// they stay alive after this method returns.
			manager->AddCommand([material, family = family, twin = mesh->rendermesh] {
				material->Initialize();
				material->SetShaderFamily(family);
				twin->SetMaterial(material);
			});
			return mesh;
		}

		// A model with a triangle in each filled level, placed and boxed at position as the
		// world's upkeep would.
		std::shared_ptr<Model> Placed(const std::vector<bool>& filled, const Vec3& position)
		{
			auto model = CreateModel(nullptr);
			for (size_t level = 0; level < filled.size(); ++level)
			{
				// A false entry adds nothing but the later levels keep their index: {true, false,
				// true} fills levels 0 and 2.
				if (filled[level]) model->AddMesh(Triangle(), int32_t(level));
			}
			manager->AddCommand([twin = model->GetRenderModel(), world = world, position] {
				twin->SetWorld(world);
				Move(*twin, position);
				twin->SetBounds(Aabb(position - Vec3(1.0f), position + Vec3(1.0f)), 0);
				twin->SetBounds(Aabb(position - Vec3(1.0f), position + Vec3(1.0f)), 1);
				// Slots 0 and 1 take the box in world space, slot 2 the same box around the
				// model's own origin.
				twin->SetBounds(Aabb(Vec3(-1.0f), Vec3(1.0f)), 2);
				twin->SetTwinValue(1);
			});
			return model;
		}
	};

	TEST_F(ModelLevelFrameTest, EachLevelShowsUpToTwiceTheDistanceOfTheOneBefore)
	{
		auto root = std::make_shared<RenderOctreeNode>();
		root->Initialize();
		root->SetBounds(Aabb(Vec3(-256.0f), Vec3(256.0f)));
		world->SetOctree(root);
		auto camera = std::make_shared<RenderCamera>();
		camera->Initialize(world, nullptr);
		Move(*camera, Vec3(0.0f));

		// Level 0 up to 10, level 1 up to 20, level 2 beyond.
		const auto near = Placed({true, true, true}, Vec3(0.0f, 0.0f, 15.0f));
		const auto far = Placed({true, true, true}, Vec3(3.0f, 0.0f, 100.0f));
		const auto gap = Placed({true, false, true}, Vec3(-3.0f, 0.0f, 15.0f));
		SubmitChangedMeshes();
		manager->AddCommand([root, near, far, gap] {
			RenderOctreeNode::Lists lists;
			lists[0] = {near->renderNode->cullingTwin, far->renderNode->cullingTwin, gap->renderNode->cullingTwin};
			// The first count must match the length of lists[0], here three; the other seven lists
			// stay empty.
			root->SetContents({3, 0, 0, 0, 0, 0, 0, 0}, lists, {});
		});
		Render(world, context, 1);

		const auto& list = world->visibilityList;
		ASSERT_NE(list, nullptr);
		const auto entry = list->cameraLists.find(camera);
		ASSERT_NE(entry, list->cameraLists.end());
		// A set of meshes ignores batch order and repeats, so only which meshes were drawn
		// matters.
		std::set<std::shared_ptr<RenderMesh>> drawn;
		for (const auto& batches : entry->second->shaderBatches)
			for (const auto& [settings, batch] : batches)
				for (const auto& surface : batch.surfaces) drawn.insert(surface->mesh);
		// At 15 units near falls between 10 and 20, so level 1; far, at about 100, is past 20, so
		// level 2. The gap model is about 15.3 away and lands on its empty level 1. Comparing
		// whole sets also fails if it falls back to level 0 or 2.
		const std::set<std::shared_ptr<RenderMesh>> expected{near->lods[1]->meshes[0]->rendermesh, far->lods[2]->meshes[0]->rendermesh};
		EXPECT_EQ(drawn, expected) << "the model with an empty level 1 shows nothing at 15 units";
	}
}
