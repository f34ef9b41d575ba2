#pragma once

#include <cstdint>
#include <memory>

#include "../../Core/ThreadManager.h"

namespace Orvex
{
	namespace Core
	{
		class Clock;
	}

	namespace Culling
	{
		class CullingBuffer;
		class CullingWorld;

		// Builds the visibility lists the render thread draws from; results are polled. Each cycle
		// runs the posted commands, culls the handed-over world and lasts at least 30 ms.
		class CullingThreadManager : public Core::ThreadManager
		{
		public:
			static constexpr uint64_t CYCLEMILLISECONDS = 30;

			// Paces the culling loop at 30 passes a second.
			std::shared_ptr<Core::Clock> clock;
			uint64_t cycleCount = 0;
			// The render thread's frame number, sent with each hand-over: the current culling frame.
			int64_t frameValue = 0;
			std::shared_ptr<CullingWorld> world;
			std::shared_ptr<CullingBuffer> buffer;

			CullingThreadManager();
			~CullingThreadManager() override;

			bool Update(bool wait) override;

			// What the render thread's hand-over command does on the culling thread.
			void SetCullingData(int64_t frame, std::shared_ptr<CullingWorld> world, std::shared_ptr<CullingBuffer> buffer);

			// For tests: where the milliseconds come from and how a cycle sleeps. Null restores the system's.
			using MillisecondSource = uint64_t (*)();
			using SleepFunction = void (*)(uint32_t milliseconds);
			void SetTimeSource(MillisecondSource milliseconds, SleepFunction sleep);

		private:
			MillisecondSource milliseconds = nullptr;
			SleepFunction sleep = nullptr;

			uint64_t Now() const;
		};
	}
}
