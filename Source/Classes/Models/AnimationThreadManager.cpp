#include "AnimationThreadManager.h"

#include <algorithm>
#include <cmath>

#include "../Files/System.h"
#include "AnimSkeleton.h"
#include "AnimationManager.h"
#include "AnimationThreadResult.h"
#include "Skeleton.h"

namespace Orvex::Animation
{
	AnimationThreadManager::AnimationThreadManager()
	{
		classname = "AnimationThreadManager";
		resultmode = WAITEDRESULTS;
	}

	AnimationThreadManager::~AnimationThreadManager() = default;

	AnimationThreadResult::AnimationThreadResult()
	{
		classname = "AnimationThreadResult";
	}

	AnimationThreadResult::~AnimationThreadResult() = default;

	bool AnimationThreadManager::Update(bool)
	{
		if (!ThreadManager::Update(true)) return false;
		// Every batch owes its waiting world one result, an empty slice a null one.
		if (slice.empty())
		{
			AddResult(nullptr);
			return true;
		}
		const uint32_t started = Millisecs();
		auto result = std::make_shared<AnimationThreadResult>();
		result->skeletons.reserve(slice.size());
		for (const auto& skeleton : slice)
		{
			if (!skeleton || !skeleton->manager) continue;
			result->skeletons.push_back(skeleton->skeleton);
			if (skeleton->manager->Update(skeleton, int32_t(uint32_t(time)), index)) skeleton->BuildBoneData(index);
		}
		result->stats.time = int32_t(Millisecs() - started);
		// The slice's skeletons go back to the main thread with the result.
		slice.clear();
		AddResult(result);
		return true;
	}

	void AnimationThreadManager::SubmitSlice(uint64_t when, int32_t start, std::vector<std::shared_ptr<AnimSkeleton>> skeletons)
	{
		// Plain pointer: the command runs in this manager's own batch, which it outlives.
		AnimationThreadManager* self = this;
		AddCommand([self, when, start, skeletons = std::move(skeletons)]() mutable {
			self->time = when;
			self->first = start;
			self->count = int32_t(skeletons.size());
			self->slice = std::move(skeletons);
		});
		Submit();
	}

	int32_t CountAnimationThreads(float smoothedtime, int32_t lasttime, int32_t rate, int32_t hardwarethreads)
	{
		double wanted = 1.0;
		if (lasttime > 0 && rate > 0)
		{
			const double budget = 1000.0 / double(rate) - 2.0;
			// Under 1 ms the quotient would only grow without meaning.
			if (budget > 0.0) wanted = std::ceil(double(smoothedtime) / std::max(budget, 1.0));
		}
		wanted = std::min(wanted, double(hardwarethreads - 1));
		wanted = std::min(wanted, 64.0);
		return wanted >= 2.0 ? int32_t(wanted) : 1;
	}
}
