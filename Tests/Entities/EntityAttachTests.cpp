/*
 * Checks how an entity attaches to a skeleton's bone or to a navigation agent, and how it lets go
 * again. Attaching leaves a weak record with the bone or agent, so the tests look at both ends:
 * the entity's position or offset and the records on the other side. Every attach, even a failing
 * one, first releases what the entity was attached to.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Classes/Models/Bone.h"
#include "Classes/Models/Model.h"
#include "Classes/Models/Skeleton.h"
#include "Classes/Physics/NavAgent.h"
#include "EntitiesTestSupport.h"

using namespace Orvex;

namespace
{
	// A model with a skeleton of a root and a kid one unit above it.
	std::shared_ptr<Model> EntityAttachTestModel(const std::shared_ptr<World>& world)
	{
		auto model = CreateModel(world);
		auto skeleton = CreateSkeleton();
		auto root = CreateBone(skeleton, nullptr, 0, u"Root");
		auto arm = CreateBone(skeleton, root, 1, u"Arm");
		// Set before FinishBindPose, so that the bind pose already has the arm one unit above the
		// root.
		arm->position = Vec3(0.0f, 1.0f, 0.0f);
		skeleton->FinishBindPose();
		model->SetSkeleton(skeleton);
		return model;
	}

	int EntityAttachTestRecords(const Bone& bone, const Entity& entity)
	{
		// Records hold weak references and are compared by address. An expired one locks to null
		// and matches no entity.
		int count = 0;
		for (const auto& record : bone.attachments) count += record.entity.lock().get() == &entity ? 1 : 0;
		return count;
	}

	struct EntityAttachTest : Testing::RenderedWorldTest
	{
	};
}

TEST_F(EntityAttachTest, AnEntityFollowsTheBoneWithItsOffsetUntilDetached)
{
	auto model = EntityAttachTestModel(world);
	model->SetPosition(10.0f, 0.0f, 0.0f);
	const auto arm = model->skeleton->bones[1];
	auto hat = CreatePivot(world);
	hat->SetPosition(0.0f, 0.0f, 1.0f);
	ASSERT_TRUE(hat->Attach(model, arm));
	EXPECT_EQ(hat->attachBoneIndex, 1);
	EXPECT_EQ(EntityAttachTestRecords(*arm, *hat), 1);
	// The model's (10, 0, 0), the arm's (0, 1, 0) and the hat's own offset (0, 0, 1) add up to
	// (10, 1, 1).
	EXPECT_LT((hat->GetPosition(true) - Vec3(10.0f, 1.0f, 1.0f)).Length(), 1e-5f);

	arm->SetPosition(0.0f, 3.0f, 0.0f);
	// Only the bone was moved; the hat follows without being touched itself.
	EXPECT_LT((hat->GetPosition(true) - Vec3(10.0f, 3.0f, 1.0f)).Length(), 1e-5f);

	// Again to the same bone, by either name form: still one record.
	ASSERT_TRUE(hat->Attach(model, WString(u"Arm")));
	ASSERT_TRUE(hat->Attach(model, String("Arm")));
	EXPECT_EQ(EntityAttachTestRecords(*arm, *hat), 1);

	hat->Detach();
	EXPECT_EQ(EntityAttachTestRecords(*arm, *hat), 0);
	const Vec3 left = hat->GetPosition(true);
	arm->SetPosition(0.0f, 5.0f, 0.0f);
	// Compared exactly: after Detach the bone's move must not reach the hat at all, not even as a
	// rounding change.
	EXPECT_EQ(hat->GetPosition(true), left);
	// A second Detach finds nothing more to remove.
	hat->Detach();
}

TEST_F(EntityAttachTest, FailedAttachesAnswerFalseAndLeaveTheEntityDetached)
{
	auto model = EntityAttachTestModel(world);
	auto other = EntityAttachTestModel(world);
	auto plain = CreateModel(world);
	const auto arm = model->skeleton->bones[1];
	struct Case
	{
		const char* what;
		std::function<bool(Entity&)> attach;
	};
	// Each row fails for a different reason, and each must answer false instead of raising an
	// error.
	const Case cases[] = {
		{"a bone of another model", [&](Entity& e) { return e.Attach(model, other->skeleton->bones[1]); }},
		{"a null bone", [&](Entity& e) { return e.Attach(model, std::shared_ptr<Bone>()); }},
		{"a null model", [&](Entity& e) { return e.Attach(std::shared_ptr<Model>(), arm); }},
		{"a name on a model without skeleton", [&](Entity& e) { return e.Attach(plain, WString(u"Arm")); }},
		{"a name the skeleton lacks", [&](Entity& e) { return e.Attach(model, String("Leg")); }},
		{"a null agent", [&](Entity& e) { return e.Attach(std::shared_ptr<NavAgent>()); }},
	};
	for (const Case& c : cases)
	{
		auto entity = CreatePivot(world);
		// Attached properly first, so that the zero counts below show the failing call released
		// the old bone, and not merely that it added no record.
		ASSERT_TRUE(entity->Attach(model, arm));
		EXPECT_FALSE(c.attach(*entity)) << c.what;
		EXPECT_EQ(EntityAttachTestRecords(*arm, *entity), 0) << c.what;
		EXPECT_EQ(EntityAttachTestRecords(*other->skeleton->bones[1], *entity), 0) << c.what;
	}
}

TEST_F(EntityAttachTest, AttachingToAnAgentLeavesTheBoneAndDetachLeavesTheAgent)
{
	auto model = EntityAttachTestModel(world);
	const auto arm = model->skeleton->bones[1];
	auto agent = std::make_shared<NavAgent>();
	auto entity = CreatePivot(world);
	auto gone = CreatePivot(world);
	ASSERT_TRUE(gone->Attach(agent));
	// The agent keeps a weak entry, so dropping the entity leaves a dead one behind. It still
	// counts in the size of 2 below.
	gone.reset();
	ASSERT_TRUE(entity->Attach(model, arm));
	entity->SetPosition(1.0f, 2.0f, 3.0f);
	ASSERT_TRUE(entity->Attach(agent));
	EXPECT_EQ(EntityAttachTestRecords(*arm, *entity), 0);
	ASSERT_EQ(agent->entities.size(), 2u);
	// The position set before attaching becomes the offset from the agent.
	EXPECT_EQ(entity->agentOffset.GetPosition(), Vec3(1.0f, 2.0f, 3.0f));
	// Detach takes this entity and the expired entries out.
	entity->Detach();
	EXPECT_TRUE(agent->entities.empty());
}
