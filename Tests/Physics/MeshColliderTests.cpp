/*
 * Checks triangle-mesh collision from building through picking to saving and loading. Helpers turn
 * plain positions into vertices, lay out a flat floor, and pack 32-bit words into a stream, so a
 * test can hold a collider built by Build beside one read by Load. Picks sweep a point, sphere or
 * ellipsoid from a start to an end and report the fraction travelled, the normal, the centre's
 * position and the polygon met. Later tests spoil a sound stream one way at a time to show that a
 * failed Load keeps the tree already held, and go through Mesh, whose collider is made on demand
 * and dropped by edits.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "Classes/Core/PickInfo.h"
#include "Classes/Files/BufferStream.h"
#include "Classes/Files/Print.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Physics/MeshCollider.h"
#include "Platform/Dialogs.h"

using namespace Orvex;

namespace
{
	// Turns dialogs and printing off for the whole test program rather than for one suite, since a
	// global environment's SetUp runs before the first test.
	struct MeshColliderQuiet : ::testing::Environment
	{
		void SetUp() override
		{
			Platform::SetInteractive(false);
			SetPrintEnabled(false);
		}
	};
	// Registration has to happen before the tests are run, which initialising a namespace-scope
	// constant ensures. GoogleTest takes ownership of the environment, so it must not be deleted
	// here.
	const auto* const MeshColliderQuietEnvironment = ::testing::AddGlobalTestEnvironment(new MeshColliderQuiet);

	// Only positions are filled in; the other vertex fields keep whatever a default Vertex holds.
	std::vector<Vertex> MeshColliderVertices(const std::vector<Vec3>& positions)
	{
		std::vector<Vertex> vertices(positions.size());
		for (size_t n = 0; n < positions.size(); ++n) vertices[n].position = positions[n];
		return vertices;
	}

	// A floor of triangles facing up at height y, n x n unit cells from the origin.
	std::shared_ptr<MeshCollider> MeshColliderFloor(int n, float y = 0.0f)
	{
		std::vector<Vec3> positions;
		std::vector<uint32_t> indices;
		// Vertices go row by row along x, n + 1 to a row, so the vertex at (x, z) has index z * (n
		// + 1) + x. The index arithmetic below relies on this order.
		for (int z = 0; z <= n; ++z)
			for (int x = 0; x <= n; ++x) positions.push_back(Vec3(float(x), y, float(z)));
		for (int z = 0; z < n; ++z)
		{
			for (int x = 0; x < n; ++x)
			{
				// The winding decides which side can be hit. With n = 2 the first cell has a = 0,
				// b = 1, c = 3, d = 4 and gives triangles 0,3,1 and 1,3,4; the edges (0,0,1) and
				// (1,0,0) of the first have the cross product (0,1,0), which is up.
				const uint32_t a = uint32_t(z * (n + 1) + x), b = a + 1, c = a + uint32_t(n + 1), d = c + 1;
				indices.insert(indices.end(), {a, c, b, b, c, d});
			}
		}
		auto collider = std::make_shared<MeshCollider>();
		// EXPECT rather than ASSERT, because a fatal assertion returns without a value and so only
		// compiles in a void function.
		EXPECT_TRUE(collider->Build(MeshColliderVertices(positions), indices, 3));
		return collider;
	}

	std::shared_ptr<BufferStream> MeshColliderBytes(const std::vector<uint32_t>& words)
	{
		auto stream = CreateBufferStream();
		stream->Write(words.data(), words.size() * 4);
		// Writing leaves the position at the end, so it is rewound for Load to read from the first
		// word.
		stream->Seek(0);
		return stream;
	}

	// Copies the bits of a float unchanged, so coordinates can sit among the counts and indices of
	// a word list.
	uint32_t MeshColliderFloat(float f)
	{
		uint32_t word = 0;
		std::memcpy(&word, &f, 4);
		return word;
	}
}

TEST(MeshColliderTest, QuadsSplitAndLeavesHoldSixteen)
{
	auto quad = std::make_shared<MeshCollider>();
	ASSERT_TRUE(quad->Build(MeshColliderVertices({Vec3(0, 0, 0), Vec3(0, 0, 1), Vec3(1, 0, 1), Vec3(1, 0, 0)}), {0, 1, 2, 3}, 4));
	// A quad 0,1,2,3 becomes two triangles sharing the diagonal 0-2, in this exact order. Two
	// triangles per quad is also what lets a triangle number be turned back into a polygon number.
	ASSERT_EQ(quad->tree->triangles.size(), 2u);
	EXPECT_EQ(quad->tree->triangles[0], (std::array<uint32_t, 3>{0, 1, 2}));
	EXPECT_EQ(quad->tree->triangles[1], (std::array<uint32_t, 3>{2, 3, 0}));
	EXPECT_TRUE(quad->tree->centroids.empty());

	// Sixteen triangles still fit one leaf, while seventeen split at the median: 17 / 2 rounds
	// down to 8 on the left and leaves 9 on the right.
	for (const auto& [count, left, right] : {std::tuple{16u, 16u, 0u}, std::tuple{17u, 8u, 9u}})
	{
		std::vector<Vec3> positions;
		std::vector<uint32_t> indices;
		for (uint32_t t = 0; t < count; ++t)
		{
			const float x = float(t) * 2.0f;
			positions.insert(positions.end(), {Vec3(x, 0, 0), Vec3(x, 0, 1), Vec3(x + 1, 0, 0)});
			indices.insert(indices.end(), {t * 3, t * 3 + 1, t * 3 + 2});
		}
		MeshCollider collider;
		ASSERT_TRUE(collider.Build(MeshColliderVertices(positions), indices, 3));
		const auto& root = *collider.tree->root;
		if (right == 0)
		{
			EXPECT_EQ(root.triangles.size(), left);
			EXPECT_EQ(collider.tree->leaves.size(), 1u);
			continue;
		}
		EXPECT_TRUE(root.triangles.empty());
		EXPECT_EQ(root.left->triangles.size(), left);
		EXPECT_EQ(root.right->triangles.size(), right);
		// Split along x, the longest extent: the left half holds the lower centroids.
		EXPECT_LT(root.left->max.x, root.right->min.x + 1.01f);
	}

	// Refused in turn: no vertices, no indices, polygons of two corners, and index 3 where only 0
	// to 2 exist. None of them may leave a tree behind, so the same collider can still be built
	// afterwards.
	MeshCollider refused;
	EXPECT_FALSE(refused.Build({}, {0, 1, 2}, 3));
	EXPECT_FALSE(refused.Build(MeshColliderVertices({Vec3(), Vec3(), Vec3()}), {}, 3));
	EXPECT_FALSE(refused.Build(MeshColliderVertices({Vec3(), Vec3(), Vec3()}), {0, 1}, 2));
	EXPECT_FALSE(refused.Build(MeshColliderVertices({Vec3(), Vec3(), Vec3()}), {0, 1, 3}, 3));
	EXPECT_EQ(refused.tree, nullptr);
	ASSERT_TRUE(refused.Build(MeshColliderVertices({Vec3(), Vec3(1, 0, 0), Vec3(0, 0, 1)}), {0, 1, 2}, 3));
	// A collider that already holds a tree throws on a second Build instead of replacing the tree.
	EXPECT_THROW(refused.Build(MeshColliderVertices({Vec3(), Vec3(1, 0, 0), Vec3(0, 0, 1)}), {0, 1, 2}, 3), RuntimeErrorException);
}

TEST(MeshColliderTest, SweptSpheresMeetFacesEdgesAndCorners)
{
	auto floor = MeshColliderFloor(2);
	const struct
	{
		const char* name;
		Vec3 start, end;
		float radius;
		bool hit;
		// The fraction of the way from start to end. A negative value marks a case that must hit
		// but whose exact fraction and normal are not compared, as for the corner.
		float t;
		Vec3 normal;
	} cases[] = {
		{"touching at the end", Vec3(0.5f, 1, 0.5f), Vec3(0.5f, 0, 0.5f), 0.0f, true, 1.0f, Vec3(0, 1, 0)},
		{"stopping short", Vec3(0.5f, 1, 0.5f), Vec3(0.5f, 0.01f, 0.5f), 0.0f, false, 0, Vec3()},
		{"sphere on the face", Vec3(0.5f, 2, 0.5f), Vec3(0.5f, -2, 0.5f), 0.5f, true, 0.375f, Vec3(0, 1, 0)},
		{"moving away", Vec3(0.5f, 0.1f, 0.5f), Vec3(0.5f, 3, 0.5f), 0.5f, false, 0, Vec3()},
		{"from below", Vec3(0.5f, -1, 0.5f), Vec3(0.5f, 1, 0.5f), 0.0f, false, 0, Vec3()},
		{"beside the edge", Vec3(2.2f, 1, 0.5f), Vec3(2.2f, -1, 0.5f), 0.25f, true, 0.425f, Vec3(0.8f, 0.6f, 0)},
		{"beside the corner", Vec3(2.2f, 1, 2.2f), Vec3(2.2f, -1, 2.2f), 0.5f, true, -1.0f, Vec3()},
		{"too far beside", Vec3(2.3f, 1, 0.5f), Vec3(2.3f, -1, 0.5f), 0.25f, false, 0, Vec3()},
	};
	// Two cases worked out: the sphere of radius 0.5 falling from y 2 to -2 touches when its
	// centre is at 0.5, so t = 1.5 / 4 = 0.375. Beside the edge at x 2 the centre is 0.2 out, so
	// radius 0.25 touches at height sqrt(0.0625 - 0.04) = 0.15, giving t = 0.85 / 2 = 0.425 and
	// normal (0.2, 0.15) / 0.25 = (0.8, 0.6).
	for (const auto& c : cases)
	{
		PickInfo pick;
		ASSERT_EQ(floor->Pick(c.start, c.end, c.radius, true, pick), c.hit) << c.name;
		if (!c.hit) continue;
		if (c.t >= 0.0f)
		{
			EXPECT_NEAR(pick.distance, c.t, 1e-4f) << c.name;
			EXPECT_NEAR(pick.normal.x, c.normal.x, 1e-3f) << c.name;
			EXPECT_NEAR(pick.normal.y, c.normal.y, 1e-3f) << c.name;
			EXPECT_NEAR(pick.normal.z, c.normal.z, 1e-3f) << c.name;
		}
		// The normal points from what was touched to the sphere's centre there.
		const Vec3 centre = c.start + (c.end - c.start) * pick.distance;
		EXPECT_GT(pick.normal.y, 0.0f) << c.name;
		// The reported position is the sphere's centre at the touch, not the point touched: for
		// the sphere on the face it is y 2 - 4 * 0.375 = 0.5.
		EXPECT_NEAR(pick.position.y, centre.y, 1e-5f) << c.name;
	}
}

TEST(MeshColliderTest, ClosestFindsTheNearerOfStackedTriangles)
{
	// The upper triangle comes second, so tree order meets the lower one first.
	const auto vertices = MeshColliderVertices({Vec3(0, 0, 0), Vec3(0, 0, 1), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 1, 1), Vec3(1, 1, 0)});
	MeshCollider collider;
	ASSERT_TRUE(collider.Build(vertices, {0, 1, 2, 3, 4, 5}, 3));
	PickInfo nearest, first;
	ASSERT_TRUE(collider.Pick(Vec3(0.2f, 5, 0.2f), Vec3(0.2f, -5, 0.2f), 0.0f, true, nearest));
	EXPECT_EQ(nearest.face, 1);
	EXPECT_NEAR(nearest.position.y, 1.0f, 1e-5f);
	// Without the closest flag the search may stop at the first triangle it meets, so the lower
	// one is reported although the upper one is nearer to the start.
	ASSERT_TRUE(collider.Pick(Vec3(0.2f, 5, 0.2f), Vec3(0.2f, -5, 0.2f), 0.0f, false, first));
	EXPECT_EQ(first.face, 0);
}

TEST(MeshColliderTest, AFlatEllipsoidRestsOnItsShortRadius)
{
	auto floor = MeshColliderFloor(4);
	PickInfo pick;
	ASSERT_TRUE(floor->Pick(Vec3(2, 3, 2), Vec3(2, -3, 2), Vec3(1, 0.1f, 1), true, pick));
	EXPECT_NEAR(pick.position.y, 0.1f, 1e-4f);
	EXPECT_NEAR(pick.normal.y, 1.0f, 1e-4f);
	// Wide across: it catches the floor's edge from beside it, where a sphere of the short
	// radius would fall past.
	PickInfo wide, thin;
	// The floor ends at x 4 and the path runs at 4.5, so the gap of 0.5 is within the wide radius
	// of 1 and beyond the thin one of 0.1.
	EXPECT_TRUE(floor->Pick(Vec3(4.5f, 3, 2), Vec3(4.5f, -3, 2), Vec3(1, 0.1f, 1), true, wide));
	EXPECT_FALSE(floor->Pick(Vec3(4.5f, 3, 2), Vec3(4.5f, -3, 2), Vec3(0.1f, 0.1f, 0.1f), true, thin));
}

TEST(MeshColliderTest, BoxesAndSpheresAreSweptToo)
{
	MeshCollider::Hit hit;
	// A segment is a start and a displacement, not two end points: this one runs from y 5 to y -5.
	const MeshCollider::Segment down{Vec3(0.5f, 5, 0.5f), Vec3(0, -10, 0)};
	ASSERT_TRUE(MeshCollider::SweepSphereBox(down, 0.5f, Vec3(0, 0, 0), Vec3(1, 1, 1), hit));
	// The centre stops half a unit above the top at y 1, so t = (5 - 1.5) / 10 = 0.35.
	EXPECT_NEAR(hit.t, 0.35f, 1e-5f);
	EXPECT_NEAR(hit.normal.y, 1.0f, 1e-5f);
	// Already nearer: the box cannot do better.
	EXPECT_FALSE(MeshCollider::SweepSphereBox(down, 0.5f, Vec3(0, -2, 0), Vec3(1, -1, 1), hit));
	// The lower box, with its top at y -1, would be met at (5 + 0.5) / 10 = 0.55. The hit passed
	// in acts as the limit to beat, and a sweep that does not beat it leaves it unchanged.
	EXPECT_NEAR(hit.t, 0.35f, 1e-5f);

	MeshCollider::Hit beside;
	EXPECT_TRUE(MeshCollider::SweepSphereBox({Vec3(1.3f, 5, 0.5f), Vec3(0, -10, 0)}, 0.5f, Vec3(0, 0, 0), Vec3(1, 1, 1), beside));
	// The centre passes 0.3 beyond the side at x 1, so the edge is touched with a normal of about
	// (0.3, 0.4) / 0.5 = (0.6, 0.8).
	EXPECT_GT(beside.normal.x, 0.5f);

	MeshCollider::Hit ball;
	ASSERT_TRUE(MeshCollider::SweepSphereSphere({Vec3(-5, 0, 0), Vec3(10, 0, 0)}, 0.5f, Vec3(0, 0, 0), 1.0f, ball));
	// The centres are 0.5 + 1 = 1.5 apart at the touch, so the moving one has gone from x -5 to
	// -1.5, which is 3.5 of 10.
	EXPECT_NEAR(ball.t, 0.35f, 1e-5f);
	EXPECT_NEAR(ball.normal.x, -1.0f, 1e-5f);
	MeshCollider::Hit still;
	EXPECT_FALSE(MeshCollider::SweepSphereSphere({Vec3(-5, 0, 0), Vec3()}, 0.5f, Vec3(), 1.0f, still));
}

TEST(MeshColliderTest, SavedTreesLoadAndPickAlike)
{
	// 6 x 6 cells make 72 triangles, more than one leaf holds, so inner nodes are saved and loaded
	// as well.
	auto floor = MeshColliderFloor(6);
	for (bool swap : {false, true})
	{
		auto stream = CreateBufferStream();
		floor->Save(stream, swap);
		stream->Seek(0);
		MeshCollider loaded;
		ASSERT_TRUE(loaded.Load(stream, swap));
		EXPECT_EQ(loaded.tree->leaves.size(), floor->tree->leaves.size());
		for (const Vec3& at : {Vec3(0.3f, 0, 0.7f), Vec3(5.5f, 0, 5.1f), Vec3(3, 0, 2.5f)})
		{
			PickInfo a, b;
			ASSERT_TRUE(floor->Pick(at + Vec3(0, 1, 0), at - Vec3(0, 1, 0), 0.1f, true, a));
			ASSERT_TRUE(loaded.Pick(at + Vec3(0, 1, 0), at - Vec3(0, 1, 0), 0.1f, true, b));
			EXPECT_EQ(a.face, b.face);
			// Compared exactly: coordinates must survive the round trip bit for bit, with the same
			// swap flag given to Save and Load.
			EXPECT_EQ(a.distance, b.distance);
		}
	}

	// Vertices but no triangles: a tree without a root, which finds nothing.
	MeshCollider empty;
	// The words are one vertex, its three coordinates and a triangle count of 0. No node follows,
	// so the stream may end there.
	ASSERT_TRUE(empty.Load(MeshColliderBytes({1, 0, 0, 0, 0}), false));
	ASSERT_NE(empty.tree, nullptr);
	EXPECT_EQ(empty.tree->root, nullptr);
	PickInfo none;
	EXPECT_FALSE(empty.Pick(Vec3(0, 1, 0), Vec3(0, -1, 0), 1.0f, true, none));
	EXPECT_FALSE(empty.Load(MeshColliderBytes({0}), false));
}

TEST(MeshColliderTest, HostileStreamsLeaveTheOldTree)
{
	const uint32_t one = MeshColliderFloat(1.0f);
	// Three vertices, one triangle and a leaf holding it: the sound stream the others spoil.
	const std::vector<uint32_t> head = {3, 0, 0, 0, one, 0, 0, 0, 0, one, 1, 0, 1, 2};
	const std::vector<uint32_t> box = {0, 0, 0, one, 0, one};
	std::vector<uint32_t> sound = head;
	sound.insert(sound.end(), box.begin(), box.end());
	// One entry in the leaf: triangle 0.
	sound.insert(sound.end(), {1, 0});

	std::vector<uint32_t> pastVertices = sound;
	// Word 12 is the triangle's second index: after the count and nine coordinates come the
	// triangle count at 10 and the indices at 11 to 13. Three vertices allow at most index 2.
	pastVertices[12] = 3;
	std::vector<uint32_t> pastTriangles = sound;
	pastTriangles.back() = 1;
	std::vector<uint32_t> wideLeaf = head;
	wideLeaf.insert(wideLeaf.end(), box.begin(), box.end());
	// Seventeen entries, one more than a leaf may hold. Each names the valid triangle 0, so the
	// count alone is at fault.
	wideLeaf.push_back(17);
	wideLeaf.insert(wideLeaf.end(), 17, 0);
	std::vector<uint32_t> deepChain = head;
	// A node without entries must be followed by a child, so each of these opens another and no
	// leaf is ever reached. Load has to refuse such depth rather than follow it down.
	for (int n = 0; n < 100000; ++n)
	{
		deepChain.insert(deepChain.end(), box.begin(), box.end());
		deepChain.push_back(0);
	}
	// Claims 0x7FFFFFFF triangles with a single word left, so the count has to be checked against
	// what the stream still holds.
	std::vector<uint32_t> shortTriangles = {3, 0, 0, 0, one, 0, 0, 0, 0, one, 0x7FFFFFFF, 0};

	const struct
	{
		const char* name;
		std::vector<uint32_t> words;
	} cases[] = {
		{"huge vertex count", {0xFFFFFFFFu, 0, 0, 0, 0}},
		{"index past the vertices", pastVertices},
		{"leaf entry past the triangles", pastTriangles},
		{"17-entry leaf", wideLeaf},
		{"100,000-deep chain", deepChain},
		{"triangles past the end", shortTriangles},
		{"cut short", std::vector<uint32_t>(sound.begin(), sound.end() - 1)},
	};
	auto floor = MeshColliderFloor(1);
	for (const auto& c : cases)
	{
		EXPECT_FALSE(floor->Load(MeshColliderBytes(c.words), false)) << c.name;
		// The floor built before the loop must still answer after each refused load, so Load may
		// replace the tree only once everything has been read and checked.
		PickInfo pick;
		EXPECT_TRUE(floor->Pick(Vec3(0.5f, 1, 0.5f), Vec3(0.5f, -1, 0.5f), 0.0f, true, pick)) << c.name;
	}
	// The unspoiled stream loads, so the refusals above come from what was changed in it.
	MeshCollider fine;
	EXPECT_TRUE(fine.Load(MeshColliderBytes(sound), false));
}

TEST(MeshColliderTest, MeshesPickTheirPolygons)
{
	auto quads = CreateMesh(4, {}, {});
	for (const Vec3& p : {Vec3(0, 0, 0), Vec3(0, 0, 1), Vec3(1, 0, 1), Vec3(1, 0, 0), Vec3(2, 0, 1), Vec3(2, 0, 0)}) quads->AddVertex(p.x, p.y, p.z);
	quads->AddPrimitive(0, 1, 2, 3, 0);
	quads->AddPrimitive(3, 2, 4, 5, 0);
	PickInfo pick;
	ASSERT_TRUE(quads->Pick(Vec3(1.5f, 1, 0.2f), Vec3(1.5f, -1, 0.2f), pick, Vec3(0.0f), true));
	// Faces count polygons, not triangles: the point lies in the second triangle of the second
	// quad, triangle 3, and 3 / 2 gives polygon 1.
	EXPECT_EQ(pick.face, 1);
	EXPECT_EQ(pick.GetMesh(), quads);
	EXPECT_NE(quads->collider, nullptr);

	// An edit drops the collision mesh; the next pick sees the new geometry.
	PickInfo missed;
	// Nothing is at x 3.5 yet. This pick runs against the collision mesh of the two quads, which
	// would keep missing if it outlived the edit below.
	EXPECT_FALSE(quads->Pick(Vec3(3.5f, 1, 0.5f), Vec3(3.5f, -1, 0.5f), missed, Vec3(0.0f), true));
	const uint32_t a = quads->AddVertex(3, 0, 1), b = quads->AddVertex(4, 0, 1), c = quads->AddVertex(4, 0, 0);
	EXPECT_EQ(quads->collider, nullptr);
	quads->AddPrimitive(5, a, b, c, 0);
	PickInfo found;
	ASSERT_TRUE(quads->Pick(Vec3(3.5f, 1, 0.5f), Vec3(3.5f, -1, 0.5f), found, Vec3(0.0f), true));
	EXPECT_EQ(found.face, 2);

	// Lines form no triangles, and a mesh without vertices has nothing to build from. Both picks
	// must simply miss, even with a radius of 1.
	auto lines = CreateMesh(2, {}, {});
	lines->AddVertex(0, 0, 0);
	lines->AddVertex(1, 0, 0);
	lines->AddPrimitive(0, 1, 0);
	PickInfo none;
	EXPECT_FALSE(lines->Pick(Vec3(0.5f, 1, 0), Vec3(0.5f, -1, 0), none, Vec3(1.0f), true));
	EXPECT_FALSE(CreateMesh(3, {}, {})->Pick(Vec3(0.5f, 1, 0), Vec3(0.5f, -1, 0), none, Vec3(1.0f), true));
}
