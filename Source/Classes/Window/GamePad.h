#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "../Core/Object.h"
#include "../Math/Vec2.h"

namespace Orvex
{
	// Button codes: 512 plus the bit of the pad's button mask.
	enum GamePadButton : int32_t
	{
		GAMEPAD_UP = 512,
		GAMEPAD_DOWN = 513,
		GAMEPAD_LEFT = 514,
		GAMEPAD_RIGHT = 515,
		GAMEPAD_START = 516,
		GAMEPAD_BACK = 517,
		GAMEPAD_LEFTSTICK = 518,
		GAMEPAD_RIGHTSTICK = 519,
		GAMEPAD_LEFTSHOULDER = 520,
		GAMEPAD_RIGHTSHOULDER = 521,
		GAMEPAD_A = 524,
		GAMEPAD_B = 525,
		GAMEPAD_X = 526,
		GAMEPAD_Y = 527
	};

	enum GamePadAxis : int32_t
	{
		GAMEPAD_RIGHTTRIGGER = 8,
		GAMEPAD_LEFTTRIGGER = 9,
		GAMEPAD_RIGHTSTICKAXIS = 10,
		GAMEPAD_LEFTSTICKAXIS = 11
	};

	// What the last poll of one controller found. The four records live in the engine.
	struct GamePadRecord
	{
		bool connected = false;
		Vec2 righttrigger;
		Vec2 lefttrigger;
		Vec2 rightstick;
		Vec2 leftstick;
		std::array<uint8_t, 16> buttondown{};
		// Set when a button goes down; cleared when read.
		std::array<uint8_t, 16> buttonhit{};
	};

	// Polled access to game controller 0 to 3: every query reads the controller first. Triggers
	// read 0 to 1 in both components, sticks -1 to 1 with y up, each past its dead zone. No events.
	class GamePad : public Object
	{
	public:
		static constexpr int32_t COUNT = 4;

		int32_t index = -1;

		GamePad();
		~GamePad() override;

		bool ButtonDown(int32_t code);
		// True once per press.
		bool ButtonHit(int32_t code);
		Vec2 GetAxis(int32_t code);
		bool GetConnected();
		void FlushButtons();
		// Motor speeds 0 to 1, left the strong motor; values outside are held at the ends.
		void Rumble(float left, float right);

	private:
		GamePadRecord& Poll();
	};

	// The connected controllers, in controller order.
	std::vector<std::shared_ptr<GamePad>> GetGamePads();
}
