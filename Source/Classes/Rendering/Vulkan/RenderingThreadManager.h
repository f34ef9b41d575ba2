#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "../../Core/ThreadManager.h"

namespace Orvex
{
	class Mutex;

	namespace Culling
	{
		class CullingThreadManager;
	}

	namespace Render
	{
		// The render thread: renders every frame without waiting for commands; results are polled.
		// Its thread runs at raised priority.
		class RenderingThreadManager : public Core::ThreadManager
		{
		public:
			static constexpr int RESOURCESLOTTABLES = 11;

			// Where visibility lists come from.
			std::shared_ptr<Culling::CullingThreadManager> cullingmanager;
			bool preferdiscretegpu = true;
			// Sizes of the resource-slot tables, set by the engine from its limits.
			std::array<int32_t, RESOURCESLOTTABLES> resourceslotsizes{};
			// Guards the resource-slot tables.
			std::shared_ptr<Mutex> resourceslotlock;

			RenderingThreadManager();
			~RenderingThreadManager() override;

			bool Update(bool wait) override;
		};
	}
}
