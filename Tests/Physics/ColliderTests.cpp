/*
 * Checks the collider factories and the questions a collider answers: bounds, point tests, picks,
 * closest points and contacts between two colliders. The tests build colliders through the Create
 * functions, then compare the collider's own fields, its physicsShape description and the answers
 * to queries. Pair queries take a matrix for each collider, so one collider can be tried in
 * several places without being rebuilt. Bounds and contacts of solid shapes get wider tolerances
 * than the planar ones, which are compared almost exactly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Classes/Core/PickInfo.h"
#include "Classes/Files/Print.h"
#include "Classes/Physics/Collision.h"
#include "Classes/Models/Mesh.h"
#include "Classes/Physics/Collider.h"
#include "Classes/Physics/PhysicsShape.h"
#include "Platform/Dialogs.h"

using namespace Orvex;

namespace
{
	// Runtime errors print and throw without a message box.
	struct ColliderQuiet : ::testing::Environment
	{
		void SetUp() override
		{
			Platform::SetInteractive(false);
			SetPrintEnabled(false);
		}
	};
	// Google Test owns and deletes the environment. The variable is there so that the registration
	// happens during static initialisation.
	const auto* const ColliderQuietEnvironment = ::testing::AddGlobalTestEnvironment(new ColliderQuiet);

	// Compares axis by axis, so a failure shows which axis is off. The line it reports is the one
	// in here, not the caller's.
	void ExpectVec(const Vec3& actual, const Vec3& expected, float tolerance = 1e-4f)
	{
		EXPECT_NEAR(actual.x, expected.x, tolerance);
		EXPECT_NEAR(actual.y, expected.y, tolerance);
		EXPECT_NEAR(actual.z, expected.z, tolerance);
	}

	// A unit square in the XZ plane, stored as one four-cornered primitive. The first argument of
	// CreateMesh is the number of corners per primitive: 4 here, 3 for triangles and 2 for lines
	// in the tests below.
	std::shared_ptr<Mesh> ColliderTestQuad()
	{
		auto mesh = CreateMesh(4, {}, {});
		mesh->AddVertex(0, 0, 0);
		mesh->AddVertex(1, 0, 0);
		mesh->AddVertex(1, 0, 1);
		mesh->AddVertex(0, 0, 1);
		mesh->AddPrimitive(0, 1, 2, 3, 0);
		return mesh;
	}
}

TEST(ColliderTest, PrimitivesCarryTheirSizeOffsetAndDescription)
{
	auto sphere = CreateSphereCollider(0.5f);
	EXPECT_EQ(sphere->kind, COLLIDER_SPHERE);
	// The factory takes a radius while size holds full extents, so 0.5 becomes 1 on each axis.
	ExpectVec(sphere->size, Vec3(1, 1, 1));
	ExpectVec(sphere->offset, Vec3());
	ExpectVec(sphere->rotation, Vec3());
	EXPECT_TRUE(sphere->meshes.empty());
	EXPECT_TRUE(sphere->physicsShape->sphere);
	ExpectVec(sphere->GetBounds().min, Vec3(-0.5f, -0.5f, -0.5f), 0.02f);
	ExpectVec(sphere->GetBounds().max, Vec3(0.5f, 0.5f, 0.5f), 0.02f);

	// Standing along Y and raised by its offset.
	auto cylinder = CreateCylinderCollider(1.0f, 3.0f, 0.0f, 2.0f, 0.0f);
	ExpectVec(cylinder->size, Vec3(2, 3, 2));
	ExpectVec(cylinder->physicsShape->offset, Vec3(0, 2, 0));
	EXPECT_TRUE(cylinder->physicsShape->cylinder);
	// Height 3 centred at y = 2 runs from 2 - 1.5 = 0.5 to 2 + 1.5 = 3.5.
	ExpectVec(cylinder->GetBounds().min, Vec3(-1, 0.5f, -1), 0.05f);
	ExpectVec(cylinder->GetBounds().max, Vec3(1, 3.5f, 1), 0.05f);

	auto cone = CreateConeCollider(0.5f, 2.0f, Vec3(1, 0, 0), Vec3(0, 0, 90));
	EXPECT_TRUE(cone->physicsShape->cone);
	ExpectVec(cone->rotation, Vec3(0, 0, 90));
	// The size is measured before rotation: a radius of 0.5 and a height of 2 stay (1, 2, 1)
	// though the cone is turned by 90 degrees.
	ExpectVec(cone->size, Vec3(1, 2, 1));
}

TEST(ColliderTest, TheBoxMeshIgnoresOffsetAndRotation)
{
	for (const Vec3& offset : {Vec3(), Vec3(5, -3, 2)})
	{
		auto box = CreateBoxCollider(2, 1, 4, offset.x, offset.y, offset.z, 30, 45, 10);
		ExpectVec(box->offset, offset);
		ExpectVec(box->physicsShape->rotation, Vec3(30, 45, 10));
		ASSERT_EQ(box->meshes.size(), 1u);
		const auto& mesh = box->meshes[0];
		// Six faces with four corners of their own, because a corner shared between faces could
		// not hold a separate normal for each. Two triangles per face make 12.
		EXPECT_EQ(mesh->vertices.size(), 24u);
		EXPECT_EQ(mesh->CountPrimitives(), 12u);
		// The bounds field is read directly below, so it has to be brought up to date first. Sizes
		// 2, 1 and 4 give half extents of 1, 0.5 and 2 about the origin, whatever the offset.
		mesh->UpdateBounds();
		ExpectVec(mesh->bounds.min, Vec3(-1, -0.5f, -2));
		ExpectVec(mesh->bounds.max, Vec3(1, 0.5f, 2));
		// Every face winds outward: its triangles' normals agree with its vertices' normals.
		for (uint32_t p = 0; p < mesh->CountPrimitives(); ++p)
		{
			const Vec3 normal = mesh->GetPrimitiveNormal(p);
			const Vec3 stored = mesh->vertices[mesh->GetPrimitiveVertex(p, 0)].normal;
			// The product of two unit normals is near 1 when they agree and near -1 when a
			// triangle is wound inward.
			EXPECT_GT(normal.Dot(stored), 0.99f) << p;
		}
	}
}

TEST(ColliderTest, CompoundsFlattenAndShareTheirMembers)
{
	auto inner = CreateCompoundCollider({CreateSphereCollider(1.0f), CreateConeCollider(1.0f, 2.0f)});
	auto box = CreateBoxCollider(1, 1, 1);
	auto compound = CreateCompoundCollider({box, inner});
	// The inner compound is replaced by its two members, so the outer one holds the box, the
	// sphere and the cone, in that order.
	ASSERT_EQ(compound->subShapes.size(), 3u);
	EXPECT_EQ(compound->subShapes[0], box);
	EXPECT_EQ(compound->subShapes[1]->kind, COLLIDER_SPHERE);
	EXPECT_EQ(compound->subShapes[2]->kind, COLLIDER_CONE);
	ASSERT_EQ(compound->physicsShape->subshapes.size(), 3u);
	// The descriptions are shared by pointer and not copied, even for a member that came through
	// the nested compound.
	EXPECT_EQ(compound->physicsShape->subshapes[2], inner->subShapes[1]->physicsShape);
	ASSERT_EQ(compound->physicsShape->matrices.size(), 2u);
	for (const Mat4& m : compound->physicsShape->matrices) EXPECT_EQ(m, Mat4());

	// A single member is the member, whichever of the two is let go first.
	for (int released = 0; released < 2; ++released)
	{
		auto member = CreateBoxCollider(2, 2, 2, 1, 0, 0);
		auto single = CreateCompoundCollider({member});
		const auto collision = single->GetKitCollision();
		EXPECT_EQ(collision, member->GetKitCollision());
		(released == 0 ? member : single).reset();
		Vec3 lower, upper;
		// Both colliders hand out the same kit collision, so letting one go must not take it from
		// the other. The box of size 2 offset by 1 must still span 0 to 2 along X.
		collision->GetBounds(Mat4(), lower, upper);
		ExpectVec(lower, Vec3(0, -1, -1), 0.05f);
		ExpectVec(upper, Vec3(2, 1, 1), 0.05f);
	}
}

TEST(ColliderTest, FactoriesRefuseTooLittleGeometry)
{
	// Three points enclose no volume, so the list form returns null. The fourth point on the next
	// line lies off their plane and is enough.
	EXPECT_EQ(CreateConvexHullCollider(std::vector<Vec3>{Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)}), nullptr);
	EXPECT_NE(CreateConvexHullCollider(std::vector<Vec3>{Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)}), nullptr);
	EXPECT_EQ(CreateConvexHullCollider(CreateMesh(3, {}, {})), nullptr);
	EXPECT_EQ(CreateMeshCollider(CreateMesh(3, {}, {})), nullptr);
	auto lines = CreateMesh(2, {}, {});
	lines->AddVertex(0, 0, 0);
	lines->AddVertex(1, 0, 0);
	lines->AddPrimitive(0, 1, 0);
	// Two-cornered primitives hold no triangles, so there is nothing to build a mesh collider
	// from.
	EXPECT_EQ(CreateMeshCollider(lines), nullptr);

	// Three vertices make a collider whose kit shape holds nothing.
	auto flat = CreateMesh(3, {}, {});
	flat->AddVertex(0, 0, 0);
	flat->AddVertex(1, 0, 0);
	flat->AddVertex(0, 1, 0);
	// The mesh form accepts three vertices where the list form refuses them. The collider exists
	// and keeps the mesh it was given, but point queries find nothing in it.
	auto hull = CreateConvexHullCollider(flat);
	ASSERT_NE(hull, nullptr);
	EXPECT_EQ(hull->points.size(), 9u);
	EXPECT_EQ(hull->meshes[0], flat);
	EXPECT_FALSE(hull->IntersectsPoint(0.1f, 0.1f, 0.0f));
}

TEST(ColliderTest, AQuadMeshGivesTwoTrianglesOfCorners)
{
	auto collider = CreateMeshCollider(ColliderTestQuad());
	ASSERT_NE(collider, nullptr);
	// The quad 0 1 2 3 is split into 0 1 2 and 2 3 0. Each corner is written out in full, so six
	// corners of three floats make 18 values.
	const std::vector<float> expected = {0, 0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 0, 0};
	EXPECT_EQ(collider->points, expected);
	EXPECT_EQ(collider->physicsShape->points, expected);
	EXPECT_TRUE(collider->physicsShape->mesh);
}

TEST(ColliderTest, ResetAndCopyLeaveNoShape)
{
	auto box = CreateBoxCollider(1, 2, 3);
	// Keeps the first description alive past the Reset below, as a physics body would, so it can
	// be checked afterwards.
	const auto description = box->physicsShape;
	const Aabb before = box->GetBounds();
	EXPECT_NEAR(before.max.z, 1.5f, 0.05f);
	EXPECT_EQ(box->GetBounds().max.z, before.max.z);

	// Copy brings over neither the kind, the description nor the meshes. The copy's physicsShape
	// is null, whereas Reset further down leaves a new one in place.
	auto copy = std::dynamic_pointer_cast<Collider>(box->Copy());
	ASSERT_NE(copy, nullptr);
	EXPECT_EQ(copy->kind, COLLIDER_NONE);
	EXPECT_EQ(copy->physicsShape, nullptr);
	EXPECT_TRUE(copy->meshes.empty());

	box->Reset();
	EXPECT_EQ(box->kind, COLLIDER_NONE);
	EXPECT_TRUE(box->meshes.empty());
	ASSERT_NE(box->physicsShape, nullptr);
	// Reset must put a new description in place instead of emptying the old one, since others may
	// share it.
	EXPECT_NE(box->physicsShape, description);
	// A body still holding the old description keeps it whole.
	EXPECT_TRUE(description->box);
	ExpectVec(description->size, Vec3(1, 2, 3));
	// Recomputed: a kind-0 collider has no extent.
	EXPECT_NE(box->GetBounds().max.z, before.max.z);
}

TEST(ColliderTest, PlanarShapesAreMeasuredInTheXYPlane)
{
	// The position is the lower corner of the circle's square and not its centre: radius 1 at (2,
	// 0) spans 2 to 4 by 0 to 2, with the centre at (3, 1).
	auto circle = CreateCircleCollider(1.0f, Vec2(2, 0));
	EXPECT_TRUE(circle->physicsShape->circle2d);
	ExpectVec(circle->GetBounds().min, Vec3(2, 0, 0));
	ExpectVec(circle->GetBounds().max, Vec3(4, 2, 0));
	EXPECT_TRUE(circle->IntersectsPoint(3, 1, 0));
	// This point is within the bounds but about 1.27 from the centre, so the answer has to come
	// from the circle itself.
	EXPECT_FALSE(circle->IntersectsPoint(2.1f, 0.1f, 0));

	auto box = CreateBox2DCollider(Vec2(2, 1), Vec2(-1, 0));
	ExpectVec(box->GetBounds().min, Vec3(-1, 0, 0));
	ExpectVec(box->GetBounds().max, Vec3(1, 1, 0));

	// Two points, three points on one line and nine points get no planar shape; a plain triangle
	// does.
	const struct
	{
		std::vector<Vec2> outline;
		bool shaped;
	} outlines[] = {
		{{Vec2(0, 0), Vec2(1, 0), Vec2(0, 1)}, true},
		{{Vec2(0, 0), Vec2(1, 0)}, false},
		{{Vec2(0, 0), Vec2(1, 1), Vec2(2, 2)}, false},
		{{Vec2(0, 0), Vec2(1, 0), Vec2(2, 0.5f), Vec2(2.5f, 1), Vec2(2.5f, 2), Vec2(2, 3), Vec2(1, 3.5f), Vec2(0, 3.5f), Vec2(-1, 2)}, false},
	};
	for (const auto& c : outlines)
	{
		auto polygon = CreatePolygonCollider(c.outline);
		// The collider is made in each case, so callers learn that an outline was refused from a
		// null GetShape2D and not from a null collider.
		EXPECT_EQ(polygon->GetShape2D() != nullptr, c.shaped) << c.outline.size();
	}
	EXPECT_EQ(CreateBoxCollider(1, 1, 1)->GetShape2D(), nullptr);

	// Picked in the plane whatever the segment's depth, the radius swelling the shape.
	const struct
	{
		std::shared_ptr<Collider> collider;
		float x, radius, y;
		Vec3 normal;
	} picks[] = {
		{CreateCircleCollider(1.0f), 1.0f, 0.0f, 2.0f, Vec3(0, 1, 0)},
		{CreateCircleCollider(1.0f), 1.0f, 0.5f, 2.5f, Vec3(0, 1, 0)},
		{CreateBox2DCollider(Vec2(2, 1), Vec2(-1, 0)), 0.0f, 0.0f, 1.0f, Vec3(0, 1, 0)},
		{CreatePolygonCollider({Vec2(0, 0), Vec2(0, 2), Vec2(2, 0)}), 0.5f, 0.0f, 1.5f, Vec3(0.70710678f, 0.70710678f, 0)},
	};
	// The circle sits with its centre at (1, 1), so its top at x = 1 is y = 2, and 2.5 with a pick
	// radius of 0.5. The box spans 0 to 1 in y. The triangle's long side is x + y = 2, which at x
	// = 0.5 gives y = 1.5 and a normal of 0.7071 on both axes. Its points are listed clockwise, so
	// that order has to work too.
	for (const auto& c : picks)
	{
		PickInfo pick;
		ASSERT_TRUE(c.collider->Pick(Vec3(c.x, 5, 3), Vec3(c.x, -5, -3), c.radius, pick)) << c.collider->kind;
		EXPECT_NEAR(pick.position.y, c.y, 1e-4f) << c.collider->kind;
		// At y = 2 the slanted segment is at z = 1.2, so a depth of 0 shows that the hit is placed
		// in the plane and not on the segment.
		EXPECT_EQ(pick.position.z, 0.0f);
		ExpectVec(pick.normal, c.normal);
		PickInfo beside;
		// Three units to the side is beyond each of these shapes, even widened by the radius.
		EXPECT_FALSE(c.collider->Pick(Vec3(c.x + 3, 5, 0), Vec3(c.x + 3, -5, 0), c.radius, beside)) << c.collider->kind;
	}
}

TEST(ColliderTest, PicksHitTheShapeWithinTheSegment)
{
	auto cylinder = CreateCylinderCollider(1.0f, 3.0f, 0.0f, 2.0f, 0.0f);
	PickInfo pick;
	ASSERT_TRUE(cylinder->Pick(Vec3(0.2f, 10, 0), Vec3(0.2f, -10, 0), 0.0f, pick));
	EXPECT_NEAR(pick.position.y, 3.5f, 0.01f);
	// The distance is a fraction of the segment: from y = 10 down to 3.5 is 6.5 of its 20 units,
	// or 0.325.
	EXPECT_NEAR(pick.distance, 6.5f / 20.0f, 0.001f);
	ExpectVec(pick.normal, Vec3(0, 1, 0), 0.01f);

	// Touching exactly at the end counts; stopping short does not, and the pick stays as it was.
	auto box = CreateBoxCollider(2, 2, 2);
	PickInfo touching;
	EXPECT_TRUE(box->Pick(Vec3(0, 5, 0), Vec3(0, 1, 0), 0.0f, touching));
	EXPECT_NEAR(touching.distance, 1.0f, 0.001f);
	PickInfo shortOf;
	// A value the pick would not have by itself, so any write to it on a miss would show.
	shortOf.face = 7;
	// The top of the box is at y = 1 and this segment ends 0.05 above it.
	EXPECT_FALSE(box->Pick(Vec3(0, 5, 0), Vec3(0, 1.05f, 0), 0.0f, shortOf));
	EXPECT_EQ(shortOf.face, 7);
	EXPECT_FALSE(shortOf.hit);

	// Nothing to hit on an empty collider.
	PickInfo none;
	EXPECT_FALSE(std::make_shared<Collider>()->Pick(Vec3(0, 5, 0), Vec3(0, -5, 0), 0.0f, none));
}

TEST(ColliderTest, SliversLeaveTheMeshButKeepTheOthersFaceNumbers)
{
	auto mesh = CreateMesh(3, {}, {});
	for (const Vec3& p : {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, 1), Vec3(5, 0, 0), Vec3(6, 0, 0), Vec3(7, 0, 0), Vec3(10, 0, 0), Vec3(11, 0, 0),
			 Vec3(10, 0, 1)})
		mesh->AddVertex(p.x, p.y, p.z);
	// The middle triangle uses vertices 3, 5 and 4, which lie on one line and enclose no area. The
	// order of the other two makes them face up, towards the start of the picks.
	mesh->indices = {0, 2, 1, 3, 5, 4, 6, 8, 7};
	auto collider = CreateMeshCollider(mesh);
	ASSERT_NE(collider, nullptr);
	// The third triangle must still answer 2 although the one before it was left out, so that a
	// face number can be used with the source mesh. The -1 is a filler, since the face is not
	// compared on a miss.
	const struct
	{
		float x;
		bool hit;
		int32_t face;
	} cases[] = {{0.2f, true, 0}, {6.0f, false, -1}, {10.2f, true, 2}};
	for (const auto& c : cases)
	{
		PickInfo pick;
		EXPECT_EQ(collider->Pick(Vec3(c.x, 1, 0.2f), Vec3(c.x, -1, 0.2f), 0.0f, pick), c.hit) << c.x;
		if (c.hit) EXPECT_EQ(pick.face, c.face) << c.x;
	}
}

TEST(ColliderTest, PointQueriesAnswerInsideAndOutside)
{
	auto box = CreateBoxCollider(2, 2, 2, 1, 0, 0);
	EXPECT_TRUE(box->IntersectsPoint(1.5f, 0.5f, 0.5f));
	// The box spans 0 to 2 along X. This point would be inside it if the offset were ignored.
	EXPECT_FALSE(box->IntersectsPoint(-0.5f, 0, 0));
	EXPECT_FALSE(box->IntersectsPoint(Vec3(1, 5, 0)));
	// A point already inside is its own closest point; one above the box is brought down to the
	// top face at y = 1.
	ExpectVec(box->GetClosestPoint(1.5f, 0.5f, 0.5f), Vec3(1.5f, 0.5f, 0.5f));
	ExpectVec(box->GetClosestPoint(Vec3(1, 5, 0)), Vec3(1, 1, 0), 0.01f);
	// The points are random, so the test checks that 20 of them stay within the box and its
	// tolerance, not where they fall.
	for (int n = 0; n < 20; ++n)
	{
		const Vec3 p = box->GetRandomPoint();
		EXPECT_TRUE(p.x >= -0.01f && p.x <= 2.01f && std::abs(p.y) <= 1.01f && std::abs(p.z) <= 1.01f);
	}
	EXPECT_FALSE(std::make_shared<Collider>()->IntersectsPoint(0, 0, 0));
}

TEST(ColliderTest, PairsReportTheirGapAndTheirContacts)
{
	auto a = CreateSphereCollider(1.0f);
	auto b = CreateSphereCollider(0.5f);
	Mat4 there;
	there.MakeTranslation(4, 0, 0);
	Vec3 pa, pb;
	ASSERT_TRUE(a->GetClosestPoints(b, Mat4(), there, pa, pb));
	// The centres are 4 apart. The first sphere ends at x = 1 and the second begins at 4 - 0.5 =
	// 3.5.
	ExpectVec(pa, Vec3(1, 0, 0), 0.02f);
	ExpectVec(pb, Vec3(3.5f, 0, 0), 0.02f);
	std::vector<Collision> none(4);
	EXPECT_EQ(a->Collide(b, Mat4(), there, none), 0);

	Mat4 near;
	near.MakeTranslation(1.4f, 0, 0);
	// Spheres that overlap have no gap to measure, so the call answers false. With radii adding up
	// to 1.5 and centres 1.4 apart, Collide finds a depth of 0.1 instead.
	EXPECT_FALSE(a->GetClosestPoints(b, Mat4(), near, pa, pb));
	std::vector<Collision> records(4);
	const int32_t count = a->Collide(b, Mat4(), near, records);
	ASSERT_GE(count, 1);
	EXPECT_NEAR(records[0].depth, 0.1f, 0.02f);
	// The sign of the normal is left open; only its axis is checked.
	EXPECT_NEAR(std::abs(records[0].normal.x), 1.0f, 0.01f);

	// No records still asks the kit for one contact; many ask for at most the limit and fill
	// only what it found.
	std::vector<Collision> empty;
	EXPECT_EQ(a->Collide(b, Mat4(), near, empty), count > 0 ? std::min(count, 1) : 0);
	auto floor = CreateBoxCollider(20, 1, 20);
	auto plank = CreateBoxCollider(10, 1, 10);
	Mat4 resting;
	// Two boxes 1 thick with centres 0.9 apart overlap by 0.1, over a wide area that can give many
	// contacts.
	resting.MakeTranslation(0, 0.9f, 0);
	std::vector<Collision> many(2000);
	const int32_t found = floor->Collide(plank, Mat4(), resting, many);
	// The result stays within MAXCONTACTS although there is room for 2000 records. Records from
	// that index on must keep their initial depth of 0, so callers have to go by the returned
	// count and not by the vector's size.
	EXPECT_GE(found, 1);
	EXPECT_LE(found, Collider::MAXCONTACTS);
	for (size_t n = size_t(found); n < many.size(); ++n) ASSERT_EQ(many[n].depth, 0.0f);

	// A sphere moving at 10 units a second reaches a box 2 units away after 0.2 seconds.
	auto ball = CreateSphereCollider(0.5f);
	auto wall = CreateBoxCollider(1, 4, 4);
	Mat4 ahead;
	ahead.MakeTranslation(3, 0, 0);
	std::vector<Collision> impact(2);
	// The ball's front is at 0.5 and the wall's near face at 3 - 0.5 = 2.5. The 2 units between
	// them take 0.2 seconds at speed 10, within the limit of 0.5 seconds.
	ASSERT_GE(ball->CollideContinuous(wall, Mat4(), ahead, Vec3(10, 0, 0), Vec3(), Vec3(), Vec3(), 0.5f, impact), 1);
	EXPECT_NEAR(impact[0].time, 0.2f, 0.01f);
	std::vector<Collision> missed(2);
	// In 0.1 seconds the ball covers 1 unit of the 2, so there is no impact to report.
	EXPECT_EQ(ball->CollideContinuous(wall, Mat4(), ahead, Vec3(10, 0, 0), Vec3(), Vec3(), Vec3(), 0.1f, missed), 0);
}
