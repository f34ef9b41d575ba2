#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "../Core/Object.h"
#include "../Core/WString.h"
#include "../Math/Mat4.h"

struct lua_State;

namespace Orvex
{
	class Bone;
	class Entity;
	class Model;
	class Sequence;
	class Skeleton;

	namespace Animation
	{
		class AnimBone;
	}

	// An entity that follows a bone: placed at offset in the bone's space, without its scale.
	struct BoneAttachment
	{
		std::weak_ptr<Model> model;
		std::weak_ptr<Entity> entity;
		std::weak_ptr<Bone> bone;
		Mat4 offset;
		int32_t index = 0;
	};

	// One joint of a skeleton. Setters take global: true works on the matrix relative to the
	// model, false on the pose relative to the parent. Each setter rebuilds the bone's and its
	// subtree's matrices and records and tells the skeleton's models. A bone animated by a world
	// is overwritten from its mirror after every animation cycle. Main thread only.
	class Bone : public Object
	{
	public:
		// Local Euler angles in degrees, kept equal to those of quaternion.
		Vec3 rotation;
		std::vector<BoneAttachment> attachments;
		std::weak_ptr<Skeleton> skeleton;
		std::shared_ptr<Animation::AnimBone> animBone;
		// The bone's slot in its skeleton; -1 (no record) until it is given one.
		int32_t id = -1;
		std::weak_ptr<Bone> parent;
		std::weak_ptr<Model> model;
		// One sequence per animation, in the model's animation order.
		std::vector<std::shared_ptr<Sequence>> animations;
		// Global (relative to the model).
		Mat4 matrix;
		// The inverse of the global matrix in the bind pose.
		Mat4 inverseBind;
		Vec3 position;
		Quat quaternion;
		float scale = 1.0f;
		std::vector<std::shared_ptr<Bone>> kids;
		WString name;

		// Makes the mirror, linked under the parent's; the parent's model is taken. Neither the
		// parent's kids nor the skeleton's slots are entered: see CreateBone.
		Bone(const std::shared_ptr<Bone>& parent, const std::shared_ptr<Skeleton>& skeleton);
		~Bone() override;

		// Moves the attached entities with the bone; those gone leave the list.
		virtual void UpdateAttachments();
		// Every child's matrix and record, then theirs, depth first.
		virtual void UpdateKids();
		// Appends the sequence; its mirror gets it at the next render, before animation runs.
		virtual void AddAnimation(std::shared_ptr<Sequence> sequence);
		// The bone's record from its matrix, the skeleton marked changed. Moves the attachments.
		virtual void UpdateBoneData();
		// The local pose from the global matrix (a child's scale becomes 1).
		virtual void UpdateLocal();
		// Unlike the other setters, leaves the bone's own record as it was.
		virtual void SetMatrix(const Mat4& matrix, bool global = true);
		virtual void SetPosition(float x, float y, float z, bool global = false);
		virtual void SetPosition(const Vec3& position, bool global = false);
		virtual void SetQuaternion(const Quat& rotation, bool global = false);
		virtual void SetRotation(float pitch, float yaw, float roll, bool global = false);
		virtual void SetRotation(const Vec3& rotation, bool global = false);
		virtual Vec3 GetPosition(bool global = false) const;
		virtual Vec3 GetRotation(bool global = false) const;
		virtual Quat GetQuaternion(bool global = false) const;
		virtual void SetScale(float scale);
		// Global turns about the model's axes after the current orientation, local about the
		// bone's own. Three zeros do nothing.
		virtual void Turn(float pitch, float yaw, float roll, bool global = false);
		virtual void Turn(const Vec3& angles, bool global = false);
		virtual float GetScale() const;
		// Samples the sequence at a key index (fractions between keys, the last key towards the
		// first) into position and rotation, over what is there by blend. Matrices and records
		// are the caller's to update.
		virtual void Animate(double frame, float blend, int32_t sequence, bool recursive);
		// The global matrix from the local pose; recursive takes the subtree too.
		virtual void UpdateMatrix(bool recursive);
		virtual Mat4 GetMatrix(bool global = true) const;
		// A copy of this bone and its subtree under parent in skeleton, whose slots the caller
		// has sized. Attachments and the model are not copied.
		virtual std::shared_ptr<Bone> Copy(const std::shared_ptr<Skeleton>& skeleton, const std::shared_ptr<Bone>& parent);

		// "BoneClass".
		static void BindClass(lua_State* L);

	private:
		void NotifyUsers();
	};

	// A bone of skeleton under parent (its root when parent is null) in slot id, with that name:
	// what model readers build skeletons with. Ids run 0 to 255; a bone given another keeps -1.
	std::shared_ptr<Bone> CreateBone(const std::shared_ptr<Skeleton>& skeleton, const std::shared_ptr<Bone>& parent, int32_t id, const WString& name);
}
