// 100 character controllers walking in circles over a floor of 400 static tiles, one physics step
// per iteration: the engine's own controller in its physics world against Bullet's kinematic
// character controller doing the same walk in a bare Bullet world. Both sides stand on the same
// floor, Y up, and walk grounded: each reports its first walker's height and whether it is on the
// ground, and how many of its walkers are, so a run where either side falls or floats shows.
#include <benchmark/benchmark.h>

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Classes/Physics/PhysicsPlayer.h"
#include "Classes/Physics/PhysicsShape.h"
#include "Classes/Physics/PhysicsWorld.h"

namespace
{
	constexpr int CharacterBenchWalkers = 100;
	constexpr int CharacterBenchTiles = 20;
	constexpr float CharacterBenchTile = 3.0f;
	constexpr float CharacterBenchSpeed = 3.0f;

	// Where walker n starts: a 10 x 10 grid over the middle of the floor.
	Orvex::Vec3 CharacterBenchStart(int n)
	{
		return {float(n % 10) * 5.0f - 22.5f, 0.0f, float(n / 10) * 5.0f - 22.5f};
	}

	// Each walker turns a degree a step, so it circles and stays on the floor.
	float CharacterBenchHeading(int step, int n)
	{
		return float(step + n * 37);
	}

	void CharacterBenchOurs(benchmark::State& state)
	{
		using namespace Orvex;
		auto world = std::make_shared<Physics::PhysicsWorld>();
		world->kind = Physics::PhysicsWorld::SPATIAL;
		world->Initialize();
		world->SetCollisionResponse(3, 2, 1);
		world->SetCollisionResponse(3, 3, 1);
		std::vector<std::shared_ptr<Physics::PhysicsNode>> tiles;
		auto tile = std::make_shared<Physics::PhysicsShape>();
		tile->box = true;
		tile->size = Vec3(CharacterBenchTile, 0.2f, CharacterBenchTile);
		for (int x = 0; x < CharacterBenchTiles; ++x)
		{
			for (int z = 0; z < CharacterBenchTiles; ++z)
			{
				auto node = std::make_shared<Physics::PhysicsNode>();
				node->world = world;
				node->shape = tile;
				node->collisiontype = 2;
				node->matrix.MakeTranslation((float(x) - CharacterBenchTiles / 2.0f + 0.5f) * CharacterBenchTile, -0.1f,
					(float(z) - CharacterBenchTiles / 2.0f + 0.5f) * CharacterBenchTile);
				node->CreateBody();
				tiles.push_back(node);
			}
		}
		std::vector<std::shared_ptr<Physics::PhysicsPlayer>> walkers;
		for (int n = 0; n < CharacterBenchWalkers; ++n)
		{
			auto player = std::make_shared<Physics::PhysicsPlayer>();
			player->world = world;
			player->collisiontype = 3;
			Mat4 at;
			at.MakeTranslation(CharacterBenchStart(n));
			player->SetMatrix(at);
			player->CreateBody();
			player->SetMass(70.0f);
			walkers.push_back(player);
		}
		int step = 0;
		for (auto _ : state)
		{
			for (int n = 0; n < CharacterBenchWalkers; ++n)
			{
				Physics::PhysicsPlayer::ControllerInput input;
				input.angle = CharacterBenchHeading(step, n);
				input.move = CharacterBenchSpeed;
				input.maxacceleration = 60.0f;
				input.maxdeceleration = 60.0f;
				walkers[size_t(n)]->SetInput(input);
			}
			world->Update(8, 1, 0, 60);
			for (auto& list : world->movedbodies) list.clear();
			for (auto& list : world->collisionlists) list.clear();
			++step;
		}
		// How high the first walker stands and whether it is on the ground, to show it walks the floor.
		state.counters["height"] = walkers.front()->currentmatrix.t.y;
		state.counters["grounded"] = walkers.front()->GetAirborne() ? 0 : 1;
		int grounded = 0;
		for (const auto& walker : walkers) grounded += walker->GetAirborne() ? 0 : 1;
		state.counters["walkersgrounded"] = grounded;
	}

	void CharacterBenchBullet(benchmark::State& state)
	{
		btDefaultCollisionConfiguration configuration;
		btCollisionDispatcher dispatcher(&configuration);
		btDbvtBroadphase broadphase;
		btGhostPairCallback ghosts;
		broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghosts);
		btSequentialImpulseConstraintSolver solver;
		btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
		world.setGravity(btVector3(0, -9.81f, 0));
		btBoxShape tileShape(btVector3(CharacterBenchTile * 0.5f, 0.1f, CharacterBenchTile * 0.5f));
		std::vector<std::unique_ptr<btCollisionObject>> tiles;
		for (int x = 0; x < CharacterBenchTiles; ++x)
		{
			for (int z = 0; z < CharacterBenchTiles; ++z)
			{
				auto tile = std::make_unique<btCollisionObject>();
				tile->setCollisionShape(&tileShape);
				tile->setWorldTransform(btTransform(btQuaternion::getIdentity(),
					btVector3((float(x) - CharacterBenchTiles / 2.0f + 0.5f) * CharacterBenchTile, -0.1f,
						(float(z) - CharacterBenchTiles / 2.0f + 0.5f) * CharacterBenchTile)));
				world.addCollisionObject(tile.get(), btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
				tiles.push_back(std::move(tile));
			}
		}
		// The same 1.8 tall, 0.4 wide figure stepping up 0.51. The controller turns its body from Z up
		// to the up axis it is given, so the capsule is built along Z to stand upright along Y.
		btCapsuleShapeZ capsule(0.4f, 1.0f);
		std::vector<std::unique_ptr<btPairCachingGhostObject>> bodies;
		std::vector<std::unique_ptr<btKinematicCharacterController>> walkers;
		for (int n = 0; n < CharacterBenchWalkers; ++n)
		{
			const Orvex::Vec3 at = CharacterBenchStart(n);
			auto body = std::make_unique<btPairCachingGhostObject>();
			body->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y + 0.9f, at.z)));
			body->setCollisionShape(&capsule);
			body->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
			// The controller's up axis defaults to X: without Y here it falls sideways off the floor.
			auto walker = std::make_unique<btKinematicCharacterController>(body.get(), &capsule, 0.51f, btVector3(0, 1, 0));
			world.addCollisionObject(body.get(), btBroadphaseProxy::CharacterFilter, btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter |
				btBroadphaseProxy::CharacterFilter);
			world.addAction(walker.get());
			bodies.push_back(std::move(body));
			walkers.push_back(std::move(walker));
		}
		int step = 0;
		for (auto _ : state)
		{
			for (int n = 0; n < CharacterBenchWalkers; ++n)
			{
				const float heading = CharacterBenchHeading(step, n) * 0.017453292f;
				const float move = CharacterBenchSpeed / 60.0f;
				walkers[size_t(n)]->setWalkDirection(btVector3(std::sin(heading) * move, 0, std::cos(heading) * move));
			}
			world.stepSimulation(1.0f / 60.0f, 0, 1.0f / 60.0f);
			++step;
		}
		state.counters["height"] = bodies.front()->getWorldTransform().getOrigin().y() - 0.9f;
		state.counters["grounded"] = walkers.front()->onGround() ? 1 : 0;
		int grounded = 0;
		for (const auto& walker : walkers) grounded += walker->onGround() ? 1 : 0;
		state.counters["walkersgrounded"] = grounded;
		for (auto& walker : walkers) world.removeAction(walker.get());
		for (auto& body : bodies) world.removeCollisionObject(body.get());
		for (auto& tile : tiles) world.removeCollisionObject(tile.get());
	}
}

BENCHMARK(CharacterBenchOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(CharacterBenchBullet)->Unit(benchmark::kMillisecond);
