/*
 * Samples keyframes into the local poses of a bone tree and turns those poces into global
 * matrices. Animate writes position, scale and quaternion only, so several calls can blend over
 * one another before one UpdateMatrix from the root rebuilds the matrices, parent before kid.
 */
#include "AnimBone.h"

#include <cmath>

#include "../Math/MathFunctions.h"
#include "Sequence.h"

namespace Orvex::Animation
{
	// Sets only the upward link; the Bone constructor adds the mirror to the parent's kids.
	AnimBone::AnimBone(const std::shared_ptr<AnimBone>& parent) : parent(parent)
	{
		classname = "AnimBone";
	}

	AnimBone::~AnimBone() = default;

	void AnimBone::AddSequence(std::shared_ptr<Sequence> sequence)
	{
		sequences.push_back(std::move(sequence));
	}

	void AnimBone::Animate(double frame, float blend, int32_t index, bool recursive, int32_t thread)
	{
		const Sequence* sequence = index >= 0 && std::size_t(index) < sequences.size() ? sequences[std::size_t(index)].get() : nullptr;
		// A bone without this sequence keeps its pose, but its kids are still visited.
		if (sequence != nullptr && !sequence->keyframes.empty() && blend > 0.0f)
		{
			const auto& keys = sequence->keyframes;
			const int32_t n = int32_t(keys.size());
			int32_t f0 = 0;
			int32_t f1 = 0;
			float t = 1.0f;
			if (n > 1)
			{
				const double last = double(n - 1);
				// Milliseconds become a key position: with 5 keys over 2 seconds, frame 750 gives
				// 1.5, halfway between keys 1 and 2.
				const double k = Mod(0.001 / sequence->GetTimedLength() * frame * last, last);
				f0 = int32_t(Round(std::floor(k)));
				f1 = int32_t(Round(std::ceil(k)));
				t = float(k - double(f0));
				if (f1 > n - 1) f1 = 0;
				if (f0 > n - 1) f0 = n - 1;
			}
			const KeyFrame& a = keys[std::size_t(f0)];
			const KeyFrame& b = keys[std::size_t(f1)];
			const Vec3 p = a.position * (1.0f - t) + b.position * t;
			const float s = a.scale * (1.0f - t) + b.scale * t;
			const Quat r = a.rotation.Slerp(b.rotation, t);
			if (blend >= 1.0f)
			{
				position = p;
				scale = s;
				quaternion = r;
			}
			else
			{
				position = position * (1.0f - blend) + p * blend;
				scale = scale * (1.0f - blend) + s * blend;
				quaternion = quaternion.Slerp(r, blend);
			}
		}
		if (!recursive) return;
		for (const auto& kid : kids) kid->Animate(frame, blend, index, true, thread);
	}

	void AnimBone::UpdateMatrix()
	{
		matrix.MakeTransform(position, quaternion, Vec3(scale));
		// Ours applies the right operand first: the local pose, then the parent's.
		if (const auto up = parent.lock()) matrix = up->matrix * matrix;
		for (const auto& kid : kids) kid->UpdateMatrix();
	}
}
