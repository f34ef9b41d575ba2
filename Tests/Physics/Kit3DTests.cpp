/*
 * Steps small simulated worlds and checks where bodies end up, which callbacks fire and what
 * sweeps and overlap queries return. The fixture builds a fresh world with a floor for each test,
 * so callbacks and settings made in one never reach the next. Simulation tests give a body its
 * mass and force, install callbacks, step at a fixed rate and then read back position, velocity or
 * counters. A callback sees only the steps that follow its installation, so the order of setup and
 * stepping matters. The friction and bounce tests build a separate world per case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Platform/Physics/Kit3D.h"

using namespace Orvex;
using Kit = Platform::Kit3D;

namespace
{
	// A world whose dynamic bodies fall with -9.81 and a 20 x 1 x 20 floor with its top at y 0.
	struct Kit3DFixture : ::testing::Test
	{
		Kit kit;
		Kit::Body* floor = nullptr;

		void SetUp() override { floor = kit.CreateBody(Kit::Collision::Box(Vec3(20, 1, 20)), Translation(0, -0.5f, 0), false); }

		static Mat4 Translation(float x, float y, float z)
		{
			Mat4 m;
			m.MakeTranslation(x, y, z);
			return m;
		}

		Kit::Body* Drop(const std::shared_ptr<Kit::Collision>& shape, const Mat4& matrix, float mass = 1.0f)
		{
			Kit::Body* body = kit.CreateBody(shape, matrix, false);
			kit.SetMass(body, mass);
			// The force is scaled by the body's current mass, so every mass falls with the same
			// acceleration. The lambda captures nothing and reads all it needs from the body it is
			// handed.
			Kit::SetForceCallback(body, [](Kit::Body* b, float, int) { Kit::AddForce(b, Vec3(0, -9.81f * Kit::GetMass(b), 0)); });
			return body;
		}

		// Steps are a sixtieth of a second each, so 60 steps make one simulated second.
		void Run(int steps)
		{
			for (int n = 0; n < steps; ++n) kit.Step(1.0f / 60.0f);
		}
	};
}

TEST_F(Kit3DFixture, DroppedSphereRestsOnTheFloorAndIsNoLongerReportedAsleep)
{
	Kit::Body* ball = Drop(Kit::Collision::Sphere(0.5f), Translation(0, 3, 0));
	int moves = 0, contacts = 0;
	bool normalsPushFirstOff = true;
	Kit::SetTransformCallback(ball, [&](Kit::Body*, const Mat4&, int thread) {
		EXPECT_EQ(thread, 0);
		++moves;
	});
	kit.SetContactCallback([&](Kit::Body* first, Kit::Body* second, Kit::Contact& contact, int) {
		++contacts;
		// The ball is above the floor, so pushing the first body off the second points up exactly when the ball is first.
		const float up = first == ball ? contact.normal.y : -contact.normal.y;
		if (up < 0.99f) normalsPushFirstOff = false;
	});
	// Five seconds. The ball's centre falls 2.5 units, from 3 to 0.5, which takes about 0.71
	// seconds or 43 steps. That explains the bound of more than 30 moves and leaves over four
	// seconds to settle and fall asleep.
	Run(300);
	EXPECT_NEAR(Kit::GetMatrix(ball).t.y, 0.5f, 0.01f);
	EXPECT_TRUE(Kit::IsSleeping(ball));
	EXPECT_GT(moves, 30);
	EXPECT_GT(contacts, 0);
	EXPECT_TRUE(normalsPushFirstOff);

	// Both counters restart here, so the next ten steps show that a sleeping ball reports neither
	// moves nor contacts.
	moves = contacts = 0;
	Run(10);
	EXPECT_EQ(moves, 0);
	EXPECT_EQ(contacts, 0);

	// Woken, it is the kit's again: one report per step it moves, however many substeps.
	kit.SetSubsteps(4);
	Kit::SetVelocity(ball, Vec3(1, 0, 0));
	Run(1);
	EXPECT_EQ(moves, 1);
	EXPECT_EQ(kit.GetSubsteps(), 4);
}

TEST_F(Kit3DFixture, SlopeFrictionHoldsOrSlidesByTheContactsFriction)
{
	struct Case
	{
		float staticFriction, kineticFriction;
		bool slides;
	};
	// A body holds on a slope while its static friction is at least the tangent of the angle, and
	// tan 30 is about 0.577. So 0.9 holds and 0.1 slides. With kinetic friction 0.05 the slide
	// gains about 4.5 units per second squared, roughly 9 units in the two seconds run.
	for (const Case& c : {Case{0.9f, 0.5f, false}, Case{0.1f, 0.05f, true}})
	{
		Kit world;
		Mat4 slope;
		slope.MakeRotationZ(30.0f);
		world.CreateBody(Kit::Collision::Box(Vec3(20, 1, 20)), slope, false);
		// Resting on the slope's top face, half a unit above its centre plane.
		Mat4 place = slope;
		// The box keeps the slope's rotation and its centre lies 1.0 along the slope's up axis:
		// 0.5 for half the slab and 0.5 for half the box. It therefore starts flush, with no drop
		// that could add to the distance measured.
		place.t = Vec4(slope.j.xyz() * 1.0f, 1.0f);
		Kit::Body* box = world.CreateBody(Kit::Collision::Box(Vec3(1)), place, false);
		world.SetMass(box, 1.0f);
		Kit::SetForceCallback(box, [](Kit::Body* b, float, int) { Kit::AddForce(b, Vec3(0, -9.81f, 0)); });
		world.SetContactCallback([&](Kit::Body*, Kit::Body*, Kit::Contact& contact, int) { contact.SetFriction(c.staticFriction, c.kineticFriction); });
		for (int n = 0; n < 120; ++n) world.Step(1.0f / 60.0f);
		const float travelled = (Kit::GetMatrix(box).GetPosition() - place.GetPosition()).Length();
		if (c.slides)
			EXPECT_GT(travelled, 1.0f) << c.staticFriction;
		else
			EXPECT_LT(travelled, 0.05f) << c.staticFriction;
	}
}

TEST_F(Kit3DFixture, HigherElasticityBouncesHigher)
{
	float peaks[2] = {};
	const float elasticities[2] = {0.1f, 0.9f};
	for (int n = 0; n < 2; ++n)
	{
		Kit world;
		world.CreateBody(Kit::Collision::Box(Vec3(20, 1, 20)), Translation(0, -0.5f, 0), false);
		Kit::Body* ball = world.CreateBody(Kit::Collision::Sphere(0.5f), Translation(0, 3, 0), false);
		world.SetMass(ball, 1.0f);
		Kit::SetForceCallback(ball, [](Kit::Body* b, float, int) { Kit::AddForce(b, Vec3(0, -9.81f, 0)); });
		world.SetContactCallback([&](Kit::Body*, Kit::Body*, Kit::Contact& contact, int) { contact.SetElasticity(elasticities[n]); });
		bool bounced = false;
		for (int step = 0; step < 240; ++step)
		{
			world.Step(1.0f / 60.0f);
			// Peaks count only once the ball has moved upward; otherwise the starting height of 3
			// would be taken as the peak in both cases.
			if (Kit::GetVelocity(ball).y > 0.1f) bounced = true;
			if (bounced) peaks[n] = std::max(peaks[n], Kit::GetMatrix(ball).t.y);
		}
	}
	// The ball's centre rests at 0.5 after falling 2.5 units. An ideal rebound is the fall times
	// the elasticity squared: about 0.025 for 0.1 and 2.0 for 0.9, giving peaks near 0.53 and 2.5.
	EXPECT_LT(peaks[0], 0.7f);
	EXPECT_GT(peaks[1], 2.0f);
}

TEST_F(Kit3DFixture, PairTurnedAwayByTheOverlapTestPassesThroughWithoutContacts)
{
	Kit::Body* ball = Drop(Kit::Collision::Sphere(0.5f), Translation(0, 3, 0));
	int overlaps = 0, contacts = 0;
	// Returning false turns the pair away, so the ball falls through the floor and the contact
	// callback stays silent.
	kit.SetOverlapCallback([&](Kit::Body* first, Kit::Body* second, int) {
		++overlaps;
		return false;
	});
	kit.SetContactCallback([&](Kit::Body*, Kit::Body*, Kit::Contact&, int) { ++contacts; });
	Run(120);
	EXPECT_LT(Kit::GetMatrix(ball).t.y, -5.0f);
	EXPECT_GT(overlaps, 0);
	EXPECT_EQ(contacts, 0);
}

TEST_F(Kit3DFixture, PairTurnedAwayAfterTouchingKeepsNoOldContacts)
{
	// The ball starts exactly at its resting height, so the pair is already touching before the
	// overlap test is installed. A contact kept from those first steps would go on holding the
	// ball up.
	Kit::Body* ball = Drop(Kit::Collision::Sphere(0.5f), Translation(0, 0.5f, 0));
	Run(5);
	kit.SetOverlapCallback([](Kit::Body*, Kit::Body*, int) { return false; });
	Kit::Wake(ball);
	Run(60);
	EXPECT_LT(Kit::GetMatrix(ball).t.y, -1.0f);
}

TEST_F(Kit3DFixture, ConvexCastFindsTheFloorNearestFirst)
{
	Kit::Body* block = kit.CreateBody(Kit::Collision::Box(Vec3(1)), Translation(0, 2, 0), false);
	auto ball = Kit::Collision::Sphere(0.25f);
	// The sweep does not end at the first body: it goes on through the block to the floor, giving
	// up to four hits ordered by distance.
	const std::vector<Kit::CastHit> hits = kit.ConvexCast(ball, Translation(0, 5, 0), Vec3(0, -5, 0), 4);
	ASSERT_EQ(hits.size(), 2u);
	EXPECT_EQ(hits[0].body, block);
	EXPECT_NEAR(hits[0].point.y, 2.5f, 0.01f);
	EXPECT_NEAR(hits[0].normal.y, 1.0f, 0.01f);
	EXPECT_EQ(hits[1].body, floor);
	EXPECT_NEAR(hits[1].point.y, 0.0f, 0.01f);
	// The block's own top is at 2.5: the sphere's centre touches a quarter above it, 2.25 of 10 units down.
	EXPECT_NEAR(hits[0].fraction, 0.225f, 0.01f);

	EXPECT_EQ(kit.ConvexCast(ball, Translation(0, 5, 0), Vec3(0, -5, 0), 1).size(), 1u);
	// The filter returns true for bodies the sweep may hit, so leaving out the block makes the
	// floor the first hit.
	const auto skipped = kit.ConvexCast(ball, Translation(0, 5, 0), Vec3(0, -5, 0), 4, [&](Kit::Body* b) { return b != block; });
	ASSERT_EQ(skipped.size(), 1u);
	EXPECT_EQ(skipped[0].body, floor);
	// A mesh has no convex sweep.
	EXPECT_TRUE(kit.ConvexCast(Kit::Collision::TriangleMesh({Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, 1)}, {7}), Translation(0, 5, 0), Vec3(0, -5, 0), 4).empty());
}

TEST_F(Kit3DFixture, OverlappingBoxesCollideWithTheirDepth)
{
	auto box = Kit::Collision::Box(Vec3(1));
	// Unit boxes 0.9 apart overlap by 0.1. The normal pushes the first box off the second, hence
	// -x.
	const auto contacts = kit.Collide(box, Translation(0, 0, 0), box, Translation(0.9f, 0, 0), 8);
	ASSERT_FALSE(contacts.empty());
	for (const Kit::ShapeContact& contact : contacts)
	{
		EXPECT_NEAR(contact.penetration, 0.1f, 0.005f);
		EXPECT_NEAR(contact.normal.x, -1.0f, 0.01f);
	}
	EXPECT_TRUE(kit.Collide(box, Translation(0, 0, 0), box, Translation(1.2f, 0, 0), 8).empty());

	// Against the world: the floor below and a mesh triangle with its face attribute.
	kit.CreateBody(Kit::Collision::TriangleMesh({Vec3(5, 0.05f, 5), Vec3(7, 0.05f, 5), Vec3(5, 0.05f, 7)}, {42}), Translation(0, 0, 0), false);
	const auto onFloor = kit.Collide(box, Translation(0, 0.45f, 0));
	ASSERT_FALSE(onFloor.empty());
	EXPECT_EQ(onFloor[0].body, floor);
	EXPECT_NEAR(onFloor[0].normal.y, 1.0f, 0.01f);
	bool sawFace = false;
	// The box's underside is at 0, flush with the floor and 0.05 below the triangle. The floor may
	// report contacts too, so the loop looks for the face attribute among them all.
	for (const auto& contact : kit.Collide(box, Translation(5.5f, 0.5f, 5.5f)))
	{
		if (contact.face == 42) sawFace = true;
	}
	EXPECT_TRUE(sawFace);
}

TEST_F(Kit3DFixture, BoxQueryVisitsBodiesWhoseBoundsMeetIt)
{
	Kit::Body* block = kit.CreateBody(Kit::Collision::Box(Vec3(1)), Translation(10, 10, 10), false);
	std::vector<Kit::Body*> seen;
	// The block spans 9.5 to 10.5 on each axis, so a query ending at 9.6 reaches 0.1 into it.
	kit.QueryBox(Vec3(9, 9, 9), Vec3(9.6f, 9.6f, 9.6f), [&](Kit::Body* b) { seen.push_back(b); });
	ASSERT_EQ(seen.size(), 1u);
	EXPECT_EQ(seen[0], block);
	seen.clear();
	kit.QueryBox(Vec3(-1, -1, -1), Vec3(1, 1, 1), [&](Kit::Body* b) { seen.push_back(b); });
	ASSERT_EQ(seen.size(), 1u);
	EXPECT_EQ(seen[0], floor);
}

TEST(Kit3D, SharedCollisionOutlivesTheWorldsThatUsedIt)
{
	std::weak_ptr<Kit::Collision> weak;
	{
		auto box = Kit::Collision::Box(Vec3(1));
		weak = box;
		Kit a, b;
		a.CreateBody(box, Mat4(), false);
		Kit::Body* body = b.CreateBody(box, Mat4(), false);
		// From here only the two bodies keep the shape alive. Destroying one leaves the other's
		// hold, and the shape goes when the worlds do at the end of the scope.
		box.reset();
		b.DestroyBody(body);
		EXPECT_FALSE(weak.expired());
		EXPECT_EQ(b.GetBodyCount(), 0u);
		EXPECT_EQ(a.GetBodyCount(), 1u);
	}
	EXPECT_TRUE(weak.expired());
	// Three points enclose no volume, so no hull is made and the result is null.
	EXPECT_EQ(Kit::Collision::ConvexHull({Vec3(0), Vec3(1, 0, 0), Vec3(0, 1, 0)}), nullptr);
}

TEST(Kit3D, SettingsAndMassRoundTrip)
{
	Kit kit;
	EXPECT_EQ(kit.GetMaxThreadCount(), 1);
	// Out-of-range settings are clamped, not refused: 8 threads become the maximum of 1, and 0
	// iterations become 1.
	kit.SetThreadCount(8);
	EXPECT_EQ(kit.GetThreadCount(), 1);
	kit.SetIterations(0);
	EXPECT_EQ(kit.GetIterations(), 1);
	kit.SetIterations(12);
	EXPECT_EQ(kit.GetIterations(), 12);
	Kit::Body* body = kit.CreateBody(Kit::Collision::Box(Vec3(2)), Mat4(), false);
	kit.SetMass(body, 3.0f);
	EXPECT_FLOAT_EQ(Kit::GetMass(body), 3.0f);
	// A 2-unit cube: m (a^2 + a^2) / 12 about each axis.
	EXPECT_NEAR(Kit::GetInertia(body).x, 3.0f * 8.0f / 12.0f, 0.05f);
	int x = 5;
	Kit::SetUserData(body, &x);
	EXPECT_EQ(Kit::GetUserData(body), &x);
	EXPECT_EQ(Kit::GetWorld(body), &kit);
	kit.SetMass(body, 0.0f);
	Kit::SetVelocity(body, Vec3(0, 0, 0));
	kit.Step(1.0f / 60.0f);
	EXPECT_EQ(Kit::GetMatrix(body).GetPosition(), Vec3(0, 0, 0));
}
