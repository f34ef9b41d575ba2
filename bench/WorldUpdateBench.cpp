// 2,000 boxes falling onto a floor for 600 updates at 60 per second: World::Update (the physics
// step one update behind, descriptions applied to the entities' matrices) against bare Bullet
// stepping the same scene and copying every body's matrix into an array. One iteration is one
// update or step.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BareBulletBoxes.h"
#include "Classes/Core/Clock.h"
#include "Classes/Entities/Pivot.h"
#include "Classes/Entities/World.h"
#include "Classes/Physics/PhysicsNode.h"
#include "Classes/Physics/PhysicsShape.h"
#include "Classes/Physics/PhysicsThreadManager.h"
#include "Classes/Physics/PhysicsWorld.h"

using namespace Orvex;

namespace
{
	constexpr int WorldUpdateBenchBoxes = 2000;
	constexpr int WorldUpdateBenchSteps = 600;

	// A 40 x 25 grid, two layers, 1.5 units apart, starting 5 units up.
	Vec3 WorldUpdateBenchPlace(int n)
	{
		const int layer = n / 1000, cell = n % 1000;
		return {float(cell % 40) * 1.5f - 30.0f, 5.0f + float(layer) * 1.5f, float(cell / 40) * 1.5f - 18.0f};
	}

	uint64_t WorldUpdateBenchMicroseconds()
	{
		static uint64_t now = 0;
		return now += 1000;
	}

	void WorldUpdateBenchSleep(uint32_t) {}

	void WorldUpdateFalling(benchmark::State& state)
	{
		auto world = CreateWorld();
		// Pacing is not what is measured.
		world->clock->SetTimeSource(&WorldUpdateBenchMicroseconds, &WorldUpdateBenchSleep);
		world->StartPhysics();
		world->SetCollisionResponse(1, 2, 1);
		world->SetCollisionResponse(1, 1, 1);
		std::vector<std::shared_ptr<Entity>> entities;
		auto add = [&](const std::shared_ptr<Physics::PhysicsShape>& shape, const Vec3& at, float mass, int32_t type) {
			auto entity = std::make_shared<Pivot>();
			entity->world = world;
			entity->SetPosition(at, true);
			entity->physicsMode = 2;
			entity->mass = mass;
			auto node = std::make_shared<Physics::PhysicsNode>();
			node->entity = entity;
			node->world = world->physicsManager->world;
			node->shape = shape;
			node->matrix = entity->matrix;
			node->mass = mass;
			node->collisiontype = type;
			world->physicsManager->AddCommand([node] { node->CreateBody(); });
			entity->physicsNode = node;
			entities.push_back(entity);
		};
		auto floor = std::make_shared<Physics::PhysicsShape>();
		floor->box = true;
		floor->size = Vec3(200, 1, 200);
		add(floor, Vec3(0, -0.5f, 0), 0.0f, 2);
		auto box = std::make_shared<Physics::PhysicsShape>();
		box->box = true;
		box->size = Vec3(1);
		for (int n = 0; n < WorldUpdateBenchBoxes; ++n) add(box, WorldUpdateBenchPlace(n), 1.0f, 1);
		for (auto _ : state) world->Update(60, 0, 10, 1);
		benchmark::DoNotOptimize(entities.back()->matrix);
		world->physicsManager->Finish();
		world->clock->SetTimeSource(nullptr, nullptr);
	}
	BENCHMARK(WorldUpdateFalling)->Iterations(WorldUpdateBenchSteps)->Unit(benchmark::kMillisecond);

	void BareBulletFalling(benchmark::State& state)
	{
		OrvexBench::BareBulletBoxes scene(WorldUpdateBenchBoxes, WorldUpdateBenchPlace);
		std::vector<float> matrices(scene.bodies.size() * 16);
		for (auto _ : state)
		{
			scene.Step();
			for (size_t n = 0; n < scene.bodies.size(); ++n) scene.bodies[n]->getWorldTransform().getOpenGLMatrix(&matrices[n * 16]);
		}
		benchmark::DoNotOptimize(matrices.data());
	}
	BENCHMARK(BareBulletFalling)->Iterations(WorldUpdateBenchSteps)->Unit(benchmark::kMillisecond);
}
