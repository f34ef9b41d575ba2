#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Core/Object.h"

namespace Orvex
{
	class Skeleton;

	namespace Animation
	{
		class AnimBone;
		class AnimationManager;

		// A skeleton's mirror on the animation threads: its bones' mirrors by bone id, its playing
		// requests and the bone records they produce. It belongs to the thread animating it from
		// the world's hand-off to its collection, to the main thread otherwise; nothing locks it.
		class AnimSkeleton : public Object
		{
		public:
			std::weak_ptr<Skeleton> skeleton;
			// Without a root nothing is animated.
			std::shared_ptr<AnimBone> root;
			std::shared_ptr<AnimationManager> manager;
			// A slot may be empty.
			std::vector<std::shared_ptr<AnimBone>> bones;
			// Eight half floats per slot.
			std::vector<uint16_t> boneData;

			AnimSkeleton();
			~AnimSkeleton() override;

			// A playing request at time (world milliseconds); run on the main thread between a
			// collection and the next hand-off. A play-once ends at its sequence's length, as the
			// root's mirror holds it.
			virtual void Animate(uint64_t time, int32_t sequence, float speed, int32_t blend, int32_t mode);
			// The global matrices from the local poses, then one record per slot.
			virtual void BuildBoneData(int32_t thread);
		};
	}
}
