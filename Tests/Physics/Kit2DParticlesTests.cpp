/*
 * Tests a particle system that runs beside a 2D physics kit: the life of its handles, what happens
 * when it is full, which input it refuses, how it meets shapes and how particles act on one
 * another. A test makes a kit, adds particles with Create, advances them with Step, which is
 * handed the kit, and then reads positions, velocities and user data. Those arrays go by a
 * particle's current index, so a handle has to pass through IndexOf first. User data serves as a
 * label that tells groups of particles apart.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Platform/Physics/Kit2D.h"
#include "Platform/Physics/Kit2DParticles.h"

using namespace Orvex;
using Kit2 = Platform::Kit2D;
using Particles = Platform::Kit2DParticles;

namespace
{
	constexpr float Kit2DParticlesTestStep = 1.0f / 60.0f;

	// The radius of 0.1 sets the scale of the numbers below: a diameter is 0.2, and crossing one
	// in a single step of 1/60 takes a speed of 12.
	Particles::Definition Kit2DParticlesTestDefinition(int32_t maxCount = 0)
	{
		Particles::Definition definition;
		definition.radius = 0.1f;
		definition.maxCount = maxCount;
		return definition;
	}
}

TEST(Kit2DParticles, HandlesOfGoneParticlesNeverNameAnother)
{
	// Braces matter here: with round brackets around Vec2() the line would declare a function
	// instead of a kit. The zero vector means no gravity, so velocities change only through what a
	// test does.
	Kit2 kit{Vec2()};
	Particles particles(Kit2DParticlesTestDefinition());
	const auto first = particles.Create(0, Vec2(0, 0), Vec2(), 0, 0.0f, 7);
	const auto second = particles.Create(0, Vec2(5, 0), Vec2(), 0, 0.0f, 8);
	particles.Destroy(first);
	EXPECT_FALSE(particles.IsAlive(first));
	// The freed place goes to the next particle, whose handle differs from the old one.
	const auto third = particles.Create(0, Vec2(9, 0), Vec2(), 0, 0.0f, 9);
	// Equal ids show that the place really was reused, so the next check depends on the rest of
	// the handle telling the two apart.
	EXPECT_EQ(third.id, first.id);
	EXPECT_FALSE(particles.IsAlive(first));
	// Both calls use the dead handle. If they went by id alone they would hit the third particle,
	// and the step gives a wrongly set mark or velocity the chance to show.
	particles.MarkForRemoval(first);
	particles.SetVelocity(first, Vec2(1, 1));
	particles.Step(kit, Kit2DParticlesTestStep, 1);
	EXPECT_TRUE(particles.IsAlive(third));
	EXPECT_EQ(particles.GetVelocities()[size_t(particles.IndexOf(third))], Vec2());
	// The second particle must keep its own data and handle although a neighbour's place was
	// emptied and filled again.
	EXPECT_EQ(particles.GetUserData()[size_t(particles.IndexOf(second))], 8);
	EXPECT_EQ(particles.GetHandle(particles.IndexOf(second)), second);
	// Handles never made answer nothing.
	EXPECT_EQ(particles.IndexOf(Particles::Handle{}), -1);
	EXPECT_EQ(particles.IndexOf(Particles::Handle{1000, 0}), -1);
}

TEST(Kit2DParticles, AFullSystemMakesRoomOnlyWhenDestroyingByAge)
{
	Kit2 kit{Vec2()};
	for (const bool byAge : {true, false})
	{
		SCOPED_TRACE(byAge);
		auto definition = Kit2DParticlesTestDefinition(3);
		definition.destroyByAge = byAge;
		Particles particles(definition);
		// Three places and three particles with lifetimes 0 (endless), 2 and 1, so the fourth
		// Create finds the system full. By age, the one with lifetime 1 gives way; otherwise the
		// new one is refused and its handle is not alive. The count stays 3 both ways.
		const auto forever = particles.Create(0, Vec2(0, 0), Vec2(), 0, 0.0f, 0);
		const auto later = particles.Create(0, Vec2(1, 0), Vec2(), 0, 2.0f, 1);
		const auto sooner = particles.Create(0, Vec2(2, 0), Vec2(), 0, 1.0f, 2);
		const auto added = particles.Create(0, Vec2(3, 0), Vec2(), 0, 0.0f, 3);
		EXPECT_EQ(particles.GetCount(), 3);
		EXPECT_EQ(particles.IsAlive(added), byAge);
		EXPECT_EQ(particles.IsAlive(sooner), !byAge);
		EXPECT_TRUE(particles.IsAlive(later));
		EXPECT_TRUE(particles.IsAlive(forever));
		if (!byAge) continue;
		// With only endless ones left, the oldest goes.
		particles.Destroy(later);
		// Destroying one left two, so this Create fills the third place and the next one has to
		// push out the oldest endless particle.
		particles.Create(0, Vec2(4, 0), Vec2(), 0, 0.0f, 4);
		particles.Create(0, Vec2(5, 0), Vec2(), 0, 0.0f, 5);
		EXPECT_FALSE(particles.IsAlive(forever));
		EXPECT_TRUE(particles.IsAlive(added));
	}
}

TEST(Kit2DParticles, ParticlesOffTheMapAreRefused)
{
	Kit2 kit(Vec2(0.0f, -1.0f));
	Particles particles(Kit2DParticlesTestDefinition());
	const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
	// Refusal shows as a returned handle that is not alive, so callers can test the result of
	// Create with IsAlive.
	EXPECT_FALSE(particles.IsAlive(particles.Create(0, Vec2(nan, 0), Vec2(), 0, 0.0f, 0)));
	EXPECT_FALSE(particles.IsAlive(particles.Create(0, Vec2(0, 0), Vec2(inf, 0), 0, 0.0f, 0)));
	// Far but finite ones are kept, and share the outermost grid cells without harm.
	const auto far = particles.Create(0, Vec2(3e37f, -3e37f), Vec2(), 0, 0.0f, 0);
	const auto near = particles.Create(0, Vec2(0, 0), Vec2(), 0, 0.0f, 0);
	// A velocity that is not finite may also arrive after creation. It must not reach the
	// position, since one NaN there would spoil later distances and grid cells.
	particles.SetVelocity(near, Vec2(nan, 0));
	particles.Step(kit, Kit2DParticlesTestStep, 1);
	EXPECT_TRUE(particles.IsAlive(far));
	EXPECT_TRUE(std::isfinite(particles.GetPositions()[size_t(particles.IndexOf(near))].x));
	// Just the far and the near particle count; the two refused ones took no place.
	EXPECT_EQ(particles.GetCount(), 2);
}

TEST(Kit2DParticles, ShapeDistanceIsSignedWithTheNormalOutward)
{
	Kit2 kit{Vec2()};
	auto* body = kit.CreateBody(Kit2::BodyType::STATIC, Vec2(10, 0), 0.5f * 3.14159265f);
	// A 2 x 1 box turned a quarter (so 1 wide and 2 high) and a circle of radius 1 at (13, 0).
	Kit2::AddBox(body, Vec2(1.0f, 0.5f), 1.0f, 0.3f, 0.0f);
	// The centre is given in the body's frame. A quarter turn takes (x, y) to (-y, x), so (0, -3)
	// becomes (3, 0), and adding the body's (10, 0) gives (13, 0).
	Kit2::AddCircle(body, 1.0f, Vec2(0.0f, -3.0f), 1.0f, 0.3f, 0.0f);
	std::vector<Kit2::Shape> shapes;
	kit.QueryShapes(Vec2(-100, -100), Vec2(100, 100), shapes);
	ASSERT_EQ(shapes.size(), 2u);
	// The kit keeps a thin skin around polygons.
	const float skin = 0.01f;
	struct Case
	{
		Vec2 point;
		float distance;
		Vec2 normal;
		bool circle;
	};
	// The turned box spans x 9.5 to 10.5 and y -1 to 1. From (10, 3) the top is 2 away; (9.6, 0)
	// lies 0.1 inside the left face, hence the negative sign. From the corner (10.5, 1) to (13.5,
	// 5) the offset is (3, 4), giving length 5 and normal (0.6, 0.8). The circle has no skin: (15,
	// 0) is 2 from its centre, less the radius 1.
	const Case cases[] = {
		{Vec2(10.0f, 3.0f), 2.0f - skin, Vec2(0, 1), false},
		{Vec2(10.0f, 0.8f), -0.2f - skin, Vec2(0, 1), false},
		{Vec2(9.6f, 0.0f), -0.1f - skin, Vec2(-1, 0), false},
		{Vec2(11.5f, 0.5f), 1.0f - skin, Vec2(1, 0), false},
		// Past a corner the nearest point is the corner.
		{Vec2(13.5f, 5.0f), 5.0f - skin, Vec2(0.6f, 0.8f), false},
		{Vec2(15.0f, 0.0f), 1.0f, Vec2(1, 0), true},
		{Vec2(13.0f, 0.5f), -0.5f, Vec2(0, 1), true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
		// Tells the shapes apart by their right edge, about 10.5 for the box and 14 for the
		// circle, so the order in which the query returns them does not matter.
		const auto shape = std::find_if(shapes.begin(), shapes.end(), [&](const Kit2::Shape& s) { return (s.upper.x > 12.5f) == c.circle; });
		ASSERT_NE(shape, shapes.end());
		Vec2 normal;
		EXPECT_NEAR(Kit2::ShapeDistance(*shape, c.point, normal), c.distance, 1e-4f);
		EXPECT_NEAR(normal.x, c.normal.x, 1e-4f);
		EXPECT_NEAR(normal.y, c.normal.y, 1e-4f);
	}
	// Sensors are no obstacle to particles.
	Kit2::SetSensor(body, true);
	shapes.clear();
	kit.QueryShapes(Vec2(-100, -100), Vec2(100, 100), shapes);
	EXPECT_TRUE(shapes.empty());
}

TEST(Kit2DParticles, AFastParticleDoesNotPassThroughAThinPlate)
{
	Kit2 kit{Vec2()};
	auto* plate = kit.CreateBody(Kit2::BodyType::STATIC, Vec2(0, 0), 0.0f);
	Kit2::AddBox(plate, Vec2(5.0f, 0.01f), 1.0f, 0.3f, 0.0f);
	Particles particles(Kit2DParticlesTestDefinition());
	// A diameter per step, the fastest a particle goes, from both sides and aslant.
	const Vec2 speeds[] = {Vec2(0, -12), Vec2(0, 12), Vec2(8, -9)};
	Particles::Handle handles[3];
	for (int n = 0; n < 3; ++n)
		handles[n] = particles.Create(0, Vec2(float(n) * 2.0f - 2.0f, speeds[n].y < 0 ? 0.35f : -0.35f), speeds[n], 0, 0.0f, n);
	for (int step = 0; step < 10; ++step) particles.Step(kit, Kit2DParticlesTestStep, 1);
	for (int n = 0; n < 3; ++n)
	{
		const int32_t index = particles.IndexOf(handles[n]);
		const float y = particles.GetPositions()[size_t(index)].y;
		// The centre must stay at least a radius from the plate's middle, and the sign of y must
		// still be that of the side it started from.
		EXPECT_GE(std::abs(y), 0.1f) << n;
		EXPECT_EQ(y > 0, speeds[n].y < 0) << n;
	}
}

TEST(Kit2DParticles, ParticlesPushADynamicBodyAndSpreadWhenCrowded)
{
	Kit2 kit{Vec2()};
	auto* box = kit.CreateBody(Kit2::BodyType::DYNAMIC, Vec2(3, 0), 0.0f);
	Kit2::AddBox(box, Vec2(0.2f, 0.2f), 1.0f, 0.3f, 0.0f);
	Particles particles(Kit2DParticlesTestDefinition());
	// A crowd packed twice too tight, and a stream of particles thrown at the box.
	for (int n = 0; n < 25; ++n) particles.Create(Particles::VISCOUS, Vec2(float(n % 5) * 0.1f - 3.0f, float(n / 5) * 0.1f), Vec2(), 0, 0.0f, n);
	for (int n = 0; n < 20; ++n) particles.Create(0, Vec2(1.0f + float(n % 4) * 0.2f, float(n / 4) * 0.05f - 0.1f), Vec2(4.0f, 0.0f), 0, 0.0f, 100 + n);
	for (int step = 0; step < 60; ++step)
	{
		particles.Step(kit, Kit2DParticlesTestStep, 2);
		kit.Step(Kit2DParticlesTestStep, 8, 3);
	}
	// The box began at rest in a kit without gravity, so this speed can only have come from the
	// particles.
	EXPECT_GT(Kit2::GetVelocity(box).x, 0.1f);
	// The crowd has loosened: no two of it are as close as they started.
	float closest = 1e9f;
	for (int a = 0; a < particles.GetCount(); ++a)
	{
		for (int b = a + 1; b < particles.GetCount(); ++b)
		{
			// Labels from 100 up mark the stream. Its rows start only 0.05 apart, closer than the
			// crowd's 0.1, so counting it would blur the measurement.
			if (particles.GetUserData()[size_t(a)] >= 100 || particles.GetUserData()[size_t(b)] >= 100) continue;
			closest = std::min(closest, particles.GetPositions()[size_t(a)].Distance(particles.GetPositions()[size_t(b)]));
		}
	}
	EXPECT_GT(closest, 0.12f);
}

TEST(Kit2DParticles, TensionGathersAStripAndViscosityDragsNeighboursAlong)
{
	struct Case
	{
		uint32_t flags;
		bool gathers;
		bool dragged;
	};
	// The case without flags is the control: neither effect may appear unless its flag is set.
	const Case cases[] = {{0, false, false}, {Particles::TENSILE, true, false}, {Particles::VISCOUS, false, true}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.flags);
		Kit2 kit{Vec2()};
		Particles particles(Kit2DParticlesTestDefinition());
		// A strip of 16 x 2 particles 0.8 of a diameter apart, touching but not pressing, and
		// apart from it a pair, one sliding past the other.
		for (int n = 0; n < 32; ++n) particles.Create(c.flags, Vec2(float(n % 16) * 0.16f, float(n / 16) * 0.16f), Vec2(), 0, 0.0f, 0);
		particles.Create(c.flags, Vec2(10.0f, 0.0f), Vec2(), 0, 0.0f, 1);
		const auto slider = particles.Create(c.flags, Vec2(10.0f, 0.15f), Vec2(0.3f, 0.0f), 0, 0.0f, 2);
		// Read after a single step, while the pair still lies 0.15 apart, within one diameter. The
		// 179 steps that follow bring the total to three seconds, the time given to the strip to
		// gather.
		const float speed = [&] {
			particles.Step(kit, Kit2DParticlesTestStep, 1);
			return particles.GetVelocities()[size_t(particles.IndexOf(slider))].x;
		}();
		for (int step = 0; step < 179; ++step) particles.Step(kit, Kit2DParticlesTestStep, 1);
		float left = 1e9f, right = -1e9f;
		for (int n = 0; n < particles.GetCount(); ++n)
		{
			if (particles.GetUserData()[size_t(n)] != 0) continue;
			left = std::min(left, particles.GetPositions()[size_t(n)].x);
			right = std::max(right, particles.GetPositions()[size_t(n)].x);
		}
		// Sixteen particles 0.16 apart span 15 x 0.16 = 2.4. Without tension that width must hold
		// almost exactly, which also shows that merely touching does not push them apart.
		if (c.gathers)
			EXPECT_LT(right - left, 2.0f);
		else
			EXPECT_NEAR(right - left, 2.4f, 1e-4f);
		// Without flags nothing acts on the slider, so its speed must be exactly what it was
		// given. With tension the speed is left unchecked.
		if (c.dragged)
			EXPECT_LT(speed, 0.295f);
		else if (!c.gathers)
			EXPECT_EQ(speed, 0.3f);
	}
}

TEST(Kit2DParticles, ACrowdEmittedOnOneSpotSpreadsEveryWay)
{
	Kit2 kit{Vec2()};
	Particles particles(Kit2DParticlesTestDefinition());
	constexpr int count = 2000;
	// Particles on the very same point have no offset between them and so no direction to part in;
	// the system has to find one for them.
	for (int n = 0; n < count; ++n) particles.Create(Particles::VISCOUS, Vec2(1.0f, 2.0f), Vec2(), 0, 0.0f, n);
	for (int step = 0; step < 60; ++step) particles.Step(kit, Kit2DParticlesTestStep, 1);
	// The bounds start inside out, so the first position replaces both.
	Vec2 lower(1e9f), upper(-1e9f);
	for (const Vec2& p : particles.GetPositions())
	{
		lower = Vec2(std::min(lower.x, p.x), std::min(lower.y, p.y));
		upper = Vec2(std::max(upper.x, p.x), std::max(upper.y, p.y));
	}
	// Not a line along one axis but a patch, as wide as it is high.
	EXPECT_GT(upper.x - lower.x, 1.0f);
	EXPECT_GT(upper.y - lower.y, 1.0f);
}
