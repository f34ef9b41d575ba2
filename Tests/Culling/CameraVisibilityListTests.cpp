/*
 * Checks how a build turns a camera's or light's visibility list into draw data, commands, shader
 * batches, instance runs and counters. Tests fill the list by hand, through surfaceMaps or
 * sortedObjects, run Build and read the outcome: the list holds batches and runs, while
 * scene.visibility holds draw data, commands, cell tables and stats. Draw data is made of 16-bit
 * words, where a mesh gets a 16-word record followed by its instance ids. The offset firstData
 * ties a batch, its command and its run to that record.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include <Imath/half.h>

#include "Classes/Rendering/Culling/CullingLight.h"
#include "Classes/Rendering/Culling/LightDescriptor.h"
#include "Classes/Rendering/Render/RenderLight.h"
#include "CullingTestSupport.h"

using namespace Orvex;
using Orvex::Testing::CullingScene;

namespace
{
	// Turns one word of draw data back into a float. Bounds are stored as half floats, so the
	// tests use values such as -1.5 and 0.25, which a half holds exactly.
	float Half(uint16_t bits)
	{
		Imath::half value;
		value.setBits(bits);
		return float(value);
	}

	// The scene must stay the first member: members are initialised in declaration order, and the
	// camera and material are made by it.
	class CameraVisibilityListTest : public ::testing::Test
	{
	protected:
		CullingScene scene;
		std::shared_ptr<Render::RenderCamera> camera = scene.MakeCamera();
		std::shared_ptr<Culling::CameraVisibilityList> list = std::make_shared<Culling::CameraVisibilityList>();
		std::shared_ptr<Culling::CullingMaterial> material = scene.MakeMaterial();

		void SetUp() override
		{
			// Clear mode 0 keeps the sky out. In mode 1 a world with a sky mesh puts one more
			// command in front, which would shift the indexes read below.
			camera->cullingcamera->SetClearMode(0);
		}

		// Files the batch under its mesh in map 0, so adding the same mesh again replaces its
		// batch. Different sort groups keep surfaces in separate, ordered shader batches; equal
		// ones let them share.
		std::shared_ptr<Culling::SurfaceBatch> Add(const std::shared_ptr<Render::RenderMesh>& mesh, int count, int32_t sortGroup = 0)
		{
			auto batch = CullingScene::MakeBatch(mesh, count, sortGroup);
			list->surfaceMaps[0][mesh] = batch;
			return batch;
		}
	};

	TEST_F(CameraVisibilityListTest, RecordsCommandsAndCounters)
	{
		material->materialId = 7;
		auto five = scene.MakeMesh(material);
		five->boundsmin = Vec3(-1.5f, -2.0f, 0.25f);
		five->boundsmax = Vec3(1.5f, 2.0f, 3.0f);
		five->skin = std::make_shared<Object>();
		// This needs 17 bits, and the record keeps only the low 16, so word 0 must read 0x2345.
		five->skinid = 0x12345;
		auto filler = scene.ids->CreateHandle(70000); // puts the next id above 16 bits
		five->primitiveids = scene.ids->CreateHandle(1);
		auto eight = scene.MakeMesh(material);
		auto empty = scene.MakeMesh(material);
		empty->indexcount = 0;
		auto unready = scene.MakeMesh(material);
		// An unready surface still opens a shader batch and counts as a pipeline, but writes no
		// record, ids or command.
		unready->cullingsurface->SetReady(false);
		// Sort groups put each in a shader batch of its own, in this order.
		auto batch5 = Add(five, 5, 0);
		auto batch8 = Add(eight, 8, 1);
		auto batchempty = Add(empty, 5, 2);
		Add(unready, 3, 3);

		scene.Build(camera, list);
		const auto& data = scene.visibility->drawData;
		const auto& commands = scene.visibility->drawCommands;

		// 16 + 5 ids + 3 pads, 16 + 8 ids, 16 + 5 + 3 for the draw without indices; the unready mesh adds nothing.
		EXPECT_EQ(batch5->firstData, 0);
		EXPECT_EQ(batch8->firstData, 24);
		EXPECT_EQ(batchempty->firstData, 48);
		ASSERT_EQ(data.size(), 72u);
		EXPECT_EQ(data[0], 0x2345);
		EXPECT_EQ(data[1], 7) << "the draw's material, which the shaders read";
		// Words 2 to 4 hold the lower bounds and 5 to 7 the upper, so word 4 is the minimum z and
		// word 6 the maximum y.
		EXPECT_EQ(Half(data[2]), -1.5f);
		EXPECT_EQ(Half(data[4]), 0.25f);
		EXPECT_EQ(Half(data[6]), 2.0f);
		const uint32_t primitive = uint32_t(five->primitiveids->GetID());
		EXPECT_EQ(data[8] | (uint32_t(data[9]) << 16), primitive);
		// With an id of 16 bits or less, word 9 would be 0 and the check above would pass even if
		// the high half were lost.
		EXPECT_GT(primitive, 0xFFFFu);
		for (int n = 10; n < 16; ++n) EXPECT_EQ(data[n], 0) << n;
		// Instance ids in depth order (nearest first), then padding.
		const uint16_t ids5[] = {104, 103, 102, 101, 100, 0, 0, 0};
		for (int n = 0; n < 8; ++n) EXPECT_EQ(data[16 + n], ids5[n]);
		EXPECT_EQ(data[24], 0); // no skin
		EXPECT_EQ(data[24 + 16], 107);
		EXPECT_EQ(data[24 + 23], 100);

		ASSERT_EQ(commands.size(), 2u);
		EXPECT_EQ(commands[0].indexCount, 30u);
		EXPECT_EQ(commands[0].instanceCount, 5u);
		EXPECT_EQ(commands[0].firstIndex, 6u);
		EXPECT_EQ(commands[0].vertexOffset, five->vertexids->GetID());
		// firstInstance is the word offset of the mesh's record, equal to firstData, and not a
		// running count of instances: the second command says 24, not 5.
		EXPECT_EQ(commands[0].firstInstance, 0u);
		EXPECT_EQ(commands[1].instanceCount, 8u);
		EXPECT_EQ(commands[1].vertexOffset, eight->vertexids->GetID());
		EXPECT_EQ(commands[1].firstInstance, 24u);

		const RenderStats& stats = scene.visibility->stats;
		EXPECT_EQ(stats.cameras, 1);
		EXPECT_EQ(stats.pipelines, 4);
		EXPECT_EQ(stats.meshbatches, 3); // four surfaces, one not ready
		// The mesh without indices still counts its instances and vertices: 5 + 8 + 5 = 18. Only
		// its polygons drop out, leaving 13 instances of 10 triangles.
		EXPECT_EQ(stats.instances, 18);
		EXPECT_EQ(stats.polygons, 13 * 10); // the empty mesh has no indices
		EXPECT_EQ(stats.vertices, 18 * 12);
		EXPECT_EQ(stats.shadowpolygons, 0);
		// Each shader batch knows its run of commands.
		const auto& batches = list->shaderBatches[0];
		ASSERT_EQ(batches.size(), 4u);
		std::vector<std::pair<int32_t, int32_t>> runs;
		for (const auto& [key, batch] : batches) runs.emplace_back(batch.firstCommand, batch.commandCount);
		// A batch that draws nothing has a count of 0 and starts at the number of commands written
		// so far, here 2.
		EXPECT_EQ(runs, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 1}, {2, 0}, {2, 0}}));
	}

	// A shader batch carries a material id only when the draws that can shade something agree on
	// it; a mix gives -1. Each of the four sort groups below tests one case.
	TEST_F(CameraVisibilityListTest, ABatchKnowsTheOneMaterialAllItsDrawsShare)
	{
		material->materialId = 7;
		auto other = scene.MakeMaterial();
		other->materialId = 9;
		const auto box = [&](const std::shared_ptr<Culling::CullingMaterial>& of) {
			auto mesh = scene.MakeMesh(of);
			// The corners must differ: a mesh with equal bounds and no skin counts as a point and
			// has no say in the batch's material.
			mesh->boundsmin = Vec3(-1.0f);
			mesh->boundsmax = Vec3(1.0f);
			return mesh;
		};
		// Two boxes of material 7; one of material 9 that is not ready and draws nothing; and a
		// placeholder of material 9 whose triangles all lie on one point and shade no fragment.
		Add(box(material), 2, 0);
		Add(box(material), 3, 0);
		auto unready = box(other);
		unready->cullingsurface->SetReady(false);
		Add(unready, 1, 0);
		auto point = scene.MakeMesh(other);
		point->boundsmin = point->boundsmax = Vec3(2.0f);
		Add(point, 1, 0);
		// Materials 7 and 9 in one batch; a skinned point may be spread out by its bones.
		Add(box(material), 1, 1);
		Add(box(other), 1, 1);
		auto skinned = scene.MakeMesh(other);
		skinned->skin = std::make_shared<Object>();
		Add(box(material), 1, 2);
		Add(skinned, 1, 2);
		// A material without its GPU record yet, which the shaders draw as none (0).
		Add(box(scene.MakeMaterial()), 1, 3);

		scene.Build(camera, list);
		std::vector<int32_t> shared;
		for (const auto& [key, batch] : list->shaderBatches[0]) shared.push_back(batch.material);
		// Group 0 keeps 7 because neither mesh of material 9 counts. Group 1 mixes 7 and 9, group
		// 2 does so through the skinned mesh, and group 3 has only the material with no id.
		EXPECT_EQ(shared, (std::vector<int32_t>{7, -1, -1, 0}));

		// Built again with material 9 gone from the mixed batch, it shares material 7.
		list->Reset();
		scene.visibility->Reset();
		Add(box(material), 1, 1);
		scene.Build(camera, list);
		ASSERT_EQ(list->shaderBatches[0].size(), 1u);
		EXPECT_EQ(list->shaderBatches[0].begin()->second.material, 7);
	}

	// A mesh with a form marker is drawn in one mode only: quads when tessellating, triangles
	// otherwise. Both are given to each build, and vertexOffset tells which one survived.
	TEST_F(CameraVisibilityListTest, MeshFormsFollowTessellation)
	{
		auto quads = scene.MakeMesh(material);
		quads->form = Render::RenderMesh::FORM_QUADS;
		quads->primitivesize = 4;
		auto triangles = scene.MakeMesh(material);
		triangles->form = Render::RenderMesh::FORM_TRIANGLES;
		// A quad mesh of no form marker draws its triangle range where it is not tessellated.
		auto plain = scene.MakeMesh(material);
		plain->primitivesize = 4;
		plain->triangleindexcount = 18;
		plain->trianglefirstindex = 40;
		Add(quads, 1, 0);
		Add(triangles, 1, 1);
		Add(plain, 1, 2);

		scene.Build(camera, list);
		ASSERT_EQ(scene.visibility->drawCommands.size(), 2u);
		EXPECT_EQ(scene.visibility->drawCommands[0].vertexOffset, triangles->vertexids->GetID());
		EXPECT_EQ(scene.visibility->drawCommands[1].indexCount, 18u);
		EXPECT_EQ(scene.visibility->drawCommands[1].firstIndex, 40u);
		for (const auto& [key, batch] : list->shaderBatches[0]) EXPECT_EQ(key.primitiveType, 3);

		list->Reset();
		scene.visibility->Reset();
		// The triangle mesh drops out of this build although its own material is unchanged, so the
		// single command and batch belong to the quads.
		camera->cullingcamera->SetTessellation(3.0f);
		auto material2 = scene.MakeMaterial();
		material2->settings.tessellation = true;
		quads->cullingsurface->SetMaterial(material2);
		Add(quads, 1, 0);
		Add(triangles, 1, 1);
		scene.Build(camera, list);
		ASSERT_EQ(scene.visibility->drawCommands.size(), 1u);
		EXPECT_EQ(scene.visibility->drawCommands[0].vertexOffset, quads->vertexids->GetID());
		ASSERT_EQ(list->shaderBatches[0].size(), 1u);
		const auto& [key, batch] = *list->shaderBatches[0].begin();
		EXPECT_EQ(key.primitiveType, 4);
		EXPECT_TRUE(key.tessellation);
		EXPECT_TRUE(batch.tessellated);
		EXPECT_EQ(batch.tessellation, 3.0f);
		EXPECT_EQ(list->tessellation, 3.0f);
	}

	// Depth-sorted surfaces arrive through sortedObjects instead of the surface maps. The quad
	// form still opens a shader batch, counted as one pipeline, but writes neither record nor
	// command.
	TEST_F(CameraVisibilityListTest, DepthSortedQuadsJoinButDoNotDrawWithoutTessellation)
	{
		auto quads = scene.MakeMesh(material);
		quads->form = Render::RenderMesh::FORM_QUADS;
		quads->primitivesize = 4;
		Culling::SortedObject object;
		object.batch = CullingScene::MakeBatch(quads, 2);
		list->sortedObjects.push_back(object);
		scene.Build(camera, list);
		EXPECT_EQ(list->shaderBatches[0].size(), 1u);
		EXPECT_EQ(scene.visibility->stats.pipelines, 1);
		EXPECT_TRUE(scene.visibility->drawData.empty());
		EXPECT_TRUE(scene.visibility->drawCommands.empty());
	}

	TEST_F(CameraVisibilityListTest, KeyFlagAndSortValuesSplitBatches)
	{
		auto first = scene.MakeMesh(material);
		auto second = scene.MakeMesh(material);
		second->cullingsurface->SetKeyFlag(true);
		Add(first, 1);
		Add(second, 1);
		// Depth-sorted surfaces: sort values 5 and 9 batch apart, the farther first.
		auto near = scene.MakeMesh(material);
		auto far = scene.MakeMesh(material);
		Culling::SortedObject a, b;
		a.batch = CullingScene::MakeBatch(near, 1);
		a.batch->sortValue = 5.0f;
		b.batch = CullingScene::MakeBatch(far, 1);
		b.batch->sortValue = 9.0f;
		// The nearer object goes in first, so the far-first order checked below must come from the
		// batch key and not from insertion.
		list->sortedObjects = {a, b};

		scene.Build(camera, list);
		const auto& batches = list->shaderBatches[0];
		ASSERT_EQ(batches.size(), 4u);
		std::vector<std::shared_ptr<Render::RenderMesh>> order;
		for (const auto& [key, batch] : batches)
		{
			ASSERT_EQ(batch.surfaces.size(), 1u);
			order.push_back(batch.surfaces[0]->mesh);
		}
		EXPECT_EQ(order[2], far);
		EXPECT_EQ(order[3], near);
		EXPECT_NE(batches.begin()->first.batchFlag2, std::next(batches.begin())->first.batchFlag2);
	}

	TEST_F(CameraVisibilityListTest, SurfacesWithoutMaterialOrFamilyAreLeftOut)
	{
		auto bare = scene.MakeMesh(nullptr);
		auto orphan = scene.MakeMesh(scene.MakeMaterial());
		orphan->cullingsurface->material->settings.shaderFamily.reset();
		Add(bare, 1);
		Add(orphan, 1);
		scene.Build(camera, list);
		EXPECT_TRUE(list->shaderBatches[0].empty());
		EXPECT_EQ(scene.visibility->stats.cameras, 1);
	}

	// Polygons are counted once per rendered face, and both maps are drawn. With 2 + 1 instances
	// of 10 triangles, a point light gives 3 * 10 * 6 = 180 and a spot light 30.
	TEST_F(CameraVisibilityListTest, LightViewsCountShadowPolygonsPerFace)
	{
		const std::pair<int32_t, int32_t> kinds[] = {{Core::LightDescriptor::LIGHT_POINT, 6}, {Core::LightDescriptor::LIGHT_PROBE, 6},
			{Core::LightDescriptor::LIGHT_SPOT, 1}, {Core::LightDescriptor::LIGHT_BOX, 1}};
		for (const auto& [kind, faces] : kinds)
		{
			CullingScene lightscene;
			auto light = lightscene.MakeCamera<Render::RenderLight, Culling::CullingLight>();
			light->kind = kind;
			auto lightlist = std::make_shared<Culling::CameraVisibilityList>();
			auto mesh = lightscene.MakeMesh(lightscene.MakeMaterial());
			lightlist->surfaceMaps[0][mesh] = CullingScene::MakeBatch(mesh, 2);
			lightlist->surfaceMaps[1][mesh] = CullingScene::MakeBatch(mesh, 1);
			lightscene.Build(light, lightlist);
			const RenderStats& stats = lightscene.visibility->stats;
			// A light view does not count as a camera, and its polygons are added to both polygons
			// and shadowpolygons.
			EXPECT_EQ(stats.cameras, 0) << kind;
			EXPECT_EQ(stats.pipelines, 2) << kind; // both passes
			EXPECT_EQ(stats.polygons, 3 * 10 * faces) << kind;
			EXPECT_EQ(stats.shadowpolygons, 3 * 10 * faces) << kind;
			EXPECT_TRUE(lightscene.visibility->cellTables.empty()) << kind;
		}
	}

	// Without a skin, a collapsed mesh gets neither a command nor an instance run. This differs
	// from a mesh with no indices, which has no command but keeps its run.
	TEST_F(CameraVisibilityListTest, AMeshCollapsedToAPointKeepsItsRecordButIsDrawnOnlyWhenASkinMayMoveIt)
	{
		material->materialId = 7;
		auto box = scene.MakeMesh(material);
		auto placeholder = scene.MakeMesh(material);
		placeholder->collapsed = true;
		auto skinned = scene.MakeMesh(material);
		skinned->collapsed = true;
		skinned->skin = std::make_shared<Object>();
		auto batchbox = Add(box, 2, 0);
		auto batchplaceholder = Add(placeholder, 3, 0);
		auto batchskinned = Add(skinned, 1, 0);

		scene.Build(camera, list);
		const auto& commands = scene.visibility->drawCommands;
		ASSERT_EQ(commands.size(), 2u) << "the placeholder draws nothing";
		std::vector<uint32_t> drawn;
		for (const auto& command : commands) drawn.push_back(command.firstInstance);
		std::vector<uint32_t> expected{uint32_t(batchbox->firstData), uint32_t(batchskinned->firstData)};
		std::sort(drawn.begin(), drawn.end());
		std::sort(expected.begin(), expected.end());
		EXPECT_EQ(drawn, expected);
		// Its record and ids still take their place in the draw data; no instance run names them.
		ASSERT_GE(batchplaceholder->firstData, 0);
		// Word 1 of a record is the material id, so a 7 shows that the record was written and not
		// just reserved.
		EXPECT_EQ(scene.visibility->drawData[size_t(batchplaceholder->firstData) + 1], 7);
		for (const auto& run : list->instanceRuns) EXPECT_NE(int32_t(run.first), batchplaceholder->firstData);
		EXPECT_EQ(list->instanceRuns.size(), 2u);
		ASSERT_EQ(list->shaderBatches[0].size(), 1u);
		EXPECT_EQ(list->shaderBatches[0].begin()->second.commandCount, 2);
	}

	TEST_F(CameraVisibilityListTest, SkyDrawsFirstOnlyForCamerasClearingToIt)
	{
		scene.world->cullingworld->SetEnvironmentMaterial(scene.MakeMaterial());
		scene.world->skymesh = scene.MakeMesh(scene.world->cullingworld->environmentMaterial);
		auto mesh = scene.MakeMesh(material);
		struct Row
		{
			int32_t clearMode;
			bool hidesky;
			size_t commands;
		};
		for (const Row& row : {Row{1, false, 2}, Row{0, false, 1}, Row{3, true, 1}, Row{2, false, 1}})
		{
			list->Reset();
			scene.visibility->Reset();
			camera->cullingcamera->SetClearMode(row.clearMode);
			camera->hidesky = row.hidesky;
			Add(mesh, 1);
			scene.Build(camera, list);
			ASSERT_EQ(scene.visibility->drawCommands.size(), row.commands) << row.clearMode;
			const bool sky = scene.visibility->drawCommands[0].vertexOffset == scene.world->skymesh->vertexids->GetID();
			EXPECT_EQ(sky, row.commands == 2) << row.clearMode;
			// The sky's record fills words 0 to 15, so word 16 is its first instance id.
			if (sky) EXPECT_EQ(scene.visibility->drawData[16], 0); // one instance, id 0
		}
	}

	TEST_F(CameraVisibilityListTest, AWorldThatHasGoneAddsNothing)
	{
		Add(scene.MakeMesh(material), 3);
		list->cellTable.assign(5, 7);
		// Without a world the build adds nothing at all: even the camera goes uncounted, and the
		// five cell entries set above stay out of cellTables.
		scene.world.reset();
		scene.Build(camera, list);
		EXPECT_TRUE(scene.visibility->drawData.empty());
		EXPECT_TRUE(scene.visibility->drawCommands.empty());
		EXPECT_TRUE(scene.visibility->cellTables.empty());
		EXPECT_EQ(scene.visibility->stats.cameras, 0);
		EXPECT_EQ(scene.visibility->stats.pipelines, 0);
	}

	// The render side fills the per-instance vertex stream from these runs: each must name exactly
	// the ids its draw wrote, after the draw's record, and a rebuild must not keep stale ones.
	TEST_F(CameraVisibilityListTest, InstanceRunsNameEachDrawsIdsAndARebuildReplacesThem)
	{
		auto five = Add(scene.MakeMesh(material), 5, 0);
		auto unready = scene.MakeMesh(material);
		unready->cullingsurface->SetReady(false);
		Add(unready, 4, 1);
		auto empty = scene.MakeMesh(material);
		empty->indexcount = 0;
		auto none = Add(empty, 2, 2);
		auto eight = Add(scene.MakeMesh(material), 8, 3);
		scene.Build(camera, list);
		const auto& data = scene.visibility->drawData;
		const std::vector<std::shared_ptr<Culling::SurfaceBatch>> drawn{five, none, eight};
		ASSERT_EQ(list->instanceRuns.size(), drawn.size()) << "the unready mesh wrote no ids; the one without indices did";
		for (size_t n = 0; n < drawn.size(); ++n)
		{
			const auto& run = list->instanceRuns[n];
			EXPECT_EQ(int32_t(run.first), drawn[n]->firstData) << n;
			ASSERT_EQ(int32_t(run.count), drawn[n]->instanceCount) << n;
			ASSERT_LE(run.first + Culling::CameraVisibilityList::RECORDSIZE + run.count, data.size()) << n;
			for (uint32_t i = 0; i < run.count; ++i) EXPECT_EQ(data[run.first + Culling::CameraVisibilityList::RECORDSIZE + i], drawn[n]->instanceIds[i]) << n << " " << i;
		}

		// Reset is not called here, so the build itself has to drop the three old runs. If it
		// appended, there would be five instead of two.
		list->surfaceMaps[0].erase(five->mesh);
		list->shaderBatches[0].clear();
		scene.Build(camera, list);
		ASSERT_EQ(list->instanceRuns.size(), 2u);
		EXPECT_EQ(int32_t(list->instanceRuns[1].first), eight->firstData);
		list->Reset();
		EXPECT_TRUE(list->instanceRuns.empty());
	}

	TEST_F(CameraVisibilityListTest, GridTablesArePaddedAndPlaced)
	{
		auto other = scene.MakeCamera();
		auto otherlist = std::make_shared<Culling::CameraVisibilityList>();
		otherlist->cellTable.assign(3, 9);
		list->cellTable.assign(5, 7);
		list->cellLights.assign(2, 1);
		// The second list takes part because it is registered here, although only the first camera
		// is passed to Build.
		scene.visibility->cameraLists[other] = otherlist;
		scene.Build(camera, list);
		// Tables are padded to a multiple of four: 5 entries become 8, 3 become 4, and 2 cell
		// lights become 4. The joined table has 8 + 4 = 12 entries.
		EXPECT_EQ(list->cellTable.size(), 8u);
		EXPECT_EQ(list->cellLights.size(), 4u);
		EXPECT_EQ(scene.visibility->cellTables.size(), 12u);
		// Each list knows where its table starts, whichever was built first.
		EXPECT_EQ(scene.visibility->cellTables[size_t(list->gridOffset)], 7u);
		EXPECT_EQ(scene.visibility->cellTables[size_t(otherlist->gridOffset)], 9u);
		EXPECT_NE(list->buildSerial, otherlist->buildSerial);
	}

	// The stamp is static and shared by the lists, so the test compares with the value read first.
	// From 5, two resets must give 7. Zero is not a valid stamp, so a sum of 0 is expected as 1.
	TEST(ClusterStampTest, ResetAdvancesTheStamp)
	{
		Culling::CameraVisibilityList list;
		const int32_t before = Culling::CameraVisibilityList::GetClusterStamp();
		list.Reset();
		list.Reset();
		const int32_t after = Culling::CameraVisibilityList::GetClusterStamp();
		EXPECT_EQ(after, before + 2 == 0 ? 1 : before + 2);
		EXPECT_NE(after, 0);
	}
}
