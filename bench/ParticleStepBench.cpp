// One step of 1/60 s of 10,000 of our planar particles (radius 0.1 kit units) settled in an open
// box, against Box2D stepping 10,000 dynamic circle bodies of the same radius settled in the same
// box, the kind of step a game would take instead. The particles are timed at one iteration
// (one pass of pressure, viscosity, tension and collision per step) and at eight, which a
// physics world asked for eight solver iterations runs; Box2D at 8 velocity and 3 position
// iterations. The grid sizes show how a particle step grows with the count.
#include <benchmark/benchmark.h>

#include <cstdint>

#include <box2d/box2d.h>

#include "Platform/Physics/Kit2D.h"
#include "Platform/Physics/Kit2DParticles.h"

using namespace Orvex;
using Kit2 = Platform::Kit2D;
using Particles = Platform::Kit2DParticles;

namespace
{
	constexpr float ParticleBenchStep = 1.0f / 60.0f;
	constexpr float ParticleBenchRadius = 0.1f;
	constexpr int ParticleBenchSettle = 120;
	// A floor 24 wide with walls 40 high either side, in kit units.
	constexpr float ParticleBenchHalfWidth = 12.0f;
	constexpr float ParticleBenchWall = 40.0f;

	void ParticleBenchBox(Kit2& kit)
	{
		auto* box = kit.CreateBody(Kit2::BodyType::STATIC, Vec2(), 0.0f);
		Kit2::AddBox(box, Vec2(ParticleBenchHalfWidth + 1.0f, 0.5f), Vec2(0.0f, -0.5f), 0.0f, 1.0f, 0.3f, 0.0f);
		for (const float side : {-1.0f, 1.0f})
			Kit2::AddBox(box, Vec2(0.5f, ParticleBenchWall * 0.5f), Vec2(side * (ParticleBenchHalfWidth + 0.5f), ParticleBenchWall * 0.5f), 0.0f, 1.0f, 0.3f, 0.0f);
	}

	// Rows of count / columns particles 0.75 of a diameter apart, as an emitter lays them.
	void ParticleStep(benchmark::State& state)
	{
		const int count = int(state.range(0)), iterations = int(state.range(1));
		Kit2 kit{Vec2(0.0f, -0.981f)};
		ParticleBenchBox(kit);
		Particles::Definition definition;
		definition.radius = ParticleBenchRadius;
		definition.maxCount = count;
		Particles particles(definition);
		const int columns = 150;
		const float spacing = 0.15f;
		for (int n = 0; n < count; ++n)
		{
			const Vec2 at(float(n % columns) * spacing - float(columns) * spacing * 0.5f, 0.2f + float(n / columns) * spacing);
			particles.Create(Particles::VISCOUS | Particles::TENSILE | Particles::COLOURMIXING, at, Vec2(), 0xFFFFFFFFu, 0.0f, n);
		}
		for (int n = 0; n < ParticleBenchSettle; ++n) particles.Step(kit, ParticleBenchStep, iterations);
		for (auto _ : state)
		{
			kit.Step(ParticleBenchStep, 8, 3);
			particles.Step(kit, ParticleBenchStep, iterations);
		}
		benchmark::DoNotOptimize(particles.GetPositions().data());
		state.counters["particles"] = double(particles.GetCount());
		state.SetItemsProcessed(int64_t(state.iterations()) * count);
	}
	BENCHMARK(ParticleStep)->Args({10'000, 1})->Args({10'000, 8})->Args({2'500, 1})->Args({40'000, 1})->Unit(benchmark::kMillisecond);

	void Box2DCircleStep(benchmark::State& state)
	{
		const int count = int(state.range(0));
		b2World world(b2Vec2(0.0f, -0.981f));
		{
			b2BodyDef def;
			b2Body* box = world.CreateBody(&def);
			b2PolygonShape shape;
			shape.SetAsBox(ParticleBenchHalfWidth + 1.0f, 0.5f, b2Vec2(0.0f, -0.5f), 0.0f);
			box->CreateFixture(&shape, 0.0f);
			for (const float side : {-1.0f, 1.0f})
			{
				shape.SetAsBox(0.5f, ParticleBenchWall * 0.5f, b2Vec2(side * (ParticleBenchHalfWidth + 0.5f), ParticleBenchWall * 0.5f), 0.0f);
				box->CreateFixture(&shape, 0.0f);
			}
		}
		// Bodies may not start overlapping: a little more than a diameter apart.
		const int columns = 110;
		const float spacing = 0.21f;
		b2CircleShape circle;
		circle.m_radius = ParticleBenchRadius;
		for (int n = 0; n < count; ++n)
		{
			b2BodyDef def;
			def.type = b2_dynamicBody;
			def.position.Set(float(n % columns) * spacing - float(columns) * spacing * 0.5f, 0.2f + float(n / columns) * spacing);
			world.CreateBody(&def)->CreateFixture(&circle, 1.0f);
		}
		for (int n = 0; n < ParticleBenchSettle; ++n) world.Step(ParticleBenchStep, 8, 3);
		for (auto _ : state) world.Step(ParticleBenchStep, 8, 3);
		state.counters["awake"] = [&] {
			int awake = 0;
			for (const b2Body* body = world.GetBodyList(); body; body = body->GetNext()) awake += body->IsAwake() && body->GetType() == b2_dynamicBody;
			return double(awake);
		}();
		state.SetItemsProcessed(int64_t(state.iterations()) * count);
	}
	BENCHMARK(Box2DCircleStep)->Arg(10'000)->Unit(benchmark::kMillisecond);
}
