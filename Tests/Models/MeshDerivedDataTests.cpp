#include "ModelsTestSupport.h"

#include <cmath>

using namespace Orvex;
using namespace ModelsTest;

namespace
{
	using MeshDerivedDataTest = MeshFixture;

	struct MeshDerivedCorner
	{
		Vec3 position;
		Vec3 normal;
		Vec2 texcoords;
	};

	std::shared_ptr<Mesh> MeshDerivedMake(int32_t size, std::initializer_list<MeshDerivedCorner> corners, std::vector<uint32_t> indices)
	{
		std::vector<Vertex> vertices;
		for (const MeshDerivedCorner& c : corners) vertices.emplace_back(c.position, c.normal, c.texcoords, 1.0f);
		auto mesh = CreateMesh(size, vertices, indices);
		GetGameEngine()->changedmeshes.clear();
		return mesh;
	}

	void MeshDerivedExpectNear(const Vec3& actual, const Vec3& expected)
	{
		EXPECT_NEAR(actual.x, expected.x, 1e-5f);
		EXPECT_NEAR(actual.y, expected.y, 1e-5f);
		EXPECT_NEAR(actual.z, expected.z, 1e-5f);
	}

	// A flat triangle (vertices 0-2, normals +z) whose edge from corner 1 to corner 2 lies on an
	// edge of a curved triangle (vertices 3-5, normals leaning apart) through split vertices.
	std::shared_ptr<Mesh> MeshDerivedFlatBesideCurved()
	{
		const Vec3 up(0, 0, 1);
		return MeshDerivedMake(3,
			{{{0.5f, -1, 0}, up, {}}, {{1, 0, 0}, up, {}}, {{0, 0, 0}, up, {}},
				{{0, 0, 0}, Vec3(-0.5f, 0, 1).Normalize(), {}}, {{1, 0, 0}, Vec3(0.5f, 0, 1).Normalize(), {}}, {{0.5f, 1, 0}, Vec3(0, 1, 1).Normalize(), {}}},
			{0, 1, 2, 3, 4, 5});
	}

	// A 2 x 2 grid of quads over 3 x 3 vertices; vertex 4 is the inner one.
	std::shared_ptr<Mesh> MeshDerivedQuadGrid()
	{
		std::vector<Vertex> vertices;
		for (int y = 0; y < 3; ++y)
			for (int x = 0; x < 3; ++x) vertices.emplace_back(Vec3(float(x), float(y), 0), Vec3(0, 0, 1), Vec2(float(x), float(y)), 1.0f);
		std::vector<uint32_t> indices;
		for (uint32_t y = 0; y < 2; ++y)
			for (uint32_t x = 0; x < 2; ++x)
			{
				const uint32_t corner = y * 3 + x;
				indices.insert(indices.end(), {corner, corner + 1, corner + 4, corner + 3});
			}
		return CreateMesh(4, vertices, indices);
	}
}

TEST_F(MeshDerivedDataTest, FaceNormalsFollowThePolygonSize)
{
	const Vec3 up(0, 0, 1);
	auto point = MeshDerivedMake(1, {{{1, 2, 3}, up, {}}}, {0});
	auto line = MeshDerivedMake(2, {{{0, 0, 0}, up, {}}, {{2, 0, 0}, up, {}}}, {0, 1});
	auto triangle = MeshDerivedMake(3, {{{0, 0, 0}, up, {}}, {{1, 0, 0}, up, {}}, {{0, 1, 0}, up, {}}}, {0, 1, 2});
	// Folded along the diagonal from corner 1 to corner 3: triangle 1 rises out of the plane.
	auto quad = MeshDerivedMake(4, {{{0, 0, 0}, up, {}}, {{1, 0, 0}, up, {}}, {{1, 1, 1}, up, {}}, {{0, 1, 0}, up, {}}}, {0, 1, 2, 3});

	EXPECT_EQ(point->GetPrimitiveNormal(0), Vec3());
	EXPECT_EQ(line->GetPrimitiveNormal(0), Vec3(-1, 0, 0));
	EXPECT_EQ(triangle->GetPrimitiveNormal(0), Vec3(0, 0, 1));
	// Triangle 0 is corners 0, 3, 1 and triangle 1 corners 1, 3, 2, both wound as the quad is.
	EXPECT_EQ(quad->GetPrimitiveNormal(0, 0), Vec3(0, 0, -1));
	MeshDerivedExpectNear(quad->GetPrimitiveNormal(0, 1), Vec3(1, 1, -1).Normalize());
	EXPECT_EQ(quad->GetPrimitiveNormal(0, 2), Vec3());
}

TEST_F(MeshDerivedDataTest, VertexNormalsAddTheFacesToTheirOwnNormal)
{
	const Vec3 zero, up(0, 0, 1);
	// Two triangles folded at a right angle along the edge 1-2, and a vertex no polygon uses.
	auto folded = MeshDerivedMake(3,
		{{{0, 0, 0}, zero, {}}, {{1, 0, 0}, zero, {}}, {{0, 1, 0}, zero, {}}, {{0, 0, -1}, up * 3.0f, {}}, {{5, 5, 5}, {0, 2, 0}, {}}},
		{0, 1, 2, 2, 1, 3});
	folded->UpdateNormals();
	const Vec3 top(0, 0, 1), side = folded->GetPrimitiveNormal(1);
	MeshDerivedExpectNear(folded->vertices[0].normal, top);
	MeshDerivedExpectNear(folded->vertices[1].normal, (top + side).Normalize());
	// The current normal takes part: vertex 3 started at +z, its face is side.
	MeshDerivedExpectNear(folded->vertices[3].normal, (up * 3.0f + side).Normalize());
	EXPECT_EQ(folded->vertices[4].normal, Vec3(0, 1, 0));
	EXPECT_EQ(GetGameEngine()->changedmeshes.size(), 1u);

	// Normals already equal to the face normal come back unchanged.
	auto flat = MeshDerivedMake(3, {{{0, 0, 0}, up, {}}, {{1, 0, 0}, up, {}}, {{0, 1, 0}, up, {}}}, {0, 1, 2});
	flat->UpdateNormals();
	for (const Vertex& v : flat->vertices) EXPECT_EQ(v.normal, up);

	auto line = MeshDerivedMake(2, {{{0, 0, 0}, zero, {}}, {{2, 0, 0}, zero, {}}}, {0, 1});
	GetGameEngine()->changedmeshes.clear();
	line->UpdateNormals();
	EXPECT_EQ(line->vertices[0].normal, zero);
	EXPECT_TRUE(GetGameEngine()->changedmeshes.empty());
}

TEST_F(MeshDerivedDataTest, TangentsFollowTheFirstTextureSetAndTheFirstPolygonWins)
{
	const Vec3 up(0, 0, 1);
	auto quad = MeshDerivedMake(4, {{{0, 0, 0}, up, {0, 0}}, {{1, 0, 0}, up, {1, 0}}, {{1, 1, 0}, up, {1, 1}}, {{0, 1, 0}, up, {0, 1}}}, {0, 1, 2, 3});
	EXPECT_TRUE(quad->UpdateTangents());
	for (const Vertex& v : quad->vertices) EXPECT_EQ(v.tangent, Vec3(1, 0, 0));
	EXPECT_EQ(GetGameEngine()->changedmeshes.size(), 1u);

	// Triangle 0-1-2 has one texture coordinate at every corner and is skipped, so vertex 0 takes
	// the tangent of 0-3-4 (+x) and 1 and 2 none; 3-5-4 runs u the other way and only reaches 5.
	auto triangles = MeshDerivedMake(3,
		{{{0, 0, 0}, up, {0.5f, 0.5f}}, {{1, 0, 0}, up, {0.5f, 0.5f}}, {{0, 1, 0}, up, {0.5f, 0.5f}},
			{{2, 0, 0}, up, {1, 0.5f}}, {{0, 2, 0}, up, {0.5f, 1}}, {{2, 2, 0}, up, {0, 1}}},
		{0, 1, 2, 0, 3, 4, 3, 5, 4});
	EXPECT_TRUE(triangles->UpdateTangents());
	const Vec3 expected[6] = {{1, 0, 0}, {}, {}, {1, 0, 0}, {1, 0, 0}, {-1, 0, 0}};
	for (int v = 0; v < 6; ++v) MeshDerivedExpectNear(triangles->vertices[v].tangent, expected[v]);
	GetGameEngine()->changedmeshes.clear();

	auto line = MeshDerivedMake(2, {{{0, 0, 0}, up, {0, 0}}, {{2, 0, 0}, up, {1, 0}}}, {0, 1});
	EXPECT_FALSE(line->UpdateTangents());
	EXPECT_EQ(line->vertices[0].tangent, Vec3());
	EXPECT_TRUE(GetGameEngine()->changedmeshes.empty());
}

TEST_F(MeshDerivedDataTest, DisplacementIsKeptOnlyOnSharedEdges)
{
	const Vec3 up(0, 0, 1);
	auto pair = MeshDerivedMake(3, {{{0, 0, 0}, up, {}}, {{1, 0, 0}, up, {}}, {{0, 1, 0}, up, {}}, {{1, 1, 0}, up, {}}}, {0, 1, 2, 2, 1, 3});
	pair->UpdateDisplacement();
	EXPECT_EQ(pair->vertices[0].displacement, 0.0f);
	EXPECT_EQ(pair->vertices[1].displacement, 1.0f);
	EXPECT_EQ(pair->vertices[2].displacement, 1.0f);
	EXPECT_EQ(pair->vertices[3].displacement, 0.0f);
	EXPECT_TRUE(GetGameEngine()->changedmeshes.empty());

	// Quads count all four edges: the inner vertex and the middle of each side are shared.
	auto grid = MeshDerivedQuadGrid();
	grid->UpdateDisplacement();
	const float expected[9] = {0, 1, 0, 1, 1, 1, 0, 1, 0};
	for (int v = 0; v < 9; ++v) EXPECT_EQ(grid->vertices[v].displacement, expected[v]) << "vertex " << v;

	auto lines = MeshDerivedMake(2, {{{0, 0, 0}, up, {}}, {{2, 0, 0}, up, {}}}, {});
	lines->UpdateDisplacement();
	EXPECT_EQ(lines->vertices[0].displacement, 0.0f);
	lines->SetIndices({});
	lines->AddIndice(0);
	lines->AddIndice(1);
	lines->vertices[0].displacement = 0.5f;
	EXPECT_EQ(Raised([&] { lines->UpdateDisplacement(); }), "Assert failed.");
	EXPECT_EQ(lines->vertices[0].displacement, 0.0f);
}

TEST_F(MeshDerivedDataTest, UpdateComputesBoundsTangentsAndDisplacementAndQueuesOnce)
{
	auto grid = MeshDerivedQuadGrid();
	GetGameEngine()->changedmeshes.clear();
	grid->bounds = Aabb();
	grid->Update();
	EXPECT_EQ(grid->bounds.max, Vec3(2, 2, 0));
	EXPECT_EQ(grid->vertices[0].tangent, Vec3(1, 0, 0));
	EXPECT_EQ(grid->vertices[0].displacement, 0.0f);
	EXPECT_EQ(grid->vertices[4].displacement, 1.0f);
	EXPECT_EQ(GetGameEngine()->changedmeshes.size(), 1u);
}

TEST_F(MeshDerivedDataTest, SplitCubeFacesHaveNoEdgeBitsAndAreFlat)
{
	// Six faces of four vertices of their own, each with the face's normal.
	std::vector<Vertex> vertices;
	std::vector<uint32_t> indices;
	for (int axis = 0; axis < 3; ++axis)
	{
		for (float side : {-1.0f, 1.0f})
		{
			Vec3 normal, u, v;
			normal[axis] = side;
			u[(axis + 1) % 3] = 1;
			v[(axis + 2) % 3] = 1;
			if (side < 0) std::swap(u, v);
			const uint32_t first = uint32_t(vertices.size());
			for (const auto& [a, b] : {std::pair{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}})
				vertices.emplace_back(normal + u * a + v * b, normal, Vec2(), 1.0f);
			indices.insert(indices.end(), {first, first + 1, first + 2, first + 3});
		}
	}
	auto cube = CreateMesh(4, vertices, indices);
	ASSERT_TRUE(cube);
	for (uint32_t p = 0; p < 6; ++p) ASSERT_EQ(cube->GetPrimitiveNormal(p).Dot(cube->vertices[p * 4].normal), 1.0f) << "face " << p;
	GetGameEngine()->changedmeshes.clear();
	cube->UpdateEdgeFlags(0.01f);
	ASSERT_EQ(cube->primitives.size(), 6u);
	for (const Primitive& p : cube->primitives) EXPECT_EQ(p.attributes, 16);
	for (const Vertex& v : cube->vertices) EXPECT_EQ(v.seamnormal, v.normal);
	EXPECT_TRUE(GetGameEngine()->changedmeshes.empty());
}

TEST_F(MeshDerivedDataTest, AFlatEdgeOnACreaseTakesTheSeamBitAndTheCurvedNormals)
{
	auto mesh = MeshDerivedFlatBesideCurved();
	mesh->primitives.resize(1);
	mesh->primitives[0].attributes = 64;
	mesh->vertices[0].seamnormal = Vec3(1, 0, 0);
	mesh->UpdateEdgeFlags(0.01f);
	ASSERT_EQ(mesh->primitives.size(), 2u);
	// The flat triangle's edge from corner 1 takes 8 (a crease there would be 2); what was set
	// stays. Its seam normals now lean, so it is no longer flat shaded.
	EXPECT_EQ(mesh->primitives[0].attributes, 64 | 8);
	// Every edge of the curved triangle is a crease.
	EXPECT_EQ(mesh->primitives[1].attributes, 1 | 2 | 4);
	MeshDerivedExpectNear(mesh->vertices[1].seamnormal, mesh->vertices[4].normal);
	MeshDerivedExpectNear(mesh->vertices[2].seamnormal, mesh->vertices[3].normal);
	EXPECT_EQ(mesh->vertices[0].seamnormal, Vec3(0, 0, 1));
	for (uint32_t v : {3u, 4u, 5u}) EXPECT_EQ(mesh->vertices[v].seamnormal, mesh->vertices[v].normal);
}

TEST_F(MeshDerivedDataTest, FlatTrianglesAndQuadsTakeTheFlatBit)
{
	const Vec3 up(0, 0, 1), down(0, 0, -1);
	auto flat = MeshDerivedMake(3, {{{0, 0, 0}, up, {}}, {{1, 0, 0}, up, {}}, {{0, 1, 0}, up, {}}}, {0, 1, 2});
	auto folded = MeshDerivedMake(4, {{{0, 0, 0}, down, {}}, {{1, 0, 0}, down, {}}, {{1, 1, 1}, down, {}}, {{0, 1, 0}, down, {}}}, {0, 1, 2, 3});
	flat->UpdateEdgeFlags(0.01f);
	folded->UpdateEdgeFlags(0.01f);
	EXPECT_EQ(flat->primitives[0].attributes, 16);
	EXPECT_EQ(folded->primitives[0].attributes & 16, 0);
	EXPECT_TRUE(flat->IsFlatShaded(0));
	EXPECT_FALSE(folded->IsFlatShaded(0));

	auto line = MeshDerivedMake(2, {{{0, 0, 0}, up, {}}, {{2, 0, 0}, up, {}}}, {0, 1});
	line->UpdateEdgeFlags(0.01f);
	EXPECT_TRUE(line->primitives.empty());
	EXPECT_FALSE(line->IsFlatShaded(0));
}

TEST_F(MeshDerivedDataTest, CurvaturePredicates)
{
	auto mesh = MeshDerivedFlatBesideCurved();
	EXPECT_FALSE(mesh->IsCurvedPrimitive(0, 0.01f));
	EXPECT_TRUE(mesh->IsCurvedPrimitive(1, 0.01f));
	EXPECT_FALSE(mesh->IsCreaseEdge(1, 2, 0.01f));
	EXPECT_TRUE(mesh->IsCreaseEdge(3, 4, 0.01f));
	// Normals that agree but lean across the edge make a crease too.
	mesh->vertices[1].normal = mesh->vertices[2].normal = Vec3(0, 1, 1).Normalize();
	EXPECT_FALSE(mesh->IsCreaseEdge(1, 2, 0.01f));
	mesh->vertices[1].normal = mesh->vertices[2].normal = Vec3(1, 0, 1).Normalize();
	EXPECT_TRUE(mesh->IsCreaseEdge(1, 2, 0.01f));
	mesh->vertices[1].normal = mesh->vertices[2].normal = Vec3(0, 0, 1);

	// Vertex 2 sits on vertex 3 of the curved triangle (their normals' dot product is about
	// 0.89), whose vertex 5 leans 45 degrees from its face.
	EXPECT_FALSE(mesh->TouchesCurvedPrimitive(2, 0.01f));
	EXPECT_TRUE(mesh->TouchesCurvedPrimitive(2, 0.2f));
	EXPECT_TRUE(mesh->TouchesCurvedPrimitive(3, 0.01f));
	EXPECT_FALSE(mesh->TouchesCurvedPrimitive(0, 0.2f));
}

TEST_F(MeshDerivedDataTest, AverageEdgeLengthIsTheMeanLongestEdgeOfEachThreeIndices)
{
	const Vec3 up(0, 0, 1);
	auto right = MeshDerivedMake(3, {{{0, 0, 0}, up, {}}, {{3, 0, 0}, up, {}}, {{0, 4, 0}, up, {}}, {{1.5f, 0, 0}, up, {}}}, {0, 1, 2, 0, 1, 3});
	// The second group's longest edge is 3.
	EXPECT_FLOAT_EQ(right->GetAverageEdgeLength(), 4.0f);
	right->SetIndices({0, 1, 2, 0, 1, 2});
	EXPECT_FLOAT_EQ(right->GetAverageEdgeLength(), 5.0f);
	auto line = MeshDerivedMake(2, {{{0, 0, 0}, up, {}}, {{2, 0, 0}, up, {}}}, {0, 1});
	EXPECT_EQ(line->GetAverageEdgeLength(), 0.0f);
}
