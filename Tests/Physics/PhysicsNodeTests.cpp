/*
 * Runs PhysicsNode against real 3-D and planar worlds and reads the results back from both the
 * node and the kit body beneath it. A node gets its world, shape, matrix, mass and collision type
 * first, and CreateBody then makes a body from them; later setters must keep that body in step.
 * Stepping the world moves the node's matrix, uses up gathered forces and lets tests compare
 * speeds with hand-worked values. The planar test checks how shapes turn into fixtures at a tenth
 * of the world scale.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Classes/Physics/PhysicsNode.h"
#include "Classes/Physics/PhysicsShape.h"
#include "Classes/Physics/PhysicsWorld.h"

using namespace Orvex;
using namespace Orvex::Physics;
using Kit = Platform::Kit3D;
using Kit2 = Platform::Kit2D;

namespace
{
	std::shared_ptr<PhysicsShape> PhysicsNodeTestBox(const Vec3& size)
	{
		auto shape = std::make_shared<PhysicsShape>();
		shape->box = true;
		shape->size = size;
		return shape;
	}

	// A 3-D world with a 20 x 1 x 20 floor (scene type, top at y 0) that props collide with.
	struct PhysicsNodeFixture : ::testing::Test
	{
		std::shared_ptr<PhysicsWorld> world = std::make_shared<PhysicsWorld>();
		std::shared_ptr<PhysicsNode> floor;

		void SetUp() override
		{
			// The kind is chosen before Initialize, which sets the world up for it.
			world->kind = PhysicsWorld::SPATIAL;
			world->Initialize();
			// Lets type 1, the default for nodes made here, collide with the floor's type 2. No
			// response is set between type 1 and itself.
			world->SetCollisionResponse(1, 2, 1);
			floor = Node(PhysicsNodeTestBox(Vec3(20, 1, 20)), Vec3(0, -0.5f, 0), 0.0f, 2);
		}

		// The fields are written directly and CreateBody comes last, so the body starts with them
		// all in place. A mass of 0 makes it static.
		std::shared_ptr<PhysicsNode> Node(const std::shared_ptr<PhysicsShape>& shape, const Vec3& position, float mass, int32_t type = 1)
		{
			auto node = std::make_shared<PhysicsNode>();
			node->world = world;
			node->shape = shape;
			node->matrix.MakeTranslation(position);
			node->mass = mass;
			node->collisiontype = type;
			node->CreateBody();
			return node;
		}

		void Steps(int count, int substeps = 1)
		{
			// Each Update is a sixtieth of a second, however many substeps it is cut into, so 180
			// calls are three seconds.
			for (int n = 0; n < count; ++n) world->Update(8, substeps, 0, 60);
		}
	};
}

TEST_F(PhysicsNodeFixture, ABoxRestsOnTheFloorAndANodeWithoutShapeFallsThrough)
{
	auto box = Node(PhysicsNodeTestBox(Vec3(1, 1, 1)), Vec3(0, 3, 0), 1.0f);
	auto ghost = Node(nullptr, Vec3(2, 3, 0), 1.0f);
	Steps(180);
	// A box one unit high resting on a floor with its top at y 0 has its centre at 0.5.
	EXPECT_NEAR(box->matrix.t.y, 0.5f, 0.05f);
	EXPECT_LT(ghost->matrix.t.y, -10.0f);
}

TEST_F(PhysicsNodeFixture, MassDecidesWhetherAndHowTheBodyTurns)
{
	auto box = Node(PhysicsNodeTestBox(Vec3(1, 2, 3)), Vec3(0, 10, 0), 0.0f);
	Steps(10);
	// Compared exactly, since a body without mass must not move at all.
	EXPECT_EQ(box->matrix.t.y, 10.0f);
	box->SetMass(5.0f);
	const Vec3 unit = box->collision->GetInertia();
	EXPECT_NE(unit, Vec3());
	// The collision gives the inertia for a mass of 1, and the body's is that times the node's
	// mass, here 5. SetMass has to refresh it along with making the body movable.
	EXPECT_NEAR(Kit::GetInertia(box->body).x, unit.x * 5.0f, 1e-4f);
	EXPECT_NEAR(Kit::GetInertia(box->body).z, unit.z * 5.0f, 1e-4f);
	Steps(10);
	EXPECT_LT(box->matrix.t.y, 10.0f);

	auto empty = Node(nullptr, Vec3(5, 10, 0), 5.0f);
	// Without a shape there is no collision to take inertia from, yet a body with mass still gets
	// a small one, 0.005 for a mass of 5.
	EXPECT_NEAR(Kit::GetInertia(empty->body).y, 0.005f, 1e-6f);

	// Meshes stay where they are whatever their mass.
	auto ramp = std::make_shared<PhysicsShape>();
	ramp->mesh = true;
	// Nine floats are three corners, which make a single triangle.
	ramp->points = {0, 0, 0, 0, 0, 1, 1, 0, 0};
	auto mesh = Node(ramp, Vec3(-5, 10, 0), 5.0f);
	Steps(10);
	EXPECT_EQ(mesh->matrix.t.y, 10.0f);
	// The node keeps the mass it was given even though its body is held still.
	EXPECT_EQ(mesh->GetMass(), 5.0f);
}

TEST_F(PhysicsNodeFixture, AScaledMatrixRebuildsTheCollisionOnce)
{
	auto shape = PhysicsNodeTestBox(Vec3(1, 1, 1));
	auto box = Node(shape, Vec3(0, 5, 0), 1.0f);
	const auto first = box->collision;
	Mat4 scaled(Vec3(0, 5, 0), Vec3(), Vec3(2, 2, 2));
	box->SetMatrix(scaled);
	// SetMatrix moves the scale out of the matrix into its own field, leaving axes of unit length,
	// and the scale goes into the collision instead.
	EXPECT_EQ(box->scale, Vec3(2, 2, 2));
	EXPECT_NEAR(box->matrix.i.x, 1.0f, 1e-6f);
	const auto second = box->collision;
	EXPECT_NE(second, first);
	EXPECT_EQ(Kit::GetCollision(box->body), second);
	box->SetMatrix(scaled);
	// Giving the same scale again must not build another collision. The shape's cache holds one
	// for each scale used, here 1 and 2.
	EXPECT_EQ(box->collision, second);
	EXPECT_EQ(shape->cache.size(), 2u);
	Vec3 lower, upper;
	Kit::GetCollision(box->body)->GetBounds(Mat4(), lower, upper);
	EXPECT_NEAR(upper.x - lower.x, 2.0f, 0.1f);
}

TEST_F(PhysicsNodeFixture, ForcesGatheredBetweenStepsActOverTheNextStepOnly)
{
	// Four substeps deliver what one would: 20 N on 1 kg for a sixtieth of a second.
	for (const int substeps : {1, 4})
	{
		SCOPED_TRACE(substeps);
		auto box = Node(PhysicsNodeTestBox(Vec3(1, 1, 1)), Vec3(0, 50, float(substeps) * 3), 1.0f);
		// With gravity and damping off, the added forces are the only thing that can change the
		// velocity.
		box->SetGravityMode(false);
		box->SetDamping(0.0f, 0.0f);
		box->AddForce(0, 10, 0);
		box->AddForce(0, 10, 0);
		Steps(1, substeps);
		// The two pushes add up to 20 N, so the speed is 20 / 1 * 1 / 60, about 0.333. Cutting the
		// step into four must not deliver the force four times or only once in four.
		EXPECT_NEAR(box->GetVelocity().y, 20.0f / 60.0f, 1e-3f);
		// Two more steps without new forces: the speed stays, so the gathered force was cleared
		// after the step it acted in.
		Steps(2, substeps);
		EXPECT_NEAR(box->GetVelocity().y, 20.0f / 60.0f, 1e-3f);
		EXPECT_EQ(box->force, Vec3());
	}
}

TEST_F(PhysicsNodeFixture, PointForcesTurnTheBodyOnlyOffItsPosition)
{
	auto through = Node(PhysicsNodeTestBox(Vec3(1, 1, 1)), Vec3(0, 50, 0), 1.0f);
	auto off = Node(PhysicsNodeTestBox(Vec3(1, 1, 1)), Vec3(5, 50, 0), 1.0f);
	through->SetGravityMode(false);
	off->SetGravityMode(false);
	// The last argument says the point is in world space. It equals the body's position, so the
	// arm is zero and no torque arises.
	through->AddPointForce(10, 0, 0, 0, 50, 0, true);
	// In the body's own space: a push along +X at its top turns it about -Z.
	off->AddPointForce(10, 0, 0, 0, 0.5f, 0, false);
	Steps(1);
	EXPECT_EQ(through->torque, Vec3());
	EXPECT_EQ(through->GetOmega(), Vec3());
	EXPECT_GT(through->GetVelocity().x, 0.0f);
	// The arm (0, 0.5, 0) crossed with the force (10, 0, 0) gives a torque of (0, 0, -5).
	EXPECT_LT(off->GetOmega().z, -0.1f);
	EXPECT_GT(off->GetVelocity().x, 0.0f);
}

TEST_F(PhysicsNodeFixture, DestroyingTheBodyLetsGoOfTheWorld)
{
	auto box = Node(PhysicsNodeTestBox(Vec3(1, 1, 1)), Vec3(0, 5, 0), 1.0f);
	box->DestroyBody();
	EXPECT_EQ(box->body, nullptr);
	EXPECT_TRUE(box->world.expired());
	// With the body and the world gone, adding a force does nothing and a new shape must not bring
	// a body back.
	box->AddForce(1, 0, 0);
	box->SetShape(PhysicsNodeTestBox(Vec3(2, 2, 2)));
	EXPECT_EQ(box->body, nullptr);
	// The world has to step without touching the destroyed body.
	Steps(1);
}

TEST(PhysicsNodePlanar, ShapesBecomeFixtures)
{
	auto world = std::make_shared<PhysicsWorld>();
	world->kind = PhysicsWorld::PLANAR;
	world->Initialize();
	// Points are x, y pairs in world units, so six floats are a triangle.
	auto polygon = [](std::vector<float> points) {
		auto shape = std::make_shared<PhysicsShape>();
		shape->polygon2d = true;
		shape->points = std::move(points);
		return shape;
	};
	auto box = std::make_shared<PhysicsShape>();
	box->box2d = true;
	box->size = Vec3(20, 10, 0);
	auto circle = std::make_shared<PhysicsShape>();
	circle->circle2d = true;
	circle->size = Vec3(20, 20, 0);
	auto both = std::make_shared<PhysicsShape>();
	both->compound = true;
	both->subshapes = {box, circle};
	const struct
	{
		const char* name;
		std::shared_ptr<PhysicsShape> shape;
		// Kit units: world units × 0.1.
		float area;
		Vec2 centre;
	} cases[] = {
		{"box from its lower corner", box, 2.0f, Vec2(1.0f, 0.5f)},
		{"circle from its lower corner", circle, 3.14159265f, Vec2(1.0f, 1.0f)},
		{"triangle", polygon({0, 0, 10, 0, 0, 10}), 0.5f, Vec2(1.0f / 3, 1.0f / 3)},
		{"two points make nothing", polygon({0, 0, 10, 0}), 0.0f, Vec2()},
		{"compound", both, 2.0f + 3.14159265f, Vec2(1.0f, (0.5f * 2.0f + 3.14159265f) / (2.0f + 3.14159265f))},
	};
	// At a tenth of the scale the 20 x 10 box is 2 x 1 with area 2, and the circle of diameter 20
	// has radius 1 and area pi. The compound's centre is the area-weighted mean of both, in y (0.5
	// * 2 + 1 * pi) / (2 + pi), about 0.81.
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		auto node = std::make_shared<PhysicsNode>();
		node->world = world;
		node->mass = 2.0f;
		node->elasticity = 0.25f;
		node->shape = c.shape;
		node->CreateBody();
		ASSERT_TRUE(node->body2d);
		// The body's mass is the node's own, whatever the area of its fixtures and even when there
		// are none.
		EXPECT_NEAR(Kit2::GetMass(node->body2d), 2.0f, 1e-4f);
		// Without a fixture the body has no inertia of its own to keep.
		EXPECT_EQ(node->inertia > 0.0f, c.area > 0.0f);
		EXPECT_NEAR(Kit2::GetLocalCentre(node->body2d).x, c.centre.x, 1e-3f);
		EXPECT_NEAR(Kit2::GetLocalCentre(node->body2d).y, c.centre.y, 1e-3f);
		// Taking the shape away removes fixtures but keeps the body, which stays dynamic because
		// the node still has mass.
		node->SetShape(nullptr);
		ASSERT_TRUE(node->body2d);
		EXPECT_EQ(Kit2::GetType(node->body2d), Kit2::BodyType::DYNAMIC);
	}
}
