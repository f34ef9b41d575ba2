#include "AnimationThreadManager.h"

namespace Orvex::Animation
{
	AnimationThreadManager::AnimationThreadManager()
	{
		classname = "AnimationThreadManager";
		resultmode = WAITEDRESULTS;
	}

	AnimationThreadManager::~AnimationThreadManager() = default;

	bool AnimationThreadManager::Update(bool wait)
	{
		if (!ThreadManager::Update(true)) return false;
		// One result per cycle, so the frame waiting on WaitResult is released each time.
		AddResult(nullptr);
		return true;
	}
}
