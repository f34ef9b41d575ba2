#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Core/Object.h"

namespace Orvex
{
	// How a model plays a sequence.
	enum AnimationMode : int32_t
	{
		ANIMATION_LOOP = 0,
		ANIMATION_ONCE = 1,
		// Holds one frame: the request's speed is the frame, in milliseconds.
		ANIMATION_STOP = 2
	};

	namespace Animation
	{
		class AnimSkeleton;

		// One playing request of a skeleton.
		struct AnimationEntry
		{
			// Milliseconds of world time, low 32 bits: the weight rises from 0 at start to 1 at end.
			int32_t start = 0;
			int32_t end = 0;
			int32_t sequence = 0;
			// A play-once ends here (milliseconds of its own playing time).
			int32_t endFrame = 0;
			float speed = 1.0f;
			int32_t mode = ANIMATION_LOOP;
			bool finished = false;
			// A loop's running frame in milliseconds, started anywhere so that loops started
			// together do not move in step.
			float loopFrame = 0.0f;
		};

		// The playing requests of one skeleton, oldest first, each blended over those before it.
		// Used by the thread animating its skeleton only.
		class AnimationManager : public Object
		{
		public:
			std::vector<AnimationEntry> entries;

			AnimationManager();
			~AnimationManager() override;

			// A loop of the sequence the newest entry already loops only takes the new speed.
			virtual void Add(uint64_t time, int32_t sequence, float speed, int32_t blend, int32_t mode);
			// Advances every entry one cycle, samples them into the mirror's bones in order and
			// drops the entries a later one fully covers. False when there is nothing to do (no
			// entries, or a mirror without root).
			virtual bool Update(const std::shared_ptr<AnimSkeleton>& skeleton, int32_t time, int32_t thread);
			void Clear();
		};
	}
}
