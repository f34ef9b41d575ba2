#pragma once

#include <memory>
#include <vector>

#include "../Core/AnimationStats.h"
#include "../Core/Object.h"

namespace Orvex
{
	class Skeleton;

	namespace Animation
	{
		// What one animation cycle hands back: its figures (time is the cycle's milliseconds) and
		// the skeletons of its slice that have a manager, in slice order.
		class AnimationThreadResult : public Object
		{
		public:
			AnimationStats stats;
			std::vector<std::weak_ptr<Skeleton>> skeletons;

			AnimationThreadResult();
			~AnimationThreadResult() override;
		};
	}
}
