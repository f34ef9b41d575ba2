/*
 * Keeps a skeleton's playing requests and blends them into its bones once per cycle. Add appends
 * to the list; Update walks it from oldest to newest, works out a frame and a weight for each
 * entry, samples it over the pose left by the earlier ones, then erases spent entries. The order
 * of the list therefore decides which request wins.
 */
#include "AnimationManager.h"

#include <algorithm>

#include "../Math/MathFunctions.h"
#include "AnimBone.h"
#include "AnimSkeleton.h"

namespace Orvex::Animation
{
	namespace
	{
		// One sixtieth of a second: a loop advances this far (times its speed) every cycle.
		constexpr float AnimationManagerLoopStep = 16.666668f;
	}

	AnimationManager::AnimationManager()
	{
		classname = "AnimationManager";
	}

	AnimationManager::~AnimationManager() = default;

	void AnimationManager::Add(uint64_t time, int32_t sequence, float speed, int32_t blend, int32_t mode)
	{
		if (mode == ANIMATION_LOOP && !entries.empty() && entries.back().mode == ANIMATION_LOOP && entries.back().sequence == sequence)
		{
			// A new entry would start at another random frame and blend in again.
			entries.back().speed = speed;
			return;
		}
		AnimationEntry entry;
		entry.start = int32_t(uint32_t(time));
		entry.end = int32_t(uint32_t(entry.start) + uint32_t(blend));
		entry.sequence = sequence;
		entry.speed = speed;
		entry.mode = mode;
		entry.loopFrame = Random(0.0f, 10000.0f);
		entries.push_back(entry);
	}

	bool AnimationManager::Update(const std::shared_ptr<AnimSkeleton>& skeleton, int32_t time, int32_t thread)
	{
		if (entries.empty() || !skeleton || !skeleton->root) return false;
		int32_t covered = -1;
		for (int32_t i = 0; i < int32_t(entries.size()); ++i)
		{
			AnimationEntry& entry = entries[std::size_t(i)];
			// Differences of the low 32 bits, so a world clock past 2^31 ms still blends.
			const int32_t elapsed = int32_t(uint32_t(time) - uint32_t(entry.start));
			const int32_t span = int32_t(uint32_t(entry.end) - uint32_t(entry.start));
			// Started at 1000 with a blend of 200, time 1050 gives 0.25; a blend of 0 counts as
			// complete at once.
			float weight = span == 0 ? 1.0f : std::min(float(elapsed) / float(span), 1.0f);
			double frame = 0.0;
			if (entry.mode == ANIMATION_LOOP)
			{
				entry.loopFrame += entry.speed * AnimationManagerLoopStep;
				frame = entry.loopFrame;
			}
			else if (entry.mode == ANIMATION_ONCE)
			{
				frame = double(float(elapsed) * entry.speed);
				// An endFrame of 1500 stops at 1499, because sampling at the full length would
				// wrap round to the first key.
				if (frame >= double(entry.endFrame - 1))
				{
					frame = double(entry.endFrame - 1);
					// Counting the entry itself lets it be erased in this same cycle; the full
					// weight below leaves its last pose in the bones.
					covered = std::max(covered, i + 1);
					if (!entry.finished)
					{
						entry.finished = true;
						weight = 1.0f;
					}
				}
			}
			else
			{
				frame = entry.speed;
				if (weight >= 1.0f) covered = std::max(covered, i + 1);
			}
			weight = std::clamp(weight, 0.0f, 1.0f);
			skeleton->root->Animate(frame, weight, entry.sequence, true, thread);
			// Full weight hides only the entries before this one.
			if (weight >= 1.0f) covered = std::max(covered, i);
		}
		// Loops and finished entries under a fully blended one are spent; held and unfinished
		// play-once entries stay.
		std::size_t at = 0;
		// n counts the entries looked at; at is the slot, which stands still after an erase.
		for (int32_t n = 0; n < covered && at < entries.size(); ++n)
		{
			const AnimationEntry& entry = entries[at];
			if (entry.mode == ANIMATION_LOOP || entry.finished)
				entries.erase(entries.begin() + std::ptrdiff_t(at));
			else
				++at;
		}
		return true;
	}

	void AnimationManager::Clear()
	{
		entries.clear();
	}
}
