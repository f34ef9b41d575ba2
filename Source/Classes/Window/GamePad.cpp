/*
 * Answers controller queries by reading the platform's pad source on demand. A query checks the
 * index, then Poll refreshes the record the engine keeps for that controller, and the answer comes
 * from that record. As the records belong to the engine, two GamePad objects with the same index
 * share one set of button states and presses. A press is noticed only when a poll finds a button
 * down that the poll before found up, so a press and release between two polls leaves no trace.
 */
#include "GamePad.h"

#include <algorithm>
#include <cmath>

#include "../../Platform/GamePadSource.h"
#include "../Core/GameEngine.h"
#include "../Files/Print.h"
#include "../Math/MathFunctions.h"
#include "WindowMessages.h"

namespace Orvex
{
	namespace
	{
		constexpr int32_t FIRSTBUTTON = 512;
		constexpr int32_t LASTBUTTON = 527;
		constexpr int32_t FIRSTAXIS = 8;
		constexpr int32_t LASTAXIS = 11;

		// Values up to 30 read 0 and 255 reads 1; 120 gives 90 / 225 = 0.4.
		float Trigger(uint8_t value)
		{
			return std::clamp((float(value) - 30.0f) / 225.0f, 0.0f, 1.0f);
		}

		float Stick(int16_t value, int32_t deadzone, float range)
		{
			// Widened before taking the absolute value, since 32768 does not fit in 16 bits.
			if (std::abs(int32_t(value)) < deadzone) return 0.0f;
			return std::clamp(float(value) / range, -1.0f, 1.0f);
		}

		void CheckIndex(int32_t index)
		{
			// The initial index of -1 fails here, so a GamePad needs its index set before the
			// first query.
			if (index < 0 || index >= GamePad::COUNT) RuntimeError(WString(WindowMessages::ControllerIndexOutOfRange));
		}
	}

	GamePad::GamePad()
	{
		classname = "GamePad";
	}

	GamePad::~GamePad() = default;

	// Uses index unchecked to pick the record: callers check it first.
	GamePadRecord& GamePad::Poll()
	{
		Core::GameEngine* engine = GetGameEngine();
		GamePadRecord& record = engine->GetGamePadRecords()[std::size_t(index)];
		Platform::GamePadState state;
		if (!engine->GetGamePadSource().GetState(index, state))
		{
			// Forgets held buttons and unread presses too, so a button still held when the
			// controller comes back counts as a new press.
			record = GamePadRecord();
			return record;
		}
		record.connected = true;
		record.righttrigger = Vec2(Trigger(state.righttrigger));
		record.lefttrigger = Vec2(Trigger(state.lefttrigger));
		record.leftstick = Vec2(Stick(state.leftx, 7849, 24918.0f), Stick(state.lefty, 7849, 24918.0f));
		record.rightstick = Vec2(Stick(state.rightx, 8689, 24078.0f), Stick(state.righty, 8689, 24078.0f));
		for (std::size_t bit = 0; bit < 16; ++bit)
		{
			const uint8_t down = (state.buttons >> bit) & 1u;
			// Must compare before the next line overwrites the previous state. A hit already set
			// stays set until it is read or flushed.
			if (down != 0 && record.buttondown[bit] == 0) record.buttonhit[bit] = 1;
			record.buttondown[bit] = down;
		}
		return record;
	}

	bool GamePad::ButtonDown(int32_t code)
	{
		CheckIndex(index);
		if (code < FIRSTBUTTON || code > LASTBUTTON) RuntimeError(WString(WindowMessages::ButtonIndexOutOfRange));
		return Poll().buttondown[std::size_t(code - FIRSTBUTTON)] != 0;
	}

	bool GamePad::ButtonHit(int32_t code)
	{
		CheckIndex(index);
		if (code < FIRSTBUTTON || code > LASTBUTTON) RuntimeError(WString(WindowMessages::ButtonIndexOutOfRange));
		// A reference into the engine's record: clearing it uses up the press for other GamePad
		// objects of this index as well.
		uint8_t& hit = Poll().buttonhit[std::size_t(code - FIRSTBUTTON)];
		const bool was = hit != 0;
		hit = 0;
		return was;
	}

	Vec2 GamePad::GetAxis(int32_t code)
	{
		CheckIndex(index);
		if (code < FIRSTAXIS || code > LASTAXIS) RuntimeError(WString(WindowMessages::AxisIndexOutOfRange));
		const GamePadRecord& record = Poll();
		switch (code)
		{
		case GAMEPAD_RIGHTTRIGGER:
			return record.righttrigger;
		case GAMEPAD_LEFTTRIGGER:
			return record.lefttrigger;
		case GAMEPAD_RIGHTSTICKAXIS:
			return record.rightstick;
		default:
			return record.leftstick;
		}
	}

	bool GamePad::GetConnected()
	{
		CheckIndex(index);
		return Poll().connected;
	}

	// Drops unread presses but keeps buttondown, so a button held now does not count again until
	// it has been released.
	void GamePad::FlushButtons()
	{
		if (index < 0 || index >= COUNT) return;
		GetGameEngine()->GetGamePadRecords()[std::size_t(index)].buttonhit.fill(0);
	}

	void GamePad::Rumble(float left, float right)
	{
		if (index < 0 || index >= COUNT) return;
		// NaN, the one value unequal to itself, becomes 0. The clamp comes before the narrowing:
		// 1.5 gives about 98302, which 16 bits cannot hold.
		auto speed = [](float value) { if (!(value == value)) return uint16_t(0); return uint16_t(std::clamp(Round(double(value) * 65535.0), int64_t(0), int64_t(65535))); };
		GetGameEngine()->GetGamePadSource().SetVibration(index, speed(left), speed(right));
	}

	std::vector<std::shared_ptr<GamePad>> GetGamePads()
	{
		std::vector<std::shared_ptr<GamePad>> pads;
		for (int32_t i = 0; i < GamePad::COUNT; ++i)
		{
			auto pad = std::make_shared<GamePad>();
			pad->index = i;
			// This polls, so building the list also refreshes the records of all four controllers.
			if (pad->GetConnected()) pads.push_back(pad);
		}
		return pads;
	}
}
