#include <thread>

#include "../Core/Clock.h"
#include "../Core/GameEngine.h"
#include "../Files/Buffer.h"
#include "../Files/BufferPool.h"
#include "../Files/Print.h"
#include "../Models/AnimBone.h"
#include "../Models/AnimSkeleton.h"
#include "../Models/AnimationThreadManager.h"
#include "../Models/AnimationThreadResult.h"
#include "../Models/Bone.h"
#include "../Models/BoneRecord.h"
#include "../Models/Skeleton.h"
#include "../Rendering/Vulkan/RenderingThreadManager.h"
#include "World.h"

namespace Orvex
{
	namespace
	{
		// The bones take the poses the animation thread left in their mirrors.
		void WorldAnimationCopyBack(Skeleton& skeleton, Core::GameEngine& engine)
		{
			const auto& mirror = *skeleton.animSkeleton;
			for (std::size_t slot = 0; slot < skeleton.bones.size() && slot < mirror.bones.size(); ++slot)
			{
				Bone* bone = skeleton.bones[slot].get();
				const Animation::AnimBone* pose = mirror.bones[slot].get();
				if (bone == nullptr || pose == nullptr) continue;
				bone->position = pose->position;
				bone->quaternion = pose->quaternion;
				bone->rotation = pose->quaternion.ToEuler();
				bone->scale = pose->scale;
				bone->matrix = pose->matrix;
				bone->UpdateAttachments();
			}
			skeleton.boneData = mirror.boneData;
			if (skeleton.id >= 0 && !skeleton.boneData.empty())
				engine.UpdateBoneBuffer(skeleton.id, skeleton.boneData.data(), int32_t(skeleton.boneData.size() / BoneRecord::VALUES));
			skeleton.NotifyUsers();
			// What the users draw moved with the bones: their bounds follow.
			for (const auto& entry : skeleton.users)
			{
				if (const auto user = entry.lock()) user->UpdateBounds(BOUNDS_LOCAL | BOUNDS_GLOBAL);
			}
		}
	}

	void World::CollectAnimation()
	{
		const int32_t used = animationThreadsUsed;
		animationThreadsUsed = 0;
		animationstats.Clear();
		if (recordStats) animationstats.threads = used;
		// FindGameEngine: a world destroyed at exit must not start another engine.
		Core::GameEngine* engine = FindGameEngine();
		for (int32_t index = 0; engine != nullptr && index < used; ++index)
		{
			const auto& manager = engine->animationmanagers[std::size_t(index)];
			if (!manager) continue;
			const auto result = std::dynamic_pointer_cast<Animation::AnimationThreadResult>(manager->WaitResult());
			if (!result) continue;
			animationstats.Accumulate(result->stats);
			for (const auto& entry : result->skeletons)
			{
				if (const auto skeleton = entry.lock()) WorldAnimationCopyBack(*skeleton, *engine);
			}
		}
		const float time = float(animationstats.time);
		animationstats.smoothedtime = animationstats.smoothedtime != 0.0f ? 0.25f * time + 0.75f * animationstats.smoothedtime : time;
	}

	void World::WriteBoneData()
	{
		// A render with no update since the last one: its animation work is taken back first, so
		// the queued requests that run later in this render find the mirrors at home.
		if (animationThreadsUsed > 0) CollectAnimation();
		Core::GameEngine* engine = GetGameEngine();
		auto changed = std::move(engine->changedskeletons);
		engine->changedskeletons.clear();
		for (const auto& entry : changed)
		{
			const auto skeleton = entry.lock();
			if (!skeleton || skeleton->id < 0 || skeleton->boneData.empty()) continue;
			engine->UpdateBoneBuffer(skeleton->id, skeleton->boneData.data(), int32_t(skeleton->boneData.size() / BoneRecord::VALUES));
		}
		if (engine->boneuploadframes <= 0 || !engine->bonebuffer) return;
		--engine->boneuploadframes;
		const uint64_t size = engine->bonebuffer->GetSize();
		Assert(size % Core::GameEngine::BONESLOTSIZE == 0);
		// The render thread reads the old buffer while this thread writes into another.
		std::shared_ptr<Buffer> previous = engine->bonebuffer;
		std::shared_ptr<Buffer> next = engine->bufferpool ? engine->bufferpool->Acquire(size) : CreateBuffer(size);
		if (next && next != previous && next->GetSize() == size)
		{
			previous->PeekMem(0, next->GetData(), size);
			engine->bonebuffer = next;
		}
		if (!engine->renderingmanager) return;
		// Plain pointer: the command runs in the manager's own batch, which it outlives.
		Render::RenderingThreadManager* manager = engine->renderingmanager.get();
		const bool swapped = engine->bonebuffer != previous;
		manager->AddCommand([manager, previous, swapped] {
			manager->UploadBufferTexture(previous);
			// Back to the engine's pool through the cycle's result, once it is no longer written.
			if (swapped) manager->returnedBuffers.push_back(previous);
		});
	}

	void World::HandOffAnimation()
	{
		// Work still out is collected before any more is given (see WriteBoneData); a paused world
		// hands none out.
		if (animationThreadsUsed > 0 || clock->GetPaused()) return;
		std::vector<std::shared_ptr<Animation::AnimSkeleton>> animated;
		animated.reserve(visibleSkeletons.size());
		for (const uint16_t id : visibleSkeletons)
		{
			const auto skeleton = FindSkeleton(id);
			if (skeleton && skeleton->animSkeleton) animated.push_back(skeleton->animSkeleton);
		}
		if (animated.empty()) return;
		const int32_t total = int32_t(animated.size());
		const int32_t threads = Animation::CountAnimationThreads(animationstats.smoothedtime, animationstats.time, clock->GetRate(),
			int32_t(std::thread::hardware_concurrency()));
		const int32_t per = total / threads;
		Core::GameEngine* engine = GetGameEngine();
		const uint64_t time = GetTime();
		for (int32_t index = 0; index < threads; ++index)
		{
			const int32_t first = index * per;
			const int32_t count = index == threads - 1 ? total - first : per;
			std::vector<std::shared_ptr<Animation::AnimSkeleton>> slice(animated.begin() + first, animated.begin() + first + count);
			engine->animationmanagers[std::size_t(index)]->SubmitSlice(time, first, std::move(slice));
		}
		animationThreadsUsed = threads;
	}
}
