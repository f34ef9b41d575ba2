#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Platform/Physics/Kit3D.h"

using namespace Orvex;
using Kit = Platform::Kit3D;

namespace
{
	Mat4 Kit3DShapeAt(float x, float y, float z)
	{
		Mat4 m;
		m.MakeTranslation(x, y, z);
		return m;
	}

	Kit::Body* Kit3DShapeDrop(Kit& kit, const std::shared_ptr<Kit::Collision>& shape, const Mat4& matrix)
	{
		Kit::Body* body = kit.CreateBody(shape, matrix, false);
		kit.SetMass(body, 1.0f);
		Kit::SetForceCallback(body, [](Kit::Body* b, float, int) { Kit::AddForce(b, Vec3(0, -9.81f, 0)); });
		return body;
	}

	void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance)
	{
		EXPECT_NEAR(actual.x, expected.x, tolerance);
		EXPECT_NEAR(actual.y, expected.y, tolerance);
		EXPECT_NEAR(actual.z, expected.z, tolerance);
	}

	// A 5 x 5 grid of 2-unit cells, all at height 1 (elevation 100 at 0.01), each vertex's
	// attribute x + 10 z, placed so that it is centred on the origin.
	struct HeightFieldFixture : ::testing::Test
	{
		std::shared_ptr<Kit::Collision> field;
		std::shared_ptr<Kit::Collision> placed;

		void SetUp() override
		{
			std::vector<uint16_t> heights(25, 100);
			std::vector<uint8_t> attributes(25);
			for (int z = 0; z < 5; ++z)
			{
				for (int x = 0; x < 5; ++x) attributes[size_t(z * 5 + x)] = uint8_t(x + 10 * z);
			}
			field = Kit::Collision::HeightField(5, 5, heights, attributes, 0.01f, Vec2(2, 2));
			ASSERT_TRUE(field);
			placed = Kit::Collision::Instance(field, Kit3DShapeAt(-4, 0, -4));
		}
	};
}

TEST_F(HeightFieldFixture, BallRestsOnTheFieldAndContactsCarryTheCellsAttribute)
{
	Kit kit;
	kit.CreateBody(placed, Mat4(), false);
	// Over local (5, 1): the cell whose lowest corner is vertex (2, 0).
	Kit::Body* ball = Kit3DShapeDrop(kit, Kit::Collision::Sphere(0.5f), Kit3DShapeAt(1, 3, -3));
	std::vector<int32_t> faces;
	kit.SetContactCallback([&](Kit::Body*, Kit::Body*, Kit::Contact& contact, int) { faces.push_back(contact.face); });
	for (int n = 0; n < 240; ++n) kit.Step(1.0f / 60.0f);
	EXPECT_NEAR(Kit::GetMatrix(ball).t.y, 1.5f, 0.02f);
	ASSERT_FALSE(faces.empty());
	for (int32_t face : faces) EXPECT_EQ(face, 2);

	// A placed box answers the attribute of the cell under it; local (7, 7) lies in cell (3, 3).
	const auto contacts = kit.Collide(Kit::Collision::Box(Vec3(0.5f)), Kit3DShapeAt(3, 1.2f, 3));
	ASSERT_FALSE(contacts.empty());
	EXPECT_EQ(contacts[0].face, 33);
}

TEST_F(HeightFieldFixture, ElevationsChangedInPlaceMoveTheSurfaceInsideFixedBounds)
{
	Vec3 closest, normal;
	ASSERT_TRUE(field->ClosestPoint(Mat4(), Vec3(4, 5, 4), closest, normal));
	ExpectNear(closest, Vec3(4, 1, 4), 1e-3f);
	ExpectNear(normal, Vec3(0, 1, 0), 1e-3f);

	// Raising vertex (2, 2) makes a peak there; nothing is rebuilt.
	ASSERT_EQ(field->Elevations().size(), 25u);
	field->Elevations()[12] = 300;
	ASSERT_TRUE(field->ClosestPoint(Mat4(), Vec3(4, 5, 4), closest, normal));
	ExpectNear(closest, Vec3(4, 3, 4), 1e-3f);
	field->Attributes()[12] = 99;
	Kit kit;
	kit.CreateBody(field, Mat4(), false);
	const auto contacts = kit.Collide(Kit::Collision::Sphere(0.25f), Kit3DShapeAt(4.5f, 2.3f, 4.5f));
	ASSERT_FALSE(contacts.empty());
	EXPECT_EQ(contacts[0].face, 99);

	// The bounds take in every height the grid can hold, so no edit leaves them stale.
	Vec3 lower, upper;
	field->GetBounds(Mat4(), lower, upper);
	ExpectNear(lower, Vec3(0, 0, 0), 0.05f);
	ExpectNear(upper, Vec3(8, 655.35f, 8), 0.05f);
	EXPECT_FALSE(Kit::Collision::HeightField(1, 5, {}, {}, 0.01f, Vec2(1, 1)));
	EXPECT_TRUE(Kit::Collision::Box(Vec3(1))->Elevations().empty());
}

TEST(Kit3DShapes, InstancesShareAShapeEachWithItsOwnPlacement)
{
	auto box = Kit::Collision::Box(Vec3(1));
	auto raised = Kit::Collision::Instance(box, Kit3DShapeAt(0, 2, 0));
	auto aside = Kit::Collision::Instance(box, Kit3DShapeAt(3, 0, 0));
	Vec3 lower, upper;
	raised->GetBounds(Mat4(), lower, upper);
	EXPECT_NEAR(lower.y, 1.5f, 0.05f);
	aside->GetBounds(Mat4(), lower, upper);
	EXPECT_NEAR(lower.x, 2.5f, 0.05f);
	EXPECT_NEAR(lower.y, -0.5f, 0.05f);
	EXPECT_EQ(raised->GetPlacement().t.y, 2.0f);
	EXPECT_EQ(box->GetPlacement(), Mat4());

	// Bodies follow a placement changed later.
	Kit kit;
	Kit::Body* body = kit.CreateBody(raised, Mat4(), false);
	raised->SetPlacement(Kit3DShapeAt(0, 5, 0));
	kit.Step(1.0f / 60.0f);
	std::vector<Kit::Body*> seen;
	kit.QueryBox(Vec3(-0.1f, 4.9f, -0.1f), Vec3(0.1f, 5.1f, 0.1f), [&](Kit::Body* b) { seen.push_back(b); });
	ASSERT_EQ(seen.size(), 1u);
	EXPECT_EQ(seen[0], body);

	// An instance of a convex shape sweeps like its shape, from where it is placed.
	EXPECT_TRUE(aside->IsConvex());
	EXPECT_FALSE(Kit::Collision::Compound({{box, Mat4()}, {box, Kit3DShapeAt(2, 0, 0)}})->IsConvex());
	kit.CreateBody(Kit::Collision::Box(Vec3(20, 1, 20)), Kit3DShapeAt(0, -0.5f, 0), false);
	const auto hits = kit.ConvexCast(aside, Kit3DShapeAt(0, 4, 0), Vec3(0, -4, 0), 4, [&](Kit::Body* b) { return b != body; });
	ASSERT_EQ(hits.size(), 1u);
	EXPECT_NEAR(hits[0].point.x, 3.0f, 0.6f);
	EXPECT_NEAR(hits[0].fraction, 3.5f / 8.0f, 0.01f);
	EXPECT_EQ(Kit::Collision::Instance(nullptr, Mat4()), nullptr);
}

TEST(Kit3DShapes, ClosestPointOnTheSurfaceOrNoneFromInside)
{
	struct Case
	{
		const char* name;
		std::shared_ptr<Kit::Collision> shape;
		Vec3 point;
		bool outside;
		Vec3 closest;
	};
	const Mat4 at = Kit3DShapeAt(5, 0, 0);
	const Case cases[] = {
		{"box face", Kit::Collision::Box(Vec3(2)), Vec3(10, 0, 0), true, Vec3(6, 0, 0)},
		{"box corner", Kit::Collision::Box(Vec3(2)), Vec3(7, 2, 1), true, Vec3(6, 1, 1)},
		{"inside box", Kit::Collision::Box(Vec3(2)), Vec3(5.5f, 0, 0), false, Vec3()},
		{"sphere", Kit::Collision::Sphere(1), Vec3(5, 4, 0), true, Vec3(5, 1, 0)},
		{"inside sphere", Kit::Collision::Sphere(1), Vec3(5, 0.5f, 0), false, Vec3()},
		{"nearer part", Kit::Collision::Compound({{Kit::Collision::Sphere(1), Kit3DShapeAt(-3, 0, 0)}, {Kit::Collision::Sphere(1), Kit3DShapeAt(3, 0, 0)}}),
			Vec3(10, 0, 0), true, Vec3(9, 0, 0)},
		{"triangle", Kit::Collision::TriangleMesh({Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(0, 0, 2)}, {}), Vec3(5.5f, 3, 0.5f), true, Vec3(5.5f, 0, 0.5f)},
		{"empty", Kit::Collision::Compound({}), Vec3(10, 0, 0), false, Vec3()},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		Vec3 closest(-1), normal(-1);
		ASSERT_EQ(c.shape->ClosestPoint(at, c.point, closest, normal), c.outside);
		if (!c.outside)
		{
			EXPECT_EQ(closest, Vec3(-1));
			continue;
		}
		// Within the rounding the kit gives edges and corners.
		ExpectNear(closest, c.closest, 0.05f);
		ExpectNear(normal, (c.point - c.closest).Normalize(), 0.05f);
	}
}

TEST(Kit3DShapes, InertiaAndCentreFollowTheShapesMass)
{
	struct Case
	{
		const char* name;
		std::shared_ptr<Kit::Collision> shape;
		Vec3 inertia;
		Vec3 centre;
	};
	std::vector<Vec3> cube;
	for (int n = 0; n < 8; ++n) cube.push_back(Vec3(float(n & 1), float((n >> 1) & 1), float((n >> 2) & 1)) + Vec3(1, 2, 3));
	Mat4 turned;
	turned.MakeRotationZ(90);
	turned.t = Vec4(0, 0, 5, 1);
	auto ball = Kit::Collision::Sphere(1);
	const Case cases[] = {
		// m (b^2 + c^2) / 12 per axis.
		{"box", Kit::Collision::Box(Vec3(2, 4, 6)), Vec3(52, 40, 20) / 12.0f, Vec3()},
		{"hull", Kit::Collision::ConvexHull(cube), Vec3(1, 1, 1) / 6.0f, Vec3(1.5f, 2.5f, 3.5f)},
		// Along X: r^2 / 2 about the axis, r^2 / 4 + h^2 / 12 across it.
		{"cylinder", Kit::Collision::Cylinder(1, 6), Vec3(0.5f, 3.25f, 3.25f), Vec3()},
		// A quarter of the height above the base: tip at +2, base at -2.
		{"cone", Kit::Collision::Cone(1, 4), Vec3(0.3f, 0.15f + 0.6f, 0.15f + 0.6f), Vec3(-1, 0, 0)},
		{"turned instance", Kit::Collision::Instance(Kit::Collision::Box(Vec3(2, 4, 6)), turned), Vec3(40, 52, 20) / 12.0f, Vec3(0, 0, 5)},
		// Two unit spheres 4 apart: 0.4 about the line through them, 0.4 + 2^2 across it.
		{"compound", Kit::Collision::Compound({{ball, Kit3DShapeAt(-2, 0, 0)}, {ball, Kit3DShapeAt(2, 0, 0)}}), Vec3(0.4f, 4.4f, 4.4f), Vec3()},
		{"mesh", Kit::Collision::TriangleMesh({Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(0, 0, 2)}, {}), Vec3(), Vec3()},
		{"empty", Kit::Collision::Compound({}), Vec3(), Vec3()},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		ExpectNear(c.shape->GetInertia(), c.inertia, 0.01f);
		ExpectNear(c.shape->GetCentre(), c.centre, 0.01f);
	}
}

TEST(Kit3DShapes, BodyTurnsAboutItsCentreOfMass)
{
	// A ball held two units along the body's x, spun about z: with the centre at the ball it
	// stays put and the body's origin circles it; with the centre at the origin the ball circles.
	for (const bool centred : {true, false})
	{
		SCOPED_TRACE(centred);
		Kit kit;
		Kit::Body* body = kit.CreateBody(Kit::Collision::Instance(Kit::Collision::Sphere(0.5f), Kit3DShapeAt(2, 0, 0)), Kit3DShapeAt(1, 1, 1), false);
		kit.SetMass(body, 1.0f);
		if (centred) kit.SetCentreOfMass(body, Vec3(2, 0, 0));
		EXPECT_EQ(Kit::GetMatrix(body).GetPosition(), Vec3(1, 1, 1));
		Kit::SetOmega(body, Vec3(0, 0, 3.14159265f));
		Kit::SetDamping(body, 0, 0);
		Mat4 last;
		Kit::SetTransformCallback(body, [&](Kit::Body*, const Mat4& m, int) { last = m; });
		for (int n = 0; n < 60; ++n) kit.Step(1.0f / 60.0f);
		// Half a turn: the body's x axis points back along -x.
		const Mat4 matrix = Kit::GetMatrix(body);
		EXPECT_NEAR(matrix.i.x, -1.0f, 0.02f);
		EXPECT_EQ(last, matrix);
		const Vec3 ball = matrix * Vec3(2, 0, 0);
		if (centred)
		{
			ExpectNear(ball, Vec3(3, 1, 1), 0.05f);
			ExpectNear(matrix.GetPosition(), Vec3(5, 1, 1), 0.05f);
			ExpectNear(Kit::GetCentreOfMass(body), Vec3(2, 0, 0), 0.0f);
		}
		else
		{
			ExpectNear(ball, Vec3(-1, 1, 1), 0.05f);
			ExpectNear(matrix.GetPosition(), Vec3(1, 1, 1), 0.05f);
		}
	}
}

TEST(Kit3DShapes, MassMatrixSetsTheInertiaGivenAndZeroMassHoldsTheBody)
{
	Kit kit;
	Kit::Body* body = kit.CreateBody(Kit::Collision::Box(Vec3(1)), Mat4(), false);
	kit.SetMassMatrix(body, 2.0f, Vec3(1, 2, 3));
	EXPECT_FLOAT_EQ(Kit::GetMass(body), 2.0f);
	ExpectNear(Kit::GetInertia(body), Vec3(1, 2, 3), 1e-5f);
	Kit::SetVelocity(body, Vec3(1, 0, 0));
	kit.Step(1.0f / 60.0f);
	EXPECT_GT(Kit::GetMatrix(body).t.x, 0.0f);
	kit.SetMassMatrix(body, 0.0f, Vec3(1, 2, 3));
	const Vec3 held = Kit::GetMatrix(body).GetPosition();
	Kit::SetVelocity(body, Vec3(1, 0, 0));
	kit.Step(1.0f / 60.0f);
	EXPECT_EQ(Kit::GetMatrix(body).GetPosition(), held);
}

TEST(Kit3DShapes, IntersectionTestOfTwoPlacedShapes)
{
	Kit kit;
	auto box = Kit::Collision::Box(Vec3(1));
	auto ball = Kit::Collision::Sphere(0.5f);
	EXPECT_TRUE(kit.Intersect(box, Mat4(), box, Kit3DShapeAt(0.9f, 0, 0)));
	EXPECT_FALSE(kit.Intersect(box, Mat4(), box, Kit3DShapeAt(1.2f, 0, 0)));
	// Near the box's corner the ball's bounds meet it but the ball does not.
	EXPECT_FALSE(kit.Intersect(box, Mat4(), ball, Kit3DShapeAt(0.9f, 0.9f, 0)));
	EXPECT_TRUE(kit.Intersect(box, Mat4(), ball, Kit3DShapeAt(0.7f, 0.7f, 0)));
	EXPECT_FALSE(kit.Intersect(nullptr, Mat4(), ball, Mat4()));
}

TEST(Kit3DShapes, TreeBuiltFaceByFaceKeepsEachFacesAttribute)
{
	for (const bool optimise : {false, true})
	{
		SCOPED_TRACE(optimise);
		Kit::TreeBuilder builder;
		// A 4 x 4 square at y 0 as one face, a triangle beside it at y 1, and two faces without area.
		const Vec3 square[] = {Vec3(0, 0, 0), Vec3(0, 0, 4), Vec3(4, 0, 4), Vec3(4, 0, 0)};
		const Vec3 triangle[] = {Vec3(10, 1, 0), Vec3(10, 1, 4), Vec3(14, 1, 0)};
		const Vec3 flat[] = {Vec3(20, 0, 0), Vec3(21, 0, 0), Vec3(22, 0, 0)};
		builder.AddFace(square, 4, 5);
		builder.AddFace(flat, 3, 6);
		builder.AddFace(triangle, 3, 9);
		builder.AddFace(square, 2, 7);
		auto tree = builder.End(optimise);
		ASSERT_TRUE(tree);
		EXPECT_EQ(builder.End(optimise), nullptr);
		Kit kit;
		kit.CreateBody(tree, Mat4(), false);
		const auto ball = Kit::Collision::Sphere(0.5f);
		// Both halves of the square carry its attribute.
		for (const Vec3& at : {Vec3(1, 0.4f, 3), Vec3(3, 0.4f, 1)})
		{
			const auto contacts = kit.Collide(ball, Kit3DShapeAt(at.x, at.y, at.z));
			ASSERT_FALSE(contacts.empty());
			EXPECT_EQ(contacts[0].face, 5);
		}
		const auto onTriangle = kit.Collide(ball, Kit3DShapeAt(11, 1.4f, 1));
		ASSERT_FALSE(onTriangle.empty());
		EXPECT_EQ(onTriangle[0].face, 9);
		EXPECT_TRUE(kit.Collide(ball, Kit3DShapeAt(21, 0.2f, 0)).empty());
		// A cast down onto the square hits it with its attribute.
		const auto hits = kit.ConvexCast(ball, Kit3DShapeAt(1, 5, 3), Vec3(1, -5, 3), 4);
		ASSERT_EQ(hits.size(), 1u);
		EXPECT_EQ(hits[0].id, 5);
	}
}

TEST(Kit3DShapes, ConvexCastStartingInsideABodyHitsItAtOnceWithItsDepth)
{
	Kit kit;
	Kit::Body* floor = kit.CreateBody(Kit::Collision::Box(Vec3(20, 1, 20)), Kit3DShapeAt(0, -0.5f, 0), false);
	Kit::Body* block = kit.CreateBody(Kit::Collision::Box(Vec3(1)), Kit3DShapeAt(0, 3, 0), false);
	auto ball = Kit::Collision::Sphere(0.5f);
	// Sunk 0.2 into the floor: one hit, at once, pushing the ball up.
	auto hits = kit.ConvexCast(ball, Kit3DShapeAt(0, 0.3f, 0), Vec3(0, -1, 0), 4);
	ASSERT_EQ(hits.size(), 1u);
	EXPECT_EQ(hits[0].body, floor);
	EXPECT_EQ(hits[0].fraction, 0.0f);
	EXPECT_NEAR(hits[0].penetration, 0.2f, 0.01f);
	EXPECT_NEAR(hits[0].normal.y, 1.0f, 0.01f);

	// Starting inside the block, on the way down to the floor: the block first, then the floor.
	hits = kit.ConvexCast(ball, Kit3DShapeAt(0, 3.2f, 0), Vec3(0, -1, 0), 4);
	ASSERT_EQ(hits.size(), 2u);
	EXPECT_EQ(hits[0].body, block);
	EXPECT_EQ(hits[0].fraction, 0.0f);
	EXPECT_GT(hits[0].penetration, 0.5f);
	EXPECT_EQ(hits[1].body, floor);
	EXPECT_GT(hits[1].fraction, 0.0f);
	EXPECT_EQ(hits[1].penetration, 0.0f);

	// A cast that goes nowhere tells whether the shape fits where it stands.
	EXPECT_EQ(kit.ConvexCast(ball, Kit3DShapeAt(0, 2.8f, 0), Vec3(0, 2.8f, 0), 1).size(), 1u);
	EXPECT_TRUE(kit.ConvexCast(ball, Kit3DShapeAt(0, 1.5f, 0), Vec3(0, 1.5f, 0), 1).empty());
	// The prefilter holds for overlapping bodies too.
	EXPECT_TRUE(kit.ConvexCast(ball, Kit3DShapeAt(0, 0.3f, 0), Vec3(0, 0.3f, 0), 4, [&](Kit::Body* b) { return b != floor; }).empty());
}

TEST(Kit3DShapes, ClosestPointOnABumpyMeshIsNeverFartherThanItsNearestCorner)
{
	// A bumpy sheet of 40 x 40 cells; whatever part of it the search visits first, the answer
	// is no farther than any corner, and lies on the sheet.
	const int size = 41;
	std::vector<Vec3> corners;
	auto at = [](int x, int z) { return Vec3(float(x), 3.0f * std::sin(float(x) * 0.9f) * std::cos(float(z) * 1.3f), float(z)); };
	Kit::TreeBuilder builder;
	for (int z = 0; z + 1 < size; ++z)
	{
		for (int x = 0; x + 1 < size; ++x)
		{
			const Vec3 quad[] = {at(x, z), at(x, z + 1), at(x + 1, z + 1), at(x + 1, z)};
			builder.AddFace(quad, 4, 0);
			corners.push_back(at(x, z));
		}
	}
	const auto sheet = builder.End(true);
	Kit kit;
	kit.CreateBody(sheet, Mat4(), false);
	const auto probe = Kit::Collision::Sphere(0.01f);
	for (int n = 0; n < 200; ++n)
	{
		const Vec3 point(float((n * 37) % 400) * 0.1f, float((n * 13) % 23) - 11.0f, float((n * 71) % 400) * 0.1f);
		Vec3 closest, normal;
		ASSERT_TRUE(sheet->ClosestPoint(Mat4(), point, closest, normal)) << n;
		const float distance = (point - closest).Length();
		float corner = 1e9f;
		for (const Vec3& c : corners) corner = std::min(corner, (point - c).Length());
		EXPECT_LE(distance, corner + 1e-4f) << n;
		EXPECT_FALSE(kit.Collide(probe, Kit3DShapeAt(closest.x, closest.y, closest.z)).empty()) << n;
	}
}

// A character's foot, an upright cylinder, swept straight down onto a box lying along the axes
// meets it where the kit's own sweep meets the same box turned a quarter about Y (which the kit
// sweeps itself): on its top, on its rounded edges and corners, missing beside it or above it,
// and starting beside it.
TEST(Kit3DShapes, AnUprightCylinderDroppedOntoABoxMeetsItWhereTheKitsOwnSweepDoes)
{
	Kit along, turned;
	Kit::Body* straight = along.CreateBody(Kit::Collision::Box(Vec3(2, 0.4f, 1)), Kit3DShapeAt(0, 0, 0), false);
	Kit::Body* quarter = turned.CreateBody(Kit::Collision::Box(Vec3(1, 0.4f, 2)), Mat4(Vec3(0, 0, 0), Vec3(0, 90, 0), Vec3(1, 1, 1)), false);
	ASSERT_GT(std::fabs(Kit::GetMatrix(quarter).i.z), 0.99f);
	Mat4 upright;
	upright.MakeRotationZ(90.0f);
	upright.t = Vec4(0, 0.255f, 0, 1);
	const auto foot = Kit::Collision::Instance(Kit::Collision::Cylinder(0.36f, 0.51f), upright);
	struct Drop
	{
		float x, z, from, to;
		size_t hits;
	};
	for (const Drop& drop : {Drop{0.2f, 0.1f, 1, -0.5f, 1}, Drop{0.95f, 0.45f, 1, -0.5f, 1}, Drop{1.34f, 0, 1, -0.5f, 1}, Drop{1.23f, 0.73f, 1, -0.5f, 1},
			 Drop{-1.2f, -0.6f, 0.6f, 0.1f, 1}, Drop{1.5f, 0, 1, -0.5f, 0}, Drop{0, 0, 1, 0.25f, 0}, Drop{1.3f, 0, 0.1f, -1, 1}})
	{
		SCOPED_TRACE(testing::Message() << drop.x << ", " << drop.z << " from " << drop.from << " to " << drop.to);
		const auto mine = along.ConvexCast(foot, Kit3DShapeAt(drop.x, drop.from, drop.z), Vec3(drop.x, drop.to, drop.z), 4);
		const auto kits = turned.ConvexCast(foot, Kit3DShapeAt(drop.x, drop.from, drop.z), Vec3(drop.x, drop.to, drop.z), 4);
		ASSERT_EQ(mine.size(), drop.hits);
		ASSERT_EQ(kits.size(), drop.hits);
		if (drop.hits == 0) continue;
		EXPECT_EQ(mine[0].body, straight);
		EXPECT_EQ(kits[0].body, quarter);
		// The kit stops its sweep within a millimetre of touching.
		EXPECT_NEAR(mine[0].fraction, kits[0].fraction, 0.002f);
		EXPECT_NEAR(mine[0].point.y, kits[0].point.y, 0.002f);
		ExpectNear(mine[0].normal, kits[0].normal, 0.03f);
		EXPECT_EQ(mine[0].penetration, kits[0].penetration);
	}
}

// The same foot placed against a box along the axes touches it as the kit finds it touching the
// same box turned a quarter: resting on its top within the margins, against a side, over an
// edge, under it, clear of it, and sunk into it (which the kit's own search answers).
TEST(Kit3DShapes, AnUprightCylinderTouchesABoxAsTheKitFindsIt)
{
	Kit kit;
	const auto box = Kit::Collision::Box(Vec3(2, 0.4f, 1));
	const auto quarterBox = Kit::Collision::Box(Vec3(1, 0.4f, 2));
	const Mat4 quarter(Vec3(0, 0, 0), Vec3(0, 90, 0), Vec3(1, 1, 1));
	Mat4 upright;
	upright.MakeRotationZ(90.0f);
	upright.t = Vec4(0, 0.255f, 0, 1);
	const auto foot = Kit::Collision::Instance(Kit::Collision::Cylinder(0.36f, 0.51f), upright);
	struct Place
	{
		Vec3 at;
		size_t contacts;
		// Whether the contact's height is one point (a top or a bottom) rather than a band.
		bool level;
	};
	for (const Place& place : {Place{Vec3(0.3f, 0.19f, 0.1f), 1, true}, Place{Vec3(1.35f, -0.1f, 0), 1, false}, Place{Vec3(0.2f, 0.19f, 0.835f), 1, true},
			 Place{Vec3(1.33f, 0.19f, 0), 1, true}, Place{Vec3(0, -0.7f, 0), 1, true}, Place{Vec3(0, 0.3f, 0), 0, true},
			 Place{Vec3(1.5f, 0, 0), 0, true}, Place{Vec3(0.3f, 0.1f, 0), 1, true}})
	{
		SCOPED_TRACE(testing::Message() << place.at.x << ", " << place.at.y << ", " << place.at.z);
		const Mat4 at = Kit3DShapeAt(place.at.x, place.at.y, place.at.z);
		const auto mine = kit.Collide(foot, at, box, Kit3DShapeAt(0, 0, 0), 10);
		const auto kits = kit.Collide(foot, at, quarterBox, quarter, 10);
		ASSERT_EQ(mine.size(), place.contacts);
		ASSERT_GE(kits.size(), place.contacts);
		if (place.contacts == 0) continue;
		EXPECT_NEAR(mine[0].penetration, kits[0].penetration, 0.002f);
		ExpectNear(mine[0].normal, kits[0].normal, 0.03f);
		if (place.level) EXPECT_NEAR(mine[0].point.y, kits[0].point.y, 0.002f);
		EXPECT_EQ(mine[0].face, 0);
	}
}
