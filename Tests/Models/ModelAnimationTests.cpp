/*
 * Checks how a model finds, starts and hands on the animations of its skeleton, first from C++ and
 * then through Lua. A request looks up a sequence, goes onto the engine's render queue as a call,
 * and becomes an entry in the animation manager of the skeleton's mirror once that call runs. The
 * tests therefore check the queue, run it, and only then read the entries. Both fixtures add Idle
 * before Walk, so index 0 is Idle and index 1 is Walk.
 */
#include <gtest/gtest.h>

#include <Classes/Entities/World.h>
#include <Classes/Models/AnimationManager.h>
#include <Classes/Models/Model.h>
#include <Classes/Rendering/Culling/CullingNode.h>
#include <Classes/Rendering/Render/RenderModel.h>
#include <Classes/Rendering/Render/RenderSkeleton.h>
#include <Classes/Scripting/ScriptConvert.h>

#include "../Scripting/ScriptTestSupport.h"
#include "SkeletonTestSupport.h"

using namespace Orvex;
using namespace ModelsTest;

namespace
{
	// A model in a world with a skeleton whose root bone holds Idle and Walk, Walk at half speed.
	class ModelAnimationTest : public SkeletonFixture
	{
	protected:
		std::shared_ptr<World> world;
		std::shared_ptr<Model> model;
		std::shared_ptr<Skeleton> skeleton;

		void SetUp() override
		{
			SkeletonFixture::SetUp();
			world = CreateWorld();
			model = CreateModel(world);
			skeleton = MakeChain(2);
			AddToAll(skeleton, MakeSequence({0.0f}, 1.0f, u"Idle"));
			auto walk = MakeSequence({1.0f}, 1.0f, u"Walk");
			// A requested speed is multiplied by this one, so asking for 4 leaves 2 in the entry.
			walk->speed = 0.5f;
			AddToAll(skeleton, walk);
			model->SetSkeleton(skeleton);
		}

		std::size_t Queued() const
		{
			return GetGameEngine()->renderqueue.size();
		}

		// Runs the queued calls as a render does.
		void RunQueued()
		{
			// The queue is emptied before the first call runs, so a call that queues another adds
			// to a fresh list and cannot disturb this loop. The clear is needed because a
			// moved-from container is left in an unspecified state.
			auto calls = std::move(GetGameEngine()->renderqueue);
			GetGameEngine()->renderqueue.clear();
			for (const auto& call : calls) call();
		}
	};
}

TEST_F(ModelAnimationTest, AnimationsAreFoundByNameInAnyCase)
{
	EXPECT_EQ(model->CountAnimations(), 2);
	for (const char16_t* name : {u"walk", u"Walk", u"WALK"}) EXPECT_EQ(model->FindAnimation(name), 1);
	EXPECT_EQ(model->FindAnimation(u"Run"), -1);
	auto bare = CreateModel(world);
	EXPECT_EQ(bare->CountAnimations(), 0);
	EXPECT_EQ(bare->FindAnimation(u"Idle"), -1);
	EXPECT_FALSE(bare->Animate(u"Idle"));
}

TEST_F(ModelAnimationTest, RequestsAreQueuedWithTheWorldsTimeAndTheSequencesSpeed)
{
	// With two sequences the valid indices are 0 and 1, so 2 and -1 lie just outside on either
	// side and must queue nothing.
	model->Animate(2);
	model->Animate(-1);
	EXPECT_FALSE(model->Animate(u"Run"));
	EXPECT_EQ(Queued(), 0u);
	EXPECT_TRUE(model->Animate(u"walk", 4.0f, 100, ANIMATION_ONCE));
	ASSERT_EQ(Queued(), 1u);
	// Nothing reaches the mirror before the render runs the queue.
	EXPECT_TRUE(skeleton->animSkeleton->manager->entries.empty());
	RunQueued();
	ASSERT_EQ(skeleton->animSkeleton->manager->entries.size(), 1u);
	const auto& entry = skeleton->animSkeleton->manager->entries[0];
	EXPECT_EQ(entry.sequence, 1);
	EXPECT_EQ(entry.speed, 2.0f);
	EXPECT_EQ(entry.mode, ANIMATION_ONCE);
	EXPECT_EQ(entry.end - entry.start, 100);
	// Both sides are cut to 32 bits, so the comparison holds even if one type is wider than the
	// other.
	EXPECT_EQ(uint32_t(entry.start), uint32_t(world->GetTime()));

	// Without a world the name still answers, but nothing is queued.
	auto lone = CreateModel(nullptr);
	lone->SetSkeleton(skeleton);
	lone->Animate(0);
	EXPECT_TRUE(lone->Animate(u"Idle"));
	EXPECT_EQ(Queued(), 0u);
}

TEST_F(ModelAnimationTest, SkeletonsJoinAndLeaveTheModelAndItsRenderTwin)
{
	const auto node = model->GetRenderModel();
	EXPECT_EQ(node->skeleton, skeleton->renderSkeleton);
	EXPECT_EQ(node->cullingTwin->skeletonId, skeleton->id);
	// The record is refreshed first, so that word 9 reflects the skeleton set in SetUp.
	node->UpdateRecord();
	EXPECT_EQ(node->RecordWord(9), skeleton->id);
	EXPECT_EQ(skeleton->users.count(model), 1u);
	// Setting the skeleton the model already has must post nothing.
	EXPECT_EQ(Posted([&] { model->SetSkeleton(skeleton); }), 0);
	model->SetSkeleton(nullptr);
	EXPECT_EQ(node->skeleton, nullptr);
	EXPECT_EQ(node->cullingTwin->skeletonId, -1);
	EXPECT_TRUE(skeleton->users.empty());
}

TEST_F(ModelAnimationTest, CopiesAndInstancesAnimateTheirOwnSkeleton)
{
	for (const auto& made : {model->Copy(world, false, false), model->Instantiate(world, false, false)})
	{
		const auto copy = std::dynamic_pointer_cast<Model>(made);
		ASSERT_NE(copy->skeleton, nullptr);
		EXPECT_NE(copy->skeleton, skeleton);
		// The root bone refers to its model weakly, so it is locked to compare it with the copy.
		EXPECT_EQ(copy->skeleton->root->model.lock(), copy);
		EXPECT_EQ(copy->skeleton->users.count(copy), 1u);
		EXPECT_EQ(copy->FindAnimation(u"walk"), 1);
		EXPECT_EQ(copy->GetRenderModel()->skeleton, copy->skeleton->renderSkeleton);
	}
	// Each copy registered with its own skeleton, so the original still counts one user.
	EXPECT_EQ(skeleton->users.size(), 1u);
}

namespace
{
	class ModelAnimationScriptTest : public Testing::ScriptTest
	{
	protected:
		std::shared_ptr<Skeleton> skeleton;

		void SetUp() override
		{
			Testing::ScriptTest::SetUp();
			// The queue belongs to the engine and may hold calls from the setup above. Emptying it
			// lets a test take entry 0 as its own first request.
			GetGameEngine()->renderqueue.clear();
			skeleton = MakeChain(2);
			// The slots added past the chain's bones are empty. This gives scripts a bone number,
			// such as 5, that is in range but has no bone.
			skeleton->bones.resize(10);
			AddToAll(skeleton, MakeSequence({0.0f}, 1.0f, u"Idle"));
			auto walk = MakeSequence({1.0f}, 1.0f, u"Walk");
			walk->speed = 0.5f;
			AddToAll(skeleton, walk);
			Script::PushShared(L, skeleton);
			lua_setglobal(L, "skeleton");
		}

		void TearDown() override
		{
			GetGameEngine()->renderqueue.clear();
			GetGameEngine()->changedskeletons.clear();
			Testing::ScriptTest::TearDown();
		}
	};
}

TEST_F(ModelAnimationScriptTest, SkeletonsCountBonesFromOne)
{
	EXPECT_EQ(Eval("skeleton:GetBone(1) == skeleton.root"), "true");
	EXPECT_EQ(Eval("skeleton:GetBone(2).kids[1]"), "nil");
	// A lookup past the ten slots gives nil, while 257 is above MAX_SKELETON_BONES (256) and
	// raises an error. GetBoneMatrix is stricter: it fails for an empty slot and for 11 as well.
	EXPECT_EQ(Eval("skeleton:GetBone(11)"), "nil");
	EXPECT_NE(Run("skeleton:GetBone(257)").find("Index out of range."), std::string::npos);
	EXPECT_NE(Run("skeleton:GetBoneMatrix(5)").find("Bone does not exist."), std::string::npos);
	EXPECT_NE(Run("skeleton:GetBoneMatrix(11)").find("Index out of range."), std::string::npos);
	EXPECT_EQ(Eval("skeleton:GetBoneMatrix(2).t.y"), "1");
	EXPECT_EQ(Eval("skeleton:FindBone('ROOT') == skeleton.root"), "true");
	EXPECT_EQ(Eval("skeleton:CountBones() .. ' ' .. MAX_SKELETON_BONES"), "10 256");
	// The id counts from 0 although GetBone counts from 1, so the root is bone 1 with id 0.
	EXPECT_EQ(Eval("#skeleton.root.kids .. ' ' .. skeleton.root:debug().id"), "1 0");
}

TEST_F(ModelAnimationScriptTest, BonePropertiesAssignThroughTheSetters)
{
	// The root's scale carries into the kid's global position, 3 * 2 = 6, while the kid's own
	// scale stays 1.
	ASSERT_EQ(Run("b = skeleton:GetBone(2) b.position = Vec3(0, 3, 0) skeleton.root.scale = 2"), "");
	EXPECT_EQ(Eval("b:GetPosition(true).y"), "6");
	EXPECT_EQ(Eval("b:GetScale() .. ' ' .. skeleton.root.scale"), "1 2");
	ASSERT_EQ(Run("b:SetRotation(0, 90, 0) b:Turn(0, 0, 0, true)"), "");
	// Adding 0.5 before the floor rounds to the nearest degree, which absorbs float error from the
	// rotation's round trip.
	EXPECT_EQ(Eval("math.floor(b.rotation.y + 0.5)"), "90");
	EXPECT_EQ(Eval("#b.animations .. ' ' .. b.animations[2].speed"), "2 0.5");
}

TEST_F(ModelAnimationScriptTest, ScriptAnimateFillsInTheDefaults)
{
	ASSERT_EQ(Run("world = CreateWorld() m = CreateModel(world) m.skeleton = skeleton"), "");
	EXPECT_EQ(Eval("m.skeleton == skeleton and m:debug().skeleton == skeleton"), "true");
	EXPECT_EQ(Eval("m:FindAnimation('WALK') .. ' ' .. m:CountAnimations()"), "1 2");
	// Unlike bone numbers, the sequence index is not shifted, so 1 is Walk. Its speed gives 2.0 *
	// 0.5 = 1, and the omitted arguments become a 250 blend and looping.
	ASSERT_EQ(Run("m:Animate(1, 2.0)"), "");
	EXPECT_EQ(Eval("m:Animate('Run')"), "false");
	ASSERT_EQ(GetGameEngine()->renderqueue.size(), 1u);
	GetGameEngine()->renderqueue[0]();
	const auto& entries = skeleton->animSkeleton->manager->entries;
	ASSERT_EQ(entries.size(), 1u);
	EXPECT_EQ(entries[0].sequence, 1);
	EXPECT_EQ(entries[0].speed, 1.0f);
	EXPECT_EQ(entries[0].end - entries[0].start, 250);
	EXPECT_EQ(entries[0].mode, ANIMATION_LOOP);
	// Anything that is no skeleton detaches.
	ASSERT_EQ(Run("m:SetSkeleton(MeshClass())"), "");
	EXPECT_EQ(Eval("m.skeleton"), "nil");
}

TEST_F(ModelAnimationScriptTest, KeyFramesAndSequencesAreMadeFromScripts)
{
	// Key n sits at x = n - 1, so the last of the 60 must read back as 59, which shows that both
	// count and order survive the assignment.
	ASSERT_EQ(Run("s = Sequence() keys = {} for n = 1, 60 do local k = KeyFrame() k.position = Vec3(n - 1, 0, 0) keys[n] = k end "
				  "s.keyframes = keys s.speed = 3"),
		"");
	EXPECT_EQ(Eval("#s.keyframes .. ' ' .. s.speed .. ' ' .. s.keyframes[60].position.x"), "60 3 59");
	EXPECT_EQ(Eval("KeyFrame().debug.scale"), "1");
	EXPECT_EQ(Eval("#s:debug().keyframes"), "60");
}
