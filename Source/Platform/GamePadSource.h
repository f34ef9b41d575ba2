#pragma once

#include <cstdint>
#include <memory>

// Game controllers as the engine polls them: the state of controller 0 to 3 in the layout of
// the engine's pads (a 16-bit button mask, two 8-bit triggers, four signed 16-bit stick axes with
// y up) and two rumble motors. The Linux source reads evdev game pads; tests put in their own.
namespace Orvex::Platform
{
	enum GamePadButtonBit : uint16_t
	{
		PADBIT_UP = 1u << 0,
		PADBIT_DOWN = 1u << 1,
		PADBIT_LEFT = 1u << 2,
		PADBIT_RIGHT = 1u << 3,
		PADBIT_START = 1u << 4,
		PADBIT_BACK = 1u << 5,
		PADBIT_LEFTTHUMB = 1u << 6,
		PADBIT_RIGHTTHUMB = 1u << 7,
		PADBIT_LEFTSHOULDER = 1u << 8,
		PADBIT_RIGHTSHOULDER = 1u << 9,
		PADBIT_A = 1u << 12,
		PADBIT_B = 1u << 13,
		PADBIT_X = 1u << 14,
		PADBIT_Y = 1u << 15
	};

	struct GamePadState
	{
		uint16_t buttons = 0;
		uint8_t lefttrigger = 0;
		uint8_t righttrigger = 0;
		int16_t leftx = 0;
		int16_t lefty = 0;
		int16_t rightx = 0;
		int16_t righty = 0;
	};

	class GamePadSource
	{
	public:
		virtual ~GamePadSource();
		// False when controller index is not connected (or cannot be read).
		virtual bool GetState(int32_t index, GamePadState& state) = 0;
		// Motor speeds 0 to 65535: left the strong (low-frequency) motor, right the weak one.
		virtual void SetVibration(int32_t index, uint16_t left, uint16_t right) = 0;
	};

	// Up to four evdev game pads under /dev/input, in the order of their device paths.
	std::unique_ptr<GamePadSource> CreateGamePadSource();
}
