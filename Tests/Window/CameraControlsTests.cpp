#include <cmath>

#include "HeadlessDesktop.h"

using namespace Orvex;
using Platform::MessageKind;

namespace
{
	// A free-look camera driven by the simulated desktop's raw mouse motion and keys.
	class CameraControlsTest : public HeadlessDesktop
	{
	protected:
		std::shared_ptr<Window> window;
		std::shared_ptr<Pivot> camera;
		std::shared_ptr<Actor> actor;
		std::shared_ptr<CameraControls> controls;

		void SetUp() override
		{
			HeadlessDesktop::SetUp();
			window = MakeWindow();
			ASSERT_NE(window, nullptr);
			desktop->Activate(window->GetHandle());
			Drain();
			camera = CreatePivot(nullptr);
			actor = CreateActor(camera);
			controls = std::make_shared<CameraControls>();
			actor->AddComponent(controls);
		}

		void TearDown() override
		{
			actor.reset();
			window.reset();
			HeadlessDesktop::TearDown();
		}

		void Motion(float dx, float dy)
		{
			Platform::WindowMessage motion{MessageKind::RawMotion, window->GetHandle()};
			motion.dx = dx;
			motion.dy = dy;
			desktop->Post(motion);
		}
	};

	// The rotation's components within a thousandth of a degree of the expected ones.
	testing::AssertionResult CameraControlsNear(const Vec3& a, const Vec3& b)
	{
		if (std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f && std::fabs(a.z - b.z) < 1e-3f) return testing::AssertionSuccess();
		return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") against (" << b.x << ", " << b.y << ", " << b.z << ")";
	}
}

// Ten counts of mouse motion turn the camera one degree; motion before the first update is not a turn.
TEST_F(CameraControlsTest, MouseMotionTurnsTheCamera)
{
	ASSERT_EQ(ActiveWindow(), window);
	camera->SetRotation(5, 20, 0, true);
	Motion(50, 50);
	actor->Update();
	EXPECT_TRUE(controls->freelookstarted);
	EXPECT_TRUE(CameraControlsNear(camera->GetRotation(true), Vec3(5, 20, 0)));

	Motion(10, 0);
	actor->Update();
	EXPECT_TRUE(CameraControlsNear(camera->GetRotation(true), Vec3(5, 21, 0)));
	EXPECT_TRUE(CameraControlsNear(controls->freelookrotation, Vec3(5, 21, 0)));
	Motion(0, -20);
	actor->Update();
	EXPECT_TRUE(CameraControlsNear(camera->GetRotation(true), Vec3(3, 21, 0)));

	// A change below a thousandth of a degree is none: the camera's own turn stays.
	camera->SetRotation(0, 0, 30, true);
	Motion(0.005f, 0);
	actor->Update();
	EXPECT_EQ(controls->lookchange, Vec2(0, 0));
	EXPECT_TRUE(CameraControlsNear(camera->GetRotation(true), Vec3(0, 0, 30)));

	// Smoothing carries part of the last change into the next update.
	controls->mousesmoothing = 0.5f;
	Motion(20, 0);
	actor->Update();
	EXPECT_NEAR(controls->lookchange.y, 1.0f, 1e-4f);
	actor->Update();
	EXPECT_NEAR(controls->lookchange.y, 0.5f, 1e-4f);
}

// Keys move along the camera's own axes: W forward, Shift ten times faster, Control a quarter.
TEST_F(CameraControlsTest, KeysMoveTheCamera)
{
	controls->movespeed = 6.0f;
	const auto handle = window->GetHandle();
	const struct
	{
		std::vector<int32_t> keys;
		Vec3 step;
	} cases[] = {
		{{'W'}, Vec3(0, 0, 0.1f)},
		{{KEY_SHIFT, 'W'}, Vec3(0, 0, 1.0f)},
		{{KEY_CONTROL, 'S'}, Vec3(0, 0, -0.025f)},
		{{KEY_SHIFT, KEY_CONTROL, 'D'}, Vec3(1.0f, 0, 0)},
		{{'A', 'E'}, Vec3(-0.1f, 0.1f, 0)},
		{{'Q'}, Vec3(0, -0.1f, 0)},
	};
	for (const auto& c : cases)
	{
		camera->SetPosition(0, 0, 0);
		for (int32_t key : c.keys) desktop->PressKey(handle, key);
		actor->Update();
		for (int32_t key : c.keys) desktop->ReleaseKey(handle, key);
		Drain();
		const Vec3 moved = camera->GetPosition();
		EXPECT_NEAR(moved.x, c.step.x, 1e-5f) << c.keys.back();
		EXPECT_NEAR(moved.y, c.step.y, 1e-5f) << c.keys.back();
		EXPECT_NEAR(moved.z, c.step.z, 1e-5f) << c.keys.back();
	}

	// Turned a quarter round, forward is world x.
	camera->SetPosition(0, 0, 0);
	camera->SetRotation(0, 90, 0);
	desktop->PressKey(handle, 'W');
	actor->Update();
	desktop->ReleaseKey(handle, 'W');
	EXPECT_NEAR(camera->GetPosition(true).x, 0.1f, 1e-5f);
	EXPECT_NEAR(camera->GetPosition(true).z, 0.0f, 1e-5f);
}

// Without an active window nothing happens at all.
TEST_F(CameraControlsTest, NothingWithoutAnActiveWindow)
{
	Motion(100, 100);
	window.reset();
	ASSERT_EQ(ActiveWindow(), nullptr);
	camera->SetRotation(1, 2, 3);
	actor->Update();
	EXPECT_FALSE(controls->freelookstarted);
	EXPECT_EQ(camera->GetRotation(), Vec3(1, 2, 3));
	EXPECT_EQ(camera->GetPosition(), Vec3(0, 0, 0));
}
