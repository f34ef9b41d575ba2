// One animation cycle of 1,000 skeletons of 64 bones each blending two looping sequences of 30
// keys: the engine's per-skeleton step on its animation thread (advance and sample both entries
// into the mirrors, global matrices, packed bone records), against Cal3D's mixer on the same bones
// and keys (blend the two cycles, then compute every bone's absolute and bone-space transform).
// Both run on one thread; the engine spreads skeletons over its animation threads in slices.
#include <benchmark/benchmark.h>

#include <cal3d/cal3d.h>
#include <cal3d/corekeyframe.h>
#include <cal3d/coretrack.h>

#include <cmath>
#include <memory>
#include <vector>

#include <Classes/Models/AnimBone.h>
#include <Classes/Models/AnimSkeleton.h>
#include <Classes/Models/AnimationManager.h>
#include <Classes/Models/Sequence.h>

using namespace Orvex;

namespace
{
	constexpr int AnimationBenchSkeletons = 1000;
	constexpr int AnimationBenchBones = 64;
	constexpr int AnimationBenchKeys = 30;
	constexpr float AnimationBenchLength = 1.0f;

	// Key k of bone b of sequence s: a small offset along the bone and a turn about z.
	Vec3 AnimationBenchPosition(int s, int b, int k)
	{
		return {0.01f * float(k + s), 1.0f + 0.001f * float(b), 0.0f};
	}

	Quat AnimationBenchRotation(int s, int b, int k)
	{
		const float angle = 0.1f * std::sin(float(k) * 0.2f + float(s) + float(b) * 0.05f);
		return {0.0f, 0.0f, std::sin(angle), std::cos(angle)};
	}

	std::shared_ptr<Animation::AnimSkeleton> AnimationBenchMirror(const std::vector<std::vector<std::shared_ptr<Sequence>>>& sequences)
	{
		auto skeleton = std::make_shared<Animation::AnimSkeleton>();
		skeleton->manager = std::make_shared<Animation::AnimationManager>();
		std::shared_ptr<Animation::AnimBone> parent;
		for (int b = 0; b < AnimationBenchBones; ++b)
		{
			auto bone = std::make_shared<Animation::AnimBone>(parent);
			if (parent) parent->kids.push_back(bone);
			bone->position = Vec3(0.0f, 1.0f, 0.0f);
			for (const auto& sequence : sequences) bone->sequences.push_back(sequence[std::size_t(b)]);
			skeleton->bones.push_back(bone);
			parent = bone;
		}
		skeleton->root = skeleton->bones[0];
		// The first loop at full weight from the start, the second blending in over a long time, so
		// both stay and both are sampled every cycle.
		skeleton->manager->Add(0, 0, 1.0f, 0, ANIMATION_LOOP);
		skeleton->manager->Add(0, 1, 1.0f, 2000000000, ANIMATION_LOOP);
		return skeleton;
	}

	void BM_EngineAnimationCycle(benchmark::State& state)
	{
		std::vector<std::vector<std::shared_ptr<Sequence>>> sequences(2);
		for (int s = 0; s < 2; ++s)
		{
			for (int b = 0; b < AnimationBenchBones; ++b)
			{
				auto sequence = std::make_shared<Sequence>();
				sequence->length = AnimationBenchLength;
				for (int k = 0; k < AnimationBenchKeys; ++k)
				{
					KeyFrame key;
					key.position = AnimationBenchPosition(s, b, k);
					key.rotation = AnimationBenchRotation(s, b, k);
					sequence->keyframes.push_back(key);
				}
				sequences[std::size_t(s)].push_back(sequence);
			}
		}
		std::vector<std::shared_ptr<Animation::AnimSkeleton>> skeletons;
		for (int n = 0; n < AnimationBenchSkeletons; ++n) skeletons.push_back(AnimationBenchMirror(sequences));
		// Half way into the second loop's blend.
		const int32_t time = 1000000000;
		for (auto _ : state)
		{
			for (const auto& skeleton : skeletons)
			{
				if (skeleton->manager->Update(skeleton, time, 0)) skeleton->BuildBoneData(0);
			}
			benchmark::DoNotOptimize(skeletons.back()->boneData.data());
		}
		state.SetItemsProcessed(state.iterations() * AnimationBenchSkeletons);
	}
	BENCHMARK(BM_EngineAnimationCycle)->Unit(benchmark::kMillisecond);

	void BM_Cal3DAnimationCycle(benchmark::State& state)
	{
		CalCoreModel core("bench");
		CalCoreSkeletonPtr skeleton(new CalCoreSkeleton());
		for (int b = 0; b < AnimationBenchBones; ++b)
		{
			auto* bone = new CalCoreBone("bone" + std::to_string(b));
			bone->setParentId(b - 1);
			bone->setTranslation(CalVector(0.0f, 1.0f, 0.0f));
			bone->setRotation(CalQuaternion(0.0f, 0.0f, 0.0f, 1.0f));
			bone->setCoreSkeleton(skeleton.get());
			const int id = skeleton->addCoreBone(bone);
			if (b > 0) skeleton->getCoreBone(b - 1)->addChildId(id);
		}
		skeleton->calculateState();
		core.setCoreSkeleton(skeleton.get());
		for (int s = 0; s < 2; ++s)
		{
			CalCoreAnimationPtr animation(new CalCoreAnimation());
			animation->setDuration(AnimationBenchLength);
			for (int b = 0; b < AnimationBenchBones; ++b)
			{
				auto* track = new CalCoreTrack();
				track->create();
				track->setCoreBoneId(b);
				for (int k = 0; k < AnimationBenchKeys; ++k)
				{
					auto* key = new CalCoreKeyframe();
					key->create();
					key->setTime(AnimationBenchLength * float(k) / float(AnimationBenchKeys - 1));
					const Vec3 p = AnimationBenchPosition(s, b, k);
					const Quat q = AnimationBenchRotation(s, b, k);
					key->setTranslation(CalVector(p.x, p.y, p.z));
					key->setRotation(CalQuaternion(q.x, q.y, q.z, q.w));
					track->addCoreKeyframe(key);
				}
				animation->addCoreTrack(track);
			}
			core.addCoreAnimation(animation.get());
		}
		std::vector<std::unique_ptr<CalModel>> models;
		for (int n = 0; n < AnimationBenchSkeletons; ++n)
		{
			auto model = std::make_unique<CalModel>(&core);
			model->getMixer()->blendCycle(0, 0.5f, 0.0f);
			model->getMixer()->blendCycle(1, 0.5f, 0.0f);
			models.push_back(std::move(model));
		}
		for (auto _ : state)
		{
			for (const auto& model : models) model->update(1.0f / 60.0f);
			benchmark::DoNotOptimize(&models.back()->getSkeleton()->getBone(AnimationBenchBones - 1)->getTransformMatrix());
		}
		state.SetItemsProcessed(state.iterations() * AnimationBenchSkeletons);
	}
	BENCHMARK(BM_Cal3DAnimationCycle)->Unit(benchmark::kMillisecond);
}
