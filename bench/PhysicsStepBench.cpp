// 5,000 boxes falling onto a floor for 600 steps of 1/60 s: through the physics thread (commands,
// one step per submit, results with a description per moved body) against the bare kit worlds
// stepping the same scene. Each benchmark iteration is one step; 600 iterations make one fall.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <box2d/box2d.h>

#include "BareBulletBoxes.h"
#include "Classes/Physics/PhysicsNode.h"
#include "Classes/Physics/PhysicsThreadManager.h"
#include "Classes/Physics/PhysicsThreadResult.h"
#include "Classes/Physics/PhysicsWorld.h"

using namespace Orvex;
using namespace Orvex::Physics;

namespace
{
	// Fills both layouts exactly: two layers of 2,500 in space, and 50 rows of 100 in the plane.
	constexpr int PhysicsBenchBoxes = 5000;
	// The count is fixed because the scene changes with every step. If the library chose the
	// number of iterations, the average would cover a different stretch of the fall each time.
	constexpr int PhysicsBenchSteps = 600;

	// A 50 x 50 grid, two layers, 1.5 units apart, starting 5 units up.
	Vec3 PhysicsBenchPlace(int n)
	{
		// Box 2551 is layer 1, cell 51, which is column 1 of row 1, so it starts at -35.5, 6.5,
		// -35.5.
		const int layer = n / 2500, cell = n % 2500;
		return {float(cell % 50) * 1.5f - 37.0f, 5.0f + float(layer) * 1.5f, float(cell / 50) * 1.5f - 37.0f};
	}

	void PhysicsThreadSpatial(benchmark::State& state)
	{
		auto manager = std::make_shared<PhysicsThreadManager>();
		auto world = std::make_shared<PhysicsWorld>();
		world->kind = PhysicsWorld::SPATIAL;
		manager->world = world;
		world->Initialize();
		// Boxes are added below as collision type 1 and the floor as type 2, so these two calls
		// set the response of box against floor and box against box.
		world->SetCollisionResponse(1, 2, 1);
		world->SetCollisionResponse(1, 1, 1);
		std::vector<std::shared_ptr<PhysicsNode>> nodes;
		// The world, shape, matrix, mass and type are filled in before CreateBody is called. The
		// vector keeps the nodes alive until the benchmark ends.
		auto add = [&](const std::shared_ptr<Platform::Kit3D::Collision>& shape, const Vec3& at, float mass, int32_t type) {
			auto node = std::make_shared<PhysicsNode>();
			node->world = world;
			node->collision = shape;
			node->matrix.MakeTranslation(at);
			node->mass = mass;
			node->collisiontype = type;
			node->CreateBody();
			nodes.push_back(node);
		};
		add(Platform::Kit3D::Collision::Box(Vec3(200, 1, 200)), Vec3(0, -0.5f, 0), 0.0f, 2);
		// One shape is shared by all the boxes rather than made 5,000 times.
		auto box = Platform::Kit3D::Collision::Box(Vec3(1));
		for (int n = 0; n < PhysicsBenchBoxes; ++n) add(box, PhysicsBenchPlace(n), 1.0f, 1);
		size_t described = 0;
		for (auto _ : state)
		{
			// Settings are posted before the submit, and the result is awaited before the next
			// round, so each iteration times a full round trip and steps do not queue up.
			manager->PostSettings(0, 60, 0, 10, 1);
			manager->Submit();
			auto result = std::static_pointer_cast<PhysicsThreadResult>(manager->WaitResult());
			if (result) described += result->descriptions.size();
		}
		// The average number of moved bodies described per step, which shows how much result
		// traffic the timing includes.
		state.counters["described"] = double(described) / double(state.iterations());
		// Called while the world and nodes still exist, since they are released only when the
		// function returns.
		manager->Finish();
	}
	BENCHMARK(PhysicsThreadSpatial)->Iterations(PhysicsBenchSteps)->Unit(benchmark::kMillisecond);

	void BarePhysicsSpatial(benchmark::State& state)
	{
		// Uses the same count and placing function as the threaded benchmark, so both start from
		// the same layout.
		OrvexBench::BareBulletBoxes scene(PhysicsBenchBoxes, PhysicsBenchPlace);
		for (auto _ : state) scene.Step();
	}
	BENCHMARK(BarePhysicsSpatial)->Iterations(PhysicsBenchSteps)->Unit(benchmark::kMillisecond);

	// The planar form: boxes of 1 world unit in a 100 x 50 grid over a wide floor.
	Vec2 PhysicsBenchPlanarPlace(int n)
	{
		// Box 250 is column 50 of row 2, so it starts at 0, 8.
		return {float(n % 100) * 1.5f - 75.0f, 5.0f + float(n / 100) * 1.5f};
	}

	void PhysicsThreadPlanar(benchmark::State& state)
	{
		auto manager = std::make_shared<PhysicsThreadManager>();
		auto world = std::make_shared<PhysicsWorld>();
		world->kind = PhysicsWorld::PLANAR;
		manager->world = world;
		world->Initialize();
		world->SetCollisionResponse(1, 2, 1);
		world->SetCollisionResponse(1, 1, 1);
		std::vector<std::shared_ptr<PhysicsNode>> nodes;
		auto add = [&](const Vec2& at, const Vec2& half, float mass, int32_t type) {
			auto node = std::make_shared<PhysicsNode>();
			node->world = world;
			node->matrix.MakeTranslation(at.x, at.y, 0);
			node->mass = mass;
			node->collisiontype = type;
			node->CreateBody();
			// The planar shape is attached after CreateBody because it needs the node's body2d.
			// The half extents are in world units and are scaled to kit units here.
			Platform::Kit2D::AddBox(node->body2d, half * PhysicsWorld::PLANARSCALE, 1.0f, 0.5f, 0.0f);
			nodes.push_back(node);
		};
		// A half height of 0.5 centred at -0.5 puts the top of the floor at y = 0.
		add(Vec2(0, -0.5f), Vec2(200, 0.5f), 0.0f, 2);
		for (int n = 0; n < PhysicsBenchBoxes; ++n) add(PhysicsBenchPlanarPlace(n), Vec2(0.5f, 0.5f), 1.0f, 1);
		size_t described = 0;
		for (auto _ : state)
		{
			manager->PostSettings(0, 60, 0, 8, 1);
			manager->Submit();
			auto result = std::static_pointer_cast<PhysicsThreadResult>(manager->WaitResult());
			if (result) described += result->descriptions.size();
		}
		// Averaged per step, as in the spatial benchmark.
		state.counters["described"] = double(described) / double(state.iterations());
		manager->Finish();
	}
	BENCHMARK(PhysicsThreadPlanar)->Iterations(PhysicsBenchSteps)->Unit(benchmark::kMillisecond);

	void BarePhysicsPlanar(benchmark::State& state)
	{
		// Lengths in this world are a tenth of world units, and gravity is written at that same
		// scale.
		b2World world(b2Vec2(0, -0.981f));
		auto add = [&](const Vec2& at, const Vec2& half, bool dynamic) {
			b2BodyDef def;
			// The floor is kinematic and given no velocity, so it stays put while the dynamic
			// boxes land on it.
			def.type = dynamic ? b2_dynamicBody : b2_kinematicBody;
			// A box placed at 0, 8 goes to 0, 0.8 here, and its half extent of 0.5 becomes 0.05.
			def.position.Set(at.x * 0.1f, at.y * 0.1f);
			b2PolygonShape shape;
			shape.SetAsBox(half.x * 0.1f, half.y * 0.1f);
			// Box2D clones the shape into the fixture, so the local one may go out of scope.
			world.CreateBody(&def)->CreateFixture(&shape, 1.0f);
		};
		add(Vec2(0, -0.5f), Vec2(200, 0.5f), false);
		for (int n = 0; n < PhysicsBenchBoxes; ++n) add(PhysicsBenchPlanarPlace(n), Vec2(0.5f, 0.5f), true);
		for (auto _ : state) world.Step(1.0f / 60.0f, 8, 8);
	}
	BENCHMARK(BarePhysicsPlanar)->Iterations(PhysicsBenchSteps)->Unit(benchmark::kMillisecond);
}
