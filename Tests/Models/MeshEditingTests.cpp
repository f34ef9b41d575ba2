/*
 * Checks editing a mesh on the CPU side, from creation through adding, welding, overwriting,
 * flipping, converting, appending and transforming to copying. The tests build small meshes with
 * CreateMesh, edit them and compare the public arrays and bounds with hand-worked values. Refusals
 * show up in several ways: a null mesh, a printed line caught by PrintedLines, or an error whose
 * text Raised returns. After some refusals the arrays are read again to show that nothing was half
 * written. The engine's changedmeshes set is shared state that tells which meshes wait for upload.
 */
#include "ModelsTestSupport.h"

#include <cmath>
#include <functional>

#include <Classes/Math/Mat4.h>
#include <Classes/Math/dMat4.h>
#include <Classes/Physics/MeshCollider.h>

using namespace Orvex;
using namespace ModelsTest;

namespace
{
	using MeshEditingTest = MeshFixture;

	// Vertices at the given positions with the normal (0, 0, 1).
	std::vector<Vertex> MeshEditingVertices(std::initializer_list<Vec3> positions)
	{
		std::vector<Vertex> vertices;
		for (const Vec3& p : positions) vertices.emplace_back(p, Vec3(0, 0, 1), Vec2(p.x, p.y), 1.0f);
		return vertices;
	}

	std::vector<Vec3> MeshEditingPositions(const Mesh& mesh)
	{
		std::vector<Vec3> positions;
		for (const Vertex& v : mesh.vertices) positions.push_back(v.position);
		return positions;
	}

	// The normal of triangle (a, b, c) by its winding.
	Vec3 MeshEditingFacing(const Mesh& mesh, uint32_t a, uint32_t b, uint32_t c)
	{
		const Vec3 pa = mesh.vertices[a].position, pb = mesh.vertices[b].position, pc = mesh.vertices[c].position;
		// With a, b, c at (0, 0), (1, 0), (0, 1) the edges cross to +z, so counter-clockwise seen
		// from +z faces +z.
		return (pb - pa).Cross(pc - pa).Normalize();
	}
}

TEST_F(MeshEditingTest, CreateMeshRefusesIndicesItCannotReadAndQueuesNothingEmpty)
{
	const auto four = MeshEditingVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
	// Five indices are not whole triangles; below, index 4 is one past four vertices, and size 5
	// is refused even without indices.
	EXPECT_FALSE(CreateMesh(3, four, {0, 1, 2, 2, 3}));
	EXPECT_FALSE(CreateMesh(3, four, {0, 1, 4}));
	EXPECT_FALSE(CreateMesh(5, four, {}));
	auto empty = CreateMesh(3, {}, {});
	ASSERT_TRUE(empty);
	EXPECT_EQ(empty->CountVertices(), 0u);
	// Holds for the three refusals above as well as for the empty mesh, since none of them may
	// leave an entry behind.
	EXPECT_TRUE(GetGameEngine()->changedmeshes.empty());
	auto made = CreateMesh(3, four, {0, 1, 2, 2, 1, 3});
	ASSERT_TRUE(made);
	EXPECT_EQ(made->bounds.max, Vec3(1, 1, 0));
	EXPECT_EQ(made->bounds.center, Vec3(0.5f, 0.5f, 0));
	EXPECT_TRUE(made->primitives.empty());
}

TEST_F(MeshEditingTest, AddingPolygonsChecksTheFormAndEveryCornerFirst)
{
	auto quads = CreateMesh(4, MeshEditingVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), {});
	uint32_t result = 0;
	// The last argument is the attributes value, so the corners here are 0, 1, 1, 0. A repeated
	// corner is printed and answered with 0xFFFFFFFF, not raised.
	EXPECT_EQ(PrintedLines([&] { result = quads->AddPrimitive(0, 1, 1, 0, 0); }), (std::vector<std::string>{"Error: Polygon uses same vertex multiple times"}));
	EXPECT_EQ(result, 0xFFFFFFFFu);
	EXPECT_TRUE(quads->indices.empty());
	EXPECT_EQ(Raised([&] { quads->AddPrimitive(0, 1, 2, 0); }), "Wrong number of polygon indices.");
	// The bad vertex 7 is the fourth corner, so an AddPrimitive that checked while appending would
	// already have stored 0, 1, 2.
	EXPECT_EQ(Raised([&] { quads->AddPrimitive(0, 1, 2, 7, 0); }), "Assert failed.");
	EXPECT_TRUE(quads->indices.empty()) << "no stray corners before the bad one";

	EXPECT_EQ(quads->AddPrimitive(0, 1, 2, 3, 6), 0u);
	EXPECT_EQ(quads->AddPrimitive(3, 2, 1, 0, 9), 1u);
	EXPECT_EQ(quads->CountPrimitives(), 2u);
	ASSERT_EQ(quads->primitives.size(), 2u);
	EXPECT_EQ(quads->GetPrimitiveAttributes(1), 9);
	EXPECT_EQ(quads->GetPrimitiveVertex(1, 3), 0u);
	EXPECT_EQ(Raised([&] { quads->GetPrimitiveVertex(2, 0); }), "Assert failed.");
	EXPECT_EQ(Raised([&] { quads->GetPrimitiveVertex(0, 4); }), "Assert failed.");
	EXPECT_EQ(Raised([&] { quads->AddIndice(4); }), "Assert failed.");
	EXPECT_EQ(Raised([&] { quads->SetIndice(0, 4); }), "Assert failed.");
	EXPECT_EQ(Raised([&] { quads->SetPrimitiveAttributes(2, 0); }), "Assert failed.");
	EXPECT_EQ(Raised([&] { quads->GetVertexTexCoords(0, 2); }), "Index out of range");
}

TEST_F(MeshEditingTest, WeldingFindsACloseVertexFacingTheSameWay)
{
	auto mesh = CreateMesh(3, {}, {});
	EXPECT_EQ(mesh->FindOrAddVertex(Vec3(1, 0, 0), Vec3(0, 1, 0), Vec2()), 0u);
	// A vertex 0.005 away is reused although its texture coordinates differ; the opposite normal
	// and the distance of 0.02 below each make a new vertex.
	EXPECT_EQ(mesh->FindOrAddVertex(Vec3(1.005f, 0, 0), Vec3(0, 1, 0), Vec2(5, 5)), 0u);
	EXPECT_EQ(mesh->FindOrAddVertex(Vec3(1, 0, 0), Vec3(0, -1, 0), Vec2()), 1u);
	EXPECT_EQ(mesh->FindOrAddVertex(Vec3(1.02f, 0, 0), Vec3(0, 1, 0), Vec2()), 2u);
	EXPECT_EQ(mesh->CountVertices(), 3u);
	EXPECT_EQ(mesh->bounds.max, Vec3(1.02f, 0, 0));
	// The minimum x is 1, not 0: the bounds start from the first vertex and do not take in the
	// origin.
	EXPECT_EQ(mesh->bounds.min, Vec3(1, 0, 0));
}

TEST_F(MeshEditingTest, WholeArraySettersOverwriteFromTheStartAndKeepTheCounts)
{
	auto mesh = CreateMesh(3, MeshEditingVertices({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}}), {0, 1, 2, 3, 4, 5});
	// The collider is there to be dropped, because it would no longer match the triangles once the
	// indices change.
	mesh->collider = std::make_shared<MeshCollider>();
	mesh->SetIndices({5, 4});
	// The four places after the given indices become 0 and do not keep 2, 3, 4, 5. SetVertices
	// below differs: vertices past the given ones stay.
	EXPECT_EQ(mesh->indices, (std::vector<uint32_t>{5, 4, 0, 0, 0, 0}));
	EXPECT_FALSE(mesh->collider);
	EXPECT_EQ(Raised([&] { mesh->SetIndices(std::vector<uint32_t>(7)); }), "Indice array too big");
	EXPECT_EQ(Raised([&] { mesh->SetIndices({6}); }), "Assert failed.");
	// Still 5, so the range check on index 6 ran before anything was written.
	EXPECT_EQ(mesh->indices[0], 5u);

	mesh->SetVertices(MeshEditingVertices({{-1, 0, 0}, {9, 9, 9}}));
	EXPECT_EQ(MeshEditingPositions(*mesh), (std::vector<Vec3>{{-1, 0, 0}, {9, 9, 9}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}}));
	EXPECT_EQ(mesh->bounds.min, Vec3(-1, 0, 0));
	EXPECT_EQ(mesh->bounds.max, Vec3(9, 9, 9));
	EXPECT_EQ(Raised([&] { mesh->SetVertices(std::vector<Vertex>(7)); }), "Vertex array too big");
}

TEST_F(MeshEditingTest, ValidateReportsTheFirstFault)
{
	const auto three = MeshEditingVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
	struct Case
	{
		std::vector<uint32_t> indices;
		const char* line;
	};
	const Case cases[] = {
		{{0, 1, 2, 0, 2, 3}, "Error: Indice out of range."},
		{{0, 1, 2, 0}, "Error: Invalid mesh indices array size."},
		{{0, 1, 1}, "Error: Polygon uses vertex more than once."},
	};
	for (const Case& c : cases)
	{
		auto mesh = CreateMesh(3, three, {});
		// Written straight into the field, because CreateMesh would refuse the first two lists and
		// there would be no mesh to validate.
		mesh->indices = c.indices;
		bool valid = true;
		EXPECT_EQ(PrintedLines([&] { valid = mesh->Validate(); }), (std::vector<std::string>{c.line}));
		EXPECT_FALSE(valid);
	}
	// The same three corners wound the other way are a valid second polygon; only a corner
	// repeated inside one polygon is a fault.
	EXPECT_TRUE(CreateMesh(3, three, {0, 1, 2, 2, 1, 0})->Validate());
}

TEST_F(MeshEditingTest, FlipSwapsCornersZeroAndTwoAndNegatesNormals)
{
	auto quads = CreateMesh(4, MeshEditingVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}}), {0, 1, 2, 3, 5, 4, 3, 2});
	quads->vertices[1].normal = Vec3(0, 1, 0);
	quads->vertices[2].tangent = Vec3(1, 0, 0);
	quads->Flip();
	// Swapping corners 0 and 2 is enough to reverse a quad: 2, 1, 0, 3 read from 0 is 0, 3, 2, 1,
	// the old loop backwards.
	EXPECT_EQ(quads->indices, (std::vector<uint32_t>{2, 1, 0, 3, 3, 4, 5, 2}));
	EXPECT_EQ(quads->vertices[0].normal, Vec3(0, 0, -1));
	// Needs signbit, since -0 compares equal to 0 and a comparison of the vectors could not tell
	// them apart.
	EXPECT_TRUE(std::signbit(quads->vertices[1].normal.x)) << "a zero becomes -0";
	EXPECT_EQ(quads->vertices[2].tangent, Vec3(1, 0, 0));
	quads->Flip();
	EXPECT_EQ(quads->indices, (std::vector<uint32_t>{0, 1, 2, 3, 5, 4, 3, 2}));
	EXPECT_EQ(quads->vertices[1].normal, Vec3(0, 1, 0));
	EXPECT_FALSE(std::signbit(quads->vertices[1].normal.x));

	auto lines = CreateMesh(2, MeshEditingVertices({{0, 0, 0}, {1, 0, 0}}), {0, 1});
	// A line has no corner 2 to swap.
	EXPECT_EQ(Raised([&] { lines->Flip(); }), "Assert failed.");
}

TEST_F(MeshEditingTest, TrianglePairsBecomeQuadsFacingAsTheyDid)
{
	// (0, 1, 2) and (2, 1, 3) share the edge 1-2 of the unit square, both facing +z.
	auto triangles = CreateMesh(3, MeshEditingVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {5, 5, 5}}), {0, 1, 2, 2, 1, 3, 0, 1, 4});
	// The record with attributes 7 shows that a quad starts with attributes 0 and does not inherit
	// from its triangles.
	triangles->primitives.resize(3);
	triangles->primitives[0].attributes = 7;
	// The first two triangles pair up. Triangle (0, 1, 4) shares the edge 0-1 with the first,
	// which is already used, so it yields no quad and vertex 4 is not copied.
	auto quads = triangles->ConvertPolygons(4);
	ASSERT_TRUE(quads);
	EXPECT_EQ(quads->polygonvertices, 4);
	EXPECT_EQ(MeshEditingPositions(*quads), (std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}})) << "copies of 0, 1, 3, 2";
	// As a loop, 0, 3, 2, 1 runs clockwise seen from +z. The split gives (0, 1, 3) and (3, 1, 2),
	// which run counter-clockwise, so the quad faces +z as its triangles did.
	EXPECT_EQ(quads->indices, (std::vector<uint32_t>{0, 3, 2, 1}));
	EXPECT_EQ(quads->GetPrimitiveAttributes(0), 0);
	// The renderer splits a quad (a, b, c, d) into (a, d, b) and (b, d, c).
	EXPECT_EQ(MeshEditingFacing(*quads, 0, 1, 3), Vec3(0, 0, 1));
	EXPECT_EQ(MeshEditingFacing(*quads, 3, 1, 2), Vec3(0, 0, 1));
	// Both maxima are (5, 5, 5) from vertex 4, although the quad's own vertices reach only (1, 1,
	// 0).
	EXPECT_EQ(quads->bounds.max, triangles->bounds.max);

	// Back to triangles, still facing +z.
	auto back = quads->ConvertPolygons(3);
	ASSERT_TRUE(back);
	// A quad (a, b, c, d) becomes (a, c, b) and (c, a, d): from 0, 3, 2, 1 come (0, 2, 3) and (2,
	// 0, 1).
	EXPECT_EQ(back->indices, (std::vector<uint32_t>{0, 2, 3, 2, 0, 1}));
	EXPECT_EQ(MeshEditingFacing(*back, 0, 2, 3), Vec3(0, 0, 1));
	EXPECT_EQ(MeshEditingFacing(*back, 2, 0, 1), Vec3(0, 0, 1));
	EXPECT_EQ(back->vertices.size(), quads->vertices.size());

	auto square = CreateMesh(4, MeshEditingVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}), {0, 1, 2, 3});
	EXPECT_EQ(square->ConvertPolygons(3)->indices, (std::vector<uint32_t>{0, 2, 1, 2, 0, 3}));
	EXPECT_FALSE(square->ConvertPolygons(4));
	EXPECT_FALSE(triangles->ConvertPolygons(2));

	// Two triangles sharing one corner make no quad.
	auto fan = CreateMesh(3, MeshEditingVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}), {0, 1, 2, 0, 3, 4});
	// Finding no pairs gives an empty mesh, while an unsupported size or the mesh's own size gives
	// null.
	auto none = fan->ConvertPolygons(4);
	ASSERT_TRUE(none);
	EXPECT_EQ(none->CountPrimitives(), 0u);
	EXPECT_EQ(none->CountVertices(), 0u);
}

TEST_F(MeshEditingTest, AppendingOffsetsIndicesPastTheTargetsVertices)
{
	auto source = CreateMesh(3, MeshEditingVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}), {0, 1, 2, 2, 1, 3});
	source->vertices[1].tangent = Vec3(1, 0, 0);
	source->vertices[1].boneindices[2] = 7;
	source->vertices[1].color = Vec4(0.25f, 0.5f, 0.75f, 0.5f);
	std::vector<Vertex> ten(10);
	// Kept below the source on each axis, so the maximum of the bounds after appending can come
	// only from the appended vertices.
	for (Vertex& v : ten) v.position = Vec3(-5, -5, -5);
	std::vector<uint32_t> offset{10, 11, 12, 12, 11, 13};

	auto plain = CreateMesh(3, ten, {});
	source->AppendTo(plain);
	EXPECT_EQ(plain->indices, offset);
	EXPECT_EQ(plain->bounds.max, Vec3(1, 1, 0));

	Mat4 shift;
	shift.MakeTranslation(10, 0, 0);
	Mat4 turn;
	turn.SetRotation(0, 90, 0);
	dMat4 dshift;
	dshift.MakeTranslation(10, 0, 0);
	struct Case
	{
		const char* name;
		std::function<void(const std::shared_ptr<Mesh>&)> append;
		Vec3 second; // where vertex 1 lands
		Vec3 normal; // and its normal
	};
	// Vertex 1 starts at (1, 0, 0). Equal matrices cancel out. With both given, shift takes it to
	// (11, 0, 0) and the inverse of turn takes that to (0, 0, 11); the normal ignores the shift
	// and turns from +z to -x. With one matrix, only the shift applies.
	const Case cases[] = {
		{"same matrices copy", [&](const std::shared_ptr<Mesh>& t) { source->AppendTo(t, shift, shift); }, {1, 0, 0}, {0, 0, 1}},
		{"from and to", [&](const std::shared_ptr<Mesh>& t) { source->AppendTo(t, shift, turn); }, {0, 0, 11}, {-1, 0, 0}},
		{"from alone", [&](const std::shared_ptr<Mesh>& t) { source->AppendTo(t, shift); }, {11, 0, 0}, {0, 0, 1}},
		{"double precision", [&](const std::shared_ptr<Mesh>& t) { source->AppendTo(t, dshift); }, {11, 0, 0}, {0, 0, 1}},
	};
	for (const Case& c : cases)
	{
		auto target = CreateMesh(3, ten, {});
		c.append(target);
		EXPECT_EQ(target->indices, offset) << c.name;
		ASSERT_EQ(target->CountVertices(), 14u) << c.name;
		// Source vertex 1 comes after the ten vertices already there, at 10 + 1.
		const Vertex& landed = target->vertices[11];
		EXPECT_NEAR(landed.position.DistanceToPoint(c.second), 0.0f, 1e-4f) << c.name;
		EXPECT_NEAR(landed.normal.DistanceToPoint(c.normal), 0.0f, 1e-4f) << c.name;
		EXPECT_EQ(landed.boneindices[2], 7) << c.name;
		EXPECT_EQ(landed.texcoords, source->vertices[1].texcoords) << c.name;
		EXPECT_EQ(landed.color, source->vertices[1].color) << c.name;
	}

	auto points = CreateMesh(1, {}, {});
	EXPECT_EQ(Raised([&] { source->AppendTo(points); }), "Mesh polygon vertices do not match.");
	EXPECT_EQ(Raised([&] { source->AppendTo(points, shift, turn); }), "Mesh polygon vertices do not match.");
}

TEST_F(MeshEditingTest, TransformsMovePositionsAndBoundsAndTurnDirections)
{
	auto mesh = CreateMesh(3, MeshEditingVertices({{2, 0, 0}, {4, 1, 1}, {3, 0, 1}}), {0, 1, 2});
	mesh->vertices[0].tangent = Vec3(1, 0, 0);
	// Only x is centred: it ran from 2 to 4, so 3 is subtracted, while y and z keep their range of
	// 0 to 1.
	mesh->Center(true, false, false);
	EXPECT_EQ(MeshEditingPositions(*mesh), (std::vector<Vec3>{{-1, 0, 0}, {1, 1, 1}, {0, 0, 1}}));
	EXPECT_EQ(mesh->bounds.min, Vec3(-1, 0, 0));
	EXPECT_EQ(mesh->bounds.center, Vec3(0, 0.5f, 0.5f));

	Mat4 moved;
	moved.MakeTranslation(0, 5, 0);
	mesh->Transform(moved);
	EXPECT_EQ(mesh->vertices[1].position, Vec3(1, 6, 1));
	EXPECT_EQ(mesh->vertices[0].normal, Vec3(0, 0, 1));
	EXPECT_EQ(mesh->bounds.min, Vec3(-1, 5, 0));
	EXPECT_EQ(mesh->bounds.max, Vec3(1, 6, 1));

	mesh->Scale(2, 1, 1);
	EXPECT_EQ(mesh->vertices[1].position, Vec3(2, 6, 1));
	EXPECT_EQ(mesh->vertices[0].tangent, Vec3(2, 0, 0)) << "a direction, scaled";

	mesh->Rotate(0, 90, 0);
	EXPECT_NEAR(mesh->vertices[0].normal.DistanceToPoint(Vec3(1, 0, 0)), 0.0f, 1e-5f);
	// The turn about y takes +z to +x, so the largest x is now the former largest z, 1.
	EXPECT_NEAR(mesh->bounds.max.x, 1.0f, 1e-5f);

	mesh->collider = std::make_shared<MeshCollider>();
	mesh->Translate(1, 2, 3);
	EXPECT_FALSE(mesh->collider);
	EXPECT_NEAR(mesh->bounds.max.y, 8.0f, 1e-5f);
}

TEST_F(MeshEditingTest, CopiesAreDeepAndKeepRecordsMaterialAndSkinning)
{
	auto mesh = CreateMesh(3, MeshEditingVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), {});
	mesh->AddPrimitive(0, 1, 2, 5);
	mesh->SetSkinned(true);
	auto copy = mesh->Copy();
	copy->vertices[0].position = Vec3(7);
	EXPECT_EQ(mesh->vertices[0].position, Vec3());
	EXPECT_EQ(copy->indices, mesh->indices);
	EXPECT_EQ(copy->GetPrimitiveAttributes(0), 5);
	EXPECT_TRUE(copy->skinned);
	EXPECT_TRUE(copy->rendermesh->skinned);
	EXPECT_NE(copy->rendermesh, mesh->rendermesh);
	// The copy has its own render twin, which has no geometry yet, so the copy must wait for
	// upload itself.
	EXPECT_EQ(GetGameEngine()->changedmeshes.count(copy), 1u);
}
