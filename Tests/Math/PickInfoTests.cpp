/*
 * Checks how a pick result turns its hit point into texture coordinates, and how meshes guard and
 * copy their vertex and index records. The first test builds one-triangle meshes and fills in
 * picks by hand, so no ray is cast. The second works on meshes alone: refused input, appending
 * with and without a matrix, and copying.
 */
#include "Classes/Core/PickInfo.h"
#include "Classes/Entities/Entity.h"
#include "Classes/Entities/Pivot.h"
#include "Classes/Models/Mesh.h"
#include "MathTestSupport.h"

using namespace Orvex;
using Orvex::Testing::RaisedBy;

namespace
{
	// One triangle (0,0,0), (1,0,0), (0,1,0) with the given texture coordinates at its corners.
	std::shared_ptr<Mesh> TriangleMesh(Vec2 a, Vec2 b, Vec2 c)
	{
		auto mesh = CreateMesh(3, {}, {});
		mesh->AddVertex(0, 0, 0, 0, 0, 1, a.x, a.y);
		mesh->AddVertex(1, 0, 0, 0, 0, 1, b.x, b.y);
		mesh->AddVertex(0, 1, 0, 0, 0, 1, c.x, c.y);
		mesh->AddIndice(0);
		mesh->AddIndice(1);
		mesh->AddIndice(2);
		return mesh;
	}

	PickInfo Hit(const std::shared_ptr<Mesh>& mesh, const Vec3& position, std::shared_ptr<Entity> entity = nullptr)
	{
		PickInfo pick;
		pick.mesh = mesh;
		pick.face = 0;
		pick.position = position;
		pick.entity = std::move(entity);
		return pick;
	}
}

TEST(PickInfoTest, TexCoordsAtTheHitPoint)
{
	const PickInfo empty;
	EXPECT_EQ(empty.GetTexCoords(), Vec2());
	EXPECT_EQ(empty.distance, -1.0f);
	EXPECT_EQ(empty.face, -1);

	// Here the texture coordinates equal x and y, so the hit (0.25, 0.5) reads back unchanged.
	const auto unit = TriangleMesh({0, 0}, {1, 0}, {0, 1});
	EXPECT_EQ(Hit(unit, Vec3(0.25f, 0.5f, 0)).GetTexCoords(), Vec2(0.25f, 0.5f));
	EXPECT_EQ(Hit(unit, Vec3(0, 0, 0)).GetTexCoords(), Vec2(0, 0));
	const auto doubled = TriangleMesh({0, 0}, {2, 0}, {0, 2});
	EXPECT_EQ(Hit(doubled, Vec3(0.25f, 0.5f, 0)).GetTexCoords(), Vec2(0.125f, 0.25f));
	const auto offset = TriangleMesh({0.5f, 0.25f}, {1, 0}, {0, 1});
	EXPECT_EQ(Hit(offset, Vec3(0, 0, 0)).GetTexCoords(), Vec2(0.5f, 0.25f));
	const auto flat = TriangleMesh({0.3f, 0.3f}, {0.3f, 0.3f}, {0.3f, 0.3f});
	EXPECT_EQ(Hit(flat, Vec3(0.25f, 0.5f, 0)).GetTexCoords(), Vec2());

	// The hit is global; the mesh is in the entity's space.
	auto entity = std::make_shared<Pivot>();
	Mat4 moved;
	moved.MakeTranslation(10, 0, 0);
	entity->SetMatrix(moved);
	// The entity sits at x = 10, so the global 10.25 is 0.25 in the mesh's space.
	const Vec2 local = Hit(unit, Vec3(10.25f, 0.5f, 0), entity).GetTexCoords();
	EXPECT_NEAR(local.x, 0.25f, 1e-5);
	EXPECT_NEAR(local.y, 0.5f, 1e-5);

	PickInfo outside = Hit(unit, Vec3(0.25f, 0.5f, 0));
	// Face 3 equals the vertex count and -1 is the default; both give the default coordinates
	// without raising.
	outside.face = 3;
	EXPECT_EQ(outside.GetTexCoords(), Vec2());
	outside.face = -1;
	EXPECT_EQ(outside.GetTexCoords(), Vec2());
	// Below the vertex count but past the primitives: the mesh's own error.
	outside.face = 1;
	EXPECT_EQ(RaisedBy([&] { outside.GetTexCoords(); }), "Assert failed.");
}

TEST(PickInfoTest, MeshRecords)
{
	// Two indices do not fill a triangle; in the next call index 1 points past the single vertex.
	EXPECT_FALSE(CreateMesh(3, {Vertex()}, {0, 0}));
	EXPECT_FALSE(CreateMesh(3, {Vertex()}, {0, 0, 1}));
	auto mesh = CreateMesh(3, {Vertex(), Vertex(), Vertex()}, {0, 1, 2});
	ASSERT_TRUE(mesh);
	EXPECT_EQ(mesh->GetPrimitiveVertex(0, 2), 2u);
	EXPECT_EQ(RaisedBy([&] { mesh->GetPrimitiveVertex(0, 3); }), "Assert failed.");
	EXPECT_EQ(RaisedBy([&] { mesh->AddIndice(3); }), "Assert failed.");
	auto target = CreateMesh(3, {}, {});
	Mat4 shift;
	shift.MakeTranslation(1, 2, 3);
	// The second append offsets its indices by the 3 vertices already there, so the last index 2
	// becomes 5, and vertex 4 is a shifted one.
	mesh->AppendTo(target);
	mesh->AppendTo(target, shift);
	EXPECT_EQ(target->CountVertices(), 6u);
	EXPECT_EQ(target->indices.back(), 5u);
	EXPECT_EQ(target->vertices[4].position, Vec3(1, 2, 3));
	EXPECT_EQ(target->bounds.max, Vec3(1, 2, 3));
	auto points = CreateMesh(1, {}, {});
	EXPECT_EQ(RaisedBy([&] { mesh->AppendTo(points); }), "Mesh polygon vertices do not match.");
	auto copy = mesh->Copy();
	copy->vertices[0].position = Vec3(5);
	EXPECT_EQ(mesh->vertices[0].position, Vec3());
}
