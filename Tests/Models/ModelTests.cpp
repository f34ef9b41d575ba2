/*
 * Tests how a model keeps its list of levels, its meshes and its render twin in step through
 * adding, merging, converting, copying and clearing. The fixture's manager runs posted commands
 * immediately, so the twin can be read right after a call and Posted tells how many commands the
 * call cost. Levels are mostly compared as layouts, lists of mesh counts with one entry per level.
 * Several tests use meshes from one small triangle builder, whose vertex count the merge test
 * depends on.
 */
#include "ModelsTestSupport.h"

#include <cmath>
#include <limits>

#include <Classes/Assets/Material.h>
#include <Classes/Entities/Pivot.h>
#include <Classes/Entities/World.h>
#include <Classes/Models/Lod.h>
#include <Classes/Models/Model.h>
#include <Classes/Models/ModelBase.h>
#include <Classes/Rendering/Culling/CullingModel.h>
#include <Classes/Rendering/Render/RenderModel.h>

using namespace Orvex;
using namespace ModelsTest;

namespace
{
	class ModelTest : public MeshFixture
	{
	protected:
		std::shared_ptr<World> world;

		void SetUp() override
		{
			MeshFixture::SetUp();
			// Made once the running manager is in place, so it must come after the base SetUp.
			world = CreateWorld();
		}

		void TearDown() override
		{
			// Released while the running manager is still installed, before the base fixture puts
			// the engine's own back.
			world.reset();
			MeshFixture::TearDown();
		}
	};

	// One triangle, or two making the unit square, at the given offset.
	std::shared_ptr<Mesh> ModelTestTriangles(int32_t count, const Vec3& offset = Vec3())
	{
		// All four corners are stored even when one triangle uses just three of them, so each mesh
		// made here has 4 vertices whatever the count.
		std::vector<Vertex> vertices;
		for (const Vec3& p : {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(1, 1, 0)})
			vertices.emplace_back(p + offset, Vec3(0, 0, 1), Vec2(p.x, p.y), 1.0f);
		std::vector<uint32_t> indices{0, 1, 2};
		// The second triangle shares the edge between vertices 1 and 2 with the first.
		if (count == 2) indices.insert(indices.end(), {2, 1, 3});
		return CreateMesh(3, vertices, indices);
	}

	// Mesh count of each level in order: {0, 0, 0, 1} means four levels with a single mesh in the
	// last.
	std::vector<size_t> ModelTestLayout(const Model& model)
	{
		std::vector<size_t> sizes;
		for (const auto& lod : model.lods) sizes.push_back(lod->meshes.size());
		return sizes;
	}

	// The same list read from the render twin, whose levels are plain lists of render meshes.
	// Equal layouts show that a change has reached the twin.
	std::vector<size_t> ModelTestTwinLayout(const Model& model)
	{
		std::vector<size_t> sizes;
		for (const auto& lod : model.GetRenderModel()->lods) sizes.push_back(lod.size());
		return sizes;
	}
}

TEST_F(ModelTest, NewModelsAreRenderableShadowCastingAndJoinTheirWorld)
{
	auto loose = CreateModel(nullptr);
	EXPECT_EQ(loose->GetLodDistance(), 10.0f);
	// A new model already has one level, and it is empty.
	EXPECT_EQ(ModelTestLayout(*loose), (std::vector<size_t>{0}));
	EXPECT_FALSE(loose->skeleton);
	EXPECT_FALSE(loose->GetBase());
	EXPECT_TRUE(loose->GetShadows());
	EXPECT_TRUE(loose->GetNavigationMode());
	EXPECT_EQ(loose->GetPickMode(), 2);
	EXPECT_EQ(loose->collisiontype, 1);
	EXPECT_EQ(loose->renderableCount, 1);
	const auto twin = loose->GetRenderModel();
	EXPECT_EQ(twin->twinValue, 1);
	EXPECT_TRUE(twin->cullingOption);
	EXPECT_EQ(twin->GetCullingModel()->activeCount, 1);
	EXPECT_TRUE(twin->GetCullingModel()->shadows);
	// The twin's link to its render world is weak; without a world it locks to null.
	EXPECT_FALSE(twin->renderWorld.lock());

	std::shared_ptr<Model> placed;
	// Making the model and placing it in the world cost one command together.
	EXPECT_EQ(Posted([&] { placed = CreateModel(world); }), 1);
	EXPECT_EQ(placed->GetRenderModel()->renderWorld.lock(), world->renderWorld);
	const auto listed = world->GetEntities();
	EXPECT_NE(std::find(listed.begin(), listed.end(), placed), listed.end());
}

TEST_F(ModelTest, MeshesAddTheLevelsUpToThemAndReachTheTwin)
{
	auto model = CreateModel(world);
	auto mesh = ModelTestTriangles(1);
	// Asking for level 3 on a model with one level creates the empty levels 1 and 2 on the way.
	model->AddMesh(mesh, 3);
	EXPECT_EQ(ModelTestLayout(*model), (std::vector<size_t>{0, 0, 0, 1}));
	EXPECT_EQ(model->lods[3]->meshes[0], mesh);
	EXPECT_EQ(ModelTestTwinLayout(*model), (std::vector<size_t>{0, 0, 0, 1}));
	EXPECT_EQ(model->GetRenderModel()->lods[3][0], mesh->rendermesh);
	// AddLod returns the index of the level it appends; with four present that is 4.
	EXPECT_EQ(model->AddLod(), 4);

	// Nothing for a negative level, a null mesh or a polygon size outside 1 to 4.
	EXPECT_EQ(Posted([&] {
		model->AddMesh(mesh, -1);
		model->AddMesh(nullptr, 0);
		EXPECT_FALSE(model->AddMesh(0, 0));
		EXPECT_FALSE(model->AddMesh(5, 0));
		EXPECT_FALSE(model->AddMesh(3, -1));
	}), 0);
	EXPECT_EQ(ModelTestLayout(*model), (std::vector<size_t>{0, 0, 0, 1, 0}));

	// Five levels exist by now, so level 6 brings an empty level 5 with it. This overload makes
	// the mesh and returns it.
	auto lines = model->AddMesh(2, 6);
	ASSERT_TRUE(lines);
	EXPECT_EQ(lines->polygonvertices, 2);
	EXPECT_EQ(ModelTestLayout(*model), (std::vector<size_t>{0, 0, 0, 1, 0, 0, 1}));

	// Clearing goes back to the state of a new model, one empty level, and the twin follows.
	model->Clear();
	EXPECT_EQ(ModelTestLayout(*model), (std::vector<size_t>{0}));
	EXPECT_EQ(ModelTestTwinLayout(*model), (std::vector<size_t>{0}));
}

// A level's own mesh added to it again, when the list is full: the push_back moves the list, and
// the mesh handed in lives in the old storage.
TEST_F(ModelTest, AMeshOfTheSameLevelIsAddedAgainWhenTheListMoves)
{
	auto model = CreateModel(world);
	model->AddMesh(ModelTestTriangles(1), 0);
	// A reference to the list itself stays valid while the list grows; references to its elements
	// do not. The loop below fills it up to its capacity, so that the next push_back has to move
	// the storage.
	auto& meshes = model->lods[0]->meshes;
	while (meshes.size() < meshes.capacity()) model->AddMesh(ModelTestTriangles(1), 0);
	// Held by value, so the expected mesh is still known after the storage moves.
	const auto first = meshes.front();
	const size_t before = meshes.size();
	// Passes the element by reference on purpose; a copy would not reach the case under test.
	model->AddMesh(meshes.front(), 0);
	ASSERT_EQ(meshes.size(), before + 1);
	EXPECT_EQ(meshes.back(), first);
	EXPECT_EQ(model->GetRenderModel()->lods[0].back(), first->rendermesh);
}

TEST_F(ModelTest, FindMeshMatchesMaterialPolygonSizeAndSkinnedFlag)
{
	auto model = CreateModel(nullptr);
	auto material = CreateMaterial();
	auto plain = model->AddMesh(3, 0);
	auto skinned = model->AddMesh(3, 0);
	skinned->SetSkinned(true);
	auto painted = model->AddMesh(3, 0);
	painted->SetMaterial(material);
	// A null material matches meshes that have none.
	EXPECT_EQ(model->FindMesh(nullptr, 0, 3, false), plain);
	EXPECT_EQ(model->FindMesh(nullptr, 0, 3, true), skinned);
	EXPECT_EQ(model->FindMesh(material, 0, 3, false), painted);
	// All three properties must match the same mesh: the painted one is not skinned and the
	// skinned one has no material.
	EXPECT_FALSE(model->FindMesh(material, 0, 3, true));
	EXPECT_FALSE(model->FindMesh(nullptr, 0, 4, false));
	// A level that is past the end or negative gives null and raises nothing.
	EXPECT_FALSE(model->FindMesh(nullptr, 1, 3, false));
	EXPECT_FALSE(model->FindMesh(nullptr, -1, 3, false));

	auto other = CreateMaterial();
	// Setting the material on the model replaces that of each mesh, including the one painted
	// before.
	model->SetMaterial(other);
	for (const auto& mesh : model->lods[0]->meshes) EXPECT_EQ(mesh->GetMaterial(), other);
}

TEST_F(ModelTest, LodDistanceChangesReachEveryChildModel)
{
	auto parent = CreateModel(world);
	auto child = CreateModel(world);
	auto pivot = CreatePivot(world);
	auto grandchild = CreateModel(world);
	child->SetParent(parent);
	pivot->SetParent(parent);
	grandchild->SetParent(child);
	// 10 is already the distance of a new model, so nothing changes and nothing is posted. NaN on
	// the next line is refused in the same way.
	EXPECT_EQ(Posted([&] { parent->SetLodDistance(10.0f); }), 0);
	EXPECT_EQ(Posted([&] { parent->SetLodDistance(std::numeric_limits<float>::quiet_NaN()); }), 0);
	// One command each for parent, child and grandchild. The pivot is not a model and adds none.
	EXPECT_EQ(Posted([&] { parent->SetLodDistance(25.0f); }), 3);
	EXPECT_EQ(child->GetLodDistance(), 25.0f);
	EXPECT_EQ(grandchild->GetLodDistance(), 25.0f);
}

TEST_F(ModelTest, LevelsFromAnotherModelShareItsMeshesDownTheHierarchy)
{
	auto model = CreateModel(nullptr);
	auto kid = CreateModel(nullptr);
	// Both hierarchies have one kid under the top model, which lets the levels be paired: the top
	// model takes the coarse model's mesh and the kid takes the coarse kid's.
	kid->SetParent(model);
	auto detail = ModelTestTriangles(2), kiddetail = ModelTestTriangles(1);
	model->AddMesh(detail, 0);
	kid->AddMesh(kiddetail, 0);

	auto coarse = CreateModel(nullptr);
	auto coarsekid = CreateModel(nullptr);
	coarsekid->SetParent(coarse);
	auto low = ModelTestTriangles(1), kidlow = ModelTestTriangles(1);
	coarse->AddMesh(low, 0);
	coarsekid->AddMesh(kidlow, 0);

	// Returns the index of the new level. The meshes are shared, not copied, so the comparisons
	// below are by pointer.
	EXPECT_EQ(model->AddLod(coarse), 1);
	EXPECT_EQ(model->lods[1]->meshes, (std::vector<std::shared_ptr<Mesh>>{low}));
	EXPECT_EQ(kid->lods[1]->meshes, (std::vector<std::shared_ptr<Mesh>>{kidlow}));

	// Has no kid while the model has one, so the hierarchies differ and the result is -1.
	auto lonely = CreateModel(nullptr);
	EXPECT_EQ(PrintedLines([&] { EXPECT_EQ(model->AddLod(lonely), -1); }),
		(std::vector<std::string>{"Error: Lod model hierarchy does not match base level."}));
	// The kid is still lacking, yet the message is now about levels, so the level check comes
	// before the hierarchy check.
	lonely->lods.clear();
	EXPECT_EQ(PrintedLines([&] { EXPECT_EQ(model->AddLod(lonely), -1); }), (std::vector<std::string>{"Error: Lod model contains no LODs."}));
	// Neither failed call left a level behind.
	EXPECT_EQ(model->lods.size(), 2u);
}

TEST_F(ModelTest, CollapseMergesTheSubtreeIntoTheParentsSpace)
{
	auto parent = CreateModel(world);
	parent->SetPosition(1, 0, 0);
	auto child = CreateModel(world);
	child->SetParent(parent);
	// The last argument makes this a world position. The parent stands at x = 1, so the child is 2
	// units right of it in the parent's space.
	child->SetPosition(3, 0, 0, true);
	child->SetScale(2, 2, 2);
	// Marked as skinned to show that Collapse keeps such a mesh apart from the merged one.
	auto skinned = ModelTestTriangles(1);
	skinned->SetSkinned(true);
	parent->AddMesh(ModelTestTriangles(2), 0);
	parent->AddMesh(ModelTestTriangles(1, Vec3(0, 0, 5)), 0);
	parent->AddMesh(skinned, 0);
	auto childmesh = ModelTestTriangles(1);
	child->AddMesh(childmesh, 0);

	parent->Collapse();
	// The two plain meshes and the child's become one, and the skinned mesh stays as the second.
	ASSERT_EQ(ModelTestLayout(*parent), (std::vector<size_t>{2}));
	const auto merged = parent->lods[0]->meshes[0];
	// 2 + 1 + 1 triangles, and three meshes of 4 vertices each make 12.
	EXPECT_EQ(merged->CountPrimitives(), 4u);
	ASSERT_EQ(merged->CountVertices(), 12u);
	// The meshes are joined in order, so vertices 4 to 7 come from the second mesh, at z = 5, and
	// 8 to 11 from the child.
	EXPECT_EQ(merged->vertices[4].position, Vec3(0, 0, 5));
	// The child's corner (1, 0, 0), scaled by 2 and 3 units right, is 4 units right of the parent.
	EXPECT_EQ(merged->vertices[8].position, Vec3(2, 0, 0));
	EXPECT_EQ(merged->vertices[9].position, Vec3(4, 0, 0));
	EXPECT_TRUE(parent->lods[0]->meshes[1]->skinned);
	EXPECT_EQ(parent->lods[0]->meshes[1]->CountVertices(), 4u);

	// The child is detached but not destroyed. It keeps its world position and its own mesh, whose
	// vertices are not changed by the merge.
	EXPECT_FALSE(child->GetParent());
	EXPECT_TRUE(parent->kids.empty());
	EXPECT_EQ(child->GetPosition(true), Vec3(3, 0, 0));
	EXPECT_EQ(child->lods[0]->meshes, (std::vector<std::shared_ptr<Mesh>>{childmesh}));
	EXPECT_EQ(childmesh->CountVertices(), 4u);
	// x = 4 and y = 2 come from the child's scaled triangle (2 + 2 x 1 and 2 x 1), z = 5 from the
	// offset mesh.
	EXPECT_EQ(parent->localBounds.max, Vec3(4, 2, 5));
}

TEST_F(ModelTest, ConvertPolygonsKeepsTheMeshesItCannotConvert)
{
	auto model = CreateModel(nullptr);
	auto kid = CreateModel(nullptr);
	kid->SetParent(model);
	auto triangles = ModelTestTriangles(2);
	// A new mesh that already has the target polygon size.
	auto quads = triangles->ConvertPolygons(4);
	auto lines = CreateMesh(2, {Vertex(Vec3(), Vec3(), Vec2(), 1), Vertex(Vec3(1, 0, 0), Vec3(), Vec2(), 1)}, {0, 1});
	model->AddMesh(triangles, 0);
	model->AddMesh(quads, 0);
	model->AddMesh(lines, 2);
	auto kidtriangles = ModelTestTriangles(1);
	kid->AddMesh(kidtriangles, 0);

	// False leaves the kids alone, so the kid's triangles remain.
	model->ConvertPolygons(4, false);
	ASSERT_EQ(ModelTestLayout(*model), (std::vector<size_t>{2, 0, 1}));
	EXPECT_EQ(model->lods[0]->meshes[0]->polygonvertices, 4);
	// Conversion puts a new mesh in the slot and does not rewrite the old one, which others may
	// share.
	EXPECT_NE(model->lods[0]->meshes[0], triangles);
	// Already quads, so the same object stays; line meshes cannot become quads and stay too.
	EXPECT_EQ(model->lods[0]->meshes[1], quads);
	EXPECT_EQ(model->lods[2]->meshes[0], lines);
	EXPECT_EQ(ModelTestTwinLayout(*model), (std::vector<size_t>{2, 0, 1}));
	EXPECT_EQ(kid->lods[0]->meshes[0], kidtriangles);

	model->ConvertPolygons(3, true);
	EXPECT_EQ(model->lods[0]->meshes[0]->polygonvertices, 3);
	// True includes the kid this time, but its mesh is made of triangles already and is kept as it
	// is.
	EXPECT_EQ(kid->lods[0]->meshes[0], kidtriangles);
}

TEST_F(ModelTest, CopiesHoldNewMeshesAndInstancesTheSameOnes)
{
	auto source = CreateModel(world);
	source->name = u"source";
	source->base = std::make_shared<ModelBase>();
	auto material = CreateMaterial();
	auto near = ModelTestTriangles(2);
	near->SetMaterial(material);
	auto far = ModelTestTriangles(1);
	source->AddMesh(near, 0);
	source->AddMesh(far, 2);
	// Appends an empty level 3 after the meshes on levels 0 and 2.
	source->AddLod();
	source->SetLodDistance(30.0f);
	auto kid = CreateModel(world);
	kid->AddMesh(ModelTestTriangles(1), 0);
	kid->SetParent(source);

	// A copy duplicates the vertices and indices but goes on using the same material.
	const auto copy = std::dynamic_pointer_cast<Model>(source->Copy(world, true, false));
	ASSERT_TRUE(copy);
	// The trailing empty level has no counterpart.
	EXPECT_EQ(ModelTestLayout(*copy), (std::vector<size_t>{1, 0, 1}));
	EXPECT_NE(copy->lods[0]->meshes[0], near);
	EXPECT_EQ(copy->lods[0]->meshes[0]->vertices.size(), near->vertices.size());
	EXPECT_EQ(copy->lods[0]->meshes[0]->indices, near->indices);
	EXPECT_EQ(copy->lods[0]->meshes[0]->GetMaterial(), material);
	// The copy loses the link to the base and gets its own uuid, while the instance below keeps
	// both from the source.
	EXPECT_FALSE(copy->GetBase());
	EXPECT_EQ(copy->GetLodDistance(), 30.0f);
	EXPECT_EQ(copy->name, u"source");
	EXPECT_NE(copy->GetUuid(), source->GetUuid());
	ASSERT_EQ(copy->kids.size(), 1u);
	const auto copiedkid = std::dynamic_pointer_cast<Model>(copy->kids[0]);
	ASSERT_TRUE(copiedkid);
	// Kids are copied with their parent, and their meshes are duplicated too.
	EXPECT_NE(copiedkid->lods[0]->meshes[0], kid->lods[0]->meshes[0]);

	const auto instance = std::dynamic_pointer_cast<Model>(source->Instantiate(world, true, false));
	ASSERT_TRUE(instance);
	EXPECT_EQ(instance->lods[0]->meshes[0], near);
	EXPECT_EQ(instance->lods[2]->meshes[0], far);
	// Only the meshes are shared; the level objects are the instance's own.
	EXPECT_NE(instance->lods[0], source->lods[0]);
	EXPECT_EQ(instance->GetBase(), source->base);
	EXPECT_EQ(instance->GetUuid(), source->GetUuid());
	EXPECT_EQ(ModelTestTwinLayout(*instance), (std::vector<size_t>{1, 0, 1}));
	const auto listed = world->GetEntities();
	EXPECT_NE(std::find(listed.begin(), listed.end(), instance), listed.end());
}

TEST_F(ModelTest, LocalBoundsEncloseTheMeshesOfLevelZero)
{
	auto model = CreateModel(nullptr);
	// These meshes have vertices but no indices: bounds are taken from the vertices alone.
	auto low = CreateMesh(3, {Vertex(Vec3(0, 0, 0), Vec3(), Vec2(), 1), Vertex(Vec3(1, 1, 1), Vec3(), Vec2(), 1)}, {});
	auto high = CreateMesh(3, {Vertex(Vec3(2, 2, 2), Vec3(), Vec2(), 1), Vertex(Vec3(3, 3, 3), Vec3(), Vec2(), 1)}, {});
	// Lies at x = -9 on level 1, so the minimum would show it if coarser levels were counted.
	auto coarse = CreateMesh(3, {Vertex(Vec3(-9, 0, 0), Vec3(), Vec2(), 1)}, {});
	model->AddMesh(low, 0);
	model->AddMesh(high, 0);
	model->AddMesh(coarse, 1);
	model->UpdateBounds(BOUNDS_LOCAL);
	EXPECT_EQ(model->localBounds.min, Vec3(0, 0, 0));
	EXPECT_EQ(model->localBounds.max, Vec3(3, 3, 3));
	EXPECT_EQ(model->localBounds.center, Vec3(1.5f, 1.5f, 1.5f));

	model->SetPosition(10, 0, 0);
	model->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
	// The local minimum (0, 0, 0) moved by the model's position.
	EXPECT_EQ(model->bounds.min, Vec3(10, 0, 0));

	// With no meshes left the bounds shrink to radius 0, not to the last extent.
	model->Clear();
	model->UpdateBounds(BOUNDS_LOCAL);
	EXPECT_EQ(model->localBounds.radius, 0.0f);
}
