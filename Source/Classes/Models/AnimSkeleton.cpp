/*
 * Queues playing requests for a skeleton and turns its mirrors' poses into bone records. Animate
 * creates the manager on first use; AnimationManager::Update later samples the entries into the
 * bones, and BuildBoneData has to follow it to refresh matrices and records.
 */
#include "AnimSkeleton.h"

#include <algorithm>
#include <cmath>

#include "AnimBone.h"
#include "AnimationManager.h"
#include "BoneRecord.h"
#include "Sequence.h"

namespace Orvex::Animation
{
	AnimSkeleton::AnimSkeleton()
	{
		classname = "AnimSkeleton";
	}

	AnimSkeleton::~AnimSkeleton() = default;

	void AnimSkeleton::Animate(uint64_t time, int32_t sequence, float speed, int32_t blend, int32_t mode)
	{
		if (!manager) manager = std::make_shared<AnimationManager>();
		const std::size_t before = manager->entries.size();
		manager->Add(time, sequence, speed, blend, mode);
		// Only a play-once that was really appended gets an end, and without a root there is no
		// length to read.
		if (mode != ANIMATION_ONCE || manager->entries.size() == before || !root) return;
		if (sequence < 0 || std::size_t(sequence) >= root->sequences.size() || !root->sequences[std::size_t(sequence)]) return;
		// Left at 0 a play-once would end at once, on frame -1.
		const double length = root->sequences[std::size_t(sequence)]->GetTimedLength() * 1000.0;
		// Seconds times 1000, so 1.5 gives 1500; capped before the cast, as a larger double would
		// not fit.
		manager->entries.back().endFrame = int32_t(std::min(std::round(length), 2147483647.0));
	}

	void AnimSkeleton::BuildBoneData(int32_t)
	{
		if (root) root->UpdateMatrix();
		boneData.resize(bones.size() * BoneRecord::VALUES, 0);
		for (std::size_t slot = 0; slot < bones.size(); ++slot)
		{
			uint16_t* record = boneData.data() + slot * BoneRecord::VALUES;
			const AnimBone* bone = bones[slot].get();
			if (bone == nullptr)
			{
				// An empty slot still gets a record, so the later records stay at their bone's
				// slot.
				BoneRecord::WriteEmpty(record);
				continue;
			}
			// Ours applies the right operand first: out of the bind pose, then into the pose.
			const Mat4 skin = bone->matrix * bone->inverseBind;
			BoneRecord::Write(record, skin, BoneRecord::MeanScale(skin));
		}
	}
}
