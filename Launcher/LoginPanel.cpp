#include "LoginPanel.h"

#include <nlohmann/json.hpp>

#include "Classes/Core/Thread.h"
#include "Classes/Core/Timer.h"
#include "Classes/Core/Unicode.h"
#include "Classes/Files/System.h"
#include "Classes/GUI/Button.h"
#include "Classes/GUI/Interface.h"
#include "Classes/GUI/Label.h"
#include "Classes/GUI/Panel.h"
#include "Classes/GUI/TextField.h"
#include "Classes/Pixmap/Icon.h"
#include "Classes/Window/Display.h"
#include "Classes/Window/Event.h"
#include "Classes/Window/KeyCodes.h"
#include "Classes/Window/Window.h"
#include "InstallPanel.h"
#include "Launcher.h"
#include "LauncherMessages.h"
#include "LinkLabel.h"
#include "SidePanel.h"

namespace Orvex::Hub
{
	namespace
	{
		constexpr int32_t LoginFormWidth = 300;
		constexpr int32_t FieldWidth = 260;
		constexpr int32_t FieldHeight = 26;
		constexpr int32_t LoginCaptionHeight = 20;
		constexpr int32_t ButtonWidth = 120;
		constexpr int32_t ButtonHeight = 32;
		constexpr int32_t SpinnerSize = 64;
		constexpr float SpinnerScale = 0.75f;
		// Every change of the text is an action, so the button follows the fields as they are
		// typed; Enter is an action of its own (one without the changed text), which signs in.
		constexpr int32_t FieldStyle = TEXTFIELD_ACTIONONENTER | TEXTFIELD_ACTIONONCHANGE;

		// The spinner sits a quarter of the height above the bottom, under the gear.
		int32_t SpinnerTop(int32_t height)
		{
			return static_cast<int32_t>(height * 0.75f - SpinnerSize / 2);
		}

		nlohmann::json& Value(UserData& userdata)
		{
			nlohmann::json& data = userdata.Get();
			if (!data.is_object()) data = nlohmann::json::object();
			return data;
		}

		// The number as a 32-bit integer, or null when it is no number.
		nlohmann::json IntegerOf(const nlohmann::json& object, const char* key)
		{
			const auto found = object.find(key);
			if (found == object.end() || !found->is_number()) return nullptr;
			return static_cast<int32_t>(found->get<double>());
		}
	}

	LoginInfo::LoginInfo() = default;

	LoginInfo::~LoginInfo() = default;

	void LoginPanel::Build(int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Widget> parent)
	{
		if (!parent) return;
		panel = CreatePanel(0, 0, LoginFormWidth, parent->ClientSize().y, parent);
		if (!panel) return;
		panel->SetLayout(1, 0, 1, 1);
		const int32_t w = panel->ClientSize().x;
		const int32_t left = w / 2 - FieldWidth / 2;

		usernameField = CreateTextField(left, 120, FieldWidth, FieldHeight, panel, FieldStyle);
		CreateLabel(u"Username:", left, 120 - LoginCaptionHeight, FieldWidth, LoginCaptionHeight, panel);
		passwordField = CreateTextField(left, 184, FieldWidth, FieldHeight, panel, FieldStyle | TEXTFIELD_PASSWORD);
		CreateLabel(u"Password:", left, 184 - LoginCaptionHeight, FieldWidth, LoginCaptionHeight, panel);

		const int32_t panelwidth = panel->GetSize().x;
		lostPasswordLink = CreateLinkLabel(u"Lost password?", left, 228, FieldWidth, FieldHeight, panel, LABEL_CENTER);
		lostPasswordLink->SetShape((panelwidth - lostPasswordLink->GetSize().x) / 2, 228, lostPasswordLink->GetSize().x, lostPasswordLink->GetSize().y);
		createAccountLink = CreateLinkLabel(u"Create account", left, 260, FieldWidth, FieldHeight, panel, LABEL_CENTER);
		createAccountLink->SetShape((panelwidth - createAccountLink->GetSize().x) / 2, 260, createAccountLink->GetSize().x, createAccountLink->GetSize().y);

		loginButton = CreateButton(u"Log in", (panelwidth - ButtonWidth) / 2, 300, ButtonWidth, ButtonHeight, panel, BUTTON_OK);
		loginButton->Disable();

		auto logo = CreatePanel(w / 2 - 100, 12, 200, 48, panel);
		logo->SetColor(0, 0, 0, 0, 0);
		logo->SetIcon(LoadIcon(u"Icons/orvex.svg"), 0, 0.2f);

		const std::shared_ptr<Widget> root = parent->GetInterface() ? parent->GetInterface()->root : parent;
		const iVec2 rootsize = root->GetSize();
		overlay = CreatePanel(0, 0, rootsize.x, rootsize.y, root);
		overlay->SetColor(root->GetColor(0), 0);
		float displayscale = 1.0f;
		if (launcher.window && launcher.window->GetDisplay()) displayscale = launcher.window->GetDisplay()->GetScale();
		overlay->SetIcon(LoadIcon(u"Icons/gearicon.svg"), 0, 0.45f * displayscale);
		overlay->SetLayout(1, 1, 1, 1);
		overlay->SetHidden(true);

		const iVec2 area = overlay->GetSize();
		spinner = CreatePanel(area.x / 2 - SpinnerSize / 2, SpinnerTop(area.y), SpinnerSize, SpinnerSize, root);
		spinner->SetColor(0, 0, 0, 0, 0);

		spinnerFrames.assign(SpinnerFrameCount, nullptr);
		for (int32_t i = 1; i <= SpinnerFrameCount; ++i)
		{
			spinnerFrames[static_cast<std::size_t>(i - 1)] = LoadIcon(WString(u"Icons/spinner/") + Utf8ToUtf16(std::to_string(i)) + WString(u".svg"));
		}
		spinnerTimer = CreateTimer(SpinnerInterval);
		lastSpinnerTick = 0;
		spinnerIndex = 0;
		spinner->SetIcon(spinnerFrames[0], 0, SpinnerScale);

		if (launcher.window) Listen(EVENT_WINDOWSIZE, launcher.window);
		if (spinnerTimer) Listen(EVENT_TIMERTICK, spinnerTimer);
		Listen(EVENT_WIDGETACTION, usernameField);
		Listen(EVENT_WIDGETACTION, passwordField);
		Listen(EVENT_WIDGETACTION, loginButton);
		Listen(EVENT_WIDGETACTION, lostPasswordLink);
		Listen(EVENT_WIDGETACTION, createAccountLink);
	}

	void LoginPanel::StartLogin()
	{
		auto info = std::make_shared<LoginInfo>();
		info->username = usernameField->GetText();
		info->password = passwordField->GetText();
		const nlohmann::json& data = launcher.userdata.Get();
		if (data.is_object())
		{
			const auto token = data.find("authenticationToken");
			if (token != data.end() && token->is_string())
			{
				info->token = token->get<std::string>();
				info->storedToken = true;
			}
		}
		info->webclient = launcher.webclient;
		info->website = launcher.launchersettings.website;
		// The busy view first: hiding a widget under the pointer resets the cursor, and the
		// window then takes its pending messages, timer ticks among them. With the poll timer
		// already running, a quick result was taken in there and the rest of this hid the form
		// it had just brought back.
		overlay->SetHidden(false);
		panel->SetHidden(true);
		if (launcher.background) launcher.background->SetHidden(true);
		loginThread = CreateThread(&LoginPanel::LoginThread, info, true);
		pollTimer = CreateTimer(PollInterval);
		if (pollTimer) Listen(EVENT_TIMERTICK, pollTimer);
	}

	std::shared_ptr<Object> LoginPanel::LoginThread(std::shared_ptr<Object> argument)
	{
		const auto info = argument ? argument->CastTo<LoginInfo>() : nullptr;
		if (!info) return argument;
		if (!Launcher::IsOnline(info->website))
		{
			info->error = LauncherMessages::NoConnection;
			return info;
		}
		if (info->token.empty())
		{
			// The web client is only read once set up, so the worker may use it as it is.
			bool refused = false;
			info->token = info->webclient.RequestAccessToken(info->username.Trim(), info->password.Trim(), "profile", &refused);
			if (info->token.empty())
			{
				// Only a site that judged the password can say it was wrong.
				info->error = refused ? LauncherMessages::AuthenticationFailed : LauncherMessages::SiteUnreachable;
				return info;
			}
		}
		if (!GetUserInfo(*info)) info->error = info->rejected ? LauncherMessages::UserInfoFailed : LauncherMessages::SiteUnreachable;
		return info;
	}

	bool LoginPanel::GetUserInfo(LoginInfo& info)
	{
		bool answered = false;
		nlohmann::json reply = info.webclient.CommunityGet("/core/me", info.token, String(), &answered);
		if (reply.is_object())
		{
			info.userInfo = std::make_unique<nlohmann::json>(std::move(reply));
			return true;
		}
		// Only a site that answered can have refused the token; without an answer it may
		// still be good, and the next start tries it again.
		info.rejected = answered;
		return false;
	}

	void LoginPanel::SpinnerTick()
	{
		if (spinner->GetHidden(true)) return;
		const uint64_t now = Millisecs();
		// A tick that comes late (the GUI thread was busy) restarts the clock without jumping.
		if (lastSpinnerTick != 0 && now - lastSpinnerTick > static_cast<uint64_t>(spinnerTimer->interval * 1.5))
		{
			lastSpinnerTick = now;
			return;
		}
		lastSpinnerTick = now;
		spinnerIndex = (spinnerIndex + 1) % SpinnerFrameCount;
		spinner->SetIcon(spinnerFrames[static_cast<std::size_t>(spinnerIndex)], 0, SpinnerScale);
	}

	void LoginPanel::TakeResult()
	{
		const std::shared_ptr<Object> result = loginThread->GetResult();
		auto info = result ? result->CastTo<LoginInfo>() : nullptr;
		loginThread.reset();
		pollTimer.reset();
		if (!info) info = std::make_shared<LoginInfo>();
		info->password.clear();

		if (!info->error.empty())
		{
			if (launcher.sidepanel) launcher.sidepanel->SetUserInfo(nullptr);
			// A token the site refused goes, and so does every sign-in when none was stored; a
			// stored token that met no answer stays for the next start.
			if (info->rejected || !info->storedToken)
			{
				launcher.userdata.ForgetSignIn();
			}
			Notify(info->error, WString(LauncherMessages::ConnectionErrorCaption), true);
			if (launcher.background) launcher.background->SetHidden(false);
			panel->SetHidden(false);
		}
		else
		{
			nlohmann::json& data = Value(launcher.userdata);
			const nlohmann::json& profile = *info->userInfo;
			data["id"] = IntegerOf(profile, "id");
			const auto group = profile.find("primaryGroup");
			data["group"] = group != profile.end() && group->is_object() ? IntegerOf(*group, "id") : nlohmann::json(nullptr);
			data["authenticationToken"] = info->token;
			launcher.userdata.Save();
			if (launcher.sidepanel) launcher.sidepanel->SetUserInfo(profile);
			panel->SetHidden(true);
			if (launcher.background) launcher.background->SetHidden(true);
			if (launcher.sidepanel && launcher.sidepanel->panel) launcher.sidepanel->panel->SetHidden(false);
			if (launcher.content) launcher.content->SetHidden(false);
			launcher.userdata.Save();
			if (launcher.installpanel) launcher.installpanel->CheckVersions();
		}

		if (launcher.sidepanel && !launcher.sidepanel->items.empty())
		{
			const Event select(EVENT_MOUSEDOWN, launcher.sidepanel->items.front(), MOUSE_LEFT, iVec2(0, 0), iVec2(0, 0), nullptr, WString());
			launcher.sidepanel->HandleEvent(select);
		}
		overlay->SetHidden(true);
	}

	bool LoginPanel::HandleEvent(const Event& event)
	{
		if (event.id == EVENT_WINDOWSIZE && launcher.window && event.source == launcher.window && spinner)
		{
			const std::shared_ptr<Widget> parent = spinner->GetParent();
			if (parent)
			{
				// Listeners hear of the size before the interface lays itself out again.
				parent->UpdateLayout();
				const iVec2 area = parent->GetSize();
				const iVec2 size = spinner->GetSize();
				spinner->SetShape((area.x - size.x) / 2, static_cast<int32_t>(area.y * 0.75f - size.y / 2), size.x, size.y);
			}
		}
		if (spinnerTimer && event.source == spinnerTimer)
		{
			SpinnerTick();
			return false;
		}
		if (!event.source) return true;
		if (event.source == usernameField || event.source == passwordField)
		{
			// Blanks count as text here; the request trims them.
			const bool filled = !usernameField->GetText().empty() && !passwordField->GetText().empty();
			if (filled) loginButton->Enable();
			else loginButton->Disable();
			// Enter in either field does what the button would.
			if (!event.extra && filled && !loginThread) StartLogin();
		}
		else if (event.source == loginButton)
		{
			if (loginThread) return false;
			StartLogin();
		}
		else if (pollTimer && event.source == pollTimer)
		{
			if (loginThread && loginThread->GetState() == Thread::FINISHED) TakeResult();
		}
		else if (event.source == lostPasswordLink)
		{
			RunFile(Utf8ToUtf16(launcher.launchersettings.website + String("community/lostpassword/")));
		}
		else if (event.source == createAccountLink)
		{
			RunFile(Utf8ToUtf16(launcher.launchersettings.website + String("community/register/")));
		}
		return true;
	}
}
