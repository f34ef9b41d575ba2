#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "../../Core/ThreadManager.h"

namespace Orvex
{
	class Mutex;

	namespace Core
	{
		class IDSystem;
	}

	namespace Culling
	{
		class CullingThreadManager;
	}

	namespace Render
	{
		class GPUDevice;
		class RenderMaterial;
		class RenderTexture;

		// The render thread: renders every frame without waiting for commands; results are polled.
		// Its thread runs at raised priority.
		class RenderingThreadManager : public Core::ThreadManager
		{
		public:
			static constexpr int RESOURCESLOTTABLES = 11;
			// The texture lists by kind: a texture's slot is its index in its kind's list, and the
			// element shaders reach it by.
			enum TextureList : int32_t
			{
				TEXTURELIST_2D,
				TEXTURELIST_CUBE,
				TEXTURELIST_SHADOW,
				TEXTURELIST_INTEGER,
				TEXTURELIST_UINTEGER,
				TEXTURELIST_CUBESHADOW,
				TEXTURELIST_VOLUME,
				TEXTURELIST_STORAGECUBE,
				TEXTURELIST_2DMS,
				TEXTURELISTS
			};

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
			// Per kind: the slot allocator (no limit) and the list of textures by slot. Render
			// thread only, sized at engine start.
			std::array<std::shared_ptr<Core::IDSystem>, TEXTURELISTS> textureslots;
			std::array<std::vector<std::weak_ptr<RenderTexture>>, TEXTURELISTS> texturelists;
			// The global descriptor data no longer matches the texture lists.
			bool descriptorsdirty = false;
			// IDs of render materials, their records' places in the material buffer; ID 0 is
			// taken at construction, so materials start at 1. Shared with the main thread, which
			// makes render materials, under the allocator's own lock.
			std::shared_ptr<Core::IDSystem> materialids;
			// Materials whose record waits for upload, in address order. Render thread only.
			std::set<std::shared_ptr<RenderMaterial>> pendingmaterials;

			RenderingThreadManager();
			~RenderingThreadManager() override;

			bool Update(bool wait) override;
			// Sizes the texture lists from the renderer settings and the fixed counts. Called at
			// engine start once the settings are read, before any texture exists; the device's
			// fallback path lowers the limits later but not the lists.
			void SizeTextureLists();
			// Uploads the record of every pending material once and empties the set. The render
			// cycle calls it each time it takes a new visibility list.
			void UpdatePendingMaterials();
			// Main thread: takes every result and emits the events that render-thread results
			// carry (device failures among them). Returns how many results were taken.
			int32_t DeliverResults();
		};
	}
}
