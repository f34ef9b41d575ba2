/*
 * Tests skeletons, their bones and what is derived from them. A bone in a slot has a record of
 * eight half floats in the skeleton's boneData, with the movement from the bind pose in values 0
 * to 2 and the scale in value 3. Moving a bone updates records and marks the skeleton in the
 * engine's set of changed skeletons. Each bone also has an animation mirror with its own list of
 * sequences. Most tests start from a straight chain of bones one unit apart and clear the engine's
 * sets before the step they measure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <Classes/Entities/World.h>
#include <Classes/Files/Buffer.h>
#include <Classes/Models/Model.h>
#include <Classes/Rendering/Render/RenderModel.h>
#include <Classes/Rendering/Render/RenderSkeleton.h>

#include "SkeletonTestSupport.h"

using namespace Orvex;
using namespace ModelsTest;

namespace
{
	class SkeletonTest : public SkeletonFixture
	{
	};

	// Compares each component with a tolerance, because poses go through matrix and quaternion
	// arithmetic that rounds.
	void ExpectNear(const Vec3& a, const Vec3& b)
	{
		EXPECT_NEAR(a.x, b.x, 1e-4f);
		EXPECT_NEAR(a.y, b.y, 1e-4f);
		EXPECT_NEAR(a.z, b.z, 1e-4f);
	}
}

TEST_F(SkeletonTest, IdsAreReusedOldestFirstAndReachTheRenderTwin)
{
	auto a = CreateSkeleton();
	auto b = CreateSkeleton();
	// Kept as plain numbers, since both skeletons are destroyed before the ids are compared.
	const int32_t ida = a->id;
	const int32_t idb = b->id;
	EXPECT_EQ(a->renderSkeleton->index, ida);
	EXPECT_EQ(FindSkeleton(ida), a);
	// The higher id freed first comes back first.
	b.reset();
	a.reset();
	// Looking up by id does not keep a skeleton alive; after its last owner lets go the result is
	// null.
	EXPECT_EQ(FindSkeleton(ida), nullptr);
	auto c = CreateSkeleton();
	auto d = CreateSkeleton();
	auto e = CreateSkeleton();
	EXPECT_EQ(c->id, idb);
	EXPECT_EQ(d->id, ida);
	// Both freed ids are taken by c and d, so e gets a higher one.
	EXPECT_GT(e->id, std::max(ida, idb));
	EXPECT_EQ(FindSkeleton(idb), c);
}

TEST_F(SkeletonTest, BoneLookupsCheckTheirIndices)
{
	auto skeleton = MakeChain(3);
	// Slots 3 to 9 are now empty. CountBones counts slots, not bones, so it gives 10.
	skeleton->bones.resize(10);
	EXPECT_EQ(skeleton->CountBones(), 10);
	EXPECT_EQ(skeleton->GetBone(1)->name, u"Bone1");
	EXPECT_EQ(skeleton->GetBone(9), nullptr);
	// GetBone accepts 0 to 255 whatever the list's size and gives null for a missing bone; only an
	// index outside that range raises.
	EXPECT_EQ(skeleton->GetBone(255), nullptr);
	for (int32_t index : {-1, 256})
		EXPECT_EQ(Raised([&] { skeleton->GetBone(index); }), "Index out of range.") << index;
	// GetBoneMatrix is stricter: its limit is the real slot count, and an empty slot within it
	// raises an error of its own.
	for (int32_t index : {-1, 10})
		EXPECT_EQ(Raised([&] { skeleton->GetBoneMatrix(index); }), "Index out of range.") << index;
	EXPECT_EQ(Raised([&] { skeleton->GetBoneMatrix(5); }), "Bone does not exist.");
	// Global position: two bones of one unit each above the root.
	ExpectNear(skeleton->GetBoneMatrix(2).t.xyz(), Vec3(0.0f, 2.0f, 0.0f));
	// The second argument asks for matching case.
	EXPECT_EQ(skeleton->FindBone(u"ROOT", false), skeleton->root);
	EXPECT_EQ(skeleton->FindBone(u"ROOT", true), nullptr);
	EXPECT_EQ(skeleton->FindBone(u"Bone2"), skeleton->bones[2]);
}

TEST_F(SkeletonTest, TheFullRebuildWritesEveryRecordAndEmptySlotsAsIdentity)
{
	auto skeleton = MakeChain(2);
	// Grows the skeleton and its animation mirror alike, leaving slot 2 empty in both.
	skeleton->bones.resize(3);
	skeleton->animSkeleton->bones.resize(3);
	skeleton->bones[1]->SetPosition(0.0f, 3.0f, 0.0f);
	skeleton->UpdateBoneData();
	// Three slots of eight values.
	ASSERT_EQ(skeleton->boneData.size(), 24u);
	// Bone 1 moved 2 up from its bind pose; the root did not move.
	EXPECT_EQ(RecordValue(skeleton->boneData, 0, 1), 0.0f);
	EXPECT_EQ(RecordValue(skeleton->boneData, 1, 1), 2.0f);
	EXPECT_EQ(RecordValue(skeleton->boneData, 1, 3), 1.0f);
	const std::vector<uint16_t> empty(skeleton->boneData.begin() + 16, skeleton->boneData.end());
	// 0x3C00 is 1.0 as a half float, so an empty slot has no movement, scale 1 and the identity
	// rotation 0, 0, 0, 1.
	EXPECT_EQ(empty, (std::vector<uint16_t>{0, 0, 0, 0x3C00, 0, 0, 0, 0x3C00}));
	// And it reaches the engine's bone buffer at once.
	const auto* bytes = static_cast<const uint8_t*>(GetGameEngine()->bonebuffer->GetData()) + std::size_t(skeleton->id) * 4096;
	EXPECT_EQ(std::memcmp(bytes, skeleton->boneData.data(), 48), 0);
}

TEST_F(SkeletonTest, SettersMoveTheSubtreeAndRecords)
{
	auto skeleton = MakeChain(3);
	auto root = skeleton->root;
	auto arm = skeleton->bones[1];
	auto hand = skeleton->bones[2];
	GetGameEngine()->changedskeletons.clear();

	// A global matrix keeps a root's scale and sets a child's to 1.
	root->scale = 3.0f;
	// Its scale of 2 is taken by neither bone.
	Mat4 scaled(Vec3(0.0f, 0.0f, 0.0f), Quat(), Vec3(2.0f));
	root->SetMatrix(scaled, true);
	EXPECT_EQ(root->scale, 3.0f);
	arm->scale = 3.0f;
	arm->SetMatrix(scaled, true);
	EXPECT_EQ(arm->scale, 1.0f);

	// SetMatrix rewrites the children's records, not the bone's own.
	skeleton = MakeChain(3);
	root = skeleton->root;
	arm = skeleton->bones[1];
	hand = skeleton->bones[2];
	// A copy of the records, to compare slot by slot: values 8 to 15 belong to the arm, 16 to 23
	// to the hand.
	const std::vector<uint16_t> before = skeleton->boneData;
	arm->SetMatrix(Mat4(Vec3(5.0f, 0.0f, 0.0f), Quat(), Vec3(1.0f)), true);
	EXPECT_TRUE(std::equal(before.begin() + 8, before.begin() + 16, skeleton->boneData.begin() + 8));
	EXPECT_FALSE(std::equal(before.begin() + 16, before.end(), skeleton->boneData.begin() + 16));
	// The hand's local offset (0, 1, 0) on top of the arm's new place. Its bind position was (0,
	// 2, 0), so its record holds 5 in x and 1 - 2 = -1 in y.
	ExpectNear(hand->GetPosition(true), Vec3(5.0f, 1.0f, 0.0f));
	EXPECT_EQ(RecordValue(skeleton->boneData, 2, 0), 5.0f);
	EXPECT_EQ(RecordValue(skeleton->boneData, 2, 1), -1.0f);

	// A global rotation keeps the global position.
	const Vec3 place = hand->GetPosition(true);
	hand->SetQuaternion(Quat(Vec3(0.0f, 90.0f, 0.0f)), true);
	ExpectNear(hand->GetPosition(true), place);
	ExpectNear(hand->GetRotation(true), Vec3(0.0f, 90.0f, 0.0f));

	// A local turn about the bone's own axes adds to its rotation.
	root->SetRotation(0.0f, 0.0f, 0.0f);
	root->Turn(0.0f, 30.0f, 0.0f);
	root->Turn(0.0f, 30.0f, 0.0f);
	ExpectNear(root->GetRotation(), Vec3(0.0f, 60.0f, 0.0f));
}

TEST_F(SkeletonTest, ScalingARootWritesItsRecordAndMarksTheSkeleton)
{
	auto skeleton = MakeChain(2);
	GetGameEngine()->changedskeletons.clear();
	skeleton->root->SetScale(2.0f);
	// Value 3 of slot 0 is the root's scale, and 0x4000 is 2.0 as a half float.
	EXPECT_EQ(skeleton->boneData[3], 0x4000);
	EXPECT_TRUE(Changed(skeleton));
}

TEST_F(SkeletonTest, ATurnOfNothingTellsNobody)
{
	auto world = CreateWorld();
	auto model = CreateModel(world);
	auto skeleton = MakeChain(2);
	model->SetSkeleton(skeleton);
	// Setting up has already marked the model and the skeleton, so both sets are emptied to leave
	// only what Turn adds.
	world->transformDirty.clear();
	GetGameEngine()->changedskeletons.clear();
	const std::vector<uint16_t> before = skeleton->boneData;
	skeleton->root->Turn(0.0f, 0.0f, 0.0f, true);
	EXPECT_TRUE(world->transformDirty.empty());
	EXPECT_FALSE(Changed(skeleton));
	EXPECT_EQ(skeleton->boneData, before);
	skeleton->root->Turn(0.0f, 10.0f, 0.0f, true);
	// A real turn marks the model that uses the skeleton as well as the skeleton itself.
	EXPECT_EQ(world->transformDirty.size(), 1u);
	EXPECT_TRUE(Changed(skeleton));
}

TEST_F(SkeletonTest, BonesOutsideTheSlotsMoveButWriteNoRecord)
{
	auto skeleton = MakeChain(1);
	std::shared_ptr<Bone> stray;
	// Slots end at 255. Both bones are created, yet only one line is printed for the two.
	const auto lines = PrintedLines([&] {
		stray = CreateBone(skeleton, skeleton->root, 256, u"Stray");
		CreateBone(skeleton, skeleton->root, -2, u"Stray2");
	});
	EXPECT_EQ(lines.size(), 1u);
	// A bone without a slot has id -1 and does not enlarge the slot list.
	EXPECT_EQ(stray->id, -1);
	EXPECT_EQ(skeleton->CountBones(), 1);
	const std::vector<uint16_t> before = skeleton->boneData;
	stray->SetPosition(1.0f, 2.0f, 3.0f);
	ExpectNear(stray->GetPosition(true), Vec3(1.0f, 2.0f, 3.0f));
	// The stray bone still has a working transform under the root; it just has no record to write.
	EXPECT_EQ(skeleton->boneData, before);
}

TEST_F(SkeletonTest, CopiesHaveTheirOwnTreeIdAndMirrors)
{
	auto skeleton = MakeChain(3);
	auto walk = MakeSequence({0.0f, 1.0f}, 1.0f, u"Walk");
	AddToAll(skeleton, walk);
	// Moves a bone out of its bind pose, so the test shows that the copy takes the current pose
	// too.
	skeleton->bones[2]->SetPosition(1.0f, 1.0f, 0.0f);
	auto copy = skeleton->Copy();
	EXPECT_NE(copy->id, skeleton->id);
	ASSERT_EQ(copy->CountBones(), 3);
	EXPECT_EQ(copy->boneData, skeleton->boneData);
	EXPECT_EQ(copy->animSkeleton->boneData, skeleton->boneData);
	EXPECT_TRUE(Changed(copy));
	for (int32_t n = 0; n < 3; ++n)
	{
		const auto& bone = copy->bones[std::size_t(n)];
		EXPECT_NE(bone, skeleton->bones[std::size_t(n)]);
		EXPECT_EQ(bone->name, skeleton->bones[std::size_t(n)]->name);
		// Sequences are shared between skeleton and copy, while bones and mirrors are new.
		EXPECT_EQ(bone->animations[0], walk);
		EXPECT_EQ(copy->animSkeleton->bones[std::size_t(n)], bone->animBone);
		// The mirror has the sequence at once, without a queued call being run as AddAnimation
		// needs.
		EXPECT_EQ(bone->animBone->sequences[0], walk);
	}
	EXPECT_EQ(copy->animSkeleton->root, copy->root->animBone);
	EXPECT_EQ(copy->bones[2]->parent.lock(), copy->bones[1]);
	EXPECT_EQ(copy->bones[1]->animBone->kids[0], copy->bones[2]->animBone);
	ExpectNear(copy->bones[2]->GetPosition(true), Vec3(1.0f, 2.0f, 0.0f));
	// The copy moves alone.
	copy->root->SetPosition(0.0f, 5.0f, 0.0f);
	ExpectNear(skeleton->bones[2]->GetPosition(true), Vec3(1.0f, 2.0f, 0.0f));

	auto empty = CreateSkeleton();
	// Copying a skeleton that has no bones raises an error.
	EXPECT_EQ(Raised([&] { empty->Copy(); }), "Assert failed.");
}

TEST_F(SkeletonTest, AttachedEntitiesFollowTheBoneUntilTheyGo)
{
	auto world = CreateWorld();
	auto model = CreateModel(world);
	model->SetPosition(10.0f, 0.0f, 0.0f);
	auto skeleton = MakeChain(2);
	model->SetSkeleton(skeleton);
	auto kept = CreateModel(world);
	auto gone = CreateModel(world);
	auto& hand = *skeleton->bones[1];
	for (const auto& entity : {kept, gone})
	{
		BoneAttachment attachment;
		attachment.model = model;
		attachment.entity = entity;
		attachment.offset = Mat4(Vec3(0.0f, 0.0f, 1.0f), Quat(), Vec3(1.0f));
		hand.attachments.push_back(attachment);
	}
	// The attachment does not own its entity, so this lets the entity die while its entry is still
	// listed.
	gone.reset();
	// Updating the bone moves the attached entities and drops the entry whose entity is gone. The
	// kept one ends at model x 10, bone y 1 and offset z 1; with the bone's scale applied, z would
	// be 4.
	hand.SetScale(4.0f);
	ASSERT_EQ(hand.attachments.size(), 1u);
	// In world space, without the bone's scale.
	ExpectNear(kept->GetPosition(true), Vec3(10.0f, 1.0f, 1.0f));
	ExpectNear(kept->GetScale(true), Vec3(1.0f));

	// A model leaving the skeleton takes its attachments along.
	model->SetSkeleton(nullptr);
	EXPECT_TRUE(hand.attachments.empty());
	EXPECT_TRUE(skeleton->users.empty());
}

TEST_F(SkeletonTest, SequencesReachTheMirrorWithTheNextRender)
{
	auto skeleton = MakeChain(1);
	auto walk = MakeSequence({0.0f}, 1.0f);
	skeleton->root->AddAnimation(walk);
	EXPECT_EQ(skeleton->root->animations.size(), 1u);
	// AddAnimation changes the bone's own list immediately but leaves the mirror's to a queued
	// call.
	EXPECT_TRUE(skeleton->root->animBone->sequences.empty());
	auto& queued = GetGameEngine()->renderqueue;
	ASSERT_EQ(queued.size(), 1u);
	// Run by hand here, in place of the next render.
	queued[0]();
	EXPECT_EQ(skeleton->root->animBone->sequences.at(0), walk);
}

TEST_F(SkeletonTest, MainThreadSamplingTakesKeyIndices)
{
	auto skeleton = MakeChain(2);
	// The keys have x = 0, 2 and 4, and Animate's first argument is a position in key indices, not
	// seconds.
	AddToAll(skeleton, MakeSequence({0.0f, 2.0f, 4.0f}, 1.0f));
	auto& root = *skeleton->root;
	root.Animate(0.5, 1.0f, 0, true);
	// Halfway between keys 0 and 1 is x = 1. The last argument passes the call on to the kids, so
	// bone 1 gets the same value.
	EXPECT_FLOAT_EQ(root.position.x, 1.0f);
	EXPECT_FLOAT_EQ(skeleton->bones[1]->position.x, 1.0f);
	// Past the last key it runs back towards the first.
	root.Animate(2.5, 1.0f, 0, false);
	// Halfway from the last key, 4, to the first, 0.
	EXPECT_FLOAT_EQ(root.position.x, 2.0f);
	// A weight of 0.5 blends from the current pose: halfway from x = 2 to the key's 4 is 3.
	root.Animate(2.0, 0.5f, 0, false);
	EXPECT_FLOAT_EQ(root.position.x, 3.0f);
	// There is no sequence 7, so the pose stays as it was.
	root.Animate(0.0, 1.0f, 7, false);
	EXPECT_FLOAT_EQ(root.position.x, 3.0f);
}
