#pragma once

#include <memory>

#include <Classes/Models/AnimBone.h>
#include <Classes/Models/AnimSkeleton.h>
#include <Classes/Models/Bone.h>
#include <Classes/Models/BoneRecord.h>
#include <Classes/Models/KeyFrame.h>
#include <Classes/Models/Sequence.h>
#include <Classes/Models/Skeleton.h>

#include "ModelsTestSupport.h"

namespace ModelsTest
{
	// A chain of bones up the y axis, one unit apart: "Root" in slot 0, then "Bone1", "Bone2" ...,
	// bound in that pose.
	inline std::shared_ptr<Orvex::Skeleton> MakeChain(int32_t count)
	{
		auto skeleton = Orvex::CreateSkeleton();
		std::shared_ptr<Orvex::Bone> parent;
		for (int32_t n = 0; n < count; ++n)
		{
			const Orvex::WString name = n == 0 ? Orvex::WString(u"Root") : Orvex::WString(u"Bone") + Orvex::WString(std::to_string(n));
			auto bone = Orvex::CreateBone(skeleton, parent, n, name);
			if (n > 0) bone->position = Orvex::Vec3(0.0f, 1.0f, 0.0f);
			parent = bone;
		}
		skeleton->FinishBindPose();
		return skeleton;
	}

	// Keys at equal steps; each key's position is (x, 0, 0) for the given x.
	inline std::shared_ptr<Orvex::Sequence> MakeSequence(std::initializer_list<float> xs, float length, const char16_t* name = u"")
	{
		auto sequence = std::make_shared<Orvex::Sequence>();
		for (float x : xs)
		{
			Orvex::KeyFrame key;
			key.position = Orvex::Vec3(x, 0.0f, 0.0f);
			sequence->keyframes.push_back(key);
		}
		sequence->length = length;
		sequence->name = name;
		return sequence;
	}

	// Gives every bone of the skeleton, and its mirror at once, the sequence.
	inline void AddToAll(const std::shared_ptr<Orvex::Skeleton>& skeleton, const std::shared_ptr<Orvex::Sequence>& sequence)
	{
		for (const auto& bone : skeleton->bones)
		{
			if (!bone) continue;
			bone->animations.push_back(sequence);
			bone->animBone->sequences.push_back(sequence);
		}
	}

	inline float RecordValue(const std::vector<uint16_t>& data, int32_t slot, int32_t value)
	{
		return Orvex::BoneRecord::FromHalf(data[std::size_t(slot * 8 + value)]);
	}

	// Skeletons, changed sets and queued calls start and end empty; the running manager stands in
	// for the renderer.
	class SkeletonFixture : public MeshFixture
	{
	protected:
		void SetUp() override
		{
			MeshFixture::SetUp();
			auto* engine = Orvex::GetGameEngine();
			engine->changedskeletons.clear();
			engine->renderqueue.clear();
		}

		void TearDown() override
		{
			auto* engine = Orvex::GetGameEngine();
			engine->changedskeletons.clear();
			engine->renderqueue.clear();
			MeshFixture::TearDown();
		}

		bool Changed(const std::shared_ptr<Orvex::Skeleton>& skeleton)
		{
			return Orvex::GetGameEngine()->changedskeletons.count(skeleton) != 0;
		}
	};
}
