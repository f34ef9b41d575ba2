/*
 * Binds an entity to a skeleton bone or a navigation agent, undoes such a binding, and plays
 * sounds at the entity's place. A binding is kept on both sides: the entity remembers the bone or
 * agent, and the bone or agent lists the entity. Attach goes through Detach before it checks its
 * arguments, so the entity leaves its old list before it joins a new one, and a refused attach
 * still ends the old binding.
 */
#include <algorithm>

#include "../../Platform/Audio.h"
#include "../Assets/Sound.h"
#include "../Assets/Speaker.h"
#include "../Models/Bone.h"
#include "../Models/Model.h"
#include "../Models/Skeleton.h"
#include "../Physics/NavAgent.h"
#include "Entity.h"

namespace Orvex
{
	bool Entity::Attach(const std::shared_ptr<Model>& model, const std::shared_ptr<Bone>& bone)
	{
		Detach();
		if (!model || !model->skeleton || !bone) return false;
		const auto& bones = model->skeleton->bones;
		const auto found = std::find(bones.begin(), bones.end(), bone);
		if (found == bones.end()) return false;
		attachModel = model;
		attachBone = bone;
		// The distance from the start is the bone's place in the skeleton: the third bone gets 2.
		attachBoneIndex = int32_t(found - bones.begin());
		// The entity's own position, rotation and scale are read as the offset from the bone, so
		// this has to come before SetMatrix places the entity.
		attachOffset = Mat4(m_position, m_quaternion, m_scale);
		BoneAttachment record;
		record.model = model;
		record.entity = CastTo<Entity>();
		record.bone = bone;
		record.offset = attachOffset;
		record.index = attachBoneIndex;
		bone->attachments.push_back(record);
		// Placed as the bone will keep placing it: the offset in the bone's space, without the
		// bone's scale. Ours applies the right operand first.
		SetMatrix((model->GetMatrix(true) * bone->matrix).Normalize() * attachOffset, true);
		return true;
	}

	bool Entity::Attach(const std::shared_ptr<Model>& model, const WString& boneName)
	{
		Detach();
		if (!model || !model->skeleton) return false;
		const auto bone = model->skeleton->FindBone(boneName);
		if (!bone) return false;
		return Attach(model, bone);
	}

	bool Entity::Attach(const std::shared_ptr<Model>& model, const String& boneName)
	{
		return Attach(model, WString(boneName));
	}

	bool Entity::Attach(const std::shared_ptr<NavAgent>& agent)
	{
		Detach();
		if (!agent) return false;
		agent->entities.push_back(CastTo<Entity>());
		agentOffset = Mat4(m_position, m_quaternion, m_scale);
		attachAgent = agent;
		return true;
	}

	void Entity::Detach()
	{
		if (const auto agent = attachAgent.lock())
		{
			// Expired entries are dropped along with this entity's own.
			std::erase_if(agent->entities, [this](const std::weak_ptr<Entity>& entry)
			{
				const auto entity = entry.lock();
				return !entity || entity.get() == this;
			});
		}
		if (const auto bone = attachBone.lock())
		{
			auto& list = bone->attachments;
			// Erasing one record is enough, because each attach to a bone removes the previous
			// record before it adds another.
			const auto mine = std::find_if(list.begin(), list.end(), [this](const BoneAttachment& record) { return record.entity.lock().get() == this; });
			if (mine != list.end()) list.erase(mine);
		}
	}

	std::shared_ptr<Speaker> Entity::EmitSound(const std::shared_ptr<Sound>& sound, float range, float volume, float pitch, bool loop,
		bool skipWhenOutOfRange)
	{
		const Vec3 where = GetPosition(true);
		// A looping sound is exempt because the listener may come into range later, while a
		// one-shot would be over by then.
		if (skipWhenOutOfRange && sound && sound->channels == 1 && !loop && range > 0.0f)
		{
			// Measured from where the speaker would play: the entity's place in the world.
			float listener[3];
			Platform::Audio::GetListenerPosition(listener);
			if ((where - Vec3(listener[0], listener[1], listener[2])).Length() > range) return nullptr;
		}
		auto speaker = CreateSpeaker();
		if (!speaker) return nullptr;
		speaker->SetPosition(where);
		speaker->SetVolume(volume);
		speaker->SetPitch(pitch);
		speaker->SetLooping(loop);
		speaker->SetRange(range);
		speaker->SetSound(sound);
		speaker->entity = CastTo<Entity>();
		speaker->Play();
		speakers.push_back(speaker);
		return speaker;
	}
}
