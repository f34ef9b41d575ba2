/*
 * Drives navigation agents across a small level and checks how they join, move through and leave
 * the mesh's Detour crowd. The walking tests share one path: the mesh is built and settled, an
 * agent is placed, Navigate gives it a target, and repeated world updates move it. Building has to
 * come before Navigate, which fails while no tile is committed. The agent's crowdindex names its
 * crowd member, and a new agent starts with -1.
 */
#include <gtest/gtest.h>

#include <recastnavigation/DetourCrowd.h>

#include <cmath>

#include "Classes/Entities/Pivot.h"
#include "Classes/Physics/NavAgent.h"
#include "NavigationTestSupport.h"

using namespace Orvex;

namespace
{
	using NavAgentTest = Testing::NavigationWorldTest;

	// Measures distance on the ground plane only, so a height difference between the agent and its
	// target does not count.
	float NavAgentTestFlat(const Vec3& a, const Vec3& b)
	{
		return std::hypot(a.x - b.x, a.z - b.z);
	}
}

TEST_F(NavAgentTest, ANewAgentStandsAtTheOriginWithTheMeshSizes)
{
	const auto mesh = Level();
	const auto agent = CreateNavAgent(mesh);
	EXPECT_EQ(agent->position, Vec3());
	EXPECT_EQ(agent->velocity, Vec3());
	EXPECT_EQ(agent->crowdindex, -1);
	EXPECT_FLOAT_EQ(agent->params->radius, 0.4f);
	EXPECT_FLOAT_EQ(agent->params->height, 2.0f);
	EXPECT_FLOAT_EQ(agent->params->maxSpeed, 3.5f);
	EXPECT_FLOAT_EQ(agent->params->maxAcceleration, 16.0f);
	EXPECT_EQ(agent->params->updateFlags, DT_CROWD_ANTICIPATE_TURNS);
	const auto sized = CreateNavAgent(mesh, 0.3f, 1.5f);
	EXPECT_FLOAT_EQ(sized->params->radius, 0.3f);
	EXPECT_FLOAT_EQ(sized->params->height, 1.5f);
	ASSERT_EQ(mesh->agents.size(), 2u);

	// Speeds set before the agent joined are not kept.
	agent->SetMaxSpeed(9.0f);
	EXPECT_FLOAT_EQ(agent->params->maxSpeed, 3.5f);
}

TEST_F(NavAgentTest, AgentsStandStillUntilTheFirstTileIsCommitted)
{
	// The world's updates build the tiles, but nothing feeds them.
	const auto mesh = Level();
	floor->SetNavigationMode(false);
	obstacle->SetNavigationMode(false);
	const auto agent = CreateNavAgent(mesh);
	agent->SetPosition(-10, 0, 0);
	EXPECT_FALSE(agent->Navigate(10, 0, 0));
	const int32_t joined = agent->crowdindex;
	for (int i = 0; i < 5; ++i) world->Update(60, 1, 1, 1);
	EXPECT_TRUE(mesh->empty);
	EXPECT_EQ(agent->position, Vec3(-10, 0, 0));
	EXPECT_EQ(agent->velocity, Vec3());
	EXPECT_EQ(agent->crowdindex, joined);
}

TEST_F(NavAgentTest, NavigateWalksAroundTheBoxToTheTargetAndTheEntityFollows)
{
	const auto mesh = Level();
	mesh->Build();
	Settle(mesh);
	const auto agent = CreateNavAgent(mesh);
	agent->SetPosition(-10, 0, 0);
	auto rider = CreatePivot(world);
	rider->SetPosition(0, 1, 0);
	ASSERT_TRUE(rider->Attach(agent));
	ASSERT_TRUE(agent->Navigate(10, 0, 0));
	EXPECT_TRUE(agent->hastarget);
	bool touched = false;
	// Stops on arrival or after 1200 updates, which is 20 seconds at 60 a second. The straight 20
	// units take under 6 seconds at speed 3.5, which leaves room for the detour.
	for (int i = 0; i < 60 * 20 && NavAgentTestFlat(agent->position, Vec3(10, 0, 0)) > agent->params->radius; ++i)
	{
		world->Update(60, 1, 1, 1);
		// The straight line to the target runs through the origin, so a path that ignored the box
		// would enter this square.
		touched = touched || (std::abs(agent->position.x) < 2.0f && std::abs(agent->position.z) < 2.0f);
	}
	EXPECT_LE(NavAgentTestFlat(agent->position, Vec3(10, 0, 0)), agent->params->radius);
	EXPECT_FALSE(touched);
	// The entity stands where the agent is, lifted by the offset it had when attached.
	EXPECT_LT((rider->GetPosition(true) - (agent->position + Vec3(0, 1, 0))).Length(), 1e-4f);

	// Detached, it stays where it was.
	rider->Detach();
	EXPECT_TRUE(agent->entities.empty());
	const Vec3 left = rider->GetPosition(true);
	ASSERT_TRUE(agent->Navigate(-10, 0, 5));
	for (int i = 0; i < 30; ++i) world->Update(60, 1, 1, 1);
	EXPECT_EQ(rider->GetPosition(true), left);
}

TEST_F(NavAgentTest, VelocityReadsTwiceTheSpeedAtThirtyUpdatesASecond)
{
	const auto mesh = Level();
	mesh->Build();
	Settle(mesh, 30);
	const auto agent = CreateNavAgent(mesh);
	agent->SetPosition(-15, 0, -15);
	ASSERT_TRUE(agent->Navigate(-15, 0, 15));
	// These 1.5 seconds outlast the speed-up, 3.5 / 16 or about 0.22 seconds, and cover at most
	// 5.25 of the 30 units, so the agent is measured at full speed, well before it nears the
	// target.
	for (int i = 0; i < 45; ++i) world->Update(30, 1, 1, 1);
	// Moving at 3.5 a second, 1/30 second per update, measured with the factor 60.
	EXPECT_NEAR(agent->velocity.Length(), 7.0f, 0.1f);
	// Heading along +z.
	EXPECT_NEAR(agent->rotation, 0.0f, 1.0f);
}

TEST_F(NavAgentTest, SetPositionNearKeepsTheCrowdMemberAndFarReentersIt)
{
	const auto mesh = Level();
	mesh->Build();
	Settle(mesh);
	const auto agent = CreateNavAgent(mesh);
	agent->SetPosition(-10, 0, 0);
	ASSERT_TRUE(agent->Navigate(10, 0, 0));
	for (int i = 0; i < 20; ++i) world->Update(60, 1, 1, 1);
	const int32_t index = agent->crowdindex;
	// Points into the crowd's own agent pool, so later changes to the member show through it
	// without another lookup.
	const dtCrowdAgent* member = mesh->crowd->getAgent(index);

	// Within 0.001: the member stays, stopped where it is.
	agent->SetPosition(agent->position + Vec3(0.0005f, 0, 0));
	EXPECT_EQ(agent->crowdindex, index);
	EXPECT_TRUE(member->active);
	EXPECT_EQ(member->targetState, DT_CROWDAGENT_TARGET_NONE);
	EXPECT_EQ(member->vel[0], 0.0f);
	const Vec3 stopped = agent->position;
	for (int i = 0; i < 10; ++i) world->Update(60, 1, 1, 1);
	EXPECT_LT((agent->position - stopped).Length(), 1e-3f);

	// One unit away: out of the crowd and in again at the new place.
	const Vec3 away = stopped + Vec3(0, 0, 1);
	agent->SetPosition(away);
	EXPECT_EQ(agent->position, away);
	ASSERT_NE(agent->crowdindex, -1);
	// Entering again may use another slot, so the member is looked up afresh.
	member = mesh->crowd->getAgent(agent->crowdindex);
	EXPECT_TRUE(member->active);
	EXPECT_LT(NavAgentTestFlat(Vec3(member->npos[0], member->npos[1], member->npos[2]), away), 1e-3f);
}

TEST_F(NavAgentTest, NavigateFailsForATargetFarAboveTheFloor)
{
	const auto mesh = Level();
	mesh->Build();
	const auto agent = CreateNavAgent(mesh);
	agent->SetPosition(-10, 0, 0);
	// 2.01 agent heights is the vertical reach; 5 heights is out of it.
	EXPECT_FALSE(agent->Navigate(-10, 10, 10));
	EXPECT_FALSE(agent->hastarget);
	// The reach is 2.01 x 2 = 4.02 for an agent 2 high, so a target 3 above the floor is still
	// found and one at 10 is not.
	EXPECT_TRUE(agent->Navigate(-10, 3, 10));
}

TEST_F(NavAgentTest, ADroppedAgentLeavesTheCrowdAndTheMeshList)
{
	const auto mesh = Level();
	mesh->Build();
	auto agent = CreateNavAgent(mesh);
	ASSERT_TRUE(agent->Navigate(-10, 0, 0));
	const int32_t index = agent->crowdindex;
	agent.reset();
	// Removal only clears the active flag, so the slot can still be read. It must be clear before
	// any further crowd update, while the mesh's list is checked after one.
	EXPECT_FALSE(mesh->crowd->getAgent(index)->active);
	mesh->UpdateCrowd(1.0f / 60.0f);
	EXPECT_TRUE(mesh->agents.empty());
}
