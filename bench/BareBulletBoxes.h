// The scene the physics benches race bare Bullet with: a static floor and unit boxes, stepped by a
// plain discrete dynamics world with nothing of ours in between.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "Classes/Math/Vec3.h"

namespace OrvexBench
{
	class BareBulletBoxes
	{
		btDefaultCollisionConfiguration configuration;
		btCollisionDispatcher dispatcher{&configuration};
		btDbvtBroadphase broadphase;
		btSequentialImpulseConstraintSolver solver;
		btBoxShape floorShape{btVector3(100, 0.5f, 100)};
		btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
		std::vector<std::unique_ptr<btDefaultMotionState>> motions;

		void Add(btCollisionShape* shape, const Orvex::Vec3& at, float mass)
		{
			btVector3 inertia(0, 0, 0);
			if (mass > 0) shape->calculateLocalInertia(mass, inertia);
			motions.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y, at.z))));
			bodies.push_back(std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(mass, motions.back().get(), shape, inertia)));
			world.addRigidBody(bodies.back().get());
		}

	public:
		btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
		// The floor first, then the boxes in the order they were placed.
		std::vector<std::unique_ptr<btRigidBody>> bodies;

		template <class Place>
		BareBulletBoxes(int boxes, Place place)
		{
			world.setGravity(btVector3(0, -9.81f, 0));
			Add(&floorShape, Orvex::Vec3(0, -0.5f, 0), 0.0f);
			for (int n = 0; n < boxes; ++n) Add(&boxShape, place(n), 1.0f);
		}

		~BareBulletBoxes()
		{
			for (auto& body : bodies) world.removeRigidBody(body.get());
		}

		BareBulletBoxes(const BareBulletBoxes&) = delete;
		BareBulletBoxes& operator=(const BareBulletBoxes&) = delete;

		void Step()
		{
			world.stepSimulation(1.0f / 60.0f, 0, 1.0f / 60.0f);
		}
	};
}
