#include "EntitiesTestSupport.h"

#include <Classes/Core/PickInfo.h>

using namespace Orvex;

namespace
{
	const auto* const EntityPickQuiet = ::testing::AddGlobalTestEnvironment(new Testing::QuietErrors);

	class EntityPickTest : public ::testing::Test
	{
	protected:
		std::shared_ptr<World> world = CreateWorld();

		// A pivot picked as the box from -half to half around its origin.
		std::shared_ptr<Pivot> Box(const Vec3& at, float half = 0.5f, const std::shared_ptr<Entity>& parent = nullptr)
		{
			auto box = CreatePivot(world);
			if (parent) box->SetParent(parent, false);
			box->SetPickMode(3);
			box->SetPickBox(-half, -half, -half, half, half, half);
			box->SetPosition(at);
			return box;
		}
	};

	bool EntityPickNear(const Vec3& a, const Vec3& b)
	{
		return (a - b).Length() < 1e-4f;
	}

	bool EntityPickRefuseAll(std::shared_ptr<Entity>, std::shared_ptr<Object>)
	{
		return false;
	}

	// Refuses the entity handed over as extra, and only that one.
	bool EntityPickRefuseExtra(std::shared_ptr<Entity> entity, std::shared_ptr<Object> extra)
	{
		return entity != extra;
	}
}

TEST_F(EntityPickTest, ClosestBoxHitIsOnTheFaceInWorldSpace)
{
	// Scaled by 2 and turned 90 degrees about y: the local box [-0.5, 0.5] spans [-1, 1] around (0, 0, 10).
	const auto box = Box(Vec3(0, 0, 10));
	box->SetScale(2);
	box->SetRotation(0, 90, 0);
	PickInfo info;
	ASSERT_TRUE(box->Pick(Vec3(0.3f, 0.2f, 0), Vec3(0.3f, 0.2f, 20), info, 0.0f, true, false, nullptr, nullptr));
	EXPECT_EQ(info.entity, box);
	EXPECT_TRUE(EntityPickNear(info.position, Vec3(0.3f, 0.2f, 9))) << info.position.x << " " << info.position.y << " " << info.position.z;
	EXPECT_TRUE(EntityPickNear(info.normal, Vec3(0, 0, -1))) << info.normal.x << " " << info.normal.y << " " << info.normal.z;
	EXPECT_EQ(info.face, 0);
	EXPECT_EQ(info.matrix.t, box->GetMatrix(true).t);

	// A radius widens the box on every side.
	PickInfo wide;
	EXPECT_FALSE(box->Pick(Vec3(1.2f, 0, 0), Vec3(1.2f, 0, 20), wide, 0.0f, true, false, nullptr, nullptr));
	ASSERT_TRUE(box->Pick(Vec3(1.2f, 0, 0), Vec3(1.2f, 0, 20), wide, 0.25f, true, false, nullptr, nullptr));
	EXPECT_NEAR(wide.position.z, 8.5f, 1e-4f);

	// A box without x extent is skipped.
	const auto flat = CreatePivot(world);
	flat->SetPickMode(3);
	flat->SetPickBox(0, -1, -1, 0, 1, 1);
	EXPECT_FALSE(flat->Pick(Vec3(0, 0, -5), Vec3(0, 0, 5), info, 0.0f, true, false, nullptr, nullptr));
}

TEST_F(EntityPickTest, WithoutClosestTheFirstHitLeavesPositionAndNormal)
{
	const auto parent = Box(Vec3(0, 0, 10));
	const auto nearer = Box(Vec3(0, 0, -8), 0.5f, parent);
	PickInfo info;
	info.position = Vec3(7, 7, 7);
	info.normal = Vec3(0, 1, 0);
	ASSERT_TRUE(parent->Pick(Vec3(0, 0, 0), Vec3(0, 0, 20), info, 0.0f, false, true, nullptr, nullptr));
	EXPECT_EQ(info.entity, parent);
	EXPECT_EQ(info.position, Vec3(7, 7, 7));
	EXPECT_EQ(info.normal, Vec3(0, 1, 0));

	// With closest the kid, nearer along the segment, replaces the parent's hit.
	PickInfo nearest;
	ASSERT_TRUE(parent->Pick(Vec3(0, 0, 0), Vec3(0, 0, 20), nearest, 0.0f, true, true, nullptr, nullptr));
	EXPECT_EQ(nearest.entity, nearer);
	EXPECT_NEAR(nearest.position.z, 1.5f, 1e-4f);
	// Not recursive: only the parent.
	PickInfo alone;
	ASSERT_TRUE(parent->Pick(Vec3(0, 0, 0), Vec3(0, 0, 20), alone, 0.0f, true, false, nullptr, nullptr));
	EXPECT_EQ(alone.entity, parent);
}

TEST_F(EntityPickTest, KidsOnlyReplaceNearerHits)
{
	const auto root = CreatePivot(world);
	const auto far = Box(Vec3(0, 0, 10), 0.5f, root);
	const auto near = Box(Vec3(0, 0, 5), 0.5f, root);
	const auto hiddenNearest = Box(Vec3(0, 0, 2), 0.5f, root);
	hiddenNearest->SetHidden(true);
	PickInfo info;
	ASSERT_TRUE(root->Pick(Vec3(0, 0, 0), Vec3(0, 0, 20), info, 0.0f, true, true, nullptr, nullptr));
	EXPECT_EQ(info.entity, near);
	EXPECT_NEAR(info.position.z, 4.5f, 1e-4f);
	(void)far;

	// A filter refusing the parent hides the subtree; refusing one kid lets the others be hit.
	EXPECT_FALSE(root->Pick(Vec3(0, 0, 0), Vec3(0, 0, 20), info, 0.0f, true, true, &EntityPickRefuseAll, nullptr));
	PickInfo filtered;
	const auto rootObject = std::static_pointer_cast<Object>(root);
	EXPECT_FALSE(root->Pick(Vec3(0, 0, 0), Vec3(0, 0, 20), filtered, 0.0f, true, true, &EntityPickRefuseExtra, rootObject));
	EXPECT_EQ(filtered.entity, nullptr);
	ASSERT_TRUE(root->Pick(Vec3(0, 0, 0), Vec3(0, 0, 20), filtered, 0.0f, true, true, &EntityPickRefuseExtra, near));
	EXPECT_EQ(filtered.entity, far);
}

TEST_F(EntityPickTest, SegmentStartingInsideStopsAtItsStart)
{
	const auto outer = Box(Vec3(0, 0, 0), 2.0f);
	const auto inner = Box(Vec3(0, 0, 1), 0.5f, outer);
	PickInfo info;
	ASSERT_TRUE(outer->Pick(Vec3(0, 0, 0), Vec3(0, 0, 10), info, 0.0f, true, true, nullptr, nullptr));
	EXPECT_EQ(info.entity, outer);
	EXPECT_EQ(info.position, Vec3(0, 0, 0));
	(void)inner;
}

TEST_F(EntityPickTest, SphereModeTestsTheRadiusAroundTheGlobalPosition)
{
	const auto ball = CreatePivot(world);
	ball->SetPickMode(1);
	ball->SetPickRadius(1.0f);
	ball->SetPosition(0, 0, 10);
	PickInfo info;
	ASSERT_TRUE(ball->Pick(Vec3(0, 0, 0), Vec3(0, 0, 20), info, 0.0f, true, false, nullptr, nullptr));
	EXPECT_TRUE(EntityPickNear(info.position, Vec3(0, 0, 9)));
	EXPECT_TRUE(EntityPickNear(info.normal, Vec3(0, 0, -1)));

	// A thick segment reaches what a thin one passes by.
	PickInfo beside;
	EXPECT_FALSE(ball->Pick(Vec3(1.5f, 0, 0), Vec3(1.5f, 0, 20), beside, 0.0f, true, false, nullptr, nullptr));
	ASSERT_TRUE(ball->Pick(Vec3(1.5f, 0, 0), Vec3(1.5f, 0, 20), beside, 0.6f, true, false, nullptr, nullptr));
	EXPECT_EQ(beside.entity, ball);
	// Short of the sphere, or leaving it behind.
	EXPECT_FALSE(ball->Pick(Vec3(0, 0, 0), Vec3(0, 0, 8.9f), beside, 0.0f, true, false, nullptr, nullptr));
	EXPECT_FALSE(ball->Pick(Vec3(0, 0, 12), Vec3(0, 0, 20), beside, 0.0f, true, false, nullptr, nullptr));

	// Mode 0 and mode 2 have no test of their own on a plain entity.
	for (const int32_t mode : {0, 2})
	{
		ball->SetPickMode(mode);
		EXPECT_FALSE(ball->Pick(Vec3(0, 0, 0), Vec3(0, 0, 20), beside, 0.0f, true, false, nullptr, nullptr)) << mode;
	}
}

TEST_F(EntityPickTest, WorldPickFindsTheNearestOfManyRoots)
{
	// The world holds its entities weakly.
	std::vector<std::shared_ptr<Pivot>> boxes;
	for (int32_t i = 0; i < 20; ++i) boxes.push_back(Box(Vec3(0, 0, float(20 - i))));
	const PickInfo info = world->Pick(Vec3(0, 0, 0), Vec3(0, 0, 30), 0.0f, true);
	ASSERT_TRUE(info.hit);
	EXPECT_NEAR(info.position.z, 0.5f, 1e-4f);
	EXPECT_EQ(info.entity, boxes.back());
}
