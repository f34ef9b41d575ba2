#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "Classes/Core/String.h"
#include "Classes/Core/WString.h"
#include "Page.h"
#include "WebClient.h"

namespace Orvex
{
	class Button;
	class Icon;
	class Label;
	class TextField;
	class Thread;
	class Timer;
}

namespace Orvex::Hub
{
	// What a sign-in hands to its worker and gets back. The GUI thread fills the first three
	// before the worker starts and reads the rest only after the worker has ended, so the record
	// needs no lock. The worker never touches the user data: what the sign-in changes there is
	// recorded here and applied by the GUI thread when it takes the result.
	class LoginInfo : public Object
	{
	public:
		WString username;
		// Kept only as long as the record: never printed, cleared once the result is taken.
		WString password;
		// The stored token when there is one, else the one the token request gave.
		String token;
		// The failure's message; empty when the sign-in succeeded.
		WString error;
		// The "/core/me" reply object; null until it arrives.
		std::unique_ptr<nlohmann::json> userInfo;
		// The token came from the user data (no token request was made).
		bool storedToken = false;
		// The site answered and refused the token: the stored one must go.
		bool rejected = false;
		// The worker's own copies of the web client and the site address: the launcher may be
		// gone before the worker ends (a window closed mid sign-in, a test starting another).
		WebClient webclient;
		String website;

		LoginInfo();
		~LoginInfo() override;
	};

	// The sign-in form left of the background panel, and the busy overlay with its spinner that
	// covers the window while a sign-in runs on a worker. After a sign-in the side navigation
	// and the content area take the window; after a failure a message says why and the form comes
	// back with what was typed.
	class LoginPanel : public Page
	{
	public:
		// Spinner frames and how often they change.
		static constexpr int32_t SpinnerFrameCount = 12;
		static constexpr int32_t SpinnerInterval = 100;
		static constexpr int32_t PollInterval = 200;

		// Millisecs at the last spinner tick; 0 before the first.
		uint64_t lastSpinnerTick = 0;
		std::shared_ptr<Panel> overlay;
		std::shared_ptr<TextField> usernameField;
		std::shared_ptr<TextField> passwordField;
		std::shared_ptr<Button> loginButton;
		std::shared_ptr<Label> lostPasswordLink;
		std::shared_ptr<Label> createAccountLink;
		std::shared_ptr<Panel> spinner;
		// Set from StartLogin until the result is taken: at most one sign-in runs.
		std::shared_ptr<Thread> loginThread;
		std::shared_ptr<Timer> pollTimer;
		std::shared_ptr<Timer> spinnerTimer;
		int32_t spinnerIndex = 0;
		std::vector<std::shared_ptr<Icon>> spinnerFrames;

		using Page::Page;

		bool HandleEvent(const Event& event) override;
		// Starts a sign-in with the fields' texts, or with the stored token when there is one.
		// Callers make sure none runs.
		virtual void StartLogin();
		// The form sits at the parent's top left, 300 wide and as tall as the parent; the overlay
		// and the spinner go on the interface's root.
		void Build(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent) override;

		// The worker: takes a LoginInfo and gives it back filled.
		static std::shared_ptr<Object> LoginThread(std::shared_ptr<Object> argument);
		// The profile request for the record's token; on the worker. False when it failed, with
		// the record's rejected set when the site answered.
		static bool GetUserInfo(LoginInfo& info);

	private:
		void SpinnerTick();
		void TakeResult();
	};
}
