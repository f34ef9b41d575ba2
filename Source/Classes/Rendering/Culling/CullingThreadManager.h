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
		// Builds the visibility lists the render thread draws from; results are polled.
		class CullingThreadManager : public Core::ThreadManager
		{
		public:
			// Paces the culling loop at 30 passes a second.
			std::shared_ptr<Core::Clock> clock;
			// The render thread's frame number, sent with each hand-over: the current culling frame.
			int64_t frameValue = 0;

			CullingThreadManager();
			~CullingThreadManager() override;

			bool Update(bool wait) override;
		};
	}
}
