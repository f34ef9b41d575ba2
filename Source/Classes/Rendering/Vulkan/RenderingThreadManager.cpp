#include "RenderingThreadManager.h"

#include <chrono>
#include <thread>

#include "../Culling/CullingThreadManager.h"

namespace Orvex::Render
{
	RenderingThreadManager::RenderingThreadManager()
	{
		classname = "RenderingThreadManager";
		resultmode = POLLEDRESULTS;
		threadpriority = 1;
	}

	RenderingThreadManager::~RenderingThreadManager() = default;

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
