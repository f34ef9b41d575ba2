#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "../Core/Object.h"
#include "../Core/WString.h"
#include "../Math/Mat4.h"

struct lua_State;

namespace Orvex
{
	class Bone;
	class Entity;

	namespace Animation
	{
		class AnimSkeleton;
	}

	namespace Render
	{
		class RenderSkeleton;
	}

	// The bone tree that deforms skinned models: bones by slot (a slot may be empty), one root,
	// and the packed records the renderer skins with, eight half floats per slot. Its id is its
	// entry in the engine's skeleton registry and its 4096-byte slot of the bone buffer. Mirrored
	// on the animation threads and on the render thread. Main thread only.
	class Skeleton : public Object
	{
	public:
		// 256 records of 16 bytes fill one slot of the bone buffer.
		static constexpr int32_t MAXBONES = 256;

		// The models using it, told whenever a bone moves.
		std::set<std::weak_ptr<Entity>, std::owner_less<std::weak_ptr<Entity>>> users;
		int32_t id = -1;
		std::shared_ptr<Animation::AnimSkeleton> animSkeleton;
		std::shared_ptr<Render::RenderSkeleton> renderSkeleton;
		std::shared_ptr<Bone> root;
		std::vector<std::shared_ptr<Bone>> bones;
		std::vector<uint16_t> boneData;

		// Use CreateSkeleton.
		Skeleton();
		// Gives the id back for reuse; the render twin is only let go.
		~Skeleton() override;

		// Takes an id and the registry entry, and posts the id to the render twin.
		virtual void Initialize();
		// Every record rebuilt from the matrices and written to the bone buffer at once.
		virtual void UpdateBoneData();
		// Raises "Index out of range." outside 0 to 255; null past the slots or for an empty one.
		virtual std::shared_ptr<Bone> GetBone(int32_t index) const;
		virtual int32_t CountBones() const;
		// Raises "Index out of range." outside the slots, "Bone does not exist." for an empty one.
		virtual Mat4 GetBoneMatrix(int32_t index) const;
		// The first bone in slot order with that name; null when none.
		virtual std::shared_ptr<Bone> FindBone(const WString& name, bool caseSensitive = true) const;
		// A new skeleton with a copy of the bone tree and records; raises "Assert failed." when
		// there are no records. Users are not copied.
		virtual std::shared_ptr<Skeleton> Copy();

		// Puts the bone in slot id, its mirror in the mirror's, growing both. Outside 0 to 255 the
		// bone keeps id -1 and false comes back, with a warning printed once.
		virtual bool SetBone(int32_t id, const std::shared_ptr<Bone>& bone);
		// The root bone, and its mirror as the mirror's root.
		virtual void SetRoot(const std::shared_ptr<Bone>& bone);
		// Once the bones of a new skeleton are placed: the bind pose is their current pose, the
		// mirrors take the poses and inverse bind matrices, and the records are written.
		virtual void FinishBindPose();
		// Puts the skeleton in the engine's set of changed skeletons.
		void MarkChanged();
		// Queues every live user's update.
		void NotifyUsers();

		// "SkeletonClass" and MAX_SKELETON_BONES.
		static void BindClass(lua_State* L);
	};

	// A registered skeleton with its mirrors and an empty playing list; no bones yet.
	std::shared_ptr<Skeleton> CreateSkeleton();
	// The live skeleton with that id, or null.
	std::shared_ptr<Skeleton> FindSkeleton(int32_t id);
}
