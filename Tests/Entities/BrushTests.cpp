#include <gtest/gtest.h>

#include <cmath>

#include "EntitiesTestSupport.h"

#include "Classes/Assets/Material.h"
#include "Classes/Assets/Texture.h"
#include "Classes/Core/PickInfo.h"
#include "Classes/Core/Clock.h"
#include "Classes/Math/ConvexHull.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Physics/Collider.h"
#include "Classes/Rendering/Render/RenderModel.h"
#include "Classes/SceneObjects/Brush.h"
#include "Classes/SceneObjects/Face.h"

using namespace Orvex;
using Orvex::Testing::RaisedBy;

namespace
{
	class BrushTest : public Orvex::Testing::RenderedWorldTest
	{
	};

	// A brush of one square face, z = 5, x from 3 to 4 and y from 4 to 5, mapped by the world's x
	// and y: corner 0 is the world point (3, 4, 5).
	std::shared_ptr<Brush> BrushTestSquare()
	{
		auto brush = CreateBrush(nullptr);
		for (const Vec3& p : {Vec3(3, 4, 5), Vec3(4, 4, 5), Vec3(4, 5, 5), Vec3(3, 5, 5)}) brush->AddVertex(p);
		auto face = brush->AddFace();
		for (int32_t v : {0, 1, 2, 3}) face->AddVertex(v);
		face->SetTextureMapping(Plane(1, 0, 0, 0), 0);
		face->SetTextureMapping(Plane(0, 1, 0, 0), 1);
		return brush;
	}

	Vec2 BrushTestFirstCoords(const std::shared_ptr<Brush>& brush)
	{
		brush->Build();
		EXPECT_EQ(brush->meshes.size(), 1u);
		return brush->meshes[0]->GetVertexTexCoords(0, 0);
	}

	uint64_t BrushTestMicroseconds()
	{
		static uint64_t now = 0;
		return now += 1000;
	}

	void BrushTestSleep(uint32_t) {}
}

TEST_F(BrushTest, ABoxBrushHasItsCornersFacesBoundsAndOneMesh)
{
	const auto brush = CreateBoxBrush(nullptr, 2, 4, 6);
	ASSERT_EQ(brush->hull->vertices.size(), 8u);
	ASSERT_EQ(brush->CountFaces(), 6);
	EXPECT_EQ(brush->faces.size(), 6u);
	for (const auto& face : brush->faces)
	{
		EXPECT_EQ(face->CountVertices(), 4);
		// Built faces point out of the solid.
		EXPECT_LT(face->plane.DistanceToPoint(Vec3(0, 0, 0)), 0.0f);
	}
	EXPECT_EQ(brush->GetVertex(6), Vec3(-1, -2, -3));
	EXPECT_EQ(brush->GetBounds(BOUNDS_LOCAL).min, Vec3(-1, -2, -3));
	EXPECT_EQ(brush->GetBounds(BOUNDS_LOCAL).max, Vec3(1, 2, 3));
	ASSERT_EQ(brush->meshes.size(), 1u);
	const auto& mesh = brush->meshes[0];
	EXPECT_EQ(mesh->CountVertices(), 24u);
	EXPECT_EQ(mesh->CountPrimitives(), 12u);
	EXPECT_EQ(mesh->GetMaterial(), nullptr);
	for (uint32_t n = 0; n < mesh->CountVertices(); ++n) EXPECT_EQ(mesh->GetVertexTexCoords(n, 0), Vec2(0, 0));
	// The drawing triangles keep the corner order, which faces out.
	for (uint32_t t = 0; t < mesh->CountPrimitives(); ++t)
	{
		const Vec3 a = mesh->GetVertexPosition(mesh->GetPrimitiveVertex(t, 0));
		const Vec3 b = mesh->GetVertexPosition(mesh->GetPrimitiveVertex(t, 1));
		const Vec3 c = mesh->GetVertexPosition(mesh->GetPrimitiveVertex(t, 2));
		EXPECT_GT(Plane(a, b, c).GetNormal().Dot(mesh->GetVertexNormal(mesh->GetPrimitiveVertex(t, 0))), 0.99f);
	}
	EXPECT_NE(brush->GetCollider(), nullptr);
	EXPECT_EQ(brush->GetPickMode(), 2);
	EXPECT_EQ(brush->GetCollisionType(), 2);
	EXPECT_TRUE(brush->GetNavigationMode());

	EXPECT_EQ(RaisedBy([&] { brush->GetFace(6); }), "Face index out of range.");
	EXPECT_EQ(RaisedBy([&] { brush->GetFace(-1); }), "Face index out of range.");
	EXPECT_EQ(RaisedBy([&] { brush->GetVertex(8); }), "Assert failed.");
	EXPECT_EQ(RaisedBy([&] { brush->SetVertex(-1, 0, 0, 0); }), "Assert failed.");

	// A brush made by the constructor alone has no hull and refuses what needs one.
	const auto bare = std::make_shared<Brush>();
	EXPECT_EQ(RaisedBy([&] { bare->AddVertex(0.0f, 0.0f, 0.0f); }), "Assert failed.");
	EXPECT_EQ(RaisedBy([&] { bare->AddFace(); }), "Assert failed.");
	EXPECT_EQ(RaisedBy([&] { bare->Build(); }), "Assert failed.");
	Plane cut(1, 0, 0, 0);
	EXPECT_EQ(RaisedBy([&] { bare->Slice(cut, CreateBrush(nullptr), nullptr, nullptr, 0.001f); }), "Assert failed.");
}

// The render twin joins the world and receives the meshes and both boxes; without a world
// nothing joins.
TEST_F(BrushTest, TheRenderTwinGetsTheWorldMeshesAndBounds)
{
	const auto loose = CreateBrush(nullptr);
	EXPECT_EQ(loose->world.lock(), nullptr);
	const auto brush = CreateBoxBrush(world, 2, 4, 6);
	brush->SetPosition(10, 0, 0);
	brush->Build();
	RunRender();
	EXPECT_EQ(loose->GetRenderModel()->renderWorld.lock(), nullptr);
	const auto twin = brush->GetRenderModel();
	EXPECT_EQ(twin->renderWorld.lock(), world->renderWorld);
	ASSERT_EQ(twin->lods.size(), 1u);
	ASSERT_EQ(twin->lods[0].size(), 1u);
	EXPECT_EQ(twin->lods[0][0], brush->meshes[0]->rendermesh);
	EXPECT_EQ(twin->bounds[2].max, Vec3(1, 2, 3));
	EXPECT_EQ(twin->bounds[0].min, Vec3(9, -2, -3));
	EXPECT_EQ(brush->GetBounds(BOUNDS_GLOBAL).max, Vec3(11, 2, 3));

	// Adding a face drops the meshes here and on the twin until the next build.
	brush->AddFace();
	EXPECT_TRUE(brush->meshes.empty());
	RunRender();
	ASSERT_EQ(twin->lods.size(), 1u);
	EXPECT_TRUE(twin->lods[0].empty());
	brush->Build();
	EXPECT_EQ(brush->meshes.size(), 1u);
}

TEST_F(BrushTest, TextureCoordinatesFollowTheMappingRotationSizeScaleAndOffset)
{
	EXPECT_EQ(BrushTestFirstCoords(BrushTestSquare()), Vec2(3, 4));

	auto scaled = BrushTestSquare();
	scaled->faces[0]->SetTextureScale(2, 4);
	EXPECT_EQ(BrushTestFirstCoords(scaled), Vec2(1.5f, 1));

	auto turned = BrushTestSquare();
	turned->faces[0]->SetTextureRotation(90);
	const Vec2 coords = BrushTestFirstCoords(turned);
	EXPECT_NEAR(coords.x, 4.0f, 1e-5f);
	EXPECT_NEAR(coords.y, -3.0f, 1e-5f);

	auto textured = BrushTestSquare();
	auto material = CreateMaterial();
	material->SetTexture(CreateTexture(TEXTURE_2D, 512, 512, TEXTURE_RGBA), 0);
	textured->faces[0]->SetMaterial(material);
	EXPECT_EQ(BrushTestFirstCoords(textured), Vec2(6, 8));
	EXPECT_EQ(textured->meshes[0]->GetMaterial(), material);

	auto offset = BrushTestSquare();
	offset->faces[0]->SetTextureOffset(0.5f, 0.25f);
	EXPECT_EQ(BrushTestFirstCoords(offset), Vec2(3.5f, 4.25f));

	// The coordinates are those of the world place at the build: a move shows after a new build.
	auto moved = BrushTestSquare();
	moved->Build();
	moved->Move(1, 0, 0);
	EXPECT_EQ(moved->meshes[0]->GetVertexTexCoords(0, 0), Vec2(3, 4));
	EXPECT_EQ(BrushTestFirstCoords(moved), Vec2(4, 4));
}

// The face meshes' own mapping and the brush's build agree once the faces were projected: the
// build applies rotation, size, scale and offset to the working planes once.
TEST_F(BrushTest, ABuildAfterTheFaceMappingMatchesTheFaceMeshes)
{
	const auto brush = CreateBoxBrush(nullptr, 2, 2, 2);
	brush->SetPosition(1, 2, 3);
	brush->Turn(0, 30, 0);
	auto material = CreateMaterial();
	material->SetTexture(CreateTexture(TEXTURE_2D, 512, 256, TEXTURE_RGBA), 0);
	for (const auto& face : brush->faces)
	{
		face->SetMaterial(material);
		face->SetTextureRotation(30);
		face->SetTextureScale(2, 0.5f);
		face->SetTextureOffset(0.1f, 0.2f);
	}
	brush->hull->BuildMeshes(brush->matrix);
	brush->UpdateTexCoords();
	EXPECT_TRUE(brush->meshes.empty());
	brush->Build();
	ASSERT_EQ(brush->meshes.size(), 1u);
	const auto& mesh = brush->meshes[0];
	uint32_t at = 0;
	for (const auto& face : brush->faces)
	{
		for (int32_t k = 0; k < face->CountVertices(); ++k, ++at)
		{
			EXPECT_NEAR(mesh->GetVertexTexCoords(at, 0).x, face->GetTexCoords(k, 0).x, 1e-4f);
			EXPECT_NEAR(mesh->GetVertexTexCoords(at, 0).y, face->GetTexCoords(k, 0).y, 1e-4f);
		}
	}
	EXPECT_EQ(at, 24u);
}

TEST_F(BrushTest, FacesShareAMeshPerMaterialAndHiddenOrShortFacesDrawNothing)
{
	const auto brush = CreateBoxBrush(world, 2, 2, 2);
	auto stone = CreateMaterial();
	auto wood = CreateMaterial();
	brush->faces[0]->SetMaterial(stone);
	brush->faces[1]->SetMaterial(stone);
	brush->faces[2]->SetMaterial(wood);
	brush->faces[3]->Hide();
	brush->Build();
	ASSERT_EQ(brush->meshes.size(), 3u);
	EXPECT_EQ(brush->meshes[0]->GetMaterial(), stone);
	EXPECT_EQ(brush->meshes[0]->CountVertices(), 8u);
	EXPECT_EQ(brush->meshes[1]->GetMaterial(), wood);
	EXPECT_EQ(brush->meshes[2]->GetMaterial(), nullptr);
	EXPECT_EQ(brush->meshes[2]->CountVertices(), 8u);
	RunRender();
	EXPECT_EQ(brush->GetRenderModel()->lods[0].size(), 3u);

	// A face of two corners gives vertices but no triangles.
	auto line = brush->AddFace();
	line->AddVertex(0);
	line->AddVertex(1);
	brush->Build();
	EXPECT_EQ(brush->meshes[2]->CountVertices(), 10u);
	EXPECT_EQ(brush->meshes[2]->CountPrimitives(), 4u);

	// SetMaterial gives every face and mesh the material; the next build merges them.
	brush->SetMaterial(wood);
	EXPECT_EQ(brush->meshes.size(), 3u);
	EXPECT_EQ(brush->meshes[0]->GetMaterial(), wood);
	brush->Build();
	EXPECT_EQ(brush->meshes.size(), 1u);

	// Extra meshes are found by material and never drawn.
	const auto extra = brush->GetMaterialMesh(stone);
	EXPECT_EQ(brush->GetMaterialMesh(stone), extra);
	EXPECT_NE(brush->GetMaterialMesh(nullptr), extra);
	EXPECT_EQ(brush->extraMeshes.size(), 2u);
}

TEST_F(BrushTest, FindOrAddVertexReusesTheLowestNearVertex)
{
	const auto brush = CreateBrush(nullptr);
	brush->AddVertex(0.0f, 0.0f, 0.0f);
	brush->AddVertex(dVec3(0.05, 0, 0));
	EXPECT_EQ(brush->FindOrAddVertex(Vec3(0.02f, 0, 0), 0.1f), 0);
	EXPECT_EQ(brush->FindOrAddVertex(Vec3(0.05f, 0, 0), 0.0f), 2);
	EXPECT_EQ(brush->FindOrAddVertex(Vec3(5, 0, 0), 0.1f), 3);
}

TEST_F(BrushTest, CopiesOwnTheirGeometryAndInstancesShareTheirSources)
{
	const auto source = CreateBoxBrush(world, 2, 2, 2);
	source->SetPosition(4, 0, 0);
	const auto copy = source->Copy()->CastTo<Brush>();
	ASSERT_TRUE(copy);
	EXPECT_NE(copy->hull, source->hull);
	EXPECT_NE(copy->hull->faces[0], source->hull->faces[0]);
	EXPECT_TRUE(copy->faces.empty());
	ASSERT_EQ(copy->meshes.size(), 1u);
	EXPECT_NE(copy->meshes[0], source->meshes[0]);
	EXPECT_EQ(copy->GetPosition(true), Vec3(4, 0, 0));

	const auto instance = source->Instantiate()->CastTo<Brush>();
	ASSERT_TRUE(instance);
	EXPECT_NE(instance->hull, source->hull);
	EXPECT_EQ(instance->faces, source->faces);
	EXPECT_EQ(instance->meshes, source->meshes);
	RunRender();
	ASSERT_EQ(instance->GetRenderModel()->lods[0].size(), 1u);
	EXPECT_EQ(instance->GetRenderModel()->lods[0][0], source->meshes[0]->rendermesh);
	// Its own build replaces them with meshes of its copied hull.
	instance->Build();
	ASSERT_EQ(instance->meshes.size(), 1u);
	EXPECT_NE(instance->meshes[0], source->meshes[0]);
	RunRender();
	EXPECT_EQ(instance->GetRenderModel()->lods[0][0], instance->meshes[0]->rendermesh);

	// Removal drops the meshes.
	copy->Remove();
	EXPECT_TRUE(copy->meshes.empty());
}

TEST_F(BrushTest, CenterMovesTheOriginAndLeavesTheGeometry)
{
	const auto brush = CreateBrush(world);
	const float corners[8][3] = {{12, 2, 2}, {10, 2, 2}, {10, 2, 0}, {12, 2, 0}, {12, 0, 2}, {10, 0, 2}, {10, 0, 0}, {12, 0, 0}};
	for (const auto& c : corners) brush->AddVertex(c[0], c[1], c[2]);
	const int32_t faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 3, 7, 4}};
	for (const auto& f : faces)
	{
		auto face = brush->AddFace();
		for (int32_t v : f) face->AddVertex(v);
	}
	brush->Build();
	brush->Center();
	EXPECT_EQ(brush->GetPosition(true), Vec3(11, 1, 1));
	EXPECT_EQ(brush->GetVertex(0), Vec3(1, 1, 1));
	EXPECT_EQ(brush->GetVertex(6), Vec3(-1, -1, -1));
	EXPECT_EQ(brush->hull->bounds.center, Vec3(0, 0, 0));
	brush->Build();
	EXPECT_EQ(brush->GetBounds(BOUNDS_GLOBAL).min, Vec3(10, 0, 0));

	// Baking puts the transform back into the vertices.
	brush->BakeTransform();
	EXPECT_EQ(brush->GetPosition(true), Vec3(0, 0, 0));
	EXPECT_EQ(brush->GetVertex(0), Vec3(12, 2, 2));

	// Translating and scaling the vertices move the bounds with them.
	brush->TranslateVertices(-11, -1, -1);
	EXPECT_EQ(brush->GetVertex(0), Vec3(1, 1, 1));
	brush->ScaleVertices(2, 1, 1);
	EXPECT_EQ(brush->GetVertex(6), Vec3(-2, -1, -1));
	EXPECT_EQ(brush->GetBounds(BOUNDS_GLOBAL).max, Vec3(2, 1, 1));
}

// A move with the texture locked shifts each face's offset against it.
TEST_F(BrushTest, TextureLockFollowsAMove)
{
	const auto brush = CreateBoxBrush(nullptr, 2, 2, 2);
	auto material = CreateMaterial();
	material->SetTexture(CreateTexture(TEXTURE_2D, 512, 1024, TEXTURE_RGBA), 0);
	const auto face = brush->faces[0];
	face->SetMaterial(material);
	face->SetTextureScale(2, 1);
	brush->hull->BuildMeshes(brush->matrix);
	ASSERT_EQ(face->texturesizefactor, Vec2(0.5f, 1.0f));
	const Vec3 u = face->scaledU.GetNormal().Normalize();
	EXPECT_EQ(brush->TextureLock(u.x * 3, u.y * 3, u.z * 3, 0, false, 0, 0, 0), 6);
	EXPECT_NEAR(face->GetTextureOffset().x, -3.0f / (0.5f * 2.0f), 1e-5f);
	EXPECT_NEAR(face->GetTextureOffset().y, 0.0f, 1e-5f);
	// A rotation about the brush's own pivot turns the base planes.
	const Plane before = face->baseU;
	brush->TextureLock(0, 0, 90, 3, true, 0, 0, 0);
	EXPECT_NEAR(std::fabs(face->baseU.GetNormal().Dot(before.GetNormal())), 0.0f, 1e-5f);
	face->SetTextureRotation(90);
	brush->hull->UpdateTexCoords(brush->matrix);
	brush->ApplyTextureRotation();
	EXPECT_EQ(face->GetTextureRotation().x, 0.0f);
	EXPECT_EQ(face->baseU, face->rotatedU);
}

TEST_F(BrushTest, SmoothingBlendsFacesOfAGroupWithinTheAngle)
{
	// A prism whose two long faces meet at 30 degrees (normals 150 degrees apart) and whose other
	// faces meet them at 90.
	const auto sharp = CreateBrush(nullptr);
	const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
	for (const Vec3& p : {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(c, s, 0), Vec3(0, 0, 1), Vec3(1, 0, 1), Vec3(c, s, 1)}) sharp->AddVertex(p);
	const std::vector<std::vector<int32_t>> faces = {{0, 1, 4, 3}, {0, 2, 5, 3}, {1, 2, 5, 4}, {0, 1, 2}, {3, 4, 5}};
	for (const auto& corners : faces)
	{
		auto face = sharp->AddFace();
		for (int32_t v : corners) face->AddVertex(v);
	}
	sharp->Build();
	sharp->hull->BuildMeshes(sharp->matrix);
	const auto bottom = sharp->hull->faces[0];
	const auto slope = sharp->hull->faces[1];
	const auto end = sharp->hull->faces[3];
	bottom->SetSmoothGroups(1);
	slope->SetSmoothGroups(1);
	sharp->UpdateNormals();
	// Vertex 0 is shared by the bottom and the slope only across 150 degrees.
	const uint32_t corner = uint32_t(bottom->FindVertex(0));
	EXPECT_EQ(bottom->mesh->GetVertexNormal(corner), bottom->plane.GetNormal());
	EXPECT_EQ(end->mesh->GetVertexNormal(uint32_t(end->FindVertex(0))), end->plane.GetNormal());
	// In one group with the end cap, 90 degrees apart, they blend.
	end->SetSmoothGroups(1);
	sharp->UpdateNormals();
	const Vec3 blended = (bottom->plane.GetNormal() + end->plane.GetNormal()).Normalize();
	const Vec3 got = bottom->mesh->GetVertexNormal(corner);
	EXPECT_NEAR(got.x, blended.x, 1e-5f);
	EXPECT_NEAR(got.y, blended.y, 1e-5f);
	EXPECT_NEAR(got.z, blended.z, 1e-5f);
}

// A neighbour turned about y has its normals in its own space: they are turned into the smoothed
// brush's space before they count.
TEST_F(BrushTest, SmoothingReachesAcrossATurnedNeighbour)
{
	const auto a = CreateBoxBrush(world, 2, 2, 2);
	const auto b = CreateBoxBrush(world, 2, 2, 2);
	b->SetPosition(2, 0, 0);
	b->Turn(0, 90, 0);
	for (const auto& brush : {a, b})
	{
		brush->Build();
		brush->hull->BuildMeshes(brush->matrix);
		for (const auto& face : brush->faces) face->SetSmoothGroups(1);
	}
	a->UpdateNormals();
	// The top face of a at its corner (1, 1, 1): a's own +y, +x and +z faces, and b's faces that
	// use the same point, which face +y, -x and +z in the world.
	std::shared_ptr<Face> top;
	for (const auto& face : a->faces)
	{
		if (face->plane.GetNormal().y > 0.9f) top = face;
	}
	ASSERT_TRUE(top);
	const int32_t corner = top->FindVertex(0);
	ASSERT_GE(corner, 0);
	ASSERT_EQ(a->GetVertex(0), Vec3(1, 1, 1));
	const Vec3 normal = top->mesh->GetVertexNormal(uint32_t(corner));
	const Vec3 expected = Vec3(0, 2, 2).Normalize();
	EXPECT_NEAR(normal.x, expected.x, 1e-4f);
	EXPECT_NEAR(normal.y, expected.y, 1e-4f);
	EXPECT_NEAR(normal.z, expected.z, 1e-4f);
}

TEST(BrushPhysicsTest, ASphereDroppedOnABuiltBoxBrushRestsOnIt)
{
	Platform::SetInteractive(false);
	SetPrintEnabled(false);
	auto world = CreateWorld();
	world->clock->SetTimeSource(&BrushTestMicroseconds, &BrushTestSleep);
	world->SetCollisionResponse(1, 2, 1);
	auto floor = CreateBoxBrush(world, 20, 1, 20);
	floor->SetPosition(0, -0.5f, 0);
	floor->Build();
	ASSERT_NE(floor->GetCollider(), nullptr);
	auto ball = CreatePivot(world);
	ball->SetCollisionType(1);
	ball->SetPosition(0, 3, 0);
	ball->SetCollider(CreateSphereCollider(0.5f));
	ball->SetMass(1.0f);
	for (int n = 0; n < 300; ++n) world->Update(60, 0, 8, 1);
	EXPECT_NEAR(ball->GetPosition(true).y, 0.5f, 0.05f);
	EXPECT_EQ(floor->GetPosition(true).y, -0.5f);
	world->clock->SetTimeSource(nullptr, nullptr);
}

TEST_F(BrushTest, CollisionMeshesComeFromTheHull)
{
	const auto brush = CreateBoxBrush(world, 2, 2, 2);
	brush->SetPosition(0, 3, 0);
	auto parent = CreatePivot(world);
	brush->SetParent(parent);
	// Separate: one bare point per vertex, in the root's space, made into a hull.
	ASSERT_TRUE(parent->BuildCollider(true, true));
	auto collider = parent->GetCollider();
	ASSERT_EQ(collider->subShapes.size(), 1u);
	EXPECT_EQ(collider->subShapes[0]->kind, COLLIDER_CONVEXHULL);
	PickInfo pick;
	ASSERT_TRUE(collider->Pick(Vec3(0.5f, 10, 0.5f), Vec3(0.5f, -10, 0.5f), 0.0f, pick));
	EXPECT_NEAR(pick.position.y, 4.0f, 0.05f);
	// Together: the faces' triangles, a non-pickable face left out.
	auto ghost = CreateMaterial();
	ghost->SetPickMode(false);
	for (const auto& face : brush->faces)
	{
		if (face->plane.GetNormal().y > 0.9f) face->SetMaterial(ghost);
	}
	ASSERT_TRUE(parent->BuildCollider(false, true));
	collider = parent->GetCollider();
	EXPECT_EQ(collider->subShapes[0]->kind, COLLIDER_MESH);
	PickInfo below;
	ASSERT_TRUE(collider->Pick(Vec3(0.5f, 10, 0.5f), Vec3(0.5f, -10, 0.5f), 0.0f, below));
	EXPECT_NEAR(below.position.y, 2.0f, 0.05f);
	// UpdateCollider makes a hull of the vertices.
	EXPECT_TRUE(brush->UpdateCollider());
	EXPECT_EQ(brush->GetCollider()->kind, COLLIDER_CONVEXHULL);
	EXPECT_FALSE(CreateBrush(nullptr)->UpdateCollider());
}

// The hull pick works in the brush's space with the radius scaled into it: a sphere swept along
// the ray meets a face as far out as the radius reaches.
TEST_F(BrushTest, PicksMeetTheScaledHullWithTheRadius)
{
	const auto brush = CreateBoxBrush(world, 2, 2, 2);
	brush->SetScale(2, 1, 1);
	brush->SetPosition(0, 0, 5);
	brush->Build();
	struct Case
	{
		Vec3 start, end;
		float radius;
		bool hit;
		Vec3 position, normal;
	};
	const Case cases[] = {
		{{0, 5, 5}, {0, -5, 5}, 0.0f, true, {0, 1, 5}, {0, 1, 0}},
		{{0, 5, 5}, {0, -5, 5}, 0.5f, true, {0, 1.5f, 5}, {0, 1, 0}},
		{{-10, 1.3f, 5}, {10, 1.3f, 5}, 0.5f, true, {-2.5f, 1.3f, 5}, {-1, 0, 0}},
		{{-10, 1.3f, 5}, {10, 1.3f, 5}, 0.0f, false, {}, {}},
		{{-10, 1.6f, 5}, {10, 1.6f, 5}, 0.5f, false, {}, {}},
	};
	for (const Case& c : cases)
	{
		PickInfo info;
		ASSERT_EQ(brush->Pick(c.start, c.end, info, c.radius, false, false, nullptr, nullptr), c.hit) << c.start.y << " " << c.radius;
		if (!c.hit) continue;
		EXPECT_EQ(info.entity, brush);
		EXPECT_NEAR(info.position.x, c.position.x, 1e-4f);
		EXPECT_NEAR(info.position.y, c.position.y, 1e-4f);
		EXPECT_NEAR(info.position.z, c.position.z, 1e-4f);
		EXPECT_NEAR(info.normal.Dot(c.normal), 1.0f, 1e-4f);
		EXPECT_NEAR(info.distance, (c.position - c.start).Length(), 1e-3f);
	}
	// The face hit is named by its index in the hull.
	PickInfo top;
	ASSERT_TRUE(brush->Pick(Vec3(0, 5, 5), Vec3(0, -5, 5), top, 0.0f, false, false, nullptr, nullptr));
	ASSERT_GE(top.face, 0);
	EXPECT_GT(brush->GetFace(top.face)->plane.y, 0.9f);
	// With closest, a kid nearer along the ray than the brush's own hit wins; a farther one not.
	const auto kid = CreateBoxBrush(world, 1, 1, 1);
	kid->SetParent(brush);
	kid->SetPosition(0, 3, 5, true);
	kid->Build();
	PickInfo nearest;
	ASSERT_TRUE(brush->Pick(Vec3(0, 5, 5), Vec3(0, -5, 5), nearest, 0.0f, true, true, nullptr, nullptr));
	EXPECT_EQ(nearest.entity, kid);
	EXPECT_NEAR(nearest.position.y, 3.5f, 1e-4f);
	kid->SetPosition(0, -3, 5, true);
	PickInfo behind;
	ASSERT_TRUE(brush->Pick(Vec3(0, 5, 5), Vec3(0, -5, 5), behind, 0.0f, true, true, nullptr, nullptr));
	EXPECT_EQ(behind.entity, brush);
	// Missing the hull, the kids are still tried.
	kid->SetPosition(5, 0, 5, true);
	PickInfo beside;
	ASSERT_TRUE(brush->Pick(Vec3(5, 5, 5), Vec3(5, -5, 5), beside, 0.0f, true, true, nullptr, nullptr));
	EXPECT_EQ(beside.entity, kid);
	// A filter that refuses the brush hides it.
	PickInfo info;
	EXPECT_FALSE(brush->Pick(Vec3(0, 5, 5), Vec3(0, -5, 5), info, 0, false, false,
		[](std::shared_ptr<Entity>, std::shared_ptr<Object>) { return false; }, nullptr));
}
