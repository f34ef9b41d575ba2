#pragma once

#include <cstdint>
#include <memory>

#include "../Core/ThreadManager.h"

namespace Orvex::Physics
{
	class PhysicsThreadResult;
	class PhysicsWorld;

	// One per world: runs the world's physics commands, steps its physics world and queues one
	// result per submitted batch for the world to wait on.
	class PhysicsThreadManager : public Core::ThreadManager
	{
	public:
		// Assigned by the world before its first submit.
		std::shared_ptr<PhysicsWorld> world;
		// The world's render-frame count at the last settings command, copied into results.
		int64_t frame = 0;
		int32_t frequency = 0;
		int32_t substeps = 1;
		// 0 keeps the kit's current thread count.
		int32_t threads = 0;
		int32_t iterations = 0;

		PhysicsThreadManager();
		~PhysicsThreadManager() override;

		bool Update(bool wait) override;
		void BeforeCommands() override;
		void AfterCommands() override;
		// Queues the settings of the next step, as the last command before a submit. The caller
		// has checked them.
		virtual void PostSettings(int64_t frame, int32_t frequency, int32_t threads, int32_t iterations, int32_t substeps);

	private:
		std::shared_ptr<PhysicsThreadResult> Gather();
		void GatherPlanar(PhysicsThreadResult& result);
	};
}
