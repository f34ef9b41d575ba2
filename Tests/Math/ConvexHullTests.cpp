/*
 * Checks convex hulls in three ways: the shape builders must give closed solids with outward
 * planes, the queries must agree with plain box arithmetic, and edges, copies and meshes must
 * follow the hull. The random comparisons set a box hull against an Aabb of the same size and
 * mostly pass over samples so near a surface that rounding could decide. The mesh tests build
 * meshes before material groups, then change vertices and visibility and look at each mesh again.
 */
#include <cmath>

#include "Classes/Assets/Material.h"
#include "Classes/Core/PickInfo.h"
#include "Classes/Math/ConvexHull.h"
#include "Classes/Math/Mat4.h"
#include "Classes/Models/Mesh.h"
#include "Classes/SceneObjects/Face.h"
#include "MathTestSupport.h"

using namespace Orvex;
using Orvex::Testing::RaisedBy;
using Orvex::Testing::Uniform;

namespace
{
	using Hull = std::shared_ptr<Core::ConvexHull>;

	Vec3 RandomPoint(double range)
	{
		// Braces evaluate left to right, so x, y and z are drawn in a fixed order and a seeded run
		// repeats.
		return {float(Uniform(-range, range)), float(Uniform(-range, range)), float(Uniform(-range, range))};
	}

	// Closed, consistent and outward: what every builder must give.
	void ExpectSound(const Hull& hull, int vertices, int faces, int edges)
	{
		ASSERT_TRUE(hull);
		EXPECT_EQ(int(hull->vertices.size()), vertices);
		EXPECT_EQ(hull->CountFaces(), faces);
		EXPECT_EQ(int(hull->edges.size()), edges);
		// Euler's formula for a closed solid: a box has 8 - 12 + 6 = 2. The counts already match
		// the hull, so this also catches a wrong row in the callers.
		EXPECT_EQ(vertices - edges + faces, 2);
		for (const auto& edge : hull->edges)
		{
			// Two different faces on every edge mean that the surface has no hole.
			EXPECT_TRUE(edge->first && edge->second);
			EXPECT_NE(edge->first, edge->second);
		}
		for (const auto& face : hull->faces)
		{
			EXPECT_NEAR(face->plane.GetNormal().Length(), 1.0f, 1e-5);
			// No vertex may lie in front of any face, which proves both that the hull is convex
			// and that its normals point outward; 1e-3 leaves room for rounding.
			for (const Vec3& v : hull->vertices) EXPECT_LE(face->plane.DistanceToPoint(v), 1e-3f);
		}
	}

	bool InBox(const Vec3& p, const Vec3& half)
	{
		return std::fabs(p.x) <= half.x && std::fabs(p.y) <= half.y && std::fabs(p.z) <= half.z;
	}

	bool Overlap(const Aabb& a, const Aabb& b)
	{
		// Touching boxes count as overlapping.
		return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y && a.min.z <= b.max.z && b.min.z <= a.max.z;
	}

	// How far apart two boxes are along the axis that separates them most (negative when they overlap).
	float Gap(const Aabb& a, const Aabb& b)
	{
		float gap = -1e9f;
		// One of the two differences is positive on an axis where the boxes are apart: 0 to 1
		// against 3 to 4 gives 2. The largest over the three axes decides, since one separating
		// axis is enough.
		for (int axis = 0; axis < 3; ++axis) gap = std::max({gap, b.min[axis] - a.max[axis], a.min[axis] - b.max[axis]});
		return gap;
	}
}

TEST(ConvexHullTest, ShapesAreClosedAndOutward)
{
	ExpectSound(CreateBoxHull(2, 2, 2), 8, 6, 12);
	ExpectSound(CreateWedgeHull(2, 2, 2), 6, 5, 9);
	// A cone with n sides has n + 1 vertices, n + 1 faces with the base, and 2n edges.
	ExpectSound(CreateConeHull(2, 3, 2, 4), 5, 5, 8);
	ExpectSound(CreateConeHull(2, 3, 1, 16), 17, 17, 32);
	ExpectSound(CreateCylinderHull(2, 2, 2, 3), 6, 5, 9);
	// A cylinder with n sides has 2n vertices, n + 2 faces and 3n edges: 24, 14 and 36 for 12.
	ExpectSound(CreateCylinderHull(3, 1, 2, 12), 24, 14, 36);
	ExpectSound(CreateSphereHull(2, 2, 2, 4), 6, 8, 12);
	ExpectSound(CreateSphereHull(2, 2, 2, 6), 14, 18, 30);
	// With n segments there are n / 2 - 1 rings, rounded down, between two poles. For 7 that is 2
	// rings: 7 x 2 + 2 = 16 vertices, 7 x 3 = 21 faces and 14 + 21 = 35 edges.
	ExpectSound(CreateSphereHull(2, 4, 3, 7), 16, 21, 35);
	// Too few sides give null, not a flat hull. Cones and cylinders need 3; a sphere needs 4, as 3
	// would leave no ring between the poles.
	EXPECT_FALSE(CreateConeHull(2, 2, 2, 2));
	EXPECT_FALSE(CreateCylinderHull(2, 2, 2, 2));
	EXPECT_FALSE(CreateSphereHull(2, 2, 2, 3));

	const Hull box = CreateBoxHull(2, 2, 2);
	// Builders take full sizes and centre the hull on the origin, so 2 reaches from -1 to 1.
	EXPECT_EQ(box->bounds.min, Vec3(-1));
	EXPECT_EQ(box->bounds.max, Vec3(1));
	const Hull cone = CreateConeHull(2, 2, 2, 4);
	// The base comes first and has a group of its own; the sides share group 1.
	EXPECT_EQ(cone->GetFace(0)->group, 0);
	for (int n = 1; n < 5; ++n) EXPECT_EQ(cone->GetFace(n)->group, 1);
	const Hull wedge = CreateWedgeHull(2, 2, 2);
	int triangles = 0;
	for (const auto& face : wedge->faces) triangles += face->CountCorners() == 3;
	EXPECT_EQ(triangles, 2);
}

TEST(ConvexHullTest, ContainmentAgreesWithTheBox)
{
	// Half of the 3 x 2 x 1 size given to the hull.
	const Vec3 half(1.5f, 1, 0.5f);
	const Hull hull = CreateBoxHull(3, 2, 1);
	for (int n = 0; n < 5000; ++n)
	{
		const Vec3 p = RandomPoint(2);
		const Vec3 gap(std::fabs(std::fabs(p.x) - half.x), std::fabs(std::fabs(p.y) - half.y), std::fabs(std::fabs(p.z) - half.z));
		// A point this near to one of the face planes could fall on either side by rounding, so
		// neither answer is held against the hull.
		if (std::min({gap.x, gap.y, gap.z}) < 1e-4f) continue;
		EXPECT_EQ(hull->ContainsPoint(p), InBox(p, half)) << n;
		EXPECT_EQ(hull->ContainsPoint(dVec3(p), 0.0), InBox(p, half)) << n;

		const Aabb box(RandomPoint(2), RandomPoint(2));
		// Two random corners are in no particular order. The six-number constructor sorts them on
		// each axis, while the two-vector one above keeps them as given.
		const Aabb sorted(box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z);
		const Aabb bounds(-half, half);
		EXPECT_EQ(hull->Contains(sorted), bounds.Contains(sorted)) << n;
		// Boxes that only just touch or only just miss are left out, as the two tests may round
		// differently there.
		if (std::fabs(Gap(bounds, sorted)) > 1e-4f)
		{
			EXPECT_EQ(hull->IntersectsAabb(sorted), Overlap(bounds, sorted)) << n;
			Hull other = CreateBoxHull(sorted.size.x, sorted.size.y, sorted.size.z);
			// The hull is built around the origin, so it is moved to the box's centre, and its
			// planes are brought up to date before it is tested.
			other->Translate(sorted.center.x, sorted.center.y, sorted.center.z);
			other->UpdatePlanes();
			EXPECT_EQ(hull->IntersectsHull(other), Overlap(bounds, sorted)) << n;
		}
		// A segment meets the hull when it meets the box.
		const Vec3 p0 = RandomPoint(3), p1 = RandomPoint(3);
		EXPECT_EQ(hull->IntersectsLine(p0, p1), bounds.IntersectsLine(p0, p1)) << n;
	}
}

TEST(ConvexHullTest, SphereHullContainsWhatItsPlanesBound)
{
	const Hull sphere = CreateSphereHull(2, 2, 2, 16);
	for (int n = 0; n < 3000; ++n)
	{
		const Vec3 p = RandomPoint(1.2);
		// Between 0.9 and just above 1 the answer depends on where the flat faces lie, so nothing
		// is checked there.
		const float length = p.Length();
		// Inside the inscribed ball, inside the hull; outside the ball through its vertices, outside.
		if (length < 0.9f) EXPECT_TRUE(sphere->ContainsPoint(p)) << n;
		if (length > 1.0f + 1e-4f) EXPECT_FALSE(sphere->ContainsPoint(p)) << n;
	}
}

TEST(ConvexHullTest, PartTables)
{
	const Hull empty = CreateConvexHull();
	// Without faces no plane can reject a point, so an empty hull contains everything. Callers
	// cannot read containment as proof that there is a hull.
	EXPECT_TRUE(empty->ContainsPoint(Vec3(100)));
	empty->UpdateBounds();
	EXPECT_EQ(empty->bounds.radius, 0.0f);

	const Hull box = CreateBoxHull(2, 2, 2);
	EXPECT_EQ(RaisedBy([&] { box->GetFace(-1); }), "Face index out of range.");
	EXPECT_EQ(RaisedBy([&] { box->GetFace(6); }), "Face index out of range.");
	EXPECT_EQ(box->GetFace(0), box->faces[0]);
	EXPECT_TRUE(box->ContainsPoint(Vec3(0)));
	// A point exactly on a face is inside.
	EXPECT_TRUE(box->ContainsPoint(Vec3(1, 0, 0)));
	EXPECT_FALSE(box->ContainsPoint(Vec3(1.1f, 0, 0)));
	// The radius widens the hull: 1.1 is 0.1 outside the face at 1, within 0.2.
	EXPECT_TRUE(box->ContainsPoint(Vec3(1.1f, 0, 0), 0.2f));
	EXPECT_TRUE(box->Contains(Aabb(Vec3(-0.5f), Vec3(0.5f))));
	EXPECT_FALSE(box->Contains(Aabb(Vec3(0), Vec3(1.5f, 0.5f, 0.5f))));
	EXPECT_TRUE(box->Contains(dAabb(dVec3(-0.5), dVec3(0.5))));
	EXPECT_TRUE(box->IntersectsPlane(Plane(1, 0, 0, 0), 0));
	// The plane x = 2 is one unit past the box.
	EXPECT_FALSE(box->IntersectsPlane(Plane(1, 0, 0, -2), 0));
	EXPECT_FALSE(box->IntersectsLine(Vec3(-3, 3, 0), Vec3(3, 3, 0)));
	EXPECT_TRUE(box->IntersectsLine(Vec3(-3, 0, 0), Vec3(3, 0, 0)));
	// A segment that lies wholly inside meets the hull although it crosses no face; Pick below
	// gives the opposite answer for a start inside.
	EXPECT_TRUE(box->IntersectsLine(Vec3(0), Vec3(0.5f, 0, 0)));
	EXPECT_TRUE(box->IntersectsAabb(Aabb(Vec3(-0.2f), Vec3(0.2f))));
	EXPECT_FALSE(box->IntersectsAabb(Aabb(Vec3(3, -0.2f, -0.2f), Vec3(3.4f, 0.2f, 0.2f))));

	PickInfo pick;
	pick.face = 7;
	ASSERT_TRUE(box->Pick(Vec3(-3, 0, 0), Vec3(3, 0, 0), pick, 0, false, false));
	EXPECT_EQ(pick.position, Vec3(-1, 0, 0));
	EXPECT_EQ(pick.normal, Vec3(-1, 0, 0));
	// Pick leaves the face number as the caller set it and hands the hit face back as the picked
	// object.
	EXPECT_EQ(pick.face, 7);
	const auto face = std::dynamic_pointer_cast<Face>(pick.GetObject());
	ASSERT_TRUE(face);
	EXPECT_EQ(face->plane.GetNormal(), Vec3(-1, 0, 0));
	PickInfo inside;
	// Only entering a face counts. From the centre the line only leaves through x = 1, so there is
	// no hit.
	EXPECT_FALSE(box->Pick(Vec3(0), Vec3(3, 0, 0), inside, 0, false, false));
	// A face whose material is not pickable lets the pick through to the next face it enters.
	auto glass = CreateMaterial();
	glass->SetPickMode(false);
	face->material = glass;
	PickInfo through;
	// With the face at x = -1 passed over, the only other face on the line is at x = 1, which it
	// leaves and does not enter.
	EXPECT_FALSE(box->Pick(Vec3(-3, 0, 0), Vec3(3, 0, 0), through, 0, false, false));
	face->material = CreateMaterial();
	std::static_pointer_cast<Material>(face->material)->SetCastShadows(false);
	EXPECT_TRUE(box->Pick(Vec3(-3, 0, 0), Vec3(3, 0, 0), through, 0, false, false));
	// The last argument restricts the pick to faces whose material casts shadows, so the face just
	// hit is now passed over.
	EXPECT_FALSE(box->Pick(Vec3(-3, 0, 0), Vec3(3, 0, 0), through, 0, false, true));

	const int32_t added = box->AddVertex(5, 5, 5);
	EXPECT_EQ(added, 8);
	// Each face's vertex map grows along with the vertex list; -1 says that the face has no corner
	// at the new vertex.
	for (const auto& f : box->faces) EXPECT_EQ(f->vertexmap.back(), -1);

	const Hull moved = CreateBoxHull(2, 2, 2);
	moved->Translate(1, 0, 0);
	moved->Scale(2, 2, 2);
	// Scaling works about the hull's centre. After the move x spans 0 to 2, and doubling about 1
	// gives -1 to 3; about the origin it would give 0 to 4.
	EXPECT_EQ(moved->bounds.min, Vec3(-1, -2, -2));
	EXPECT_EQ(moved->bounds.max, Vec3(3, 2, 2));

	// Two faces sharing an edge in opposite directions make one edge; an unshared edge stays open.
	const Hull open = CreateConvexHull();
	for (const Vec3& v : {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)}) open->AddVertex(v.x, v.y, v.z);
	auto f1 = open->AddFace();
	// Walks the edges 0-1, 1-2 and 2-0. The second face walks 1-0, 0-3 and 3-1, so six sides make
	// five edges.
	for (int32_t c : {0, 1, 2}) f1->AddCorner(c);
	auto f2 = open->AddFace();
	for (int32_t c : {1, 0, 3}) f2->AddCorner(c);
	// Four vertices allow the indices 0 to 3.
	EXPECT_EQ(RaisedBy([&] { f2->AddCorner(4); }), "Assert failed.");
	open->BuildEdges();
	EXPECT_EQ(open->edges.size(), 5u);
	const auto shared = open->FindEdge(1, 0);
	ASSERT_TRUE(shared);
	// The face added first takes the first place, although the edge was asked for as 1, 0 and this
	// face walks it from 0 to 1.
	EXPECT_EQ(shared->first, f1);
	EXPECT_EQ(shared->second, f2);
	EXPECT_FALSE(open->FindEdge(1, 2)->second);
	EXPECT_FALSE(open->FindEdge(2, 3));
}

TEST(ConvexHullTest, CopiesOwnTheirFacesAndEdges)
{
	const Hull box = CreateBoxHull(2, 2, 2);
	// Built before copying, so that the copy has meshes to duplicate.
	box->BuildMeshes(Mat4());
	const Hull copy = box->Copy();
	ASSERT_EQ(copy->faces.size(), 6u);
	for (const auto& face : copy->faces)
	{
		// The link back to the hull must name the copy; a link left on the original would tie the
		// two together.
		EXPECT_EQ(face->hull.lock(), copy);
		for (const auto& original : box->faces) EXPECT_NE(face, original);
	}
	for (std::size_t n = 0; n < copy->edges.size(); ++n)
	{
		// Edges are joined again to the copy's own faces at the same positions as in the original.
		EXPECT_EQ(copy->edges[n]->first->IndexInHull(), box->edges[n]->first->IndexInHull());
		EXPECT_EQ(copy->edges[n]->first->hull.lock(), copy);
		EXPECT_EQ(copy->edges[n]->second->hull.lock(), copy);
	}
	ASSERT_TRUE(copy->pointmesh && copy->facemesh);
	EXPECT_NE(copy->pointmesh, box->pointmesh);
	EXPECT_TRUE(copy->materialgroups.empty());
	// Counted faces are kept by the faces.
	box->faces[0]->SetCounted(true);
	box->faces[1]->SetCounted(true);
	box->faces[1]->SetCounted(false);
	// One face was counted and then released, so the net count is 1.
	EXPECT_EQ(box->countedfaces, 1);
}

TEST(ConvexHullTest, MeshesFollowTheHull)
{
	const Hull box = CreateBoxHull(2, 2, 2);
	box->BuildMeshes(Mat4());
	ASSERT_TRUE(box->pointmesh && box->facemesh);
	EXPECT_EQ(box->pointmesh->polygonvertices, 1);
	// The point mesh has one vertex for each hull vertex, and its 24 indices are two for each of
	// the 12 edges.
	EXPECT_EQ(box->pointmesh->CountVertices(), 8u);
	EXPECT_EQ(box->pointmesh->indices.size(), 24u);
	// The face mesh shares no vertices between faces: 6 x 4 corners, and two triangles a face make
	// 6 x 2 x 3 = 36 indices.
	EXPECT_EQ(box->facemesh->CountVertices(), 24u);
	EXPECT_EQ(box->facemesh->indices.size(), 36u);
	for (const auto& face : box->faces)
	{
		ASSERT_TRUE(face->mesh);
		EXPECT_EQ(face->mesh->CountVertices(), 4u);
		EXPECT_EQ(face->mesh->CountPrimitives(), 2u);
		// The face's triangles face out as its plane does.
		const Vertex* v = face->mesh->vertices.data();
		// With vertices 0, 1 and 2 counter-clockwise as seen from outside, this cross product of
		// the two edges at vertex 1 points outward.
		const Vec3 normal = (v[2].position - v[1].position).Cross(v[0].position - v[1].position).Normalize();
		EXPECT_GT(normal.Dot(face->plane.GetNormal()), 0.99f);
	}
	const Hull sphere = CreateSphereHull(2, 2, 2, 6);
	sphere->BuildMeshes(Mat4());
	EXPECT_EQ(sphere->pointmesh->indices.size(), 60u);
	// The two caps have 12 triangles and the middle band 6 quads of two triangles each, 24
	// triangles in all.
	EXPECT_EQ(sphere->facemesh->indices.size(), (12u + 6u * 2u) * 3u);

	// Materials: one group per distinct material.
	auto stone = CreateMaterial();
	box->faces[0]->material = stone;
	box->faces[2]->material = stone;
	// Dropping these two meshes makes BuildMeshes create them again after the change of material.
	box->faces[0]->mesh.reset();
	box->faces[2]->mesh.reset();
	box->BuildMeshes(Mat4());
	box->BuildMaterialGroups();
	// One group for the stone faces and one for the four faces without a material: null counts as
	// a material of its own.
	ASSERT_EQ(box->materialgroups.size(), 2u);
	EXPECT_EQ(box->FindMaterialGroup(stone), box->faces[0]->groupindex);
	EXPECT_EQ(box->FindMaterialGroup(nullptr), box->faces[1]->groupindex);
	// Two stone faces with four corners each.
	EXPECT_EQ(box->materialgroups[std::size_t(box->faces[0]->groupindex)]->CountVertices(), 8u);

	// Moving a vertex with update moves it everywhere; without, only in the point mesh.
	const int32_t corner = box->faces[0]->GetCorner(0);
	box->SetVertex(corner, Vec3(-5, -5, -5), true);
	const auto& face = box->faces[0];
	EXPECT_EQ(box->pointmesh->vertices[std::size_t(corner)].position, Vec3(-5));
	EXPECT_EQ(box->facemesh->vertices[std::size_t(face->meshoffset)].position, Vec3(-5));
	EXPECT_EQ(face->mesh->vertices[0].position, Vec3(-5));
	EXPECT_EQ(box->materialgroups[std::size_t(face->groupindex)]->vertices[std::size_t(face->groupoffset)].position, Vec3(-5));
	box->SetVertex(corner, Vec3(-6, -6, -6), false);
	EXPECT_EQ(box->pointmesh->vertices[std::size_t(corner)].position, Vec3(-6));
	// The face mesh still has the earlier position, so a caller that moves many vertices without
	// update has to refresh the other meshes itself.
	EXPECT_EQ(face->mesh->vertices[0].position, Vec3(-5));

	box->ClearMaterialGroups();
	EXPECT_TRUE(box->materialgroups.empty());
	// Clearing also resets the faces, so none keeps the index of a group that is gone.
	EXPECT_EQ(face->groupindex, -1);
	for (const auto& f : box->faces) f->visible = false;
	box->BuildMeshes(Mat4());
	// Hidden faces add neither indices to the point mesh nor vertices to the face mesh.
	EXPECT_TRUE(box->pointmesh->indices.empty());
	EXPECT_EQ(box->facemesh->CountVertices(), 0u);
}
