/*
 * Checks joints from the Joint objects the program holds down to the constraints in the physics
 * kits, in solid and planar worlds, with one rope tested on the 2D kit alone and one test through
 * Lua. The fixture puts in a manager that counts posted commands and a clock that moves by fixed
 * steps, so results follow the number of updates and not real time. Changes to a joint are posted
 * and take effect on the physics thread at a later update. Tests therefore run updates before they
 * look, and read physics state by posting a function that fetches it.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

#include "Classes/Core/Clock.h"
#include "Classes/Entities/Pivot.h"
#include "Classes/Entities/World.h"
#include "Classes/Physics/Joint.h"
#include "Classes/Physics/PhysicsJoint.h"
#include "Classes/Physics/PhysicsNode.h"
#include "Classes/Physics/PhysicsShape.h"
#include "Classes/Physics/PhysicsThreadManager.h"
#include "Classes/Physics/PhysicsWorld.h"
#include "Classes/Scripting/ScriptConvert.h"
#include "Classes/Scripting/ScriptState.h"

using namespace Orvex;

namespace
{
	// Each call moves time on by 1000 microseconds and returns the new value. The counter is
	// atomic, so calls from different threads get different times, and static, so time runs on
	// from one test to the next.
	uint64_t JointTestMicroseconds()
	{
		static std::atomic<uint64_t> now = 0;
		return now += 1000;
	}

	// Time advances by being read, so a wait needs no real delay.
	void JointTestSleep(uint32_t) {}

	// Counts what reaches the physics batch.
	struct JointTestManager : Physics::PhysicsThreadManager
	{
		int posted = 0;
		void AddCommand(Core::Command command) override
		{
			++posted;
			PhysicsThreadManager::AddCommand(std::move(command));
		}
	};

	struct JointFixture : ::testing::Test
	{
		std::shared_ptr<World> world = CreateWorld();
		std::shared_ptr<JointTestManager> manager = std::make_shared<JointTestManager>();

		void SetUp() override
		{
			// The counting manager takes over the existing physics world, which must be fetched
			// before the next line replaces the manager that holds it. The clock is set before
			// StartPhysics, so physics starts on test time.
			manager->world = world->physicsManager->world;
			world->physicsManager = manager;
			world->clock->SetTimeSource(&JointTestMicroseconds, &JointTestSleep);
			world->StartPhysics();
		}

		void TearDown() override { world->clock->SetTimeSource(nullptr, nullptr); }

		// An entity with a box body made the way the entity's physics settings make one.
		std::shared_ptr<Pivot> Body(const Vec3& position, const Vec3& size, float mass)
		{
			auto entity = CreatePivot(world);
			entity->SetPosition(position, true);
			entity->physicsMode = 1;
			entity->mass = mass;
			auto shape = std::make_shared<Physics::PhysicsShape>();
			shape->box = true;
			shape->size = size;
			auto node = std::make_shared<Physics::PhysicsNode>();
			node->entity = entity;
			node->world = manager->world;
			node->shape = shape;
			// Taken after SetPosition, so the body starts where the entity stands.
			node->matrix = entity->GetMatrix(true);
			node->mass = mass;
			// The body is made on the physics thread, not here. The captured pointer keeps the
			// node alive until the command runs, and what is changed on the node or its shape
			// before the next update still reaches the body.
			manager->AddCommand([node] { node->CreateBody(); });
			entity->physicsNode = node;
			return entity;
		}

		void Updates(int count)
		{
			for (int n = 0; n < count; ++n) world->Update(60, 0, 8, 1);
		}

		// Runs on the physics thread at the next update; the answer is there two updates on.
		template <typename F>
		void OnPhysicsThread(F f)
		{
			// Waiting for both updates lets callers capture local variables by reference: the
			// function has run by the time this returns.
			manager->AddCommand(std::function<void()>(std::move(f)));
			Updates(2);
		}

		size_t KitJoints()
		{
			size_t count = 0;
			// The count is read on the physics thread, after the updates have let commands posted
			// earlier take effect. A joint just made or dropped is therefore included in the
			// answer.
			OnPhysicsThread([physics = manager->world, &count] { count = physics->kit3d->GetJointCount(); });
			return count;
		}

		// Runs no updates itself, so it counts what the call posts and leaves those commands
		// waiting.
		int PostsOf(const std::function<void()>& call)
		{
			const int before = manager->posted;
			call();
			return manager->posted - before;
		}
	};
}

TEST_F(JointFixture, FactoriesRefuseAParentWithoutMassAndTieTheJointToBothEntities)
{
	auto heavy = Body(Vec3(0, 5, 0), Vec3(1, 1, 1), 1.0f);
	auto still = Body(Vec3(2, 5, 0), Vec3(1, 1, 1), 0.0f);
	// One signature for all the factories lets a single loop check them. The kinematic joint, at
	// index 3, ties one body and has no child, so its entry answers null for a child without
	// calling the factory.
	const std::function<std::shared_ptr<Joint>(const std::shared_ptr<Entity>&, const std::shared_ptr<Entity>&)> factories[] = {
		[](auto child, auto parent) { return CreateBallJoint(0, 5, 0, child, parent); },
		[](auto child, auto parent) { return CreateHingeJoint(0, 5, 0, 0, 0, 1, child, parent); },
		[](auto child, auto parent) { return CreateSliderJoint(0, 5, 0, 1, 0, 0, child, parent); },
		[](auto child, auto parent) { return child ? nullptr : CreateKinematicJoint(0, 5, 0, parent); },
		[](auto child, auto parent) { return CreatePlaneJoint(0, 5, 0, 0, 0, 1, child, parent); },
	};
	for (size_t n = 0; n < std::size(factories); ++n)
	{
		SCOPED_TRACE(n);
		// The mass decides by role: the body without mass is refused as the parent here and
		// accepted as the child two lines on.
		EXPECT_EQ(factories[n](heavy, still), nullptr);
		EXPECT_EQ(factories[n](nullptr, nullptr), nullptr);
		const auto joint = factories[n](n == 3 ? nullptr : still, heavy);
		ASSERT_NE(joint, nullptr);
		EXPECT_EQ(joint->parent.lock(), heavy);
		EXPECT_EQ(joint->child.lock(), n == 3 ? nullptr : still);
		// The new joint is added at the end of the parent's list, which holds weak pointers and so
		// does not keep the joint alive.
		EXPECT_EQ(heavy->joints.back().lock(), joint);
		// Only the ball starts with limits: a free cone and twist.
		EXPECT_EQ(joint->GetLimits(), n == 0 ? Vec2(0, 360) : Vec2(0, 0));
	}
}

TEST_F(JointFixture, SettersPostOnlyWhatChangesAndThePoseStaysWithinTheLimits)
{
	auto arm = Body(Vec3(1, 5, 0), Vec3(2, 0.2f, 0.2f), 1.0f);
	const auto joint = CreateHingeJoint(0, 5, 0, 0, 0, 1, nullptr, arm);
	ASSERT_NE(joint, nullptr);
	// Without limits nothing is clamped.
	EXPECT_EQ(PostsOf([&] { joint->SetPose(200); }), 1);
	EXPECT_EQ(joint->GetPose(), 200.0f);
	// Narrowing the range around the pose sends the range and the pose it clamps to.
	EXPECT_EQ(PostsOf([&] { joint->SetLimits(-90, 90); }), 2);
	EXPECT_EQ(joint->GetPose(), 90.0f);
	// The order matters, since all cases act on one joint and each starts from the values the last
	// one left. The pose is at its limit of 90, so asking for 300 clamps to 90 and posts nothing.
	// Torque 5 posts although force 5 was just set, so the two are remembered apart.
	const struct
	{
		const char* what;
		std::function<void()> call;
		int posts;
	} cases[] = {
		{"pose past the limit", [&] { joint->SetPose(300); }, 0},
		{"same limits", [&] { joint->SetLimits(-90, 90); }, 0},
		{"default force", [&] { joint->SetMaxForce(1); }, 0},
		{"new force", [&] { joint->SetMaxForce(5); }, 1},
		{"same torque as that force", [&] { joint->SetMaxTorque(5); }, 1},
		{"same torque", [&] { joint->SetMaxTorque(5); }, 0},
		{"spring", [&] { joint->SetSpring(0.5f, 10, 1); }, 1},
		{"same spring, new damper", [&] { joint->SetSpring(0.9f, 10, 2); }, 1},
		{"same spring", [&] { joint->SetSpring(0.9f, 10, 2); }, 0},
		{"motor speed, every time", [&] { joint->SetMotorSpeed(3); }, 1},
		{"friction, every time", [&] { joint->SetFriction(3); }, 1},
		{"target", [&] { joint->SetTarget(Vec3(1, 2, 3), Vec3(0, 90, 0)); }, 1},
	};
	for (const auto& c : cases) EXPECT_EQ(PostsOf(c.call), c.posts) << c.what;
	EXPECT_EQ(joint->GetPose(), 90.0f);

	// A pose the physics step reported is the pose: asking for it again sends nothing.
	Updates(3);
	// The pose read after the updates is the one physics measured, which has replaced the 90 asked
	// for above.
	const float reported = joint->GetPose();
	EXPECT_NE(reported, 90.0f);
	EXPECT_EQ(PostsOf([&] { joint->SetPose(reported); }), 0);

	// A bare joint only keeps values.
	auto bare = std::make_shared<Joint>();
	EXPECT_EQ(PostsOf([&] {
		bare->SetPose(10);
		bare->SetLimits(0, 5);
		bare->SetMaxTorque(7);
	}),
		0);
	// The pose of 10 was set before the limits, so it is the call to SetLimits that brings it down
	// to 5, with no physics behind the joint.
	EXPECT_EQ(bare->GetPose(), 5.0f);
	EXPECT_EQ(bare->maxTorque, 7.0f);
}

TEST_F(JointFixture, TheConstraintGoesAtTheNextCycleWhenTheJointOrTheBodyGoes)
{
	auto first = Body(Vec3(0, 5, 0), Vec3(1, 1, 1), 1.0f);
	auto second = Body(Vec3(2, 5, 0), Vec3(1, 1, 1), 1.0f);
	auto dropped = CreateBallJoint(1, 5, 0, second, first);
	auto kept = CreateHingeJoint(1, 5, 0, 0, 0, 1, nullptr, second);
	EXPECT_EQ(KitJoints(), 2u);
	// Letting go of the last pointer posts the removal. The constraint is gone after the two
	// updates inside KitJoints.
	dropped.reset();
	EXPECT_EQ(KitJoints(), 1u);
	// The entity's list keeps the dead entry, so code that walks the list has to check each one.
	EXPECT_TRUE(first->joints.back().expired());

	// The body going first takes the constraint; the joint lives on without one.
	std::weak_ptr<Physics::PhysicsJoint> peer = kept->peer;
	OnPhysicsThread([node = second->physicsNode] { node->DestroyBody(); });
	EXPECT_EQ(KitJoints(), 0u);
	bool cleared = false;
	// The Joint and its peer outlive the constraint, so kitJoint must be null by now, or the
	// setters below would reach a constraint that is gone.
	OnPhysicsThread([peer, &cleared] { cleared = peer.lock() && peer.lock()->kitJoint == nullptr; });
	EXPECT_TRUE(cleared);
	kept->SetPose(30);
	kept->SetMaxTorque(5);
	Updates(2);
	kept.reset();
	Updates(2);
	// The peer can go only after the updates, because commands still waiting may hold it.
	EXPECT_TRUE(peer.expired());
}

// A joint the program keeps does not keep its entities: either one let go is destroyed, and the
// constraint comes down with it while the other entity lives on.
TEST_F(JointFixture, AnEntityLetGoIsDestroyedWithItsJoint)
{
	for (const bool parentGoes : {true, false})
	{
		SCOPED_TRACE(parentGoes ? "parent let go" : "child let go");
		auto parent = Body(Vec3(0, 5, 0), Vec3(1, 1, 1), 1.0f);
		auto child = Body(Vec3(2, 5, 0), Vec3(1, 1, 1), 1.0f);
		const auto joint = CreateBallJoint(1, 5, 0, child, parent);
		ASSERT_NE(joint, nullptr);
		EXPECT_EQ(KitJoints(), 1u);
		std::weak_ptr<Physics::PhysicsJoint> peer = joint->peer;
		// References and not copies: a second shared pointer would keep the entity alive after the
		// reset.
		auto& released = parentGoes ? parent : child;
		const auto& stays = parentGoes ? child : parent;
		std::weak_ptr<Entity> gone = released;
		released.reset();
		// Checked without an update between, so the joint and the physics objects must not own the
		// entity.
		EXPECT_TRUE(gone.expired());
		EXPECT_EQ(joint->peer, nullptr);
		EXPECT_TRUE(joint->parent.expired());
		// Both ends are cleared, including the one whose entity lives on, and the surviving entity
		// still lists the joint.
		EXPECT_TRUE(joint->child.expired());
		EXPECT_EQ(KitJoints(), 0u);
		EXPECT_TRUE(peer.expired());
		EXPECT_TRUE(stays->joints.back().lock() == joint);
		// Bare now: a setter stores and posts nothing.
		EXPECT_EQ(PostsOf([&] { joint->SetMaxForce(7); }), 0);
	}
}

TEST_F(JointFixture, AHingeSwingsFreelyIsDrivenToItsPoseAndStopsAtItsLimits)
{
	world->SetGravity(0, -9.81f, 0);
	// About -Z, an arm reaching along +X falls the positive way.
	auto falling = Body(Vec3(1, 5, 0), Vec3(2, 0.2f, 0.2f), 1.0f);
	auto swinging = CreateHingeJoint(0, 5, 0, 0, 0, -1, nullptr, falling);
	Updates(40);
	// Forty updates are two thirds of a second, enough for the arm to fall well past 45 degrees
	// when nothing holds it.
	EXPECT_GT(swinging->GetPose(), 45.0f);

	auto stopped = Body(Vec3(1, 5, 5), Vec3(2, 0.2f, 0.2f), 1.0f);
	// Each arm gets its own place along Z, 5 units from the last, so the three do not touch.
	auto limited = CreateHingeJoint(0, 5, 5, 0, 0, -1, nullptr, stopped);
	limited->SetLimits(-30, 45);
	Updates(90);
	EXPECT_NEAR(limited->GetPose(), 45.0f, 3.0f);

	// About +Y gravity does not turn it: only the drive does, at 1 radian a second.
	auto driven = Body(Vec3(1, 5, 10), Vec3(2, 0.2f, 0.2f), 1.0f);
	auto hinge = CreateHingeJoint(0, 5, 10, 0, 1, 0, nullptr, driven);
	hinge->SetPose(45);
	Updates(20);
	// The pose reads 0 and not the 45 that was set, because the updates report where the body
	// really is.
	EXPECT_NEAR(hinge->GetPose(), 0.0f, 0.5f) << "without a torque the drive does nothing";
	hinge->SetMaxTorque(10);
	// Lets the drive get up to speed before it is measured.
	Updates(20);
	const float early = hinge->GetPose();
	Updates(15);
	// Fifteen updates at 60 a second are 0.25 seconds, so 1 radian a second gives 0.25 radians, or
	// 14.3 degrees. Measuring a difference leaves out the start.
	EXPECT_NEAR(hinge->GetPose() - early, 14.3f, 1.5f);
	// The whole 45 degrees take about 0.79 seconds, or 47 updates, so the drive has arrived and
	// has to hold its pose.
	Updates(90);
	EXPECT_NEAR(hinge->GetPose(), 45.0f, 0.5f);
}

TEST_F(JointFixture, AKinematicJointHoldsItsBodyUntilATargetMovesIt)
{
	world->SetGravity(0, -9.81f, 0);
	auto held = Body(Vec3(0, 5, 0), Vec3(1, 1, 1), 1.0f);
	auto joint = CreateKinematicJoint(0, 5, 0, held);
	Updates(60);
	// In this one second a free body would fall about 4.9 units, so staying within 0.02 shows that
	// the joint carries it.
	EXPECT_NEAR(held->GetPosition(true).y, 5.0f, 0.02f);
	joint->SetTarget(Vec3(2, 5, 0), Quat());
	Updates(60);
	EXPECT_NEAR(held->GetPosition(true).x, 2.0f, 0.02f);
	EXPECT_NEAR(held->GetPosition(true).y, 5.0f, 0.02f);
}

namespace
{
	// A planar world; bodies are kit boxes of the entity's own.
	struct PlanarJointFixture : JointFixture
	{
		void SetUp() override
		{
			// The base must run first, since it creates the manager used here. Both the entity
			// world and the physics world have to be told, and before the first body is made.
			JointFixture::SetUp();
			world->physicsMode = 1;
			manager->world->kind = Physics::PhysicsWorld::PLANAR;
		}

		std::shared_ptr<Pivot> Planar(const Vec3& position, float mass)
		{
			// Body has only posted the command that makes the kit body, so the shape can still be
			// turned from a solid box into a planar one here. An update in between would make the
			// body from the wrong shape.
			auto entity = Body(position, Vec3(), mass);
			entity->physicsNode->shape->box = false;
			entity->physicsNode->shape->box2d = true;
			entity->physicsNode->shape->size = Vec3(1, 1, 0);
			return entity;
		}

		// Reads one value of the joint's peer on the physics thread. The read function must return
		// by value: the result is default-made here, filled in by the command and returned after
		// the updates. The captured peer stays alive meanwhile.
		template <typename F>
		auto Peer(const std::shared_ptr<Joint>& joint, F read)
		{
			decltype(read(*joint->peer)) value{};
			OnPhysicsThread([peer = joint->peer, read, &value] { value = read(*peer); });
			return value;
		}
	};
}

TEST_F(PlanarJointFixture, ASliderMotorTurnedOnTakesTheStoredForce)
{
	auto carriage = Planar(Vec3(0, 10, 0), 1.0f);
	auto joint = CreateSliderJoint(0, 10, 0, 1, 0, 0, nullptr, carriage);
	Updates(2);
	// With no force set there is no secondary joint; it appears with a force and goes again when
	// the force returns to 0.
	EXPECT_EQ(Peer(joint, [](Physics::PhysicsJoint& p) { return p.secondary != nullptr; }), false);
	joint->SetMaxForce(5);
	Updates(2);
	// The stored force of 5 reaches the 2D kit as 0.5. The -1 marks a missing secondary joint, so
	// that failure shows up as a value of its own.
	EXPECT_FLOAT_EQ(Peer(joint, [](Physics::PhysicsJoint& p) { return p.secondary ? Platform::Kit2D::GetMotorMaxForce(p.secondary) : -1.0f; }), 0.5f);
	joint->SetMaxForce(0);
	Updates(2);
	EXPECT_EQ(Peer(joint, [](Physics::PhysicsJoint& p) { return p.secondary != nullptr; }), false);
}

TEST_F(PlanarJointFixture, AHingeReportsTheAngleBetweenItsBodies)
{
	world->SetGravity(0, -9.81f, 0);
	// A box swinging about a point to its left, tied to the world.
	auto swinging = Planar(Vec3(2, 10, 0), 1.0f);
	auto hinge = CreateHingeJoint(0, 10.5f, 0, 0, 0, 1, nullptr, swinging);
	ASSERT_NE(hinge, nullptr);
	Updates(20);
	const float angle = swinging->GetRotation(true).z;
	// The hinge is to the left of the box, so the box falls clockwise and its angle about +Z is
	// negative. The joint has to report it with the same sign.
	EXPECT_LT(angle, -10.0f);
	EXPECT_NEAR(hinge->GetPose(), angle, 1.0f);
}

TEST(Kit2DJointTest, ARopeIsSlackUpToItsLengthAndNeverLonger)
{
	using Kit2 = Platform::Kit2D;
	Kit2 kit(Vec2(0, -10));
	Kit2::Body* anchor = kit.CreateBody(Kit2::BodyType::STATIC, Vec2(0, 0), 0.0f);
	Kit2::Body* bob = kit.CreateBody(Kit2::BodyType::DYNAMIC, Vec2(0, -2), 0.0f);
	Kit2::AddCircle(bob, 0.1f, 1.0f, 0.3f, 0.0f);
	// The push to the side makes the bob swing once the rope is taut, so the length is tested in
	// more than one direction.
	Kit2::SetVelocity(bob, Vec2(1, 0));
	// Tied where the bob starts: it falls freely until the rope is taut, 3 below that point.
	ASSERT_NE(kit.CreateRope(anchor, bob, Vec2(0, -2), 3.0f), nullptr);
	float farthest = 0.0f;
	// Four seconds of steps, while falling 3 units at this gravity takes under 0.8 seconds, so the
	// rope is sure to be drawn taut.
	for (int n = 0; n < 240; ++n)
	{
		kit.Step(1.0f / 60.0f, 8, 3);
		farthest = std::max(farthest, (Kit2::GetPosition(bob) - Vec2(0, -2)).Length());
	}
	EXPECT_LT(farthest, 3.02f);
	// The lower bound shows that the rope let the bob out to its full length; without it a rope
	// that was too short would pass.
	EXPECT_GT(farthest, 2.95f);
}

TEST_F(JointFixture, ScriptsHingeAnEntityToTheWorldWithSevenArguments)
{
	auto arm = Body(Vec3(1, 5, 0), Vec3(2, 0.2f, 0.2f), 1.0f);
	InitLuaState();
	lua_State* L = GetScriptState();
	Script::PushShared(L, arm);
	lua_setglobal(L, "arm");
	// Seven arguments leave out the child, so the last one is the parent and the joint ties it to
	// the world. The global named kept holds the joint after the chunk ends, since the entity's
	// list would not keep it alive. An explicit nil as eighth argument is not the same as leaving
	// it out: it stands for the parent and must raise an error.
	const char* code = R"(
		local hinge = CreateHingeJoint(0, 5, 0, 0, 1, 0, arm)
		assert(hinge ~= nil, "hinge")
		assert(hinge.child == nil, "child")
		assert(hinge.parent ~= nil, "parent")
		hinge:SetLimits(-10, 20)
		local limits = hinge:GetLimits()
		assert(limits.x == -10 and limits.y == 20, "limits")
		assert(Joint():GetLimits().y == 0, "bare")
		kept = hinge
		assert(not pcall(CreateHingeJoint, 0, 5, 0, 0, 1, 0, arm, nil), "nil parent")
	)";
	const bool ran = luaL_dostring(L, code) == 0;
	// When the chunk fails, Lua leaves the message on top of the stack, and it is read only in
	// that case.
	EXPECT_TRUE(ran) << (ran ? "" : lua_tostring(L, -1));
	// One entry in the list also shows that the refused call with a nil parent added no joint.
	ASSERT_EQ(arm->joints.size(), 1u);
	const auto joint = arm->joints.front().lock();
	ASSERT_NE(joint, nullptr);
	EXPECT_EQ(joint->parent.lock(), arm);
	EXPECT_EQ(joint->child.lock(), nullptr);
	CloseLuaState();
}
