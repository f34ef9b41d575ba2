/*
 * Keeps each bone's local pose and global matrix in step and writes the result to its skeleton's
 * bone data. Global setters change the matrix and derive the pose through UpdateLocal; local
 * setters change the pose and rebuild the matrix through UpdateMatrix. UpdateKids carries a change
 * down the tree, and UpdateBoneData moves attached entities and packs the record. Animate touches
 * only the pose, so UpdateMatrix and UpdateBoneData have to follow it. Each bone also holds an
 * AnimBone, linked into a parallel tree.
 */
#include "Bone.h"

#include <cmath>

#include "../Core/GameEngine.h"
#include "../Math/MathFunctions.h"
#include "../Math/TransformFunctions.h"
#include "AnimBone.h"
#include "AnimSkeleton.h"
#include "BoneRecord.h"
#include "Model.h"
#include "Sequence.h"
#include "Skeleton.h"

namespace Orvex
{
	namespace
	{
		// The length of each basis row is the scale along that axis.
		Vec3 BoneRowLengths(const Mat4& m)
		{
			return {m.i.xyz().Length(), m.j.xyz().Length(), m.k.xyz().Length()};
		}

		void BoneScaleRows(Mat4& m, const Vec3& lengths)
		{
			m.i = Vec4(m.i.xyz() * lengths.x, m.i.w);
			m.j = Vec4(m.j.xyz() * lengths.y, m.j.w);
			m.k = Vec4(m.k.xyz() * lengths.z, m.k.w);
		}
	}

	// The new bone's mirror joins the parent's mirror here, but the bone does not join the
	// parent's kids: CreateBone and Copy do that, and adding it here too would list it twice.
	Bone::Bone(const std::shared_ptr<Bone>& up, const std::shared_ptr<Skeleton>& owner) : skeleton(owner), parent(up)
	{
		classname = "Bone";
		inverseBind = matrix.Inverse();
		animBone = std::make_shared<Animation::AnimBone>(up ? up->animBone : nullptr);
		if (up)
		{
			model = up->model;
			up->animBone->kids.push_back(animBone);
		}
	}

	Bone::~Bone() = default;

	// A bone with a parent hangs below it; one without becomes the skeleton's root. Both skeleton
	// and parent may be null.
	std::shared_ptr<Bone> CreateBone(const std::shared_ptr<Skeleton>& skeleton, const std::shared_ptr<Bone>& parent, int32_t id, const WString& name)
	{
		auto bone = std::make_shared<Bone>(parent, skeleton);
		bone->name = name;
		if (skeleton) skeleton->SetBone(id, bone);
		if (parent)
			parent->kids.push_back(bone);
		else if (skeleton)
			skeleton->SetRoot(bone);
		return bone;
	}

	void Bone::NotifyUsers()
	{
		if (const auto owner = skeleton.lock()) owner->NotifyUsers();
	}

	void Bone::UpdateAttachments()
	{
		for (auto it = attachments.begin(); it != attachments.end();)
		{
			const auto owner = it->model.lock();
			const auto entity = it->entity.lock();
			if (!owner || !entity)
			{
				// Attachments whose model or entity is gone are dropped; erase already returns the
				// next one.
				it = attachments.erase(it);
				continue;
			}
			// Ours applies the right operand first: the offset, then the bone in the world,
			// without the bone's scale.
			entity->SetMatrix((owner->GetMatrix(true) * matrix).Normalize() * it->offset, true);
			++it;
		}
	}

	// Works from the top down, since each kid's matrix is built on its parent's and its record on
	// its own matrix.
	void Bone::UpdateKids()
	{
		for (const auto& kid : kids)
		{
			kid->UpdateMatrix(true);
			kid->UpdateBoneData();
			kid->UpdateKids();
		}
	}

	void Bone::AddAnimation(std::shared_ptr<Sequence> sequence)
	{
		animations.push_back(sequence);
		// The mirror may be on an animation thread now: it takes the sequence at the next render.
		if (Core::GameEngine* engine = GetGameEngine())
			engine->renderqueue.push_back([mirror = animBone, sequence = std::move(sequence)] { mirror->AddSequence(sequence); });
	}

	void Bone::UpdateBoneData()
	{
		UpdateAttachments();
		const auto owner = skeleton.lock();
		// Attachments have already moved, so a bone without an id or skeleton still carries its
		// entities along.
		if (!owner || id < 0) return;
		const std::size_t at = std::size_t(id) * BoneRecord::VALUES;
		// At eight values per record, bone id 3 starts at value 24 and needs 32 in all.
		if (owner->boneData.size() < at + BoneRecord::VALUES) owner->boneData.resize(at + BoneRecord::VALUES, 0);
		const Mat4 skin = matrix * inverseBind;
		BoneRecord::Write(owner->boneData.data() + at, skin, BoneRecord::MeanScale(skin));
		owner->MarkChanged();
	}

	// Derives the local pose from the global matrix. Position and quaternion start out global and,
	// given a parent, are converted into its space, so the parent's matrix must be current. The
	// Euler angles come last, from the converted quaternion.
	void Bone::UpdateLocal()
	{
		position = matrix.t.xyz();
		quaternion = matrix.GetQuaternion();
		if (const auto up = parent.lock())
		{
			position = TransformPoint(position, IdentityMat4, up->matrix);
			quaternion = TransformRotation(quaternion, IdentityMat4, up->matrix);
			scale = 1.0f;
		}
		rotation = quaternion.ToEuler();
		NotifyUsers();
	}

	void Bone::SetMatrix(const Mat4& value, bool global)
	{
		if (global)
		{
			matrix = value;
			UpdateLocal();
		}
		else
		{
			position = value.t.xyz();
			quaternion = value.GetQuaternion();
			rotation = quaternion.ToEuler();
			// The bone stores one scale for all three axes, so the matrix is reduced to a single
			// number.
			scale = BoneRecord::MeanScale(value);
			UpdateMatrix(true);
		}
		UpdateKids();
	}

	void Bone::SetPosition(float x, float y, float z, bool global)
	{
		if (global)
		{
			matrix.t = Vec4(x, y, z, matrix.t.w);
			UpdateLocal();
		}
		else
		{
			position = Vec3(x, y, z);
			UpdateMatrix(true);
		}
		UpdateKids();
		UpdateBoneData();
	}

	void Bone::SetPosition(const Vec3& value, bool global)
	{
		SetPosition(value.x, value.y, value.z, global);
	}

	void Bone::SetQuaternion(const Quat& value, bool global)
	{
		if (global)
		{
			// Row lengths are taken before the rotation is replaced and multiplied back after it,
			// so the matrix keeps its size.
			const Vec3 lengths = BoneRowLengths(matrix);
			matrix.SetRotation(value);
			BoneScaleRows(matrix, lengths);
			UpdateLocal();
		}
		else
		{
			quaternion = value;
			rotation = value.ToEuler();
			UpdateMatrix(true);
		}
		UpdateKids();
		UpdateBoneData();
	}

	void Bone::SetRotation(float pitch, float yaw, float roll, bool global)
	{
		if (global)
		{
			const Vec3 lengths = BoneRowLengths(matrix);
			matrix.SetRotation(pitch, yaw, roll);
			BoneScaleRows(matrix, lengths);
			UpdateLocal();
		}
		else
		{
			rotation = Vec3(pitch, yaw, roll);
			// The angles are kept exactly as given and the quaternion follows from them, so both
			// describe one rotation.
			quaternion = Quat(rotation);
			UpdateMatrix(true);
		}
		UpdateKids();
		UpdateBoneData();
	}

	void Bone::SetRotation(const Vec3& value, bool global)
	{
		SetRotation(value.x, value.y, value.z, global);
	}

	Vec3 Bone::GetPosition(bool global) const
	{
		return global ? matrix.t.xyz() : position;
	}

	Vec3 Bone::GetRotation(bool global) const
	{
		return global ? matrix.GetRotation() : rotation;
	}

	Quat Bone::GetQuaternion(bool global) const
	{
		return global ? matrix.GetQuaternion() : quaternion;
	}

	void Bone::SetScale(float value)
	{
		scale = value;
		UpdateMatrix(true);
		UpdateKids();
		UpdateBoneData();
	}

	void Bone::Turn(float pitch, float yaw, float roll, bool global)
	{
		// A zero turn changes nothing, so matrices and records are left alone too.
		if (pitch == 0.0f && yaw == 0.0f && roll == 0.0f) return;
		const Quat turn(Vec3(pitch, yaw, roll));
		if (global)
		{
			Mat4 rotationmatrix;
			rotationmatrix.MakeRotation(turn);
			// Ours applies the right operand first: the current orientation, then the turn.
			quaternion = (rotationmatrix * matrix.Normalize()).GetQuaternion();
		}
		else
		{
			// The turn first, in the bone's own axes, then the current orientation.
			quaternion = (turn * matrix.GetQuaternion()).Normalize();
		}
		// Both branches yield a global orientation, while the stored one is relative to the
		// parent.
		if (const auto up = parent.lock()) quaternion = TransformRotation(quaternion, IdentityMat4, up->matrix);
		rotation = quaternion.ToEuler();
		UpdateMatrix(true);
		UpdateKids();
		UpdateBoneData();
	}

	void Bone::Turn(const Vec3& angles, bool global)
	{
		Turn(angles.x, angles.y, angles.z, global);
	}

	float Bone::GetScale() const
	{
		return scale;
	}

	void Bone::Animate(double frame, float blend, int32_t index, bool recursive)
	{
		const Sequence* sequence = index >= 0 && std::size_t(index) < animations.size() ? animations[std::size_t(index)].get() : nullptr;
		// A bone without this sequence keeps its pose, but recursion still reaches its kids.
		if (sequence != nullptr && !sequence->keyframes.empty() && blend > 0.0f)
		{
			const auto& keys = sequence->keyframes;
			const int32_t n = int32_t(keys.size());
			// Here frame counts keys, not milliseconds as in AnimBone::Animate: with 4 keys, frame
			// 3.5 blends key 3 halfway into key 0. Scale is not sampled.
			const double k = Mod(frame, double(n));
			int32_t f0 = int32_t(Round(std::floor(k)));
			int32_t f1 = int32_t(Round(std::ceil(k)));
			const float t = float(k - double(f0));
			if (f0 > n - 1) f0 = n - 1;
			if (f1 > n - 1) f1 = 0;
			const Vec3 p = keys[std::size_t(f0)].position * (1.0f - t) + keys[std::size_t(f1)].position * t;
			const Quat r = keys[std::size_t(f0)].rotation.Slerp(keys[std::size_t(f1)].rotation, t);
			if (blend >= 1.0f)
			{
				position = p;
				quaternion = r;
			}
			else
			{
				position = position * (1.0f - blend) + p * blend;
				quaternion = quaternion.Slerp(r, blend);
			}
			rotation = quaternion.ToEuler();
		}
		if (!recursive) return;
		for (const auto& kid : kids) kid->Animate(frame, blend, index, true);
	}

	// Needs the parent's matrix to be current, which is why the kids come after this bone's own
	// matrix. Users are notified once for each bone visited.
	void Bone::UpdateMatrix(bool recursive)
	{
		matrix.MakeTransform(position, quaternion, Vec3(scale));
		// Ours applies the right operand first: the local pose, then the parent's.
		if (const auto up = parent.lock()) matrix = up->matrix * matrix;
		if (recursive)
		{
			for (const auto& kid : kids) kid->UpdateMatrix(true);
		}
		NotifyUsers();
	}

	Mat4 Bone::GetMatrix(bool global) const
	{
		if (global) return matrix;
		return Mat4(position, quaternion, Vec3(scale));
	}

	// Copies this bone and its subtree below up. Sequences are shared, not duplicated; attachments
	// are not taken along, and the model comes from up through the constructor. With an id of 0 or
	// more, target must have its animSkeleton.
	std::shared_ptr<Bone> Bone::Copy(const std::shared_ptr<Skeleton>& target, const std::shared_ptr<Bone>& up)
	{
		auto made = std::make_shared<Bone>(up, target);
		if (id >= 0 && std::size_t(id) < target->bones.size()) target->bones[std::size_t(id)] = made;
		made->name = name;
		made->position = position;
		made->matrix = matrix;
		made->rotation = rotation;
		made->quaternion = quaternion;
		made->inverseBind = inverseBind;
		made->scale = scale;
		made->id = id;
		made->animations = animations;
		Animation::AnimBone& mirror = *made->animBone;
		mirror.position = position;
		mirror.quaternion = quaternion;
		mirror.scale = scale;
		mirror.matrix = matrix;
		mirror.inverseBind = inverseBind;
		mirror.sequences = animBone->sequences;
		if (id >= 0)
		{
			auto& mirrors = target->animSkeleton->bones;
			// Growing leaves null slots in between: id 5 in an empty list makes six slots, five of
			// them still empty.
			if (mirrors.size() <= std::size_t(id)) mirrors.resize(std::size_t(id) + 1);
			mirrors[std::size_t(id)] = made->animBone;
			if (std::size_t(id) < target->bones.size()) target->bones[std::size_t(id)] = made;
		}
		for (const auto& kid : kids) made->kids.push_back(kid->Copy(target, made));
		return made;
	}
}
