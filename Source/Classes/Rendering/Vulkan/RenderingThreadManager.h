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
		class GPUDevice;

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
			// The Vulkan device, made by the first render context on the render thread and used
			// only there.
			std::shared_ptr<GPUDevice> device;

			RenderingThreadManager();
			~RenderingThreadManager() override;

			bool Update(bool wait) override;
			// Main thread: takes every result and emits the events that render-thread results
			// carry (device failures among them). Returns how many results were taken.
			int32_t DeliverResults();
		};
	}
}
