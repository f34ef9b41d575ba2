/*
 * Drives a particle system through the planar world's step cycle and checks the per-slot records
 * it keeps. Emit fills a slot at once, while Kill takes effect only at the next step; after each
 * step the records hold positions and velocities in world units and packed colours, with the kit
 * working at a tenth of the scale. The fixture builds static boxes and systems on the world of
 * PlanarWorldTest and steps it by posting settings, submitting and waiting for the result. The
 * tests cover resting on boxes, lifetimes, colour mixing, worlds without a planar kit, and pushing
 * against a body.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Classes/Physics/PhysicsNode.h"
#include "Classes/Physics/PhysicsParticleSystem.h"
#include "Classes/Physics/PhysicsShape.h"
#include "Classes/Physics/PhysicsThreadManager.h"
#include "Classes/Physics/PhysicsThreadResult.h"
#include "Classes/Physics/PhysicsWorld.h"

#include "PlanarWorldTest.h"

using namespace Orvex;
using namespace Orvex::Physics;

namespace
{
	struct PhysicsParticleSystemTest : PlanarWorldTest
	{
		// A massless box, which never moves, from (x0, y0) to (x1, y1) in world units.
		std::shared_ptr<PhysicsNode> Box(float x0, float y0, float x1, float y1)
		{
			auto shape = std::make_shared<PhysicsShape>();
			shape->box2d = true;
			shape->size = Vec3(x1 - x0, y1 - y0, 0.0f);
			// The box hangs from its offset while the node itself stays at the origin, so a box
			// that moves is read as a change from (0, 0).
			shape->offset = Vec3(x0, y0, 0.0f);
			auto node = std::make_shared<PhysicsNode>();
			node->world = world;
			node->shape = shape;
			node->CreateBody();
			return node;
		}

		std::shared_ptr<PhysicsParticleSystem> Particles(int32_t capacity)
		{
			auto system = std::make_shared<PhysicsParticleSystem>(capacity);
			// Initialize is what ties the system to the world and lists it there; the constructor
			// only sets the capacity.
			system->Initialize(world);
			return system;
		}

		void Cycles(int count, int32_t iterations = 8)
		{
			for (int n = 0; n < count; ++n)
			{
				// One round is one step of a sixtieth of a second. The result is awaited before
				// the next round is posted, so records can be read as soon as Cycles returns.
				manager->PostSettings(1, 60, 0, iterations, 1);
				// A fatal failure here leaves only Cycles, not the test that called it.
				ASSERT_TRUE(manager->Submit());
				manager->WaitResult();
			}
		}
	};
}

TEST_F(PhysicsParticleSystemTest, EmittedAboveABoxTheParticlesComeToRestOnIt)
{
	// The box's top is at y 0; a particle's radius is 1 world unit.
	auto box = Box(-100.0f, -10.0f, 100.0f, 0.0f);
	constexpr int32_t count = 500;
	auto system = Particles(count);
	// Twenty rows of 25, from x -18 to 18 and y 5 to 33.5. At 1.5 apart, less than the diameter of
	// 2, neighbours already overlap when emitted.
	for (int32_t n = 0; n < count; ++n)
		system->Emit(n, 0.0f, Vec3(float(n % 25) * 1.5f - 18.0f, 5.0f + float(n / 25) * 1.5f, 0.0f), Vec3(), Vec4(1.0f));
	for (int n = 0; n < 12 * 60; ++n)
	{
		Cycles(1);
		// Every seventh slot is looked at after each of the 720 steps, to catch a particle that
		// sinks into the box and comes out again. A resting centre is near y 1, and 0.9 leaves
		// room for a little overlap.
		for (int32_t slot = 0; slot < count; slot += 7) ASSERT_GT(system->records[size_t(slot)].position.y, 0.9f) << "step " << n;
	}
	float mean = 0.0f;
	for (int32_t slot = 0; slot < count; ++slot)
	{
		const auto& record = system->records[size_t(slot)];
		ASSERT_TRUE(system->IsAlive(slot));
		EXPECT_GT(record.position.y, 0.9f);
		// Still above the box, which reaches from x -100 to 100, so none has run off its ends.
		EXPECT_LT(std::abs(record.position.x), 100.0f);
		mean += record.velocity.Length() / float(count);
	}
	// Twelve seconds on, the puddle has stopped spreading.
	EXPECT_LT(mean, 0.3f);
}

TEST_F(PhysicsParticleSystemTest, KillRemovesAtTheNextStepAndStopStillsAParticle)
{
	world->SetGravity(0.0f, 0.0f, 0.0f);
	auto system = Particles(4);
	system->Emit(0, 0.0f, Vec3(0.0f, 0.0f, 0.0f), Vec3(), Vec4(1.0f));
	system->Emit(1, 0.0f, Vec3(50.0f, 0.0f, 0.0f), Vec3(6.0f, 0.0f, 0.0f), Vec4(1.0f));
	system->Kill(0);
	// Kill only marks the particle; the slot counts as alive until a step removes it.
	EXPECT_TRUE(system->IsAlive(0));
	// Slots out of range are ignored.
	for (const int32_t slot : {-1, 4, 1 << 30})
	{
		system->Emit(slot, 0.0f, Vec3(), Vec3(), Vec4(1.0f));
		system->Kill(slot);
		system->Stop(slot);
		EXPECT_FALSE(system->IsAlive(slot));
	}
	// The out-of-range calls added nothing and the killed particle is not gone yet, so both are
	// still counted.
	EXPECT_EQ(system->kitsystem->GetCount(), 2);
	Cycles(1);
	EXPECT_FALSE(system->IsAlive(0));
	ASSERT_TRUE(system->IsAlive(1));
	// One step at 6 units per second covers 6 / 60 = 0.1.
	EXPECT_NEAR(system->records[1].position.x, 50.1f, 1e-3f);
	// Stopping a killed slot does nothing, nor does killing it again.
	system->Kill(0);
	system->Stop(0);
	system->Stop(1);
	// Stop clears the velocity in the record at once, without waiting for a step.
	EXPECT_EQ(system->records[1].velocity, Vec3());
	Cycles(5);
	// Five steps later it has not moved, so the kit's own velocity was cleared too and not just
	// the record's.
	EXPECT_NEAR(system->records[1].position.x, 50.1f, 1e-4f);
	EXPECT_EQ(system->records[1].velocity, Vec3());
	EXPECT_EQ(system->kitsystem->GetCount(), 1);
}

TEST_F(PhysicsParticleSystemTest, LifetimesExpireAtTheirStep)
{
	world->SetGravity(0.0f, 0.0f, 0.0f);
	struct Case
	{
		float lifetime;
		// The last step after which the slot is still alive. 1000 lies beyond the 40 steps run, so
		// it stands for never expiring.
		int lastStepAlive;
	};
	// Half a second is 30 steps, and the particle goes in the 30th, so 29 is the last it survives.
	// A lifetime of one step or less ends in the first step, while zero and negative lifetimes
	// have no end.
	const Case cases[] = {{0.5f, 29}, {0.001f, 0}, {1.0f / 60.0f, 0}, {0.0f, 1000}, {-2.0f, 1000}};
	constexpr int32_t slots = int32_t(std::size(cases));
	auto system = Particles(slots);
	// Ten units apart, so the particles do not touch and each slot's outcome depends on its
	// lifetime alone.
	for (int32_t n = 0; n < slots; ++n) system->Emit(n, cases[n].lifetime, Vec3(float(n) * 10.0f, 0.0f, 0.0f), Vec3(), Vec4(1.0f));
	for (int step = 1; step <= 40; ++step)
	{
		Cycles(1);
		for (int32_t n = 0; n < slots; ++n) EXPECT_EQ(system->IsAlive(n), step <= cases[n].lastStepAlive) << "lifetime " << cases[n].lifetime << " step " << step;
	}
}

TEST_F(PhysicsParticleSystemTest, TouchingColoursMixAndApartTheyKeepTheirOwn)
{
	world->SetGravity(0.0f, 0.0f, 0.0f);
	auto system = Particles(4);
	// Two touching (1.5 apart, radius 1), two far from each other and from them.
	system->Emit(0, 0.0f, Vec3(0.0f, 0.0f, 0.0f), Vec3(), Vec4(1.0f, 0.0f, 0.0f, 1.0f));
	system->Emit(1, 0.0f, Vec3(1.5f, 0.0f, 0.0f), Vec3(), Vec4(0.0f, 0.0f, 1.0f, 1.0f));
	system->Emit(2, 0.0f, Vec3(100.0f, 0.0f, 0.0f), Vec3(), Vec4(1.0f, 0.0f, 0.0f, 1.0f));
	system->Emit(3, 0.0f, Vec3(200.0f, 0.0f, 0.0f), Vec3(), Vec4(0.0f, 0.0f, 1.0f, 1.0f));
	// Red sits in the lowest byte and alpha in the highest, so opaque red is 0xFF0000FF and opaque
	// blue 0xFFFF0000.
	EXPECT_EQ(system->records[0].colour, 0xFF0000FFu);
	EXPECT_EQ(system->records[1].colour, 0xFFFF0000u);
	Cycles(20);
	for (const int32_t slot : {0, 1})
	{
		const uint32_t colour = system->records[size_t(slot)].colour;
		// Red and blue both approach half of 255 in each of the two, while alpha, equal from the
		// start, stays at 255.
		EXPECT_NEAR(int(colour & 0xFF), 128, 8) << slot;
		EXPECT_NEAR(int((colour >> 16) & 0xFF), 128, 8) << slot;
		EXPECT_EQ(colour >> 24, 0xFFu);
	}
	// Mixing trades colour, so the pair's sum stays.
	EXPECT_EQ((system->records[0].colour & 0xFF) + (system->records[1].colour & 0xFF), 255u);
	// Particles that touch nothing keep their colour exactly, with no drift from being converted
	// back and forth.
	EXPECT_EQ(system->records[2].colour, 0xFF0000FFu);
	EXPECT_EQ(system->records[3].colour, 0xFFFF0000u);
}

TEST_F(PhysicsParticleSystemTest, EmitFillsTheSlotsRecordAndReplacesItsParticle)
{
	world->SetGravity(0.0f, 0.0f, 0.0f);
	struct Case
	{
		Vec4 colour;
		uint32_t packed;
	};
	// Channels are clamped to 0 to 1, multiplied by 255 and rounded. In the first, 0.5 * 255 =
	// 127.5 becomes 128, or 0x80; in the second, 2 and -1 become 0xFF and 0x00 and 0.25 gives
	// 63.75, so 0x40; in the third, 0.1 gives 25.5, so 0x1A.
	const Case cases[] = {
		{Vec4(1.0f, 0.5f, 0.0f, 1.0f), 0xFF0080FFu},
		{Vec4(2.0f, -1.0f, 0.25f, 0.0f), 0x004000FFu},
		{Vec4(0.1f, 0.2f, 0.3f, 0.4f), 0x664D331Au},
	};
	auto system = Particles(1);
	for (const Case& c : cases)
	{
		system->Emit(0, 0.0f, Vec3(10.0f, 20.0f, 5.0f), Vec3(3.0f, 4.0f, 0.0f), c.colour);
		EXPECT_EQ(system->records[0].colour, c.packed);
	}
	// Three emits into the same slot leave one particle, since each replaces the one before it.
	EXPECT_EQ(system->kitsystem->GetCount(), 1);
	EXPECT_EQ(system->records[0].firstposition, Vec3(10.0f, 20.0f, 5.0f));
	EXPECT_EQ(system->records[0].firstvelocity, Vec3(3.0f, 4.0f, 0.0f));
	Cycles(60, 1);
	// A second of flight at (3, 4) units per second, kept in the record and scaled for the kit.
	EXPECT_NEAR(system->records[0].position.x, 13.0f, 1e-3f);
	EXPECT_NEAR(system->records[0].position.y, 24.0f, 1e-3f);
	// The simulation is flat, so the z of 5 is lost from the current position, while firstposition
	// keeps it as emitted.
	EXPECT_EQ(system->records[0].position.z, 0.0f);
	EXPECT_EQ(system->records[0].firstposition, Vec3(10.0f, 20.0f, 5.0f));
	// The kit holds the same place at a tenth of the scale, 13 units as 1.3.
	EXPECT_NEAR(system->kitsystem->GetPositions()[0].x, 1.3f, 1e-4f);
}

TEST_F(PhysicsParticleSystemTest, WithoutAPlanarKitThereAreNoParticles)
{
	auto spatial = std::make_shared<PhysicsWorld>();
	spatial->kind = PhysicsWorld::SPATIAL;
	spatial->Initialize();
	auto uninitialised = std::make_shared<PhysicsWorld>();
	uninitialised->kind = PhysicsWorld::PLANAR;
	// A 3-D world, a planar one that was not initialised, and no world at all. The records still
	// exist at full capacity, but each call on the system has to do nothing and the system is not
	// listed in the world.
	for (const auto& other : {spatial, uninitialised, std::shared_ptr<PhysicsWorld>()})
	{
		auto system = std::make_shared<PhysicsParticleSystem>(2);
		system->Initialize(other);
		EXPECT_EQ(system->records.size(), 2u);
		system->Emit(0, 0.0f, Vec3(), Vec3(), Vec4(1.0f));
		system->Kill(0);
		system->Stop(0);
		system->Step(1.0f / 60.0f, 1);
		EXPECT_FALSE(system->IsAlive(0));
		if (other) EXPECT_TRUE(other->particlesystems.empty());
	}
}

TEST_F(PhysicsParticleSystemTest, TheWorldStepsItsSystemsAndForgetsGoneOnes)
{
	auto kept = Particles(1);
	auto dropped = Particles(1);
	// A second initialise starts afresh and is listed once.
	kept->Emit(0, 0.0f, Vec3(0.0f, 100.0f, 0.0f), Vec3(), Vec4(1.0f));
	// Initialising again removes the particle emitted before, so it has to be emitted once more
	// below.
	kept->Initialize(world);
	EXPECT_FALSE(kept->IsAlive(0));
	kept->Emit(0, 0.0f, Vec3(0.0f, 100.0f, 0.0f), Vec3(), Vec4(1.0f));
	// One entry each for the two systems, although one was initialised twice.
	ASSERT_EQ(world->particlesystems.size(), 2u);
	// The world's list does not keep a system alive; the entry of a released one is dropped while
	// stepping.
	dropped.reset();
	Cycles(30);
	EXPECT_EQ(world->particlesystems.size(), 1u);
	// Half a second of falling under gravity of 9.81 units per second squared.
	EXPECT_LT(kept->records[0].position.y, 100.0f - 0.5f * 9.81f * 0.25f * 0.8f);
	// Half a second at 9.81 gives about -4.9, and the bound of -4 leaves room for damping and
	// stepping.
	EXPECT_LT(kept->records[0].velocity.y, -4.0f);
}

TEST_F(PhysicsParticleSystemTest, ABodyUnderPouredParticlesSettlesWithThem)
{
	auto floor = Box(-100.0f, -10.0f, 100.0f, 0.0f);
	// A 4 x 4 crate of mass 2 on the floor, and 300 particles poured onto and around it.
	auto crate = Box(-2.0f, 0.0f, 2.0f, 4.0f);
	// The crate was made without mass and so cannot move until this gives it some.
	crate->SetMass(2.0f);
	// Both boxes get type 1, so type 1 has to respond to itself for the crate to rest on the
	// floor.
	world->SetCollisionResponse(1, 1, 1);
	floor->collisiontype = crate->collisiontype = 1;
	constexpr int32_t count = 300;
	auto system = Particles(count);
	for (int32_t n = 0; n < count; ++n)
		system->Emit(n, 0.0f, Vec3(float(n % 15) * 1.5f - 10.5f, 8.0f + float(n / 15) * 1.5f, 0.0f), Vec3(), Vec4(1.0f));
	Cycles(600);
	// The node's position, not the middle of the crate: the box spans x -2 to 2 and y 0 to 4
	// around it, so a crate that has not moved reads (0, 0).
	const Vec3 at = crate->matrix.GetPosition();
	// Pressed by the particles it stays on the floor, still, where it stood (the kit's polygon
	// skins keep the two boxes a little apart), and none of them has got under it.
	EXPECT_LT(crate->GetVelocity().Length(), 0.5f);
	EXPECT_NEAR(at.x, 0.0f, 0.1f);
	EXPECT_NEAR(at.y, 0.0f, 0.25f);
	for (const auto& record : system->records)
	{
		// The first bound keeps particles out of the floor; within the crate's width they must
		// also be above its top at y 4, not inside or beneath it.
		EXPECT_GT(record.position.y, 0.9f);
		if (std::abs(record.position.x) < 2.0f) EXPECT_GT(record.position.y, 4.0f);
	}
}
