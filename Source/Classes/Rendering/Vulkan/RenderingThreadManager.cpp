#include "RenderingThreadManager.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "../../Core/IDSystem.h"
#include "../../Core/RendererSettings.h"
#include "../../Files/Print.h"
#include "../Culling/CullingThreadManager.h"
#include "../Render/RenderMaterial.h"
#include "GPUDevice.h"
#include "RenderThreadResult.h"

namespace Orvex::Render
{
	RenderingThreadManager::RenderingThreadManager()
	{
		classname = "RenderingThreadManager";
		resultmode = POLLEDRESULTS;
		threadpriority = 1;
		SizeTextureLists();
		materialids = CreateIDSystem();
		Assert(materialids->AllocateIDs(1) == 0);
	}

	void RenderingThreadManager::UpdatePendingMaterials()
	{
		// Taken first: an Update that marks a material again queues it for the next list.
		std::set<std::shared_ptr<RenderMaterial>> pending;
		pending.swap(pendingmaterials);
		for (const auto& material : pending) material->Update();
	}

	void RenderingThreadManager::SizeTextureLists()
	{
		const Core::RendererSettings& settings = Core::GetRendererSettings();
		const int32_t sizes[TEXTURELISTS] = {settings.maxtextures, settings.maxcubemaps, settings.maxshadowmaps, settings.maxintegertextures, settings.maxuintegertextures,
			settings.maxcubeshadowmaps, settings.maxvolumetextures, Core::FixedLimit128, Core::FixedLimit32};
		for (int32_t list = 0; list < TEXTURELISTS; ++list)
		{
			if (!textureslots[list]) textureslots[list] = CreateIDSystem();
			texturelists[list].resize(std::size_t(std::max(sizes[list], 0)));
		}
	}

	RenderingThreadManager::~RenderingThreadManager()
	{
		// The thread has ended by now (the engine finishes the manager before dropping it), so
		// nothing else uses the device while it is taken down. Shut down explicitly: the device's
		// own buffers hold it and would keep it alive.
		// Queued materials hold textures and descriptor sets: they go before the device.
		pendingmaterials.clear();
		if (device) device->Shutdown();
	}

	int32_t RenderingThreadManager::DeliverResults()
	{
		std::vector<std::shared_ptr<Object>> taken;
		GetResults(taken);
		for (const auto& result : taken)
		{
			if (auto rendered = std::dynamic_pointer_cast<RenderThreadResult>(result))
			{
				for (const Event& event : rendered->events) EmitEvent(event, true);
			}
		}
		return int32_t(taken.size());
	}

	bool RenderingThreadManager::Update(bool wait)
	{
		// A frame is due whether or not commands came, so the render thread never blocks on them.
		if (!ThreadManager::Update(false)) return false;
		// Without a device there is no frame to present and so no pace: rest briefly rather than
		// spin a whole core (single-threaded, this runs inside Submit and must not wait).
		if (!singlethreaded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
		return true;
	}
}
