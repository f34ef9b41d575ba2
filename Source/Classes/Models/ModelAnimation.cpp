/*
 * Ties a model to its skeleton and turns play requests into work for the render queue. Sequences
 * are looked up on the skeleton's root bone; a name is resolved to an index, and the index form of
 * Animate queues the call on the skeleton's mirror.
 */
#include <algorithm>

#include "../Core/GameEngine.h"
#include "../Entities/World.h"
#include "../Rendering/Render/RenderModel.h"
#include "../Rendering/Render/RenderSkeleton.h"
#include "AnimSkeleton.h"
#include "Bone.h"
#include "Model.h"
#include "Sequence.h"
#include "Skeleton.h"

namespace Orvex
{
	void Model::SetSkeleton(const std::shared_ptr<Skeleton>& value)
	{
		// Setting the same skeleton again must stop here, or the model would lose its bone
		// attachments below.
		if (value == skeleton) return;
		if (skeleton)
		{
			for (const auto& bone : skeleton->bones)
			{
				if (!bone) continue;
				auto& list = bone->attachments;
				// Entries whose model has expired lock to null, which never equals this, so they
				// stay.
				list.erase(std::remove_if(list.begin(), list.end(), [this](const BoneAttachment& entry) { return entry.model.lock().get() == this; }), list.end());
			}
			skeleton->users.erase(CastTo<Entity>());
		}
		skeleton = value;
		if (skeleton)
		{
			skeleton->users.insert(CastTo<Entity>());
			// A copied skeleton's root has no model until its new owner takes it.
			if (skeleton->root && !skeleton->root->model.lock()) skeleton->root->model = CastTo<Model>();
		}
		PostRender([node = renderNode, twin = skeleton ? skeleton->renderSkeleton : nullptr] { node->SetSkeleton(twin); });
	}

	void Model::Animate(int32_t sequence, float speed, int32_t blend, int32_t mode)
	{
		const auto where = GetWorld();
		// CountAnimations gives 0 without a root bone, so this check also guards the use of root
		// on the next line.
		if (!skeleton || !where || sequence < 0 || sequence >= CountAnimations()) return;
		const auto& own = skeleton->root->animations[std::size_t(sequence)];
		// A sequence speed of 0.5 played at 2 runs at 1; an empty slot counts as 1.
		const float effective = (own ? own->speed : 1.0f) * speed;
		const uint64_t time = where->GetTime();
		Core::GameEngine* engine = GetGameEngine();
		engine->renderqueue.push_back([mirror = skeleton->animSkeleton, time, sequence, effective, blend, mode] {
			mirror->Animate(time, sequence, effective, blend, mode);
		});
	}

	bool Model::Animate(const WString& name, float speed, int32_t blend, int32_t mode)
	{
		const int32_t index = FindAnimation(name);
		if (index == -1) return false;
		Animate(index, speed, blend, mode);
		return true;
	}

	int32_t Model::FindAnimation(const WString& name) const
	{
		if (!skeleton || !skeleton->root) return -1;
		const WString wanted = name.Lower();
		const auto& sequences = skeleton->root->animations;
		for (std::size_t n = 0; n < sequences.size(); ++n)
		{
			// Empty slots are skipped but still counted, so the result indexes the same list
			// Animate reads.
			if (sequences[n] && sequences[n]->name.Lower() == wanted) return int32_t(n);
		}
		return -1;
	}

	int32_t Model::CountAnimations() const
	{
		if (!skeleton || !skeleton->root) return 0;
		return int32_t(skeleton->root->animations.size());
	}
}
