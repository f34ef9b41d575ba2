#pragma once

#include "../Core/ThreadManager.h"

namespace Orvex::Physics
{
	// One per world: steps the world's simulation after each batch; results are waited for.
	class PhysicsThreadManager : public Core::ThreadManager
	{
	public:
		PhysicsThreadManager();
		~PhysicsThreadManager() override;

		bool Update(bool wait) override;
	};
}
