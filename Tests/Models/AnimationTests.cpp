#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include <Classes/Core/Clock.h>
#include <Classes/Files/Buffer.h>
#include <Classes/Entities/World.h>
#include <Classes/Models/AnimationManager.h>
#include <Classes/Models/AnimationThreadManager.h>
#include <Classes/Models/AnimationThreadResult.h>
#include <Classes/Models/Model.h>

#include "SkeletonTestSupport.h"

using namespace Orvex;
using namespace ModelsTest;
using Animation::AnimationManager;

namespace
{
	class AnimationTest : public SkeletonFixture
	{
	protected:
		// A two-bone chain whose sequences 0 and 1 move every bone to x = 10 and x = 20 (one key
		// each), and whose sequence 2 runs x from 0 to 30 over four keys in 3 s.
		std::shared_ptr<Skeleton> skeleton = MakeChain(2);
		std::shared_ptr<Animation::AnimSkeleton> mirror = skeleton->animSkeleton;
		AnimationManager& playing = *mirror->manager;

		void SetUp() override
		{
			SkeletonFixture::SetUp();
			AddToAll(skeleton, MakeSequence({10.0f}, 1.0f));
			AddToAll(skeleton, MakeSequence({20.0f}, 1.0f));
			AddToAll(skeleton, MakeSequence({0.0f, 10.0f, 20.0f, 30.0f}, 3.0f));
		}

		float X() const
		{
			return mirror->root->position.x;
		}

		std::vector<int32_t> Sequences() const
		{
			std::vector<int32_t> list;
			for (const auto& entry : playing.entries) list.push_back(entry.sequence);
			return list;
		}
	};
}

TEST_F(AnimationTest, ARepeatedLoopOnlyTakesTheNewSpeed)
{
	mirror->Animate(100, 0, 1.0f, 250, ANIMATION_LOOP);
	const float frame = playing.entries[0].loopFrame;
	mirror->Animate(300, 0, 2.0f, 0, ANIMATION_LOOP);
	ASSERT_EQ(playing.entries.size(), 1u);
	EXPECT_EQ(playing.entries[0].speed, 2.0f);
	EXPECT_EQ(playing.entries[0].start, 100);
	EXPECT_EQ(playing.entries[0].end, 350);
	EXPECT_EQ(playing.entries[0].loopFrame, frame);
	mirror->Animate(400, 1, 1.0f, 0, ANIMATION_LOOP);
	mirror->Animate(400, 0, 1.0f, 0, ANIMATION_ONCE);
	mirror->Animate(400, 0, 1.0f, 0, ANIMATION_LOOP);
	EXPECT_EQ(Sequences(), (std::vector<int32_t>{0, 1, 0, 0}));
}

TEST_F(AnimationTest, ANewLoopBlendsInAndThenDropsTheOlderOne)
{
	mirror->Animate(0, 0, 1.0f, 0, ANIMATION_LOOP);
	mirror->Animate(1000, 1, 1.0f, 500, ANIMATION_LOOP);
	ASSERT_TRUE(playing.Update(mirror, 1000, 0));
	EXPECT_FLOAT_EQ(X(), 10.0f);
	ASSERT_TRUE(playing.Update(mirror, 1250, 0));
	EXPECT_FLOAT_EQ(X(), 15.0f);
	EXPECT_EQ(Sequences(), (std::vector<int32_t>{0, 1}));
	ASSERT_TRUE(playing.Update(mirror, 1500, 0));
	EXPECT_FLOAT_EQ(X(), 20.0f);
	EXPECT_EQ(Sequences(), (std::vector<int32_t>{1}));
	// Without a blend time the new one covers the old at once.
	mirror->Animate(2000, 0, 1.0f, 0, ANIMATION_LOOP);
	ASSERT_TRUE(playing.Update(mirror, 2000, 0));
	EXPECT_FLOAT_EQ(X(), 10.0f);
	EXPECT_EQ(Sequences(), (std::vector<int32_t>{0}));
	EXPECT_FLOAT_EQ(skeleton->bones[1]->animBone->position.x, 10.0f);
}

TEST_F(AnimationTest, HeldFramesStayAndPlayOncesEndAtTheirLength)
{
	// Frame 1500 ms of a 3 s sequence of four keys: key position 1.5.
	mirror->Animate(0, 2, 1500.0f, 0, ANIMATION_STOP);
	for (int32_t cycle = 0; cycle < 3; ++cycle) ASSERT_TRUE(playing.Update(mirror, cycle * 1000, 0));
	EXPECT_FLOAT_EQ(X(), 15.0f);
	EXPECT_EQ(Sequences(), (std::vector<int32_t>{2}));

	playing.Clear();
	mirror->Animate(0, 0, 1.0f, 0, ANIMATION_LOOP);
	mirror->Animate(1000, 2, 1.0f, 0, ANIMATION_ONCE);
	EXPECT_EQ(playing.entries.back().endFrame, 3000);
	ASSERT_TRUE(playing.Update(mirror, 2000, 0));
	EXPECT_NEAR(X(), 10.0f, 1e-3f);
	EXPECT_EQ(Sequences(), (std::vector<int32_t>{2}));
	// Past its end it holds its last frame (just before the last key) and leaves.
	ASSERT_TRUE(playing.Update(mirror, 9000, 0));
	EXPECT_NEAR(X(), 30.0f, 0.02f);
	EXPECT_TRUE(playing.entries.empty());
	EXPECT_FALSE(playing.Update(mirror, 9100, 0));
}

TEST_F(AnimationTest, SamplingOfOneKeyAndOfAWrappingLoop)
{
	auto& root = *mirror->root;
	root.Animate(123.0, 1.0f, 0, false, 0);
	EXPECT_EQ(root.position.x, 10.0f);
	EXPECT_EQ(root.scale, 1.0f);
	// 4 keys over 3 s: 4 s is one key past the end, which wraps to key 0 and goes on to key 1.
	root.Animate(3000.0, 1.0f, 2, false, 0);
	EXPECT_NEAR(root.position.x, 0.0f, 1e-3f);
	root.Animate(4000.0, 1.0f, 2, false, 0);
	EXPECT_NEAR(root.position.x, 10.0f, 1e-3f);
	root.Animate(4500.0, 0.5f, 2, false, 0);
	EXPECT_NEAR(root.position.x, 12.5f, 1e-3f);
	// Nothing for a weight of 0, a sequence the bone lacks, or one without keys.
	auto empty = std::make_shared<Sequence>();
	root.sequences.push_back(empty);
	for (int32_t sequence : {3, 9})
	{
		root.Animate(0.0, 1.0f, sequence, false, 0);
		EXPECT_NEAR(root.position.x, 12.5f, 1e-3f);
	}
	root.Animate(0.0, 0.0f, 0, false, 0);
	EXPECT_NEAR(root.position.x, 12.5f, 1e-3f);
}

TEST_F(AnimationTest, SixtyKeysWithoutALengthLoopOnceASecond)
{
	auto keys = std::make_shared<Sequence>();
	for (int32_t n = 0; n < 60; ++n)
	{
		KeyFrame key;
		key.position.x = float(n);
		keys->keyframes.push_back(key);
	}
	auto& root = *mirror->root;
	root.sequences.push_back(keys);
	root.Animate(500.0, 1.0f, 3, false, 0);
	EXPECT_NEAR(root.position.x, 29.5f, 1e-3f);
	root.Animate(1500.0, 1.0f, 3, false, 0);
	EXPECT_NEAR(root.position.x, 29.5f, 1e-3f);
}

TEST_F(AnimationTest, BoneDataOfTheMirrorsWithEmptySlots)
{
	mirror->bones.resize(3);
	mirror->root->position = Vec3(0.0f, 0.0f, 2.0f);
	mirror->root->scale = 2.0f;
	mirror->BuildBoneData(5);
	ASSERT_EQ(mirror->boneData.size(), 24u);
	EXPECT_EQ(RecordValue(mirror->boneData, 0, 2), 2.0f);
	EXPECT_EQ(RecordValue(mirror->boneData, 0, 3), 2.0f);
	// The child follows its parent: its bind point (0, 1, 0) is now at (0, 2, 2) on the doubled
	// root, so its skinning moves the origin to (0, 0, 2) and scales by 2.
	EXPECT_EQ(RecordValue(mirror->boneData, 1, 1), 0.0f);
	EXPECT_EQ(RecordValue(mirror->boneData, 1, 2), 2.0f);
	EXPECT_EQ(RecordValue(mirror->boneData, 1, 3), 2.0f);
	const std::vector<uint16_t> empty(mirror->boneData.begin() + 16, mirror->boneData.end());
	EXPECT_EQ(empty, (std::vector<uint16_t>{0, 0, 0, 0x3C00, 0, 0, 0, 0x3C00}));
}

TEST(AnimationThreadsTest, ThreadCountFollowsTheMeasuredTime)
{
	struct Case
	{
		float smoothed;
		int32_t last;
		int32_t rate;
		int32_t hardware;
		int32_t expected;
	};
	// A frame at 60 Hz leaves a budget of 14.67 ms.
	const Case cases[] = {
		{40.0f, 10, 60, 8, 3},
		{40.0f, 0, 60, 8, 1},
		{40.0f, 10, 60, 2, 1},
		{40.0f, 10, 60, 1, 1},
		{5000.0f, 10, 60, 256, 64},
		{40.0f, 10, 0, 8, 1},
		{40.0f, 10, 500, 8, 1},
		{40.0f, 10, 1000, 8, 1},
		// 400 Hz leaves half a millisecond, counted as one.
		{3.5f, 10, 400, 8, 4},
		{std::nanf(""), 10, 60, 8, 1},
	};
	for (const Case& c : cases)
		EXPECT_EQ(Animation::CountAnimationThreads(c.smoothed, c.last, c.rate, c.hardware), c.expected)
			<< c.smoothed << " ms " << c.last << " " << c.rate << " Hz " << c.hardware << " threads";
}

TEST_F(AnimationTest, AManagerAnimatesItsSliceAndAnswersEveryBatch)
{
	auto rootless = CreateSkeleton();
	rootless->animSkeleton->Animate(0, 0, 1.0f, 0, ANIMATION_LOOP);
	auto idle = MakeChain(1);
	auto unmanaged = MakeChain(1);
	unmanaged->animSkeleton->manager.reset();
	mirror->Animate(0, 0, 1.0f, 0, ANIMATION_LOOP);
	const std::vector<uint16_t> before = mirror->boneData;

	auto thread = std::make_shared<Animation::AnimationThreadManager>();
	thread->index = 7;
	thread->SubmitSlice(1000, 4, {rootless->animSkeleton, mirror, unmanaged->animSkeleton, idle->animSkeleton});
	auto result = std::dynamic_pointer_cast<Animation::AnimationThreadResult>(thread->WaitResult());
	ASSERT_NE(result, nullptr);
	EXPECT_EQ(thread->first, 4);
	EXPECT_EQ(thread->count, 4);
	EXPECT_EQ(thread->time, 1000u);
	// Reported in slice order, those without a manager left out; only the one with a root and
	// entries gets new records.
	ASSERT_EQ(result->skeletons.size(), 3u);
	EXPECT_EQ(result->skeletons[0].lock(), rootless);
	EXPECT_EQ(result->skeletons[1].lock(), skeleton);
	EXPECT_EQ(result->skeletons[2].lock(), idle);
	EXPECT_TRUE(rootless->animSkeleton->boneData.empty());
	EXPECT_NE(mirror->boneData, before);
	EXPECT_EQ(RecordValue(mirror->boneData, 0, 0), 10.0f);

	// An empty slice still answers, with nothing.
	thread->SubmitSlice(2000, 0, {});
	EXPECT_EQ(thread->WaitResult(), nullptr);
	thread->Finish();
}

namespace
{
	class CountingManager : public Render::RenderingThreadManager
	{
	public:
		int32_t posted = 0;

		void AddCommand(Core::Command) override
		{
			++posted;
		}
	};

	class WorldAnimationTest : public AnimationTest
	{
	protected:
		std::shared_ptr<World> world;

		void SetUp() override
		{
			AnimationTest::SetUp();
			world = CreateWorld();
		}

		void TearDown() override
		{
			world.reset();
			AnimationTest::TearDown();
		}
	};
}

TEST_F(WorldAnimationTest, HandOffSlicesTheDrawnSkeletonsAndCollectionCopiesBack)
{
	if (std::thread::hardware_concurrency() < 4) GTEST_SKIP() << "three animation threads need four hardware threads";
	std::vector<std::shared_ptr<Skeleton>> skeletons{skeleton};
	for (int32_t n = 1; n < 10; ++n) skeletons.push_back(MakeChain(2));
	for (const auto& each : skeletons)
	{
		world->visibleSkeletons.push_back(uint16_t(each->id));
		if (each != skeleton) AddToAll(each, skeleton->root->animations[0]);
		each->animSkeleton->Animate(0, 0, 1.0f, 0, ANIMATION_LOOP);
	}
	auto model = CreateModel(world);
	model->SetSkeleton(skeleton);
	world->transformDirty.clear();
	// 40 ms of animation measured against 14.67 ms frames: three threads.
	world->animationstats.time = 10;
	world->animationstats.smoothedtime = 40.0f;
	world->RecordStats(true);
	world->HandOffAnimation();
	ASSERT_EQ(world->animationThreadsUsed, 3);
	// More is only handed out once this was collected.
	world->HandOffAnimation();
	world->CollectAnimation();
	EXPECT_EQ(world->animationThreadsUsed, 0);
	EXPECT_EQ(world->animationstats.threads, 3);
	auto& managers = GetGameEngine()->animationmanagers;
	const int32_t slices[3][2] = {{0, 3}, {3, 3}, {6, 4}};
	for (int32_t n = 0; n < 3; ++n)
	{
		EXPECT_EQ(managers[std::size_t(n)]->first, slices[n][0]);
		EXPECT_EQ(managers[std::size_t(n)]->count, slices[n][1]);
	}
	for (const auto& each : skeletons)
	{
		EXPECT_FLOAT_EQ(each->root->position.x, 10.0f);
		EXPECT_FLOAT_EQ(each->bones[1]->position.x, 10.0f);
		EXPECT_FLOAT_EQ(each->bones[1]->GetPosition(true).x, 20.0f);
		EXPECT_EQ(each->boneData, each->animSkeleton->boneData);
	}
	const auto* bytes = static_cast<const uint8_t*>(GetGameEngine()->bonebuffer->GetData()) + std::size_t(skeleton->id) * 4096;
	EXPECT_EQ(std::memcmp(bytes, skeleton->boneData.data(), skeleton->boneData.size() * 2), 0);
	EXPECT_EQ(world->transformDirty.size(), 1u);
}

TEST_F(WorldAnimationTest, NothingDrawnHandsNothingOutAndAWorldGoesWithWorkOut)
{
	world->visibleSkeletons = {uint16_t(skeleton->id + 100)};
	world->HandOffAnimation();
	EXPECT_EQ(world->animationThreadsUsed, 0);
	world->CollectAnimation();

	mirror->Animate(0, 0, 1.0f, 0, ANIMATION_LOOP);
	world->visibleSkeletons = {uint16_t(skeleton->id)};
	world->HandOffAnimation();
	EXPECT_EQ(world->animationThreadsUsed, 1);
	// Destroyed with work out: it waits for the result, so the next world starts clean.
	skeleton.reset();
	world = CreateWorld();
	auto next = MakeChain(1);
	AddToAll(next, MakeSequence({7.0f}, 1.0f));
	next->animSkeleton->Animate(0, 0, 1.0f, 0, ANIMATION_LOOP);
	world->visibleSkeletons = {uint16_t(next->id)};
	world->HandOffAnimation();
	world->CollectAnimation();
	EXPECT_FLOAT_EQ(next->root->position.x, 7.0f);
}

TEST_F(WorldAnimationTest, ARenderTakesBackWorkNoUpdateCollectedAndAPausedWorldHandsNoneOut)
{
	// Counted, not run: there is no device to upload to.
	GetGameEngine()->renderingmanager = std::make_shared<CountingManager>();
	mirror->Animate(0, 0, 1.0f, 0, ANIMATION_LOOP);
	world->visibleSkeletons = {uint16_t(skeleton->id)};
	world->HandOffAnimation();
	ASSERT_EQ(world->animationThreadsUsed, 1);
	// The next render's first step collects, so the requests it runs later find the mirror at home.
	world->WriteBoneData();
	EXPECT_EQ(world->animationThreadsUsed, 0);
	EXPECT_FLOAT_EQ(skeleton->root->position.x, 10.0f);
	world->Pause();
	world->HandOffAnimation();
	EXPECT_EQ(world->animationThreadsUsed, 0);
	world->Resume();
	world->HandOffAnimation();
	EXPECT_EQ(world->animationThreadsUsed, 1);
	world->CollectAnimation();
}

TEST_F(WorldAnimationTest, ChangedSkeletonsReachTheBoneBufferAndTheRenderer)
{
	skeleton->root->SetPosition(0.0f, 0.0f, 3.0f);
	auto gone = MakeChain(1);
	gone->root->SetScale(2.0f);
	gone.reset();
	auto* engine = GetGameEngine();
	// Counted, not run: there is no device to upload to.
	auto counting = std::make_shared<CountingManager>();
	engine->renderingmanager = counting;
	engine->boneuploadframes = 0;
	const auto previous = engine->bonebuffer;
	const int32_t posted = counting->posted;
	world->WriteBoneData();
	EXPECT_TRUE(engine->changedskeletons.empty());
	const auto* bytes = static_cast<const uint8_t*>(previous->GetData()) + std::size_t(skeleton->id) * 4096;
	EXPECT_EQ(std::memcmp(bytes, skeleton->boneData.data(), 32), 0);
	// The buffer went to the renderer and a copy took its place.
	EXPECT_EQ(engine->boneuploadframes, 1);
	EXPECT_NE(engine->bonebuffer, previous);
	EXPECT_EQ(std::memcmp(engine->bonebuffer->GetData(), previous->GetData(), previous->GetSize()), 0);
	EXPECT_EQ(counting->posted - posted, 1);
	world->WriteBoneData();
	world->WriteBoneData();
	EXPECT_EQ(engine->boneuploadframes, 0);
	EXPECT_EQ(counting->posted - posted, 2);
}
