/*
 * Builds each primitive shape and checks the resulting mesh: vertex and polygon counts, positions,
 * normals, texture coordinates, displacement, attribute words, bounds and collider. The expected
 * counts follow from the segment arguments, because faces, caps and sides keep their own vertices
 * where they meet. Shared helpers fetch a mesh, tally attribute words and compare the winding with
 * the normals. Shapes are made with a world where entities or global bounds matter and with a null
 * world where only the mesh does.
 */
#include "ModelsTestSupport.h"

#include <cmath>
#include <map>

#include <Classes/Entities/World.h>
#include <Classes/Models/Lod.h>
#include <Classes/Models/Model.h>
#include <Classes/Models/ModelBuilders.h>
#include <Classes/Physics/Collider.h>

using namespace Orvex;
using namespace ModelsTest;

namespace
{
	class ModelBuildersTest : public MeshFixture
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
			// The world is released before the base fixture is torn down, so it does not outlive
			// what that fixture set up.
			world.reset();
			MeshFixture::TearDown();
		}
	};

	const Mesh& ModelBuildersMesh(const std::shared_ptr<Model>& model, size_t index = 0)
	{
		// The checked access throws when a level or mesh is absent, so a builder that made too
		// little fails the test instead of reading past the end.
		return *model->lods.at(0)->meshes.at(index);
	}

	// How many polygons carry each attribute word.
	std::map<int32_t, int32_t> ModelBuildersAttributes(const Mesh& mesh)
	{
		std::map<int32_t, int32_t> counts;
		// A word seen for the first time starts at 0 in the map, so the tally needs no setup and
		// words that never occur are absent from it. Comparing whole maps therefore also catches
		// unexpected words.
		for (uint32_t p = 0; p < mesh.CountPrimitives(); ++p) ++counts[const_cast<Mesh&>(mesh).GetPrimitiveAttributes(p)];
		return counts;
	}

	bool ModelBuildersNear(const Vec3& a, const Vec3& b, float tolerance = 1e-4f)
	{
		return (a - b).Length() <= tolerance;
	}

	// Every polygon's face normal points the way its corners' given normals do: the winding and
	// the normals agree.
	void ModelBuildersExpectOutwardWinding(const std::shared_ptr<Model>& model)
	{
		for (const auto& mesh : model->lods[0]->meshes)
		{
			for (uint32_t p = 0; p < mesh->CountPrimitives(); ++p)
			{
				Vec3 given;
				// The corner normals are summed without normalizing because only the sign of the
				// dot product matters. The comparison is strict, so a polygon at right angles to
				// its normals fails too.
				for (int32_t c = 0; c < mesh->polygonvertices; ++c) given += mesh->vertices[mesh->GetPrimitiveVertex(p, c)].normal;
				EXPECT_GT(mesh->GetPrimitiveNormal(p).Dot(given), 0.0f) << "polygon " << p;
			}
		}
	}
}

TEST_F(ModelBuildersTest, DefaultBoxIsTwentyFourVerticesTwelveTrianglesAndABoxCollider)
{
	// Size 2 puts the corners at -1 and 1. Six faces with four corners of their own give 24
	// vertices, and two triangles per face give 12.
	const auto box = CreateBox(world, 2.0f);
	ASSERT_TRUE(box);
	EXPECT_EQ(box->GetWorld(), world);
	const Mesh& mesh = ModelBuildersMesh(box);
	EXPECT_EQ(mesh.polygonvertices, 3);
	EXPECT_EQ(mesh.CountVertices(), 24u);
	EXPECT_EQ(mesh.CountPrimitives(), 12u);
	for (const Vertex& vertex : mesh.vertices)
	{
		// With one segment each way there is no inner row to move, and no vertex is fixed either.
		EXPECT_FLOAT_EQ(vertex.displacement, 1.0f);
		EXPECT_FLOAT_EQ(std::abs(vertex.position.x), 1.0f);
		EXPECT_FLOAT_EQ(std::abs(vertex.position.y), 1.0f);
		EXPECT_FLOAT_EQ(std::abs(vertex.position.z), 1.0f);
	}
	EXPECT_EQ(mesh.bounds.min, Vec3(-1));
	EXPECT_EQ(mesh.bounds.max, Vec3(1));
	EXPECT_EQ(box->localBounds.max, Vec3(1));
	EXPECT_EQ(box->GetBounds(BOUNDS_GLOBAL).min, Vec3(-1));
	ASSERT_TRUE(box->collider);
	EXPECT_EQ(box->collider->kind, COLLIDER_BOX);
	EXPECT_EQ(box->collider->size, Vec3(2));
	EXPECT_EQ(box->collider->offset, Vec3());
	ModelBuildersExpectOutwardWinding(box);

	// The last argument is the polygon size: 4 leaves each of the six faces as a single quad.
	const auto quads = CreateBox(nullptr, 1, 1, 1, 1, 1, 1, 4);
	EXPECT_EQ(ModelBuildersMesh(quads).polygonvertices, 4);
	EXPECT_EQ(ModelBuildersAttributes(ModelBuildersMesh(quads)), (std::map<int32_t, int32_t>{{0, 6}}));
	ModelBuildersExpectOutwardWinding(quads);
}

TEST_F(ModelBuildersTest, BoxSegmentsFixTheOuterRowsAndKeepFaceTextureOrientation)
{
	// Two y segments: the side faces' middle row moves under displacement, the outer rows do not.
	const auto box = CreateBox(nullptr, 1, 1, 1, 1, 2, 1, 3);
	const Mesh& mesh = ModelBuildersMesh(box);
	// Each term is one pair of faces, with one more vertex than segments along each side: 2 * (6 +
	// 4 + 6) = 32. The triangles come to 2 * 2 * 5 = 20.
	EXPECT_EQ(mesh.CountVertices(), 2u * (2 * 3 + 2 * 2 + 2 * 3));
	EXPECT_EQ(mesh.CountPrimitives(), 2u * 2 * (2 + 1 + 2));
	for (const Vertex& vertex : mesh.vertices)
	{
		// The top and bottom faces are skipped. The side rows lie at y = -0.5, 0 and 0.5, and only
		// the one at 0 may move.
		if (vertex.normal.y != 0.0f) continue;
		EXPECT_FLOAT_EQ(vertex.displacement, vertex.position.y == 0.0f ? 1.0f : 0.0f) << vertex.position.x << " " << vertex.position.y << " " << vertex.position.z;
	}

	// Three z segments: the top face's v still runs from 1 at its first row to 0 at its last.
	const auto deep = CreateBox(nullptr, 1, 1, 1, 1, 1, 3, 3);
	for (const Vertex& vertex : ModelBuildersMesh(deep).vertices)
	{
		if (vertex.normal.y != 1.0f) continue;
		// The depth is 1, so z = -0.5 gives v = 1 and z = 0.5 gives v = 0, with the inner rows
		// spaced evenly between.
		EXPECT_NEAR(vertex.texcoords.y, 0.5f - vertex.position.z, 1e-6f);
	}
}

TEST_F(ModelBuildersTest, InvalidArgumentsGiveNull)
{
	EXPECT_FALSE(CreateBox(world, 1, 1, 1, 0, 1, 1, 3));
	EXPECT_FALSE(CreateBox(world, 1, 1, 1, 1, 1, 1, 5));
	EXPECT_FALSE(CreateBox(world, 1, 1, 1, 1, 1, 1, 2));
	// Past 2^31 vertices: refused before anything is made.
	EXPECT_FALSE(CreateBox(world, 1, 1, 1, 40000, 40000, 1, 3));
	EXPECT_FALSE(CreatePlane(world, 1, 1, 0, 1, 3));
	// 70001 * 70001 is about 4.9 billion vertices, more than even an unsigned 32-bit index can
	// number.
	EXPECT_FALSE(CreatePlane(world, 1, 1, 70000, 70000, 3));
	EXPECT_FALSE(CreateCubeSphere(world, 1, 0, 3));
	// The cube sphere refuses a polygon size of 5, as the box does, while the plane turns an odd
	// size into triangles.
	EXPECT_FALSE(CreateCubeSphere(world, 1, 1, 5));
	EXPECT_FALSE(CreateCone(world, 0.5f, 1, 2, 1, 1));
	EXPECT_FALSE(CreateCone(world, 0.5f, 1, 16, 0, 1));
	EXPECT_FALSE(CreateCylinder(world, 0.5f, 1, 2, 1, 1));
	EXPECT_FALSE(CreateCylinder(world, 0.5f, 1, 16, 0, 1));
	// Two is the smallest count that works; it gives the octahedron tested further down.
	EXPECT_FALSE(CreateSphere(world, 1, 1));
	EXPECT_FALSE(CreateSphere(world, 1, 50000));
	// A refused call must leave no half-made entity behind in the world.
	EXPECT_TRUE(world->entities.empty());
}

TEST_F(ModelBuildersTest, PlaneIsAGridOfEdgeFlaggedPolygonsFacingUp)
{
	const auto plane = CreatePlane(world, 10, 10, 1, 1, 3);
	ASSERT_TRUE(plane);
	const Mesh& mesh = ModelBuildersMesh(plane);
	ASSERT_EQ(mesh.CountVertices(), 4u);
	for (const Vertex& vertex : mesh.vertices)
	{
		EXPECT_FLOAT_EQ(std::abs(vertex.position.x), 5.0f);
		EXPECT_FLOAT_EQ(vertex.position.y, 0.0f);
		EXPECT_FLOAT_EQ(std::abs(vertex.position.z), 5.0f);
		EXPECT_EQ(vertex.normal, Vec3(0, 1, 0));
	}
	EXPECT_EQ(ModelBuildersAttributes(mesh), (std::map<int32_t, int32_t>{{15, 2}}));
	EXPECT_FALSE(plane->collider);
	ModelBuildersExpectOutwardWinding(plane);
	EXPECT_EQ(plane->GetBounds(BOUNDS_GLOBAL).max, Vec3(5, 0, 5));

	const auto quad = CreatePlane(nullptr, 10, 10, 1, 1, 4);
	EXPECT_EQ(ModelBuildersMesh(quad).polygonvertices, 4);
	EXPECT_EQ(ModelBuildersMesh(quad).CountPrimitives(), 1u);
	// Any size but 4 makes triangles.
	EXPECT_EQ(ModelBuildersMesh(CreatePlane(nullptr, 1, 1, 1, 1, 7)).polygonvertices, 3);

	// Three by two: the outer columns and rows are fixed, the two inner vertices of the middle row move.
	const auto grid = CreatePlane(nullptr, 3, 2, 3, 2, 4);
	// The grid has 4 * 3 = 12 vertices. Ten lie on the border and are fixed, and each comparison
	// that holds adds 1 to the count.
	int32_t moving = 0;
	for (const Vertex& vertex : ModelBuildersMesh(grid).vertices) moving += vertex.displacement == 1.0f;
	EXPECT_EQ(moving, 2);
	EXPECT_EQ(ModelBuildersMesh(grid).CountPrimitives(), 6u);
}

TEST_F(ModelBuildersTest, CubeSphereVerticesLieOnTheSphere)
{
	const auto sphere = CreateCubeSphere(world, 1, 1, 3);
	ASSERT_TRUE(sphere);
	const Mesh& mesh = ModelBuildersMesh(sphere);
	EXPECT_EQ(mesh.CountVertices(), 24u);
	for (const Vertex& vertex : mesh.vertices)
	{
		EXPECT_NEAR(vertex.position.Length(), 1.0f, 1e-5f);
		// On a unit sphere about the origin the outward normal equals the position.
		EXPECT_TRUE(ModelBuildersNear(vertex.normal, vertex.position));
	}
	ASSERT_TRUE(sphere->collider);
	EXPECT_EQ(sphere->collider->kind, COLLIDER_SPHERE);
	// With one segment the vertices are the cube's corners pushed onto the sphere, at about 0.577
	// on each axis. Bounds of 1 thus enclose the full sphere, not just the vertices.
	EXPECT_EQ(sphere->GetBounds(BOUNDS_GLOBAL).max, Vec3(1));
	// The temporary box went with its world-less model; only the sphere is in the world.
	EXPECT_EQ(world->entities.size(), 1u);
	// Four segments give 5 * 5 = 25 vertices on each of the six faces.
	EXPECT_EQ(ModelBuildersMesh(CreateCubeSphere(nullptr, 1, 4, 4)).CountVertices(), 6u * 25);
}

TEST_F(ModelBuildersTest, ConeCapAndSideFollowTheirRings)
{
	const auto cone = CreateCone(world, 0.5f, 1, 16, 1, 1);
	ASSERT_TRUE(cone);
	EXPECT_FALSE(cone->collider);
	const Mesh& mesh = ModelBuildersMesh(cone);
	// Cap: a rim of 17 and a centre; side: rows 0 and 1 of 17 each.
	ASSERT_EQ(mesh.CountVertices(), 18u + 34u);
	// The cap is a fan of 16 triangles. The side has 16 as well, not 32, because its only row
	// closes at the apex.
	EXPECT_EQ(ModelBuildersAttributes(mesh), (std::map<int32_t, int32_t>{{6, 16}, {18, 16}}));
	for (uint32_t v = 18; v < 52; ++v) EXPECT_FLOAT_EQ(mesh.vertices[v].displacement, 0.0f);
	// The first and last vertex of a row coincide, the texture wrapping twice between them.
	EXPECT_TRUE(ModelBuildersNear(mesh.vertices[18].position, mesh.vertices[34].position));
	EXPECT_FLOAT_EQ(mesh.vertices[18].texcoords.x, 0.0f);
	EXPECT_FLOAT_EQ(mesh.vertices[34].texcoords.x, 2.0f);
	EXPECT_TRUE(ModelBuildersNear(mesh.vertices[0].seamnormal, Vec3(1, 0, 0)));
	EXPECT_FLOAT_EQ(mesh.vertices[17].position.y, -0.5f);
	// The side's normals lean out and up; the base faces down.
	for (uint32_t v = 18; v < 35; ++v)
	{
		const Vertex& vertex = mesh.vertices[v];
		EXPECT_GT(vertex.normal.y, 0.0f);
		EXPECT_GT(vertex.normal.x * vertex.position.x + vertex.normal.z * vertex.position.z, 0.0f) << v;
	}
	ModelBuildersExpectOutwardWinding(cone);
	EXPECT_NEAR(cone->GetBounds(BOUNDS_GLOBAL).max.y, 0.5f, 1e-6f);

	// Two segments and two cap rings: the base row is fixed, the middle one too (it is row n - 1).
	const auto tall = CreateCone(nullptr, 1, 2, 8, 2, 2);
	const Mesh& rows = ModelBuildersMesh(tall);
	// The cap has two rings of 9 and a centre, the side three rows of 9: 19 + 27 = 46. Cap and
	// side each have 16 triangles in the ring with two edges and 8 where they close, 48 in all.
	ASSERT_EQ(rows.CountVertices(), 2u * 9 + 1 + 3u * 9);
	EXPECT_EQ(ModelBuildersAttributes(rows), (std::map<int32_t, int32_t>{{0, 8}, {6, 8}, {7, 16}, {16, 8}, {18, 8}}));
}

TEST_F(ModelBuildersTest, CylinderHasACapMeshAndAQuadSide)
{
	const auto cylinder = CreateCylinder(world, 1, 2, 8, 1, 1);
	ASSERT_TRUE(cylinder);
	ASSERT_EQ(cylinder->lods[0]->meshes.size(), 2u);
	const Mesh& caps = ModelBuildersMesh(cylinder, 0);
	const Mesh& side = ModelBuildersMesh(cylinder, 1);
	// Each cap is a rim of 9, its first vertex repeated at the end for the texture seam, plus a
	// centre.
	EXPECT_EQ(caps.CountVertices(), 2u * 10);
	EXPECT_EQ(ModelBuildersAttributes(caps), (std::map<int32_t, int32_t>{{17, 8}, {18, 8}}));
	EXPECT_EQ(side.polygonvertices, 4);
	EXPECT_EQ(ModelBuildersAttributes(side), (std::map<int32_t, int32_t>{{5, 8}}));
	// The texture wraps twice over 8 sides, so u grows by 0.25 a vertex: 0 at vertex 0, 1 at 4 and
	// 2 at 8.
	EXPECT_FLOAT_EQ(side.vertices[0].texcoords.x, 0.0f);
	EXPECT_FLOAT_EQ(side.vertices[4].texcoords.x, 1.0f);
	EXPECT_FLOAT_EQ(side.vertices[8].texcoords.x, 2.0f);
	ModelBuildersExpectOutwardWinding(cylinder);
	ASSERT_TRUE(cylinder->collider);
	EXPECT_EQ(cylinder->collider->kind, COLLIDER_CYLINDER);
	EXPECT_EQ(cylinder->GetBounds(BOUNDS_GLOBAL).min, Vec3(-1, -1, -1));

	// Zero cap rings leave out the cap mesh, so the side becomes mesh 0, and the collider is still
	// made.
	const auto open = CreateCylinder(nullptr, 1, 2, 8, 3, 0);
	ASSERT_EQ(open->lods[0]->meshes.size(), 1u);
	EXPECT_EQ(ModelBuildersMesh(open).polygonvertices, 4);
	EXPECT_TRUE(open->collider);
	// Without caps no row is fixed.
	for (const Vertex& vertex : ModelBuildersMesh(open).vertices) EXPECT_FLOAT_EQ(vertex.displacement, 1.0f);
}

TEST_F(ModelBuildersTest, SphereCountsAndTheOctahedron)
{
	const auto sphere = CreateSphere(world, 1, 8);
	ASSERT_TRUE(sphere);
	const Mesh& mesh = ModelBuildersMesh(sphere);
	EXPECT_EQ(mesh.CountVertices(), 480u);
	EXPECT_EQ(mesh.CountPrimitives(), 224u);
	// The starting values lie outside the expected range of 0 to 2, so the first vertex replaces
	// both.
	float lowest = 10, highest = -10;
	for (const Vertex& vertex : mesh.vertices)
	{
		EXPECT_NEAR(vertex.position.Length(), 1.0f, 1e-5f);
		EXPECT_TRUE(ModelBuildersNear(vertex.normal, vertex.position));
		lowest = std::min(lowest, vertex.texcoords.x);
		highest = std::max(highest, vertex.texcoords.x);
	}
	EXPECT_FLOAT_EQ(lowest, 0.0f);
	EXPECT_FLOAT_EQ(highest, 2.0f);
	ModelBuildersExpectOutwardWinding(sphere);
	EXPECT_EQ(mesh.bounds.max, Vec3(1));
	ASSERT_TRUE(sphere->collider);
	EXPECT_EQ(sphere->collider->kind, COLLIDER_SPHERE);

	const auto octahedron = CreateSphere(nullptr, 1, 2);
	const Mesh& eight = ModelBuildersMesh(octahedron);
	EXPECT_EQ(eight.CountVertices(), 16u);
	EXPECT_EQ(eight.CountPrimitives(), 8u);
	// The equator moves and the poles stay fixed. The tolerance on y allows for rounding in the
	// computed positions.
	for (const Vertex& vertex : eight.vertices) EXPECT_FLOAT_EQ(vertex.displacement, std::abs(vertex.position.y) < 1e-5f ? 1.0f : 0.0f);
	ModelBuildersExpectOutwardWinding(octahedron);
}
