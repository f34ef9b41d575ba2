/*
 * Checks how a mesh travels from its CPU arrays to the data queued for the renderer. Submit
 * validates and packs the vertices, records and indices, and Queued returns the copy waiting under
 * the mesh's render twin. Edits put a mesh into the engine's changedmeshes set, which
 * SubmitChangedMeshes empties once per frame, while Posted counts what a call sends to the render
 * side. Because these queues are shared, tests that count entries or posts depend on the order of
 * edits, submits and clears.
 */
#include "ModelsTestSupport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

#include <Classes/Assets/Material.h>
#include <Classes/Math/Mat4.h>
#include <Classes/Math/Quat.h>
#include <Classes/Rendering/Render/RenderMaterial.h>

using namespace Orvex;
using namespace ModelsTest;

namespace
{
	using MeshUploadTest = MeshFixture;

	// v turned by the packed quaternion as the scene shaders turn it: v + 2 q x (q x v + w v).
	Vec3 MeshUploadRotate(const Render::GPUVertex& vertex, const Vec3& v)
	{
		// The packed bytes run up to 127 and are not divided by it; normalising removes the scale,
		// so (0, 0, 0, 127) becomes the identity.
		const Quat q = Quat(float(vertex.tangentframe[0]), float(vertex.tangentframe[1]), float(vertex.tangentframe[2]), float(vertex.tangentframe[3])).Normalize();
		const Vec3 axis(q.x, q.y, q.z);
		return v + axis.Cross(axis.Cross(v) + v * q.w) * 2.0f;
	}

	void MeshUploadExpectNear(const Vec3& a, const Vec3& b, const char* what)
	{
		// The tolerance leaves room for packing: one step of a signed byte is about 0.008, and the
		// rotation can enlarge that error.
		EXPECT_NEAR(a.x, b.x, 0.02f) << what;
		EXPECT_NEAR(a.y, b.y, 0.02f) << what;
		EXPECT_NEAR(a.z, b.z, 0.02f) << what;
	}

	// Each triangle as its three corners turned so the smallest comes first, then sorted: two
	// lists with the same result hold the same triangles facing the same way.
	std::vector<std::array<uint32_t, 3>> MeshUploadTriangles(const std::vector<uint32_t>& indices)
	{
		std::vector<std::array<uint32_t, 3>> triangles;
		for (std::size_t n = 0; n + 2 < indices.size(); n += 3)
		{
			std::array<uint32_t, 3> t{indices[n], indices[n + 1], indices[n + 2]};
			// Rotating keeps the cyclic order and so the winding: (5, 2, 9) becomes (2, 9, 5), but
			// its mirror (5, 9, 2) becomes (2, 5, 9). Sorting the corners would make the two
			// equal.
			std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
			triangles.push_back(t);
		}
		std::sort(triangles.begin(), triangles.end());
		return triangles;
	}
}

TEST_F(MeshUploadTest, VerticesPackPositionColourTexturesFrameBonesAndDisplacement)
{
	std::vector<Vertex> vertices(5);
	vertices[0].position = Vec3(1, 2, 3);
	vertices[0].texcoords = Vec4(0.25f, 0.5f, 7, 8);
	vertices[0].boneweights = Vec4(0.5f, 0.5f, 0, 0);
	vertices[0].normal = Vec3(0, 0, 1);
	// Negative weights are cleared in the mesh; the rest, normalised, go heaviest first.
	vertices[1].boneweights = Vec4(-1, 2, 0, 0);
	// The temporary array lives until the end of the statement, so its iterator is valid
	// throughout the copy.
	std::copy_n(std::array<uint8_t, 4>{10, 11, 12, 13}.begin(), 4, vertices[1].boneindices);
	vertices[1].displacement = 0.5f;
	// Colours go up as bytes, clamped to 0 to 1.
	vertices[1].color = Vec4(1.0f, 0.5f, -1.0f, 2.0f);
	// No normal: the identity.
	vertices[2].normal = Vec3();
	// A normal with a tangent across it: the frame takes +z to the normal and +x to the tangent.
	vertices[3].normal = Vec3(0, 1, 0);
	// Half a unit of this tangent runs along the normal +y; taking that out leaves (1, 0, 0),
	// which the frame must map +x to.
	vertices[3].tangent = Vec3(1, 0.5f, 0);
	// A normal alone: only +z is fixed.
	vertices[4].normal = Vec3(0, 0, -2);
	vertices[4].displacement = 3.0f;
	auto mesh = CreateMesh(3, vertices, {0, 1, 2, 2, 3, 4});
	ASSERT_TRUE(mesh);
	mesh->Submit();
	const auto queued = Queued(*mesh);
	ASSERT_TRUE(queued);
	ASSERT_EQ(queued->vertices.size(), 5u);
	EXPECT_TRUE(mesh->submitted);

	const Render::GPUVertex& first = queued->vertices[0];
	EXPECT_EQ(Vec3(first.position[0], first.position[1], first.position[2]), Vec3(1, 2, 3));
	EXPECT_EQ(first.texcoords[0], 0.25f);
	EXPECT_EQ(first.texcoords[1], 0.5f);
	// A vertex whose colour was never set stays white.
	EXPECT_EQ((std::array<uint8_t, 4>{first.color[0], first.color[1], first.color[2], first.color[3]}), (std::array<uint8_t, 4>{255, 255, 255, 255}));
	EXPECT_TRUE(std::all_of(std::begin(first.reserved), std::end(first.reserved), [](uint8_t b) { return b == 0; }));
	// A weight of 0.5 is 127.5 of 255 and rounds up to 128. The displacement was never set and
	// goes up as 255, its full value.
	EXPECT_EQ((std::array<uint8_t, 3>{first.boneweights[0], first.boneweights[1], first.boneweights[2]}), (std::array<uint8_t, 3>{128, 128, 0}));
	EXPECT_EQ(first.displacement, 255);
	EXPECT_EQ((std::array<int8_t, 4>{first.tangentframe[0], first.tangentframe[1], first.tangentframe[2], first.tangentframe[3]}), (std::array<int8_t, 4>{0, 0, 0, 127}));

	// The mesh itself loses the negative weight but keeps 2; normalising to 1, sent as 255,
	// happens only in the packed copy.
	EXPECT_EQ(mesh->vertices[1].boneweights, Vec4(0, 2, 0, 0));
	const Render::GPUVertex& second = queued->vertices[1];
	EXPECT_EQ((std::array<uint8_t, 3>{second.boneweights[0], second.boneweights[1], second.boneweights[2]}), (std::array<uint8_t, 3>{255, 0, 0}));
	// Slot 1 is the heaviest, so bone 11 moves to the front and the others follow in their old
	// order. The indices must move with the weights.
	EXPECT_EQ((std::array<uint8_t, 4>{second.boneindices[0], second.boneindices[1], second.boneindices[2], second.boneindices[3]}), (std::array<uint8_t, 4>{11, 10, 12, 13}));
	EXPECT_EQ(second.displacement, 128);
	EXPECT_EQ((std::array<uint8_t, 4>{second.color[0], second.color[1], second.color[2], second.color[3]}), (std::array<uint8_t, 4>{255, 128, 0, 255}));

	// Vertex 2 gets no face normal either: vertices 1 to 4 all sit at the origin, so neither of
	// its triangles has an area.
	EXPECT_EQ((std::array<int8_t, 4>{queued->vertices[2].tangentframe[0], queued->vertices[2].tangentframe[1], queued->vertices[2].tangentframe[2], queued->vertices[2].tangentframe[3]}),
		(std::array<int8_t, 4>{0, 0, 0, 127}));

	MeshUploadExpectNear(MeshUploadRotate(queued->vertices[3], Vec3(0, 0, 1)), Vec3(0, 1, 0), "normal");
	MeshUploadExpectNear(MeshUploadRotate(queued->vertices[3], Vec3(1, 0, 0)), Vec3(1, 0, 0), "tangent made square to the normal");

	MeshUploadExpectNear(MeshUploadRotate(queued->vertices[4], Vec3(0, 0, 1)), Vec3(0, 0, -1), "normal of any length");
	EXPECT_EQ(queued->vertices[4].displacement, 255) << "clamped";

	EXPECT_EQ(queued->vertices.size(), mesh->vertices.size());
	EXPECT_EQ(mesh->rendermesh->boundsmin, Vec3(0, 0, 0));
	EXPECT_EQ(mesh->rendermesh->boundsmax, Vec3(1, 2, 3));
}

TEST_F(MeshUploadTest, PrimitivesPackAttributesAndValueBytesUnlessAllCarryOnlyTheEdgeBits)
{
	auto mesh = CreateMesh(3, std::vector<Vertex>(3), {0, 1, 2, 2, 1, 0, 0, 2, 1});
	// Two records for three polygons, so that Submit has to add the third.
	mesh->primitives.resize(2);
	// 31 holds bit 16 besides the edge bits 1, 2, 4 and 8, and this one record is enough to have
	// the whole list sent.
	mesh->primitives[0].attributes = 31;
	mesh->primitives[0].values[0] = 1.0f;
	mesh->primitives[0].values[1] = 0.5f;
	mesh->primitives[0].values[2] = 1.25f;
	mesh->primitives[0].values[3] = -0.25f;
	mesh->Submit();
	ASSERT_TRUE(Queued(*mesh));
	// A reference into the queued copy, which the next Submit replaces; that is why later checks
	// call Queued again.
	const auto& packed = Queued(*mesh)->primitives;
	ASSERT_EQ(packed.size(), 3u) << "grown to the polygon count";
	EXPECT_EQ(mesh->primitives.size(), 3u);
	EXPECT_EQ(packed[0].words[0], 31u);
	// Each value keeps its fraction, scaled to 255, with the first in the lowest byte: 1.0 gives
	// 0, 0.5 gives 128, 1.25 gives 64 and -0.25 wraps to 0.75, giving 191.
	EXPECT_EQ(packed[0].words[1], 0u | (128u << 8) | (64u << 16) | (191u << 24));
	EXPECT_EQ(packed[0].words[2], 0u);
	EXPECT_EQ(packed[1].words[0], 0u);

	// 15 is just the four edge bits, so nothing is sent although the mesh still has its records.
	for (Primitive& primitive : mesh->primitives) primitive.attributes = 15;
	mesh->Submit();
	EXPECT_TRUE(Queued(*mesh)->primitives.empty());

	auto bare = CreateMesh(3, std::vector<Vertex>(3), {0, 1, 2});
	bare->Submit();
	EXPECT_TRUE(Queued(*bare)->primitives.empty()) << "no records, none sent";
	EXPECT_TRUE(bare->primitives.empty());
}

TEST_F(MeshUploadTest, TriangleIndicesAreReorderedForTheCacheWithTheirWindingsAndOthersGoAsTheyAre)
{
	// A grid of 16 by 16 squares, its triangles in a scrambled order.
	std::vector<Vertex> vertices(17 * 17);
	std::vector<std::array<uint32_t, 3>> grid;
	for (uint32_t row = 0; row < 16; ++row)
	{
		for (uint32_t column = 0; column < 16; ++column)
		{
			// A row has 17 vertices for 16 squares. Row 1, column 2 starts at 19 and gives (19,
			// 20, 36) and (36, 20, 37).
			const uint32_t corner = row * 17 + column;
			grid.push_back({corner, corner + 1, corner + 17});
			grid.push_back({corner + 17, corner + 1, corner + 18});
		}
	}
	// A fixed seed repeats the same shuffle from run to run, so the check below that the order
	// changed does not depend on chance.
	std::mt19937 scramble(20261217);
	std::shuffle(grid.begin(), grid.end(), scramble);
	std::vector<uint32_t> indices;
	for (const auto& triangle : grid) indices.insert(indices.end(), triangle.begin(), triangle.end());
	auto mesh = CreateMesh(3, vertices, indices);
	mesh->Submit();
	// Compares the triangles whatever their order or starting corner, so a lost, doubled or
	// flipped one would show.
	EXPECT_EQ(MeshUploadTriangles(Queued(*mesh)->indices), MeshUploadTriangles(indices));
	EXPECT_NE(Queued(*mesh)->indices, indices);
	EXPECT_EQ(mesh->indices, indices) << "the mesh keeps its own order";

	auto quads = CreateMesh(4, std::vector<Vertex>(8), {7, 6, 5, 4, 0, 1, 2, 3});
	quads->Submit();
	EXPECT_EQ(Queued(*quads)->indices, (std::vector<uint32_t>{7, 6, 5, 4, 0, 1, 2, 3}));
}

TEST_F(MeshUploadTest, IndicesPastTheVerticesAreNeverSentAndTheOldCopyStays)
{
	auto mesh = CreateMesh(3, std::vector<Vertex>(3), {0, 1, 2});
	mesh->Submit();
	// Holds on to the queued copy, so that the comparisons below tell whether it was replaced, not
	// merely whether its content matches.
	const auto before = Queued(*mesh);
	// Written past the setters, which would refuse index 3 on three vertices, so Submit has to
	// catch it.
	mesh->indices[2] = 3;
	int32_t posted = 0;
	EXPECT_EQ(PrintedLines([&] { posted = Posted([&] { mesh->Submit(); }); }), (std::vector<std::string>{"Error: Indice out of range."}));
	EXPECT_EQ(posted, 0);
	EXPECT_EQ(Queued(*mesh), before);

	mesh->indices = {0, 1};
	EXPECT_EQ(PrintedLines([&] { mesh->Submit(); }), (std::vector<std::string>{"Error: Invalid mesh indices array size."}));
	EXPECT_EQ(Queued(*mesh), before);

	// A polygon without area is drawn as nothing and does not stop the upload.
	mesh->indices = {0, 0, 1};
	// Submit is more lenient than Validate, which reports a repeated corner as an error.
	EXPECT_TRUE(PrintedLines([&] { mesh->Submit(); }).empty());
	EXPECT_NE(Queued(*mesh), before);
}

TEST_F(MeshUploadTest, EditsQueueAMeshOnceAndTheFrameSubmitsEachLiveMeshOnce)
{
	auto mesh = CreateMesh(3, {}, {});
	// An empty mesh is not queued on creation; ten calls to Finalize then leave a single entry.
	for (int n = 0; n < 10; ++n) mesh->Finalize();
	auto gone = CreateMesh(3, {}, {});
	gone->AddVertex(1, 1, 1);
	EXPECT_EQ(GetGameEngine()->changedmeshes.size(), 2u);
	// Its entry was counted above, but a destroyed mesh must not add a post to the one expected
	// below.
	gone.reset();

	// These edits come after the mesh was queued. The three vertices found later show that its
	// arrays are read at submit time.
	mesh->AddVertex(0, 0, 0);
	mesh->AddVertex(1, 0, 0);
	mesh->AddVertex(0, 1, 0);
	mesh->AddPrimitive(0, 1, 2, 0);
	EXPECT_EQ(Posted([] { SubmitChangedMeshes(); }), 1);
	EXPECT_TRUE(GetGameEngine()->changedmeshes.empty()) << "the upload's own bounds update is not queued again";
	ASSERT_TRUE(Queued(*mesh));
	EXPECT_EQ(Queued(*mesh)->vertices.size(), 3u);
	EXPECT_EQ(Posted([] { SubmitChangedMeshes(); }), 0);

	// Made with both arrays: queued; empty: not.
	GetGameEngine()->changedmeshes.clear();
	auto full = CreateMesh(3, std::vector<Vertex>(3), {0, 1, 2});
	auto empty = CreateMesh(3, {}, {});
	EXPECT_EQ(GetGameEngine()->changedmeshes.size(), 1u);
	EXPECT_EQ(empty->rendermesh->primitivesize, 3);
	auto quads = CreateMesh(4, {}, {});
	EXPECT_EQ(quads->rendermesh->primitivesize, 4);
	EXPECT_TRUE(quads->rendermesh->material) << "registered: the twin took the default material";
}

TEST_F(MeshUploadTest, MaterialAndSkinnedFlagPostOnlyChanges)
{
	auto mesh = CreateMesh(3, {}, {});
	auto material = CreateMaterial();
	EXPECT_EQ(Posted([&] { mesh->SetMaterial(material); }), 1);
	EXPECT_EQ(mesh->rendermesh->material, material->GetRenderMaterial());
	EXPECT_EQ(mesh->GetMaterial(), material);
	EXPECT_EQ(Posted([&] { mesh->SetMaterial(material); }), 0);
	// Without a material the twin falls back to the manager's default one, which is a change and
	// so posts.
	EXPECT_EQ(Posted([&] { mesh->SetMaterial(nullptr); }), 1);
	EXPECT_EQ(mesh->rendermesh->material, manager->GetDefaultMaterial());

	// Meshes start unskinned, so setting false changes nothing.
	EXPECT_EQ(Posted([&] { mesh->SetSkinned(false); }), 0);
	EXPECT_EQ(Posted([&] { mesh->SetSkinned(true); }), 1);
	EXPECT_TRUE(mesh->rendermesh->skinned);
	EXPECT_EQ(Posted([&] { mesh->SetSkinned(true); }), 0);

	// Destroyed with geometry queued: the twin's entry goes too.
	mesh->indices.clear();
	mesh->Submit();
	ASSERT_TRUE(Queued(*mesh));
	// Kept only as a key for the lookup after the mesh is gone; it must not be dereferenced then.
	const auto* twin = mesh->rendermesh.get();
	mesh.reset();
	EXPECT_EQ(manager->pendingmeshes.count(twin), 0u);
}

// A quad built from positions alone goes up facing the way its triangles wind, as UpdateNormals
// would turn it, while the mesh keeps the normals it was given; a vertex no polygon reaches keeps
// the identity.
TEST_F(MeshUploadTest, VerticesWithoutNormalsGoUpWithTheirPolygonsFaceNormal)
{
	std::vector<Vertex> vertices(5);
	vertices[0].position = Vec3(-1, -1, 0);
	vertices[1].position = Vec3(-1, 1, 0);
	vertices[2].position = Vec3(1, 1, 0);
	vertices[3].position = Vec3(1, -1, 0);
	// Both triangles run clockwise seen from +z, so they face -z. The identity would give +z, so a
	// missing face normal cannot pass.
	auto mesh = CreateMesh(3, vertices, {0, 1, 2, 0, 2, 3});
	ASSERT_TRUE(mesh);
	mesh->Submit();
	const auto queued = Queued(*mesh);
	ASSERT_TRUE(queued);
	const Vec3 face = mesh->GetPrimitiveNormal(0);
	// Stops here if the face normal is zero, since the comparisons below need a real direction.
	ASSERT_EQ(face.Length(), 1.0f);
	for (size_t n = 0; n < 4; ++n)
	{
		MeshUploadExpectNear(MeshUploadRotate(queued->vertices[n], Vec3(0, 0, 1)), face, "face normal");
		EXPECT_EQ(mesh->vertices[n].normal, Vec3()) << n;
	}
	EXPECT_EQ((std::array<int8_t, 4>{queued->vertices[4].tangentframe[0], queued->vertices[4].tangentframe[1], queued->vertices[4].tangentframe[2], queued->vertices[4].tangentframe[3]}),
		(std::array<int8_t, 4>{0, 0, 0, 127}));
}
