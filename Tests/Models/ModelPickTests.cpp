/*
 * Casts picks at models built from unit cubes and checks which entity and mesh is hit, and where.
 * It covers mesh order against nearest hit, kids, materials, radius under scale, the box mode and
 * filters. The later tests turn to what picks and physics rely on: local and global bounds, baking
 * the scale into the geometry, colliders an asset builds once and shares with its instances, and
 * recalculating normals down the hierarchy. A cube centred at c spans c - 0.5 to c + 0.5, which
 * gives most of the expected numbers.
 */
#include "ModelsTestSupport.h"

#include <Classes/Assets/Material.h>
#include <Classes/Core/PickInfo.h>
#include <Classes/Entities/Pivot.h>
#include <Classes/Entities/World.h>
#include <Classes/Models/Lod.h>
#include <Classes/Models/Model.h>
#include <Classes/Models/ModelBase.h>
#include <Classes/Models/ModelBuilders.h>
#include <Classes/Physics/Collider.h>

using namespace Orvex;
using namespace ModelsTest;

namespace
{
	class ModelPickTest : public MeshFixture
	{
	protected:
		std::shared_ptr<World> world;

		void SetUp() override
		{
			MeshFixture::SetUp();
			world = CreateWorld();
		}

		void TearDown() override
		{
			world.reset();
			MeshFixture::TearDown();
		}

		// A model in the world with one unit cube mesh per centre, in that order.
		std::shared_ptr<Model> Cubes(std::initializer_list<Vec3> centres, const std::shared_ptr<Entity>& parent = nullptr)
		{
			auto model = CreateModel(world);
			if (parent) model->SetParent(parent, false);
			for (const Vec3& centre : centres) model->AddMesh(ModelPickCube(centre), 0);
			// The bounds are refreshed after the last mesh is added, so they enclose all the
			// cubes.
			model->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
			return model;
		}

		static std::shared_ptr<Mesh> ModelPickCube(const Vec3& centre)
		{
			// The box is only a source: its mesh is copied, and the copy is moved to the centre.
			auto mesh = CreateBox(nullptr, 1.0f)->lods[0]->meshes[0]->Copy();
			mesh->Translate(centre.x, centre.y, centre.z);
			return mesh;
		}
	};

	bool ModelPickNear(const Vec3& a, const Vec3& b)
	{
		return (a - b).Length() < 1e-3f;
	}
}

TEST_F(ModelPickTest, FirstMeshInOrderUnlessTheNearestIsWanted)
{
	// The farther cube is listed first, so order and distance disagree: the front faces are at z =
	// 10 for mesh 0 and z = 5 for mesh 1.
	const auto model = Cubes({Vec3(0, 0, 10.5f), Vec3(0, 0, 5.5f)});
	const auto& meshes = model->lods[0]->meshes;
	PickInfo first;
	ASSERT_TRUE(model->Pick(Vec3(0, 0, 0), Vec3(0, 0, 20), first, 0.0f, false, true, nullptr, nullptr));
	EXPECT_EQ(first.entity, model);
	EXPECT_EQ(first.GetMesh(), meshes[0]);
	EXPECT_NEAR(first.position.z, 10.0f, 1e-4f);

	PickInfo nearest;
	ASSERT_TRUE(model->Pick(Vec3(0, 0, 0), Vec3(0, 0, 20), nearest, 0.0f, true, true, nullptr, nullptr));
	EXPECT_EQ(nearest.GetMesh(), meshes[1]);
	EXPECT_TRUE(ModelPickNear(nearest.position, Vec3(0, 0, 5)));
	EXPECT_TRUE(ModelPickNear(nearest.normal, Vec3(0, 0, -1)));

	// Kids are tried up to the hit: one beyond it changes nothing, one before it wins.
	const auto beyond = Cubes({Vec3(0, 0, 2.5f)}, model);
	// The kid's front face is now at 2 + 5 = 7, behind the hit at 5. Moved back to 0, it lies at 2
	// and wins.
	beyond->SetPosition(0, 0, 5);
	PickInfo kept;
	ASSERT_TRUE(model->Pick(Vec3(0, 0, 0), Vec3(0, 0, 20), kept, 0.0f, true, true, nullptr, nullptr));
	EXPECT_EQ(kept.entity, model);
	beyond->SetPosition(0, 0, 0);
	PickInfo replaced;
	ASSERT_TRUE(model->Pick(Vec3(0, 0, 0), Vec3(0, 0, 20), replaced, 0.0f, true, true, nullptr, nullptr));
	EXPECT_EQ(replaced.entity, beyond);
	EXPECT_NEAR(replaced.position.z, 2.0f, 1e-4f);

	// A mesh whose material is not pickable is passed through.
	auto glass = CreateMaterial();
	glass->SetPickMode(false);
	meshes[1]->SetMaterial(glass);
	// The kid is hidden because its face at z = 2 would otherwise be hit before either of the
	// model's meshes.
	beyond->SetHidden(true);
	PickInfo through;
	ASSERT_TRUE(model->Pick(Vec3(0, 0, 0), Vec3(0, 0, 20), through, 0.0f, true, true, nullptr, nullptr));
	EXPECT_EQ(through.GetMesh(), meshes[0]);
}

TEST_F(ModelPickTest, RadiusIsCarriedIntoTheModelsScaleAndOtherModesFallBack)
{
	// Scale 2: a world radius of 1 is 0.5 in the model's space. The cube spans local x up to 0.5.
	const auto model = Cubes({Vec3(0, 0, 0)});
	model->SetScale(2);
	PickInfo info;
	// In the model's space the ray runs at x = 0.9, which is 0.4 from the cube and within the
	// radius of 0.5. At 2.2 it runs at 1.1, 0.6 away, and misses. Without a radius, 1.2 becomes
	// 0.6 and misses as well.
	EXPECT_TRUE(model->Pick(Vec3(1.8f, 10, 0), Vec3(1.8f, -10, 0), info, 1.0f, true, false, nullptr, nullptr));
	EXPECT_FALSE(model->Pick(Vec3(2.2f, 10, 0), Vec3(2.2f, -10, 0), info, 1.0f, true, false, nullptr, nullptr));
	EXPECT_FALSE(model->Pick(Vec3(1.2f, 10, 0), Vec3(1.2f, -10, 0), info, 0.0f, true, false, nullptr, nullptr));

	// Box mode takes the entity's test: the pick box, not the mesh.
	model->SetPickMode(3);
	model->SetPickBox(-2, -2, -2, 2, 2, 2);
	PickInfo boxed;
	// The pick box scales with the entity, so it reaches 4 in the world. A ray at x = 3 passes the
	// mesh, which ends at 1, but enters the box from above at y = 4.
	ASSERT_TRUE(model->Pick(Vec3(3, 10, 0), Vec3(3, -10, 0), boxed, 0.0f, true, false, nullptr, nullptr));
	EXPECT_NEAR(boxed.position.y, 4.0f, 1e-4f);
	EXPECT_FALSE(boxed.GetMesh());

	// A filter refusing the model ends the pick.
	model->SetPickMode(2);
	const auto refuse = [](std::shared_ptr<Entity>, std::shared_ptr<Object>) { return false; };
	EXPECT_FALSE(model->Pick(Vec3(0, 10, 0), Vec3(0, -10, 0), info, 0.0f, true, true, refuse, nullptr));
}

TEST_F(ModelPickTest, BoundsEncloseLevelZeroAndApplyScaleKeepsThePlace)
{
	const auto model = Cubes({Vec3(0.5f), Vec3(2.5f)});
	model->UpdateBounds(BOUNDS_LOCAL);
	EXPECT_EQ(model->localBounds.min, Vec3(0));
	EXPECT_EQ(model->localBounds.max, Vec3(3));
	EXPECT_EQ(model->localBounds.center, Vec3(1.5f));

	// A mesh listed twice is scaled once.
	const std::shared_ptr<Mesh> twice = model->lods[0]->meshes[0];
	model->AddMesh(twice, 0);
	model->SetScale(2, 3, 4);
	// The bounds are kept by value, because ApplyScale changes the model's own.
	const Aabb before = model->GetBounds(BOUNDS_GLOBAL);
	PickInfo first;
	ASSERT_TRUE(model->Pick(Vec3(1, 100, 1), Vec3(1, -100, 1), first, 0.0f, true, false, nullptr, nullptr));
	model->ApplyScale();
	EXPECT_EQ(model->scale, Vec3(1));
	EXPECT_TRUE(ModelPickNear(model->GetBounds(BOUNDS_GLOBAL).min, before.min));
	EXPECT_TRUE(ModelPickNear(model->GetBounds(BOUNDS_GLOBAL).max, before.max));
	// The local corner at 3 becomes 3 * (2, 3, 4) = (6, 9, 12). Had the repeated mesh been scaled
	// twice, its corner at 1 would reach z = 16 and show up here.
	EXPECT_TRUE(ModelPickNear(model->localBounds.max, Vec3(6, 9, 12)));
	PickInfo after;
	ASSERT_TRUE(model->Pick(Vec3(1, 100, 1), Vec3(1, -100, 1), after, 0.0f, true, false, nullptr, nullptr));
	EXPECT_TRUE(ModelPickNear(after.position, first.position));

	// Geometry moves the bounds with it.
	model->TranslateGeometry(0, 10, 0);
	// The top moves from 9 to 19 with no call to UpdateBounds in between.
	EXPECT_TRUE(ModelPickNear(model->GetBounds(BOUNDS_GLOBAL).max, Vec3(6, 19, 12)));
}

TEST_F(ModelPickTest, ColliderKindsComeFromTheAssetWhichKeepsItsTemplate)
{
	const auto made = Cubes({Vec3(0)});
	const auto box = CreateBoxCollider(1, 1, 1);
	made->SetCollider(box);
	// This model has no asset to supply a collider, so kind 1 keeps the one already set, while
	// kind 0 removes it.
	made->SetColliderKind(1);
	EXPECT_EQ(made->collider, box);
	made->SetColliderKind(0);
	EXPECT_FALSE(made->collider);

	auto asset = std::make_shared<ModelBase>();
	auto cubes = CreateModel(nullptr);
	cubes->AddMesh(ModelPickCube(Vec3(0)), 0);
	cubes->AddMesh(ModelPickCube(Vec3(3, 0, 0)), 0);
	asset->model = cubes;
	const auto instance = asset->Instantiate(world);
	ASSERT_TRUE(instance);
	// Kind 2 makes a compound with one sub-shape per mesh and stores it in the asset's slot 1.
	// Slot 0 stays empty until kind 1 is asked for.
	instance->SetColliderKind(2);
	ASSERT_TRUE(instance->collider);
	EXPECT_EQ(instance->collider->kind, COLLIDER_COMPOUND);
	EXPECT_EQ(instance->collider->subShapes.size(), 2u);
	EXPECT_EQ(instance->collider, asset->colliders[1]);
	EXPECT_FALSE(asset->colliders[0]);
	// The template is left as it was: no collider and no body.
	EXPECT_FALSE(cubes->collider);
	EXPECT_EQ(cubes->physicsMode, 0);

	instance->SetColliderKind(1);
	ASSERT_TRUE(asset->colliders[0]);
	EXPECT_EQ(instance->collider, asset->colliders[0]);
	// The asset hands back the stored collider instead of building another.
	EXPECT_EQ(asset->GetCollider(false), asset->colliders[0]);
	EXPECT_FALSE(cubes->collider);
}

TEST_F(ModelPickTest, NormalsReachKidModelsOnly)
{
	const auto model = Cubes({Vec3(0)});
	const auto pivot = CreatePivot(world);
	pivot->SetParent(model);
	const auto underPivot = Cubes({Vec3(0)}, pivot);
	const auto kid = Cubes({Vec3(0)}, model);
	// The normals are zeroed first, so a nonzero one afterwards shows which models the update
	// reached.
	for (const auto& m : {model, underPivot, kid})
		for (Vertex& vertex : m->lods[0]->meshes[0]->vertices) vertex.normal = Vec3();
	model->UpdateNormals(true);
	EXPECT_NE(model->lods[0]->meshes[0]->vertices[0].normal, Vec3());
	EXPECT_NE(kid->lods[0]->meshes[0]->vertices[0].normal, Vec3());
	// The walk stops at the pivot, which is not a model, so the model below it keeps its zeroed
	// normals.
	EXPECT_EQ(underPivot->lods[0]->meshes[0]->vertices[0].normal, Vec3());
}
