#include "CullingThreadManager.h"

#include "../../Core/Clock.h"

namespace Orvex::Culling
{
	CullingThreadManager::CullingThreadManager()
	{
		classname = "CullingThreadManager";
		resultmode = POLLEDRESULTS;
		clock = Core::CreateClock(30);
	}

	CullingThreadManager::~CullingThreadManager() = default;

	bool CullingThreadManager::Update(bool wait)
	{
		// Culling only has work once the scene has changed, so it always waits for commands.
		if (!ThreadManager::Update(true)) return false;
		return true;
	}
}
