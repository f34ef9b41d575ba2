#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "../../Core/ThreadManager.h"
#include "../../Math/iVec3.h"

namespace Orvex
{
	namespace Core
	{
		class Clock;
		class ConvexHull;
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
			// Culling-thread state of the lists it builds. Each camera list build takes a serial.
			std::atomic<int64_t> buildCounter{1};
			// Advanced by every camera list reset, never 0: light-grid cells stamped with another
			// value have their hulls made again.
			std::atomic<int32_t> clusterStamp{1};
			// The stamp each light-grid cell's hull was made at, and the hulls by cell.
			std::map<iVec3, int32_t> cellStamps;
			std::map<iVec3, std::shared_ptr<Core::ConvexHull>> cellHulls;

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

		// The engine's culling thread manager, which holds the culling thread's state; the engine
		// is started when needed.
		CullingThreadManager& GetCullingState();
	}
}
