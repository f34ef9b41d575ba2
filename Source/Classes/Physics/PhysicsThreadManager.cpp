#include "PhysicsThreadManager.h"

namespace Orvex::Physics
{
	PhysicsThreadManager::PhysicsThreadManager()
	{
		classname = "PhysicsThreadManager";
		resultmode = WAITEDRESULTS;
	}

	PhysicsThreadManager::~PhysicsThreadManager() = default;

	bool PhysicsThreadManager::Update(bool wait)
	{
		if (!ThreadManager::Update(true)) return false;
		// One result per step, so the world waiting on WaitResult is released each cycle. The
		// body states go here once the world has a simulation to step.
		AddResult(nullptr);
		return true;
	}
}
