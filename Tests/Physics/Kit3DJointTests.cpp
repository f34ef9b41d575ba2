/*
 * Tests the joints of the 3D physics kit: hinge, slider, ball, kinematic and plane, and what
 * happens to joints when a body or the kit goes away. A test builds bodies, ties them to one
 * another or, with a null second body, to the world, sets limits or drives, and steps a sixtieth
 * of a second at a time before reading the joint position or the body's matrix. Gravity comes from
 * a force callback on the body, so a body without one is weightless.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Platform/Physics/Kit3D.h"

using namespace Orvex;
using Kit = Platform::Kit3D;

namespace
{
	// Joint angles are in radians, while the tests speak in degrees: multiply by this on the way
	// in, divide on the way out.
	constexpr float Kit3DJointTestRadians = 0.017453292f;

	// Dynamic bodies fall with -9.81 unless told otherwise; nothing else is in the world.
	struct Kit3DJointFixture : ::testing::Test
	{
		Kit kit;

		static Mat4 At(const Vec3& position)
		{
			Mat4 m;
			m.MakeTranslation(position);
			return m;
		}

		// A frame whose first row is the axis, at the anchor.
		static Mat4 Frame(const Vec3& axis, const Vec3& anchor)
		{
			Mat4 m;
			m.AlignToVector(axis, 0);
			m.t = Vec4(anchor, 1.0f);
			return m;
		}

		Kit::Body* Box(const Vec3& size, const Vec3& position, bool gravity = true)
		{
			Kit::Body* body = kit.CreateBody(Kit::Collision::Box(size), At(position), false);
			kit.SetMass(body, 1.0f);
			// The force is scaled by the body's mass, so bodies fall at the same rate whatever
			// they weigh.
			if (gravity) Kit::SetForceCallback(body, [](Kit::Body* b, float, int) { Kit::AddForce(b, Vec3(0, -9.81f * Kit::GetMass(b), 0)); });
			return body;
		}

		void Run(int steps)
		{
			for (int n = 0; n < steps; ++n) kit.Step(1.0f / 60.0f);
		}
	};
}

TEST_F(Kit3DJointFixture, AHingedArmSwingsFreelyTurningRightHandedAboutItsPinUntilItsLimitsStopIt)
{
	const struct
	{
		bool limits;
		float low, high;
	} cases[] = {{false, 0, 0}, {true, -30, 45}};
	for (const auto& c : cases)
	{
		Kit world;
		// The arm is 2 long and centred at (1, 0, 0), so one end lies at the origin, where the
		// hinge is.
		Kit::Body* arm = world.CreateBody(Kit::Collision::Box(Vec3(2, 0.2f, 0.2f)), At(Vec3(1, 0, 0)), false);
		world.SetMass(arm, 1.0f);
		Kit::SetForceCallback(arm, [](Kit::Body* b, float, int) { Kit::AddForce(b, Vec3(0, -9.81f, 0)); });
		// About -Z, the arm reaching along +X falls the positive way.
		Kit::Joint* hinge = world.CreateHinge(arm, nullptr, Frame(Vec3(0, 0, -1), Vec3()));
		ASSERT_NE(hinge, nullptr);
		// The range is set in both cases and just the switch differs. With limits off, a range of
		// 0 to 0 must not hold the arm.
		Kit::SetJointRange(hinge, c.low * Kit3DJointTestRadians, c.high * Kit3DJointTestRadians);
		Kit::SetJointLimits(hinge, c.limits);
		for (int n = 0; n < 90; ++n) world.Step(1.0f / 60.0f);
		const float angle = Kit::GetJointPosition(hinge) / Kit3DJointTestRadians;
		if (c.limits)
		{
			EXPECT_NEAR(angle, 45.0f, 3.0f);
		}
		else
		{
			EXPECT_GT(angle, 60.0f);
		}
		// The pivot stays where it was.
		const Mat4 matrix = Kit::GetMatrix(arm);
		// The local point (-1, 0, 0) is the pinned end. It belongs at the origin, so its length is
		// the drift of the pivot.
		EXPECT_LT((matrix * Vec3(-1, 0, 0)).Length(), 0.02f);
	}
}

TEST_F(Kit3DJointFixture, AHingeDrivenTowardItsTargetTurnsAtItsRateAndStopsThere)
{
	Kit::Body* arm = Box(Vec3(2, 0.2f, 0.2f), Vec3(1, 0, 0));
	// The pin is vertical, so gravity cannot turn the arm and any motion about it is the drive's.
	Kit::Joint* hinge = kit.CreateHinge(arm, nullptr, Frame(Vec3(0, 1, 0), Vec3()));
	Kit::SetJointTarget(hinge, 45 * Kit3DJointTestRadians);
	Kit::SetJointRate(hinge, 1.0f);
	// Without an effort the drive does nothing.
	Run(30);
	EXPECT_NEAR(Kit::GetJointPosition(hinge), 0.0f, 0.01f);
	Kit::SetJointMaxEffort(hinge, 10.0f);
	// Once up to speed it turns at the rate: a quarter radian in a quarter second.
	Run(15);
	// Measuring starts after 15 steps of speeding up. At 1 radian per second the arm is at about
	// 0.5 at most after the second 15, short of the target of 0.785, so it has not yet begun to
	// stop.
	const float early = Kit::GetJointPosition(hinge);
	Run(15);
	EXPECT_NEAR(Kit::GetJointPosition(hinge) - early, 0.25f, 0.02f);
	Run(90);
	EXPECT_NEAR(Kit::GetJointPosition(hinge) / Kit3DJointTestRadians, 45.0f, 0.5f);
	// The arm turned about +Y the right-handed way: its far end went toward -Z.
	EXPECT_LT((Kit::GetMatrix(arm) * Vec3(1, 0, 0)).z, -0.5f);
}

TEST_F(Kit3DJointFixture, ASliderIsDrivenAlongItsAxisAndItsLimitsHoldEvenAgainstTheDrive)
{
	Kit::Body* carriage = Box(Vec3(1, 1, 1), Vec3(0, 2, 0));
	Kit::Joint* slider = kit.CreateSlider(carriage, nullptr, Frame(Vec3(1, 0, 0), Vec3(0, 2, 0)));
	Kit::SetJointTarget(slider, 2.0f);
	Kit::SetJointRate(slider, 1.0f);
	Kit::SetJointMaxEffort(slider, 50.0f);
	// One second at rate 1 gives position 1. Two more would reach 3 if the drive did not stop at
	// its target of 2.
	Run(60);
	EXPECT_NEAR(Kit::GetJointPosition(slider), 1.0f, 0.05f);
	Run(120);
	EXPECT_NEAR(Kit::GetJointPosition(slider), 2.0f, 0.02f);
	const Vec3 at = Kit::GetMatrix(carriage).t.xyz();
	EXPECT_NEAR(at.x, 2.0f, 0.02f);
	// Gravity pulls across the axis, so an unchanged height shows that the joint carries the
	// weight.
	EXPECT_NEAR(at.y, 2.0f, 0.02f);

	// The carriage stands at 2, outside the new range, and the target of -5 lies beyond its other
	// end. Coming back to -1 takes about three of the five seconds; the rest shows the limit
	// holding against the drive.
	Kit::SetJointRange(slider, -1.0f, 1.0f);
	Kit::SetJointLimits(slider, true);
	Kit::SetJointTarget(slider, -5.0f);
	Run(300);
	EXPECT_NEAR(Kit::GetJointPosition(slider), -1.0f, 0.05f);
}

TEST_F(Kit3DJointFixture, ABallJointKeepsItsAxisWithinItsConeOnlyWhileTheConeIsOn)
{
	for (const bool cone : {false, true})
	{
		Kit world;
		Kit::Body* bob = world.CreateBody(Kit::Collision::Sphere(0.2f), At(Vec3(0, -1, 0)), false);
		world.SetMass(bob, 1.0f);
		Kit::SetForceCallback(bob, [](Kit::Body* b, float, int) { Kit::AddForce(b, Vec3(0, -9.81f, 0)); });
		// The axis points from the pivot down to the bob, so the cone opens around the hanging
		// position.
		Kit::Joint* ball = world.CreateBall(bob, nullptr, Frame(Vec3(0, -1, 0), Vec3()));
		Kit::SetBallLimits(ball, cone, 40 * Kit3DJointTestRadians, false, 0.0f);
		// The speed squared is 11.25, enough to rise 11.25 / (2 x 9.81) = 0.57 on a string of
		// length 1. That is a swing of about 65 degrees, past the cone's 40 and past the 60
		// expected without it.
		Kit::SetVelocity(bob, Vec3(3, 0, 1.5f));
		float widest = 0.0f;
		for (int n = 0; n < 120; ++n)
		{
			world.Step(1.0f / 60.0f);
			const Vec3 hanging = Kit::GetMatrix(bob).t.xyz().Normalize();
			// The negated y is the cosine of the angle from straight down. Rounding can push it
			// just beyond 1, where acos would give NaN, hence the clamp.
			widest = std::max(widest, std::acos(std::clamp(-hanging.y, -1.0f, 1.0f)) / Kit3DJointTestRadians);
			// The bob stays on its string.
			ASSERT_NEAR(Kit::GetMatrix(bob).t.xyz().Length(), 1.0f, 0.1f);
		}
		if (cone)
			EXPECT_LT(widest, 42.0f);
		else
			EXPECT_GT(widest, 60.0f);
	}
}

TEST_F(Kit3DJointFixture, AKinematicJointHoldsItsBodyAgainstGravityUntilATargetMovesIt)
{
	Kit::Body* held = Box(Vec3(1, 1, 1), Vec3(0, 5, 0));
	Kit::Joint* pull = kit.CreateKinematic(held, Vec3(0, 5, 0));
	// These values bound how hard the pull may work: 1000 is ample against a weight of 9.81, while
	// the zeros further down let the body drop.
	Kit::SetKinematicFriction(pull, 1000.0f, 1000.0f);
	Run(120);
	EXPECT_LT((Kit::GetMatrix(held).t.xyz() - Vec3(0, 5, 0)).Length(), 0.02f);
	Mat4 target;
	target.MakeRotationY(90.0f);
	target.t = Vec4(3, 4, 0, 1);
	Kit::SetKinematicTarget(pull, target);
	Run(120);
	const Mat4 matrix = Kit::GetMatrix(held);
	EXPECT_LT((matrix.t.xyz() - Vec3(3, 4, 0)).Length(), 0.02f);
	// Both x axes have unit length, so a dot product within 0.01 of 1 means they agree to about 8
	// degrees.
	EXPECT_NEAR(matrix.i.xyz().Dot(target.i.xyz()), 1.0f, 0.01f);

	// Without friction the pull lets go.
	Kit::SetKinematicFriction(pull, 0.0f, 0.0f);
	// Half a second of free fall is about 1.2, which takes the body from 4 to roughly 2.8.
	Run(30);
	EXPECT_LT(Kit::GetMatrix(held).t.y, 3.5f);
}

TEST_F(Kit3DJointFixture, APlaneJointKeepsItsBodyInThePlaneTurningOnlyAboutTheNormal)
{
	Kit::Body* puck = Box(Vec3(1, 1, 1), Vec3(0, 0, 0), false);
	kit.CreatePlane(puck, nullptr, Vec3(), Vec3(0, 0, 1));
	// Unhindered, a second would carry the puck 3 along the normal. The joint must take that part
	// away and leave the motion along x and y.
	Kit::SetVelocity(puck, Vec3(1, 2, 3));
	Kit::SetOmega(puck, Vec3(1, 1, 1));
	Run(60);
	const Mat4 matrix = Kit::GetMatrix(puck);
	EXPECT_NEAR(matrix.t.z, 0.0f, 0.01f);
	EXPECT_GT(matrix.t.x, 0.5f);
	EXPECT_GT(matrix.t.y, 1.0f);
	// Its z axis still points along the normal, though it has turned about it.
	EXPECT_NEAR(matrix.k.z, 1.0f, 0.01f);
	// About one radian of turning brings this to around cos 1 = 0.54.
	EXPECT_LT(matrix.i.x, 0.9f);
}

TEST_F(Kit3DJointFixture, ABodyGoingTakesItsJointsWithItAndTellsEach)
{
	Kit::Body* first = Box(Vec3(1, 1, 1), Vec3(0, 0, 0));
	Kit::Body* second = Box(Vec3(1, 1, 1), Vec3(2, 0, 0));
	Kit::Body* third = Box(Vec3(1, 1, 1), Vec3(4, 0, 0));
	Kit::Joint* between = kit.CreateHinge(first, second, Frame(Vec3(0, 0, 1), Vec3(1, 0, 0)));
	Kit::Joint* other = kit.CreateBall(third, second, Frame(Vec3(-1, 0, 0), Vec3(3, 0, 0)));
	Kit::Joint* alone = kit.CreateSlider(third, nullptr, Frame(Vec3(1, 0, 0), Vec3(4, 0, 0)));
	// The kit belongs to the fixture and outlives this vector, which the callbacks hold by
	// reference. That works because the three joints are gone before the test ends.
	std::vector<Kit::Joint*> told;
	for (Kit::Joint* joint : {between, other, alone}) Kit::SetJointDestroyed(joint, [&told](Kit::Joint* gone) { told.push_back(gone); });
	EXPECT_EQ(kit.GetJointCount(), 3u);
	Run(5);
	kit.DestroyBody(second);
	EXPECT_EQ(kit.GetJointCount(), 1u);
	ASSERT_EQ(told.size(), 2u);
	// Either order is accepted; what counts is that both joints of the destroyed body were told,
	// once each.
	EXPECT_TRUE((told[0] == between && told[1] == other) || (told[0] == other && told[1] == between));
	Run(5);
	// Destroyed on purpose, a joint is not told.
	kit.DestroyJoint(alone);
	EXPECT_EQ(kit.GetJointCount(), 0u);
	EXPECT_EQ(told.size(), 2u);
}

TEST(Kit3DJointTest, AWorldGoingTellsTheJointsStillInIt)
{
	// Declared outside the inner block, because the callback runs while the kit is being destroyed
	// at the block's end and still needs the counter.
	int told = 0;
	{
		Kit kit;
		Kit::Body* body = kit.CreateBody(Kit::Collision::Sphere(0.5f), Mat4(), false);
		kit.SetMass(body, 1.0f);
		Kit::SetJointDestroyed(kit.CreateBall(body, nullptr, Mat4()), [&told](Kit::Joint*) { ++told; });
	}
	EXPECT_EQ(told, 1);
}
