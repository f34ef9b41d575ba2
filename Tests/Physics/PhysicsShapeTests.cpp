/*
 * Checks that PhysicsShape::BuildCollision turns a shape description and a scale into the right
 * kit collision. Small helpers fill in descriptions and read bounds back; the tests compare those
 * bounds, or put the collision in a Kit world and probe it with Collide or ConvexCast. A shape
 * keeps state between builds, either a cache by scale or a kit height field, so several checks
 * depend on what an earlier build left behind.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Classes/Files/Print.h"
#include "Classes/Physics/PhysicsShape.h"
#include "Platform/Physics/Kit3D.h"

using namespace Orvex;
using namespace Orvex::Physics;
using Kit = Platform::Kit3D;

namespace
{
	std::shared_ptr<PhysicsShape> PhysicsShapeTestPrimitive(bool PhysicsShape::*kind, const Vec3& size, const Vec3& rotation = {}, const Vec3& offset = {})
	{
		auto shape = std::make_shared<PhysicsShape>();
		(*shape).*kind = true;
		shape->size = size;
		shape->rotation = rotation;
		shape->offset = offset;
		return shape;
	}

	// A failed ASSERT leaves only this helper: the caller goes on with lower and upper as it
	// passed them in, and the test is marked as failed.
	void PhysicsShapeTestBounds(const std::shared_ptr<Kit::Collision>& collision, Vec3& lower, Vec3& upper)
	{
		ASSERT_TRUE(collision);
		collision->GetBounds(Mat4(), lower, upper);
	}

	// Columns and rows count cells, so a 64 by 64 field has 65 by 65 heights and vertex (x, y)
	// lies at index y * 65 + x.
	std::shared_ptr<PhysicsShape> PhysicsShapeTestField(int32_t columns, int32_t rows)
	{
		auto shape = std::make_shared<PhysicsShape>();
		shape->heightfield = true;
		shape->columns = columns;
		shape->rows = rows;
		return shape;
	}
}

TEST(PhysicsShape, CachesOneCollisionPerScale)
{
	auto box = PhysicsShapeTestPrimitive(&PhysicsShape::box, Vec3(1, 2, 3));
	const auto one = PhysicsShape::BuildCollision(box, Vec3(1, 1, 1));
	const auto two = PhysicsShape::BuildCollision(box, Vec3(2, 2, 2));
	EXPECT_NE(one, two);
	EXPECT_EQ(box->cache.size(), 2u);
	EXPECT_EQ(PhysicsShape::BuildCollision(box, Vec3(1, 1, 1)), one);
	EXPECT_EQ(box->cache.size(), 2u);
	Vec3 lower, upper;
	PhysicsShapeTestBounds(two, lower, upper);
	EXPECT_NEAR(upper.z - lower.z, 6.0f, 0.1f);
	box->ClearCache();
	EXPECT_TRUE(box->cache.empty());
	// The old collision is still held by one, so its address cannot be reused and a different
	// pointer proves a rebuild.
	EXPECT_NE(PhysicsShape::BuildCollision(box, Vec3(1, 1, 1)), one);
}

TEST(PhysicsShape, PrimitivesStandAndSitWhereTheirDescriptionSays)
{
	struct Case
	{
		const char* name;
		std::shared_ptr<PhysicsShape> shape;
		Vec3 scale, lower, upper;
	};
	// The scaled cylinder takes its radius from the x scale alone, 1 * 3 on both x and z, and its
	// height 4 * 0.5 gives y from -1 to 1. The offset box is centred at 1 * 2 with half size 2,
	// hence 0 to 4. A quarter turn about Y swaps the x and z extents of the last box.
	const Case cases[] = {
		{"cylinder stands along Y", PhysicsShapeTestPrimitive(&PhysicsShape::cylinder, Vec3(2, 4, 2)), Vec3(1, 1, 1), Vec3(-1, -2, -1), Vec3(1, 2, 1)},
		{"cone stands along Y", PhysicsShapeTestPrimitive(&PhysicsShape::cone, Vec3(2, 4, 2)), Vec3(1, 1, 1), Vec3(-1, -2, -1), Vec3(1, 2, 1)},
		{"cylinder scaled per axis", PhysicsShapeTestPrimitive(&PhysicsShape::cylinder, Vec3(2, 4, 2)), Vec3(3, 0.5f, 1), Vec3(-3, -1, -3), Vec3(3, 1, 3)},
		{"sphere takes its diameter", PhysicsShapeTestPrimitive(&PhysicsShape::sphere, Vec3(2, 0, 0)), Vec3(3, 3, 3), Vec3(-3, -3, -3), Vec3(3, 3, 3)},
		{"offset scales with the body", PhysicsShapeTestPrimitive(&PhysicsShape::box, Vec3(2, 2, 2), {}, Vec3(1, 0, 0)), Vec3(2, 2, 2), Vec3(0, -2, -2),
			Vec3(4, 2, 2)},
		{"rotation in degrees", PhysicsShapeTestPrimitive(&PhysicsShape::box, Vec3(2, 1, 4), Vec3(0, 90, 0)), Vec3(1, 1, 1), Vec3(-2, -0.5f, -1),
			Vec3(2, 0.5f, 1)},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		// The kit pads convex shapes by a small margin.
		Vec3 lower, upper;
		PhysicsShapeTestBounds(PhysicsShape::BuildCollision(c.shape, c.scale), lower, upper);
		for (int axis = 0; axis < 3; ++axis)
		{
			EXPECT_NEAR(lower[axis], c.lower[axis], 0.1f) << axis;
			EXPECT_NEAR(upper[axis], c.upper[axis], 0.1f) << axis;
		}
	}
}

// Even a null description must yield a collision object, so that a body can be made from it; it
// has no inertia and the probe box around its origin finds nothing.
TEST(PhysicsShape, ShapesTheKitCannotBuildTouchNothing)
{
	auto thin = std::make_shared<PhysicsShape>();
	thin->hull = true;
	thin->points = {0, 0, 0, 1, 0, 0, 0, 1, 0};
	auto bare = std::make_shared<PhysicsShape>();
	bare->mesh = true;
	auto none = std::make_shared<PhysicsShape>();
	none->compound = true;
	auto planar = PhysicsShapeTestPrimitive(&PhysicsShape::box2d, Vec3(1, 1, 1));
	for (const auto& shape : {thin, bare, none, planar, std::shared_ptr<PhysicsShape>()})
	{
		const auto collision = PhysicsShape::BuildCollision(shape, Vec3(1, 1, 1));
		ASSERT_TRUE(collision);
		EXPECT_EQ(collision->GetInertia(), Vec3());
		Kit kit;
		auto* body = kit.CreateBody(collision, Mat4(), false);
		EXPECT_TRUE(kit.Collide(Kit::Collision::Box(Vec3(10, 10, 10)), Mat4()).empty());
		kit.DestroyBody(body);
	}
	// Only the hull that fell short is kept for its scale.
	EXPECT_EQ(thin->cache.size(), 1u);
	EXPECT_TRUE(bare->cache.empty());
	EXPECT_TRUE(none->cache.empty());
	EXPECT_TRUE(planar->cache.empty());
}

TEST(PhysicsShape, CompoundsAreTheirMembersCollisions)
{
	auto left = PhysicsShapeTestPrimitive(&PhysicsShape::box, Vec3(2, 2, 2), {}, Vec3(-3, 0, 0));
	auto right = PhysicsShapeTestPrimitive(&PhysicsShape::sphere, Vec3(2, 0, 0), {}, Vec3(3, 0, 0));
	auto single = std::make_shared<PhysicsShape>();
	single->compound = true;
	single->subshapes = {left};
	// A compound of one member returns that member's own cached collision, the same pointer and
	// not a wrapper.
	EXPECT_EQ(PhysicsShape::BuildCollision(single, Vec3(1, 1, 1)), PhysicsShape::BuildCollision(left, Vec3(1, 1, 1)));

	auto pair = std::make_shared<PhysicsShape>();
	pair->compound = true;
	pair->subshapes = {left, right};
	Vec3 lower, upper;
	PhysicsShapeTestBounds(PhysicsShape::BuildCollision(pair, Vec3(2, 2, 2)), lower, upper);
	// At scale 1 the box spans x -4 to -2 and the ball 2 to 4; scale 2 doubles both ends.
	EXPECT_NEAR(lower.x, -8.0f, 0.1f);
	EXPECT_NEAR(upper.x, 8.0f, 0.1f);
	EXPECT_EQ(right->cache.count(Vec3(2, 2, 2)), 1u);
}

TEST(PhysicsShape, MeshFacesCarryTheirIdsAndDropSlivers)
{
	// Two ground triangles side by side, and a sliver between them with no area.
	auto mesh = std::make_shared<PhysicsShape>();
	mesh->mesh = true;
	mesh->points = {0, 0, 0, 0, 0, 1, 1, 0, 0, /**/ 0, 0, 0, 0, 0, 0.0001f, 0.0001f, 0, 0, /**/ 0, 0, 0, -1, 0, 0, 0, 0, 1};
	// With one id per face a hit returns that id, and dropping the sliver must not shift the third
	// face from 9 to 8. A list of the wrong length is not used: hits then give the face's index,
	// still counting the sliver, so 0 and 2.
	const struct
	{
		std::vector<int32_t> ids;
		int32_t right, left;
	} cases[] = {{{7, 8, 9}, 7, 9}, {{7}, 0, 2}};
	for (const auto& c : cases)
	{
		mesh->faceids = c.ids;
		// The cache is keyed by scale, so without this the second case would get the faces built
		// with the first case's ids.
		mesh->ClearCache();
		Kit kit;
		auto* body = kit.CreateBody(PhysicsShape::BuildCollision(mesh, Vec3(2, 2, 2)), Mat4(), false);
		kit.SetMassMatrix(body, 0.0f, Vec3());
		const auto probe = Kit::Collision::Sphere(0.1f);
		Mat4 above;
		for (const auto& [x, face] : {std::pair{0.5f, c.right}, std::pair{-0.5f, c.left}})
		{
			above.MakeTranslation(x, 1, 0.5f);
			const auto hits = kit.ConvexCast(probe, above, Vec3(x, -1, 0.5f), 4);
			ASSERT_FALSE(hits.empty());
			EXPECT_EQ(hits.front().id, face) << x;
		}
		kit.DestroyBody(body);
	}
}

TEST(PhysicsShape, HeightFieldIsCentredAndEditedInPlace)
{
	auto field = PhysicsShapeTestField(64, 64);
	const auto collision = PhysicsShape::BuildCollision(field, Vec3(1, 1, 1));
	ASSERT_TRUE(collision);
	EXPECT_EQ(collision->GetPlacement().GetPosition(), Vec3(-32, 0, -32));
	// A height field is kept in kitheightfield and not in the cache by scale.
	EXPECT_TRUE(field->cache.empty());
	ASSERT_TRUE(field->kitheightfield);
	// Taken once and read again after the updates, so this has to view the kit's own storage; a
	// copy would keep the old zeros.
	const auto heights = field->kitheightfield->Elevations();
	ASSERT_EQ(heights.size(), 65u * 65u);

	// Four columns from x -2: only columns 0 and 1 are inside.
	field->UpdateElevation(-2, 3, 4, 1, std::make_shared<std::vector<uint16_t>>(std::vector<uint16_t>{1, 2, 3, 4}));
	const size_t row = 3 * 65;
	// The values 1 and 2 fall on columns -2 and -1 and are dropped; 3 and 4 keep their places at
	// columns 0 and 1.
	EXPECT_EQ(heights[row + 0], 3);
	EXPECT_EQ(heights[row + 1], 4);
	EXPECT_EQ(heights[row + 2], 0);
	EXPECT_EQ(heights[row - 65], 0);

	// A rectangle wider than its data stops where the data runs out.
	EXPECT_THROW(field->UpdateElevation(10, 10, 2, 2, std::make_shared<std::vector<uint16_t>>(std::vector<uint16_t>{9, 9, 9})), RuntimeErrorException);
	// Four cells but three values: the exception comes after cells were written, so the first
	// holds 9 while the last stays 0.
	EXPECT_EQ(heights[10 * 65 + 10], 9);
	EXPECT_EQ(heights[11 * 65 + 11], 0);

	// An odd size centres on its lower half.
	EXPECT_EQ(PhysicsShape::BuildCollision(PhysicsShapeTestField(5, 3), Vec3(1, 1, 1))->GetPlacement().GetPosition(), Vec3(-2, 0, -1));
}

TEST(PhysicsShape, HeightFieldKeepsHeightsAndHolesAcrossScales)
{
	auto field = PhysicsShapeTestField(4, 4);
	PhysicsShape::BuildCollision(field, Vec3(1, 1, 1));
	// 65535 is the full height, which the y scale turns into units: 1 at scale 1 and 8 at scale 8.
	field->UpdateElevation(1, 1, 1, 1, std::make_shared<std::vector<uint16_t>>(std::vector<uint16_t>{65535}));
	field->UpdateAttributes(2, 2, 1, 1, std::make_shared<std::vector<uint8_t>>(std::vector<uint8_t>{255}));
	const auto taller = PhysicsShape::BuildCollision(field, Vec3(1, 8, 1));
	EXPECT_EQ(field->kitheightfield->Elevations()[1 * 5 + 1], 65535);
	EXPECT_EQ(field->kitheightfield->Attributes()[2 * 5 + 2], 255);
	// The raised vertex now stands 8 units high, centred at (-1, 8, -1).
	Kit kit;
	auto* body = kit.CreateBody(taller, Mat4(), false);
	kit.SetMassMatrix(body, 0.0f, Vec3());
	Mat4 above;
	above.MakeTranslation(-1, 20, -1);
	const auto hits = kit.ConvexCast(Kit::Collision::Sphere(0.05f), above, Vec3(-1, -1, -1), 1);
	ASSERT_FALSE(hits.empty());
	EXPECT_NEAR(hits.front().point.y, 8.0f, 0.1f);
	kit.DestroyBody(body);
}
