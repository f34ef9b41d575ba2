#include "PhysicsThreadManager.h"

#include <exception>
#include <set>
#include <string>

#include "../Files/Print.h"
#include "PhysicsDescription.h"
#include "PhysicsNode.h"
#include "PhysicsThreadResult.h"
#include "PhysicsWorld.h"

namespace Orvex::Physics
{
	PhysicsThreadManager::PhysicsThreadManager()
	{
		classname = "PhysicsThreadManager";
		resultmode = WAITEDRESULTS;
	}

	PhysicsThreadManager::~PhysicsThreadManager() = default;

	void PhysicsThreadManager::BeforeCommands() {}

	void PhysicsThreadManager::AfterCommands() {}

	void PhysicsThreadManager::PostSettings(int64_t frame, int32_t frequency, int32_t threads, int32_t iterations, int32_t substeps)
	{
		auto self = std::static_pointer_cast<PhysicsThreadManager>(SharedFromThis());
		AddCommand([self, frame, frequency, threads, iterations, substeps] {
			self->frame = frame;
			self->frequency = frequency;
			self->threads = threads;
			self->iterations = iterations;
			self->substeps = substeps;
		});
	}

	bool PhysicsThreadManager::Update(bool wait)
	{
		if (!ThreadManager::Update(true)) return false;
		if (!world || world->kind == PhysicsWorld::NOKIT)
		{
			AddResult(nullptr);
			return true;
		}
		std::shared_ptr<PhysicsThreadResult> result;
		try
		{
			world->Update(iterations, substeps, threads, frequency);
			result = Gather();
		}
		catch (const std::exception& e)
		{
			// The world waits for one result per batch, so a failed step still answers, empty.
			Print(std::string(e.what()), false);
			for (auto& list : world->movedbodies) list.clear();
			for (auto& list : world->collisionlists) list.clear();
		}
		AddResult(result);
		return true;
	}

	std::shared_ptr<PhysicsThreadResult> PhysicsThreadManager::Gather()
	{
		auto result = std::make_shared<PhysicsThreadResult>();
		result->frame = frame;
		// Several kit threads may have moved one body: each node is described once.
		std::set<PhysicsNode*> moved;
		for (auto& list : world->movedbodies)
		{
			moved.insert(list.begin(), list.end());
			list.clear();
		}
		world->stats.activebodies = 0;
		for (PhysicsNode* node : moved)
		{
			if (world->recordstats) ++world->stats.activebodies;
			auto description = std::make_shared<PhysicsBodyDescription>();
			description->entity = node->entity;
			description->matrix = node->matrix;
			description->velocity = node->GetVelocity();
			description->omega = node->GetOmega();
			description->airborne = node->GetAirborne();
			description->crouched = node->GetCrouched();
			result->descriptions.push_back(std::move(description));
		}
		for (auto& list : world->collisionlists)
		{
			result->collisions.insert(result->collisions.end(), list.begin(), list.end());
			list.clear();
		}
		result->stats = world->stats;
		return result;
	}
}
