#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Core/ThreadManager.h"

namespace Orvex::Animation
{
	class AnimSkeleton;

	// Animates its slice of a world's drawn skeletons once per submitted batch and posts exactly
	// one result for it, which the world waits for.
	class AnimationThreadManager : public Core::ThreadManager
	{
	public:
		// Which scratch values and share of the skeletons are this manager's; the engine numbers
		// its managers 0 to 63.
		int32_t index = 0;
		// Set by the batch's command, read by the cycle that runs it: the world time in
		// milliseconds, where the slice started in the world's list and its length, and the
		// slice itself (by value, so the world may rebuild its list while the thread works).
		uint64_t time = 0;
		int32_t first = 0;
		int32_t count = 0;
		std::vector<std::shared_ptr<AnimSkeleton>> slice;

		AnimationThreadManager();
		~AnimationThreadManager() override;

		bool Update(bool wait) override;
		// Adds the command that hands the slice over and submits it.
		virtual void SubmitSlice(uint64_t time, int32_t first, std::vector<std::shared_ptr<AnimSkeleton>> slice);
	};

	// How many managers a world gives its drawn skeletons: as many frame budgets (1000 / rate - 2
	// ms, at least 1 ms) as the smoothed animation time fills, once a time was measured; never more
	// than the hardware threads less one or the 64 managers, never fewer than 1. A rate of 0 or a
	// budget of 0 or less (500 Hz and more) gives 1.
	int32_t CountAnimationThreads(float smoothedtime, int32_t lasttime, int32_t rate, int32_t hardwarethreads);
}
