#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "Classes/Physics/PhysicsThreadManager.h"
#include "Classes/Physics/PhysicsWorld.h"

// A planar physics world with its own thread manager, which steps it on the calling thread.
struct PlanarWorldTest : ::testing::Test
{
	std::shared_ptr<Orvex::Physics::PhysicsThreadManager> manager = std::make_shared<Orvex::Physics::PhysicsThreadManager>();
	std::shared_ptr<Orvex::Physics::PhysicsWorld> world = std::make_shared<Orvex::Physics::PhysicsWorld>();

	void SetUp() override
	{
		manager->singlethreaded = true;
		world->kind = Orvex::Physics::PhysicsWorld::PLANAR;
		manager->world = world;
		world->Initialize();
	}
};
