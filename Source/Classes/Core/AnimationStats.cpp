/*
 * Zeroes a record's counters, or adds another record's time to it.
 */
#include "AnimationStats.h"

namespace Orvex
{
	void AnimationStats::Clear()
	{
		time = 0;
		threads = 0;
		skeletons = 0;
		bones = 0;
	}

	void AnimationStats::Accumulate(const AnimationStats& other)
	{
		time += other.time;
	}
}
