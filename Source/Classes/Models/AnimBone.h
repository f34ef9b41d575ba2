#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Core/Object.h"
#include "../Math/Mat4.h"

namespace Orvex
{
	class Sequence;

	namespace Animation
	{
		// A bone's mirror on the animation threads. It belongs to the thread animating its
		// skeleton from the world's hand-off to its collection, to the main thread otherwise.
		class AnimBone : public Object
		{
		public:
			std::weak_ptr<AnimBone> parent;
			// The bone's sequences, in the same order.
			std::vector<std::shared_ptr<Sequence>> sequences;
			// Global (relative to the model).
			Mat4 matrix;
			Mat4 inverseBind;
			Vec3 position;
			Quat quaternion;
			float scale = 1.0f;
			// In creation order.
			std::vector<std::shared_ptr<AnimBone>> kids;

			// Linked under the parent's mirror, when there is one.
			explicit AnimBone(const std::shared_ptr<AnimBone>& parent);
			~AnimBone() override;

			virtual void AddSequence(std::shared_ptr<Sequence> sequence);
			// Samples the sequence at frame milliseconds into the local pose, over what is there by
			// blend (0 to 1); recursive takes the whole subtree. Matrices are left alone.
			virtual void Animate(double frame, float blend, int32_t sequence, bool recursive, int32_t thread);
			// The global matrices of this mirror and its subtree from the local poses.
			virtual void UpdateMatrix();
		};
	}
}
