/*
 * Checks game pad input and rumble against a fake source with four slots. Tests write raw states
 * into the fake, the engine's source hands them to GamePad, and rumble travels the other way into
 * the motors array. The fixture plugs in slot 0 and installs the fake, then swaps in an empty one
 * afterwards so that no state leaks into later tests. The last test talks to the platform's own
 * source directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <Orvex.h>
#include <Classes/Files/Print.h>
#include <Platform/GamePadSource.h>

using namespace Orvex;

namespace
{
	// Controllers a test plugs in, moves and pulls out.
	class FakeGamePads : public Platform::GamePadSource
	{
	public:
		std::array<bool, 4> plugged{};
		std::array<Platform::GamePadState, 4> states{};
		std::array<std::pair<uint16_t, uint16_t>, 4> motors{};

		bool GetState(int32_t index, Platform::GamePadState& state) override
		{
			// False means there is no pad, and the caller's state is left untouched. Clearing a
			// plugged flag is therefore enough to simulate pulling the pad out.
			if (index < 0 || index >= 4 || !plugged[std::size_t(index)]) return false;
			state = states[std::size_t(index)];
			return true;
		}

		void SetVibration(int32_t index, uint16_t left, uint16_t right) override
		{
			if (index >= 0 && index < 4) motors[std::size_t(index)] = {left, right};
		}
	};

	class GamePadTest : public testing::Test
	{
	protected:
		std::shared_ptr<FakeGamePads> pads = std::make_shared<FakeGamePads>();

		void SetUp() override
		{
			pads->plugged[0] = true;
			GetGameEngine()->SetGamePadSource(pads);
		}

		void TearDown() override
		{
			// A new fake has nothing plugged in, so the engine no longer reads this test's pads.
			GetGameEngine()->SetGamePadSource(std::make_shared<FakeGamePads>());
		}

		std::shared_ptr<GamePad> Pad(int32_t index)
		{
			// Made by hand and not through GetGamePads, so a test can also ask for an unplugged
			// slot or an index out of range.
			auto pad = std::make_shared<GamePad>();
			pad->index = index;
			return pad;
		}
	};
}

TEST_F(GamePadTest, TriggersAndSticksPastTheirDeadZones)
{
	auto pad = Pad(0);
	struct TriggerCase
	{
		uint8_t raw;
		float value;
	};
	// Trigger values up to 30 read as 0. Above that the 30 is subtracted and the rest divided by
	// 255 - 30 = 225, so 142 gives 112 / 225 and the value rises smoothly from 0.
	for (const TriggerCase& c : {TriggerCase{0, 0.0f}, {30, 0.0f}, {31, 1.0f / 225.0f}, {142, 112.0f / 225.0f}, {255, 1.0f}})
	{
		pads->states[0].righttrigger = c.raw;
		pads->states[0].lefttrigger = c.raw;
		EXPECT_FLOAT_EQ(pad->GetAxis(GAMEPAD_RIGHTTRIGGER).x, c.value) << int(c.raw);
		EXPECT_FLOAT_EQ(pad->GetAxis(GAMEPAD_RIGHTTRIGGER).y, c.value) << int(c.raw);
		EXPECT_FLOAT_EQ(pad->GetAxis(GAMEPAD_LEFTTRIGGER).x, c.value) << int(c.raw);
	}
	struct StickCase
	{
		int16_t raw;
		float left;
		float right;
	};
	// Sticks differ from triggers: the dead zone shortens the divisor but is not taken off the
	// value. On the left, 32767 - 7849 = 24918, so 7848 reads as 0 while 7849 jumps to about
	// 0.315, and 30000 would exceed 1 and is cut to it. The right stick starts at 8689 and divides
	// by 32767 - 8689 = 24078.
	for (const StickCase& c : {StickCase{7848, 0.0f, 0.0f}, {7849, 7849.0f / 24918.0f, 0.0f}, {-7849, -7849.0f / 24918.0f, 0.0f}, {8689, 8689.0f / 24918.0f, 8689.0f / 24078.0f}, {30000, 1.0f, 1.0f}, {-32768, -1.0f, -1.0f}})
	{
		pads->states[0].leftx = c.raw;
		pads->states[0].lefty = c.raw;
		pads->states[0].rightx = c.raw;
		pads->states[0].righty = 0;
		const Vec2 left = pad->GetAxis(GAMEPAD_LEFTSTICKAXIS);
		const Vec2 right = pad->GetAxis(GAMEPAD_RIGHTSTICKAXIS);
		EXPECT_FLOAT_EQ(left.x, c.left) << c.raw;
		EXPECT_FLOAT_EQ(left.y, c.left) << c.raw;
		EXPECT_FLOAT_EQ(right.x, c.right) << c.raw;
		EXPECT_FLOAT_EQ(right.y, 0.0f) << c.raw;
	}
}

TEST_F(GamePadTest, ButtonsHitOnceWhileHeld)
{
	auto pad = Pad(0);
	pads->states[0].buttons = Platform::PADBIT_A;
	EXPECT_TRUE(pad->ButtonDown(GAMEPAD_A));
	// A hit is used up by the first call that reports it, and holding the button does not make
	// another.
	EXPECT_TRUE(pad->ButtonHit(GAMEPAD_A));
	EXPECT_FALSE(pad->ButtonHit(GAMEPAD_A));
	EXPECT_TRUE(pad->ButtonDown(GAMEPAD_A));
	pads->states[0].buttons = 0;
	EXPECT_FALSE(pad->ButtonDown(GAMEPAD_A));
	pads->states[0].buttons = Platform::PADBIT_A;
	pad->GetConnected();
	// Flushing drops a press nobody has asked about yet, so the button still being held gives no
	// hit afterwards.
	pad->FlushButtons();
	EXPECT_FALSE(pad->ButtonHit(GAMEPAD_A));

	// X and Y are their own buttons, whatever the right trigger does.
	pads->states[0].buttons = Platform::PADBIT_X;
	pads->states[0].righttrigger = 255;
	EXPECT_TRUE(pad->ButtonDown(GAMEPAD_X));
	EXPECT_FALSE(pad->ButtonDown(GAMEPAD_Y));
	pads->states[0].buttons = Platform::PADBIT_Y | Platform::PADBIT_UP | Platform::PADBIT_START;
	pads->states[0].righttrigger = 0;
	EXPECT_FALSE(pad->ButtonDown(GAMEPAD_X));
	EXPECT_TRUE(pad->ButtonDown(GAMEPAD_Y));
	EXPECT_TRUE(pad->ButtonDown(GAMEPAD_UP));
	EXPECT_TRUE(pad->ButtonDown(GAMEPAD_START));
}

TEST_F(GamePadTest, UnpluggingReadsAsNothing)
{
	pads->plugged[2] = true;
	auto pad = Pad(0);
	pads->states[0].buttons = Platform::PADBIT_B;
	pads->states[0].leftx = 20000;
	EXPECT_TRUE(pad->GetConnected());
	std::vector<std::shared_ptr<GamePad>> found = GetGamePads();
	ASSERT_EQ(found.size(), 2u);
	EXPECT_EQ(found[0]->index, 0);
	// The list has no gaps, so a pad's place in it is not its slot: the second entry is slot 2.
	EXPECT_EQ(found[1]->index, 2);

	// Only the flag changes. The button and stick values stay in the fake, so the zeros below must
	// come from the pad being gone and not from cleared input.
	pads->plugged[0] = false;
	EXPECT_FALSE(pad->GetConnected());
	EXPECT_FALSE(pad->ButtonDown(GAMEPAD_B));
	EXPECT_FALSE(pad->ButtonHit(GAMEPAD_B));
	EXPECT_EQ(pad->GetAxis(GAMEPAD_LEFTSTICKAXIS), Vec2(0, 0));
	found = GetGamePads();
	ASSERT_EQ(found.size(), 1u);
	EXPECT_EQ(found[0]->index, 2);
}

TEST_F(GamePadTest, RumbleIsHeldToTheMotorRange)
{
	auto pad = Pad(0);
	// Each strength is held to 0 to 1 before scaling, so 1.5 gives 65535 and -1 gives 0.
	pad->Rumble(1.5f, -1.0f);
	EXPECT_EQ(pads->motors[0], (std::pair<uint16_t, uint16_t>{65535, 0}));
	// 0.5 * 65535 = 32767.5 is rounded up to 32768, and a value that is not a number counts as 0.
	pad->Rumble(0.5f, NAN);
	EXPECT_EQ(pads->motors[0], (std::pair<uint16_t, uint16_t>{32768, 0}));
	// An index out of range is never passed on.
	Pad(7)->Rumble(1, 1);
	Pad(-1)->FlushButtons();
}

TEST_F(GamePadTest, OutOfRangeNumbersRaise)
{
	// Runs the call and compares the message of the error it raises. A call that raises nothing is
	// recorded as a failure, and the remaining cases still run.
	auto expect = [](auto call, const char* message)
	{
		try
		{
			call();
			ADD_FAILURE() << "no error for " << message;
		}
		catch (const RuntimeErrorException& error)
		{
			EXPECT_STREQ(error.what(), message);
		}
	};
	expect([&] { Pad(4)->GetConnected(); }, "Controller index out of range.");
	expect([&] { Pad(-1)->ButtonDown(GAMEPAD_A); }, "Controller index out of range.");
	// Slot 0 is plugged in, so the error here can come only from the button number.
	expect([&] { Pad(0)->ButtonDown(511); }, "Button index out of range.");
	expect([&] { Pad(0)->ButtonHit(528); }, "Button index out of range.");
	expect([&] { Pad(0)->GetAxis(7); }, "Axis index out of range.");
	expect([&] { Pad(0)->GetAxis(12); }, "Axis index out of range.");
}

TEST(GamePadLinuxTest, NoPadsHereReadsDisconnected)
{
	// The machine has no game pads (or cannot open them): every slot reads as unplugged.
	auto source = Platform::CreateGamePadSource();
	Platform::GamePadState state;
	for (int32_t i = 0; i < 4; ++i)
	{
		// Skipping leaves the test at once, so a real pad is not made to vibrate by the calls
		// below.
		if (source->GetState(i, state)) GTEST_SKIP() << "a game pad is connected";
	}
	// There is no result to compare: vibration for an empty slot or a slot out of range just has
	// to return.
	source->SetVibration(0, 65535, 65535);
	source->SetVibration(9, 1, 1);
}
