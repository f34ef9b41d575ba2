/*
 * Ties together three views of a skeleton: its bones by slot, their mirrors on the animation side,
 * and the records sent to the engine's bone buffer. CreateSkeleton builds the parts and registers
 * the skeleton under an id, which names its place in the engine's table and its records in the
 * buffer. Bones are then placed with SetBone and SetRoot, and FinishBindPose fixes the pose they
 * are in as the rest pose. From then on UpdateBoneData turns the current pose into records, while
 * the destructor hands the id back.
 */
#include "Skeleton.h"

#include "../Core/GameEngine.h"
#include "../Core/IDSystem.h"
#include "../Entities/Entity.h"
#include "../Files/Print.h"
#include "../Rendering/Render/RenderSkeleton.h"
#include "../Rendering/Vulkan/RenderingThreadManager.h"
#include "AnimBone.h"
#include "AnimSkeleton.h"
#include "AnimationManager.h"
#include "Bone.h"
#include "BoneRecord.h"
#include "ModelsMessages.h"

namespace Orvex
{
	namespace
	{
		// Freed ids come back oldest first, so an id is not handed out again while a frame that
		// still names its old owner may be in flight.
		int32_t SkeletonAllocateID(Core::GameEngine& engine)
		{
			if (!engine.freedskeletonids.empty())
			{
				const int32_t id = engine.freedskeletonids.front();
				engine.freedskeletonids.pop_front();
				return id;
			}
			// The id system only counts: nothing is ever freed into it.
			return engine.skeletonslots->AllocateIDs(1);
		}
	}

	Skeleton::Skeleton()
	{
		classname = "Skeleton";
		Core::GameEngine* engine = GetGameEngine();
		renderSkeleton = std::make_shared<Render::RenderSkeleton>(engine != nullptr ? engine->renderingmanager : nullptr);
	}

	Skeleton::~Skeleton()
	{
		Core::GameEngine* engine = FindGameEngine();
		// The engine may already be gone, and a skeleton without an id has nothing to give back.
		// The slot is emptied before the id is queued for its next owner.
		if (engine != nullptr && id >= 0 && std::size_t(id) < engine->skeletons.size())
		{
			engine->skeletons[std::size_t(id)].reset();
			engine->freedskeletonids.push_back(id);
		}
		id = -1;
	}

	std::shared_ptr<Skeleton> CreateSkeleton()
	{
		auto skeleton = std::make_shared<Skeleton>();
		skeleton->animSkeleton = std::make_shared<Animation::AnimSkeleton>();
		skeleton->animSkeleton->skeleton = skeleton;
		skeleton->animSkeleton->manager = std::make_shared<Animation::AnimationManager>();
		// Called only now because it registers a handle to this object, which needs the shared
		// pointer to own it first.
		skeleton->Initialize();
		return skeleton;
	}

	std::shared_ptr<Skeleton> FindSkeleton(int32_t id)
	{
		Core::GameEngine* engine = FindGameEngine();
		if (engine == nullptr || id < 0 || std::size_t(id) >= engine->skeletons.size()) return nullptr;
		// The table does not keep skeletons alive, so the slot of one that has been destroyed
		// gives null here.
		return engine->skeletons[std::size_t(id)].lock();
	}

	void Skeleton::Initialize()
	{
		Core::GameEngine* engine = GetGameEngine();
		id = SkeletonAllocateID(*engine);
		// Without an id the skeleton stays unregistered: it gets no table slot and its render twin
		// no index.
		if (id < 0) return;
		// Ids index the table directly: id 5 with a table of 3 grows it to 6 entries.
		if (engine->skeletons.size() <= std::size_t(id)) engine->skeletons.resize(std::size_t(id) + 1);
		engine->skeletons[std::size_t(id)] = CastTo<Skeleton>();
		if (engine->renderingmanager)
			engine->renderingmanager->AddCommand([twin = renderSkeleton, index = id] { twin->SetIndex(index); });
	}

	void Skeleton::UpdateBoneData()
	{
		// The records below are made from the bones' matrices, so these are brought up to date
		// first.
		if (root) root->UpdateMatrix(true);
		boneData.assign(bones.size() * BoneRecord::VALUES, 0);
		for (std::size_t slot = 0; slot < bones.size(); ++slot)
		{
			uint16_t* record = boneData.data() + slot * BoneRecord::VALUES;
			if (!bones[slot])
			{
				// An empty slot still gets a record, which keeps the record of slot n at n *
				// VALUES.
				BoneRecord::WriteEmpty(record);
				continue;
			}
			// Ours applies the right operand first: out of the bind pose, then into the pose.
			const Mat4 skin = bones[slot]->matrix * bones[slot]->inverseBind;
			// In the bind pose the two matrices cancel out to the identity, so the skinned
			// vertices stay where they were modelled.
			BoneRecord::Write(record, skin, BoneRecord::MeanScale(skin));
		}
		if (boneData.empty()) return;
		if (Core::GameEngine* engine = GetGameEngine()) engine->UpdateBoneBuffer(id, boneData.data(), int32_t(bones.size()));
	}

	std::shared_ptr<Bone> Skeleton::GetBone(int32_t index) const
	{
		// An index outside 0 to MAXBONES - 1 is an error, while a valid one past the end of the
		// list or on an empty slot gives null.
		if (index < 0 || index >= MAXBONES) RuntimeError(ModelsMessages::BoneIndexOutOfRange);
		if (std::size_t(index) >= bones.size()) return nullptr;
		return bones[std::size_t(index)];
	}

	int32_t Skeleton::CountBones() const
	{
		return int32_t(bones.size());
	}

	Mat4 Skeleton::GetBoneMatrix(int32_t index) const
	{
		// Stricter than GetBone: there is no matrix to return for a slot past the list or an empty
		// one, so both raise an error.
		if (index < 0 || std::size_t(index) >= bones.size()) RuntimeError(ModelsMessages::BoneIndexOutOfRange);
		const auto& bone = bones[std::size_t(index)];
		if (!bone) RuntimeError(ModelsMessages::BoneDoesNotExist);
		return bone->matrix;
	}

	std::shared_ptr<Bone> Skeleton::FindBone(const WString& name, bool caseSensitive) const
	{
		const WString wanted = caseSensitive ? name : name.Lower();
		for (const auto& bone : bones)
		{
			if (!bone) continue;
			// Without case sensitivity both sides are lowered. Among bones of the same name the
			// lowest slot wins.
			if ((caseSensitive ? bone->name : bone->name.Lower()) == wanted) return bone;
		}
		return nullptr;
	}

	std::shared_ptr<Skeleton> Skeleton::Copy()
	{
		// The records must have been built before, by FinishBindPose or UpdateBoneData on a
		// skeleton with at least one slot.
		Assert(!boneData.empty());
		auto made = CreateSkeleton();
		// Sized like the source up front, so that empty slots at the end are kept and the copied
		// records match the slot count.
		made->bones.resize(bones.size());
		if (root) made->SetRoot(root->Copy(made, nullptr));
		made->boneData = boneData;
		made->MarkChanged();
		Assert(made->boneData.size() == made->bones.size() * BoneRecord::VALUES);
		// The source's records are sent as they are; a copy without an id has no place in the
		// buffer.
		if (made->id >= 0) GetGameEngine()->UpdateBoneBuffer(made->id, boneData.data(), int32_t(bones.size()));
		made->animSkeleton->boneData = boneData;
		return made;
	}

	bool Skeleton::SetBone(int32_t slot, const std::shared_ptr<Bone>& bone)
	{
		if (slot < 0 || slot >= MAXBONES)
		{
			// Marks the bone as having no slot; neither list is touched.
			if (bone) bone->id = -1;
			Warn(WString(ModelsMessages::BoneSlotOutOfRange));
			return false;
		}
		if (bones.size() <= std::size_t(slot)) bones.resize(std::size_t(slot) + 1);
		bones[std::size_t(slot)] = bone;
		// The mirror list follows slot by slot, so one index means the same bone on both sides. A
		// null bone empties the slot in both.
		auto& mirrors = animSkeleton->bones;
		if (mirrors.size() <= std::size_t(slot)) mirrors.resize(std::size_t(slot) + 1);
		mirrors[std::size_t(slot)] = bone ? bone->animBone : nullptr;
		if (bone) bone->id = slot;
		return true;
	}

	void Skeleton::SetRoot(const std::shared_ptr<Bone>& bone)
	{
		root = bone;
		animSkeleton->root = bone ? bone->animBone : nullptr;
	}

	// Call it once the bones and the root are set; each bone needs its animBone, which is written
	// through here.
	void Skeleton::FinishBindPose()
	{
		if (root) root->UpdateMatrix(true);
		for (const auto& bone : bones)
		{
			if (!bone) continue;
			// Takes a vertex out of the rest pose: a bone resting at x = 2, unrotated and
			// unscaled, gets a matrix that moves by -2.
			bone->inverseBind = bone->matrix.Inverse();
			Animation::AnimBone& mirror = *bone->animBone;
			mirror.position = bone->position;
			mirror.quaternion = bone->quaternion;
			mirror.scale = bone->scale;
			mirror.matrix = bone->matrix;
			mirror.inverseBind = bone->inverseBind;
		}
		UpdateBoneData();
	}

	void Skeleton::MarkChanged()
	{
		if (Core::GameEngine* engine = GetGameEngine()) engine->changedskeletons.insert(CastTo<Skeleton>());
	}

	void Skeleton::NotifyUsers()
	{
		for (const auto& entry : users)
		{
			// Users are held weakly, so those that no longer exist are passed over.
			if (const auto user = entry.lock()) user->MarkRenderDirty();
		}
	}
}
