#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <Orvex.h>
#include <Classes/GUI/TextField.h>
#include <Platform/Dialogs.h>
#include <Platform/HeadlessDisplay.h>
#include <Classes/Files/WebCache.h>

#include "HttpTestServer.h"
#include "InstallPanel.h"
#include "Launcher.h"
#include "LauncherTestSupport.h"
#include "LoginPanel.h"
#include "SettingsPanel.h"
#include "SidePanel.h"
#include "TestCertificates.h"
#include "UserData.h"
#include "TestPaths.h"

using namespace Orvex;
using LauncherTest::HttpTestServer;

namespace
{
	constexpr char Token[] = "tok-8f2a";

	// The launcher started on a simulated desktop against a community site on loopback that
	// knows one account ("tester", "pw") and one token.
	class LoginPanelTest : public LauncherTest::TempHomeTest
	{
	protected:
		Hub::LauncherSettings settings;
		std::string profile = R"({"id": 12, "name": "Tester", "primaryGroup": {"id": 4}, "profileUrl": "https://site/u/12"})";
		std::unique_ptr<Hub::Launcher> launcher;
		std::filesystem::path oldfolder;
		// Last, so it is destroyed first: its thread may still be answering a stalled request with
		// the members above when the test ends, and its destructor waits for that.
		HttpTestServer server;

		void SetUp() override
		{
			TempHomeTest::SetUp();
			// Icons are read relative to the working folder, as beside the installed program.
			oldfolder = std::filesystem::current_path();
			std::filesystem::current_path(OrvexTest::TestPath("ORVEX_LAUNCHER_DIR"));
			Platform::SetInteractive(false);
			SetPrintEnabled(true);
			auto backend = Platform::CreateHeadlessDisplayBackend();
			backend->frametop = 0;
			backend->frameside = 0;
			GetGameEngine()->SetDisplayBackend(std::move(backend));
			PeekEvent();
			FlushEvents();
			settings.website = server.Base();
			settings.stallseconds = 2;
			server.handler = [this](const HttpTestServer::Request& request) -> HttpTestServer::Reply {
				if (request.method == "POST" && request.target == "/community/oauth/token/")
				{
					if (request.body.find("username=tester&password=pw&") == 0) return {200, std::string(R"({"access_token": ")") + Token + "\"}"};
					return {400, R"({"error": "invalid_grant"})"};
				}
				if (request.target == "/community/api/core/me")
				{
					if (request.headers.count("authorization") && request.headers.at("authorization") == std::string("Bearer ") + Token) return {200, profile};
					return {401, R"({"errorMessage": "Invalid token."})"};
				}
				return {404, "{}"};
			};
		}

		void TearDown() override
		{
			launcher.reset();
			PeekEvent();
			FlushEvents();
			std::filesystem::current_path(oldfolder);
			TempHomeTest::TearDown();
		}

		// Start-up's own lines are swallowed unless the test captures them itself.
		void Start(bool capture = true)
		{
			launcher = std::make_unique<Hub::Launcher>(settings);
			int exitcode = 0;
			if (capture) testing::internal::CaptureStdout();
			ASSERT_TRUE(launcher->Start(exitcode));
			if (capture) testing::internal::GetCapturedStdout();
		}

		Hub::LoginPanel& Page() { return *launcher->loginpanel; }

		// As typing does: the text changes and the field reports it.
		void Type(const std::shared_ptr<TextField>& field, const WString& text)
		{
			field->SetText(text);
			EmitEvent(EVENT_WIDGETACTION, field, 0, 0, 0, 0, 0, std::make_shared<WString>(text));
		}

		void Click(const std::shared_ptr<Widget>& widget)
		{
			EmitEvent(EVENT_WIDGETACTION, widget);
		}

		// Runs the pump until the sign-in's result has been taken.
		bool WaitForResult()
		{
			const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
			while (Page().loginThread && std::chrono::steady_clock::now() < end)
			{
				PeekEvent();
				FlushEvents();
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
			}
			return !Page().loginThread;
		}

		std::size_t Posts()
		{
			std::size_t n = 0;
			for (const auto& request : server.Requests()) n += request.method == "POST";
			return n;
		}

		nlohmann::json StoredUser()
		{
			Hub::UserData stored(settings.userdatakey);
			stored.Load();
			return stored.Get();
		}
	};
}

TEST_F(LoginPanelTest, FormLayoutAndTheButtonFollowingTheFields)
{
	Start();
	Hub::LoginPanel& page = Page();
	EXPECT_EQ(page.panel->GetSize(), iVec2(300, 600));
	EXPECT_EQ(page.usernameField->GetPosition(), iVec2(20, 120));
	EXPECT_EQ(page.passwordField->GetPosition(), iVec2(20, 184));
	EXPECT_EQ(page.loginButton->GetPosition(), iVec2(90, 300));
	EXPECT_EQ(page.loginButton->GetText(), u"Log in");
	const int32_t linkx = page.lostPasswordLink->GetPosition().x;
	EXPECT_EQ(linkx, (300 - page.lostPasswordLink->GetSize().x) / 2);
	EXPECT_TRUE(page.overlay->GetHidden());
	EXPECT_FALSE(page.panel->GetHidden(true));
	EXPECT_EQ(page.spinner->GetPosition(), iVec2(960 / 2 - 32, 600 * 3 / 4 - 32));
	ASSERT_EQ(page.spinnerFrames.size(), 12u);
	for (const auto& frame : page.spinnerFrames) EXPECT_NE(frame, nullptr);

	EXPECT_TRUE(page.loginButton->GetDisabled());
	Type(page.usernameField, u"tester");
	EXPECT_TRUE(page.loginButton->GetDisabled());
	Type(page.passwordField, u" ");
	EXPECT_FALSE(page.loginButton->GetDisabled());
	Type(page.usernameField, u"");
	EXPECT_TRUE(page.loginButton->GetDisabled());

	// Enter in either field signs in, once both are filled.
	page.passwordField->HandleEnterKey();
	EXPECT_EQ(page.loginThread, nullptr);
	Type(page.usernameField, u"tester");
	page.usernameField->HandleEnterKey();
	ASSERT_NE(page.loginThread, nullptr);
	ASSERT_TRUE(WaitForResult());

	// Resizing keeps the spinner centred at three quarters of the height.
	launcher->window->SetShape(0, 0, 1200, 800);
	PeekEvent();
	EmitEvent(EVENT_WINDOWSIZE, launcher->window, 0, 0, 0, 1200, 800);
	FlushEvents();
	EXPECT_EQ(page.spinner->GetPosition(), iVec2(600 - 32, 600 - 32));
}

TEST_F(LoginPanelTest, SignInStoresTheTokenAndShowsTheProjectsPage)
{
	Start();
	Hub::LoginPanel& page = Page();
	Type(page.usernameField, u"  tester ");
	Type(page.passwordField, u"pw ");
	Click(page.loginButton);
	ASSERT_NE(page.loginThread, nullptr);
	EXPECT_FALSE(page.overlay->GetHidden());
	EXPECT_TRUE(page.panel->GetHidden());
	EXPECT_TRUE(launcher->background->GetHidden());
	// A second click while it runs starts nothing.
	const auto running = page.loginThread;
	Click(page.loginButton);
	EXPECT_EQ(page.loginThread, running);
	ASSERT_TRUE(WaitForResult());

	// The token request, the profile, then the updates page's version list with the new token.
	std::vector<std::string> log;
	for (const auto& request : server.Requests()) log.push_back(request.method + " " + request.target);
	EXPECT_EQ(log, (std::vector<std::string>{"GET /appdata/orvex/appinfo.json", "POST /community/oauth/token/", "GET /community/api/core/me",
					   std::string("GET /appdata/orvex/?action=getversions&authtoken=") + Token + "&clientversion=1.01"}));
	EXPECT_TRUE(page.overlay->GetHidden());
	EXPECT_TRUE(page.panel->GetHidden());
	EXPECT_FALSE(launcher->sidepanel->panel->GetHidden());
	EXPECT_FALSE(launcher->content->GetHidden());
	EXPECT_EQ(launcher->sidepanel->nameLabel->GetText(), u"Tester");
	EXPECT_EQ(launcher->sidepanel->accountLabel->GetText(), u"Admin account");
	const auto& pages = launcher->content->GetKids();
	for (std::size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i]->GetHidden(), i != 0) << i;

	const nlohmann::json stored = StoredUser();
	EXPECT_EQ(stored["authenticationToken"], Token);
	EXPECT_EQ(stored["id"], 12);
	EXPECT_EQ(stored["group"], 4);
}

TEST_F(LoginPanelTest, StoredTokenSignsInAtStartWithoutATokenRequest)
{
	profile = R"({"name": "NoIds"})";
	{
		Hub::UserData stored(settings.userdatakey);
		stored.Get() = {{"authenticationToken", Token}, {"id", 3}, {"group", 9}};
		ASSERT_TRUE(stored.Save());
	}
	Start();
	EXPECT_NE(Page().loginThread, nullptr);
	EXPECT_FALSE(Page().overlay->GetHidden());
	ASSERT_TRUE(WaitForResult());
	EXPECT_EQ(Posts(), 0u);
	EXPECT_FALSE(launcher->sidepanel->panel->GetHidden());
	// A reply without "id" or "primaryGroup" still signs in; the user data then holds null.
	const nlohmann::json stored = StoredUser();
	EXPECT_EQ(stored["authenticationToken"], Token);
	EXPECT_TRUE(stored["id"].is_null());
	EXPECT_TRUE(stored["group"].is_null());
}

TEST_F(LoginPanelTest, RejectedStoredTokenIsDroppedAndTheFormComesBack)
{
	{
		Hub::UserData stored(settings.userdatakey);
		stored.Get() = {{"authenticationToken", "old"}, {"id", 3}};
		ASSERT_TRUE(stored.Save());
	}
	testing::internal::CaptureStderr();
	testing::internal::CaptureStdout();
	Start(false);
	Type(Page().usernameField, u"typed");
	ASSERT_TRUE(WaitForResult());
	EXPECT_NE(testing::internal::GetCapturedStdout().find("Error: Invalid token."), std::string::npos);
	const std::string shown = testing::internal::GetCapturedStderr();
	EXPECT_NE(shown.find("Failed to retrieve user info."), std::string::npos);
	EXPECT_NE(shown.find("Connection Error"), std::string::npos);
	EXPECT_EQ(Posts(), 0u);
	EXPECT_FALSE(Page().panel->GetHidden());
	EXPECT_FALSE(launcher->background->GetHidden());
	EXPECT_TRUE(Page().overlay->GetHidden());
	EXPECT_TRUE(launcher->sidepanel->panel->GetHidden());
	EXPECT_EQ(Page().usernameField->GetText(), u"typed");
	EXPECT_FALSE(StoredUser().contains("authenticationToken"));
}

TEST_F(LoginPanelTest, StoredTokenWithoutAnAnswerIsKept)
{
	{
		Hub::UserData stored(settings.userdatakey);
		stored.Get() = {{"authenticationToken", Token}};
		ASSERT_TRUE(stored.Save());
	}
	// The reply comes only after the client has given up waiting (the wait is bounded only
	// against a test that ends without releasing it).
	settings.stallseconds = 1;
	const HttpTestServer::Answer answer = server.handler.Get();
	std::atomic<bool> unreadable{false};
	std::promise<void> release;
	const std::shared_future<void> released = release.get_future().share();
	server.handler = [answer, &unreadable, released](const HttpTestServer::Request& request) -> HttpTestServer::Reply {
		if (request.target == "/community/api/core/me")
		{
			if (unreadable) return {200, "<html>busy</html>"};
			released.wait_for(std::chrono::seconds(60));
		}
		return answer(request);
	};
	testing::internal::CaptureStderr();
	Start();
	ASSERT_TRUE(WaitForResult());
	release.set_value();
	EXPECT_NE(testing::internal::GetCapturedStderr().find("The sign-in site could not be reached. Please check your connection and try again."), std::string::npos);
	EXPECT_FALSE(Page().panel->GetHidden());
	EXPECT_EQ(StoredUser()["authenticationToken"], Token);

	// An unreadable profile is no refusal either; this one gets its answer in time.
	unreadable = true;
	settings.stallseconds = 5;
	launcher.reset();
	PeekEvent();
	FlushEvents();
	testing::internal::CaptureStderr();
	Start();
	ASSERT_TRUE(WaitForResult());
	EXPECT_NE(testing::internal::GetCapturedStderr().find("could not be reached"), std::string::npos);
	EXPECT_EQ(StoredUser()["authenticationToken"], Token);
}

TEST_F(LoginPanelTest, AWorkerOutlivingItsLauncherUsesNothingOfIt)
{
	// The token request is held until the launcher that asked for it is gone; the worker then
	// goes on to the profile request, which needs the web client again.
	const HttpTestServer::Answer answer = server.handler.Get();
	std::promise<void> release;
	const std::shared_future<void> released = release.get_future().share();
	std::atomic<bool> asked{false};
	server.handler = [answer, released, &asked](const HttpTestServer::Request& request) -> HttpTestServer::Reply {
		if (request.method == "POST")
		{
			asked = true;
			released.wait_for(std::chrono::seconds(60));
		}
		return answer(request);
	};
	settings.stallseconds = 30;
	Start();
	Type(Page().usernameField, u"tester");
	Type(Page().passwordField, u"pw");
	Click(Page().loginButton);
	const std::shared_ptr<Thread> worker = Page().loginThread;
	ASSERT_NE(worker, nullptr);
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (!asked && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
	ASSERT_TRUE(asked);
	launcher.reset();
	PeekEvent();
	FlushEvents();
	// The address sanitizer build reports any use of the freed launcher from here on.
	release.set_value();
	worker->Wait();
	const auto info = worker->GetResult() ? worker->GetResult()->CastTo<Hub::LoginInfo>() : nullptr;
	ASSERT_NE(info, nullptr);
	EXPECT_TRUE(info->error.empty());
	EXPECT_EQ(info->token, Token);
	ASSERT_NE(info->userInfo, nullptr);
	EXPECT_EQ((*info->userInfo)["name"], "Tester");
}

TEST_F(LoginPanelTest, RefusedPasswordFailsAuthentication)
{
	Start();
	Type(Page().usernameField, u"tester");
	Type(Page().passwordField, u"wrong");
	testing::internal::CaptureStderr();
	Click(Page().loginButton);
	ASSERT_TRUE(WaitForResult());
	EXPECT_NE(testing::internal::GetCapturedStderr().find("Authentication failed."), std::string::npos);
	EXPECT_EQ(server.Requests().back().method, "POST");
	EXPECT_FALSE(Page().panel->GetHidden());
	EXPECT_EQ(Page().passwordField->GetText(), u"wrong");
	EXPECT_FALSE(StoredUser().contains("authenticationToken"));
}

TEST_F(LoginPanelTest, OnlyARefusalSaysAuthenticationFailed)
{
	struct Case
	{
		const char* what;
		HttpTestServer::Reply reply;
		bool silent;
		const char* shown;
	};
	const char* unreachable = "The sign-in site could not be reached. Please check your connection and try again.";
	HttpTestServer::Reply cut{200, R"({"access_token": "tok"})"};
	cut.cut = true;
	cut.sent = 5;
	const Case cases[] = {
		{"refused", {400, R"({"error": "invalid_grant"})"}, false, "Authentication failed."},
		{"no token in the reply object", {200, R"({"access_token": 5})"}, false, "Authentication failed."},
		{"unreadable", {200, "<html>maintenance</html>"}, false, unreachable},
		{"server error page", {502, "<html>Bad Gateway</html>"}, false, unreachable},
		{"broken off", cut, false, unreachable},
		{"never answered", {}, true, unreachable},
	};
	Start();
	for (const Case& c : cases)
	{
		server.handler = [&c](const HttpTestServer::Request&) { return c.reply; };
		server.silent = c.silent;
		Type(Page().usernameField, u"tester");
		Type(Page().passwordField, u"pw");
		testing::internal::CaptureStderr();
		Click(Page().loginButton);
		ASSERT_TRUE(WaitForResult()) << c.what;
		const std::string shown = testing::internal::GetCapturedStderr();
		EXPECT_NE(shown.find(c.shown), std::string::npos) << c.what << ": " << shown;
		if (std::string(c.shown) == unreachable) EXPECT_EQ(shown.find("Authentication failed."), std::string::npos) << c.what;
		EXPECT_FALSE(Page().panel->GetHidden()) << c.what;
	}
	server.silent = false;
}

TEST_F(LoginPanelTest, SpinnerAdvancesWrapsAndHoldsOnLateOrHiddenTicks)
{
	Start();
	Hub::LoginPanel& page = Page();
	page.overlay->SetHidden(false);
	// The spinner lies under the frame panels while they are shown; a sign-in hides them.
	page.panel->SetHidden(true);
	launcher->background->SetHidden(true);
	const auto tick = [&] { EmitEvent(EVENT_TIMERTICK, page.spinnerTimer); };
	// Real ticks may come in between, so each step is checked against the frame before it.
	page.spinnerIndex = 0;
	for (int32_t n = 1; n <= 12; ++n)
	{
		const int32_t before = page.spinnerIndex;
		page.lastSpinnerTick = 0;
		tick();
		EXPECT_EQ(page.spinnerIndex, (before + 1) % 12);
	}
	page.spinnerIndex = 11;
	page.lastSpinnerTick = 0;
	tick();
	EXPECT_EQ(page.spinnerIndex, 0) << "frame 12 wraps to frame 1";
	// Late: more than 1.5 intervals since the last tick keeps the frame.
	page.lastSpinnerTick = Millisecs() - 500;
	tick();
	EXPECT_EQ(page.spinnerIndex, 0);
	tick();
	EXPECT_EQ(page.spinnerIndex, 1);
	page.spinner->GetParent()->SetHidden(true);
	page.lastSpinnerTick = 0;
	tick();
	EXPECT_EQ(page.spinnerIndex, 1);
}

TEST_F(LoginPanelTest, WithoutAnyNetworkTheSignInSaysSo)
{
	if (std::system("unshare -n true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no network namespaces here";
	GTEST_FLAG_SET(death_test_style, "fast");
	// In a network namespace of its own no interface is up, not even loopback.
	EXPECT_EXIT(
		{
			if (unshare(CLONE_NEWNET) != 0) std::_Exit(3);
			Start();
			if (launcher->IsOnline()) std::_Exit(4);
			Type(Page().usernameField, u"tester");
			Type(Page().passwordField, u"pw");
			Click(Page().loginButton);
			if (!WaitForResult() || Page().panel->GetHidden()) std::_Exit(5);
			std::fflush(stderr);
			std::_Exit(server.Requests().size() == 0 ? 0 : 6);
		},
		testing::ExitedWithCode(0), "No Internet connection\\.");
}

TEST_F(LoginPanelTest, SignOutAsksFirstThenStopsTheUpdateAndBringsTheFormBack)
{
	profile = R"({"id": 12, "name": "  Tester Two ", "primaryGroup": {"id": 4}})";
	Start();
	Type(Page().usernameField, u"tester");
	Type(Page().passwordField, u"pw");
	Click(Page().loginButton);
	ASSERT_TRUE(WaitForResult());
	ASSERT_FALSE(launcher->content->GetHidden());

	// A box that answers as the file says and notes what it was asked.
	const std::string oldpath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
	const char* olddisplay = std::getenv("DISPLAY");
	const std::string display = olddisplay ? olddisplay : "";
	const bool quiet = std::getenv("ORVEX_NONINTERACTIVE") != nullptr;
	LauncherTest::WriteText(home / "bin/zenity", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$HOME/zenity.log\"\nexit $(cat \"$HOME/answer\")\n");
	std::filesystem::permissions(home / "bin/zenity", std::filesystem::perms::owner_all);
	setenv("PATH", ((home / "bin").string() + ":" + oldpath).c_str(), 1);
	setenv("DISPLAY", ":none", 1);
	unsetenv("ORVEX_NONINTERACTIVE");
	Platform::SetInteractive(true);

	// An update running in the updates page, its progress shown.
	Hub::InstallPanel& updates = *launcher->installpanel;
	auto job = std::make_shared<Hub::InstallPanel::DownloadInfo>();
	updates.job = job;
	updates.installedView->SetHidden(false);
	updates.progressBar->SetHidden(false);
	updates.cancelButton->SetHidden(false);
	updates.updateButton->SetHidden(true);
	const auto press = [&](const char* answer) {
		LauncherTest::WriteText(home / "answer", answer);
		std::filesystem::remove(home / "zenity.log");
		EmitEvent(EVENT_WIDGETACTION, launcher->settingspanel->signOutButton);
		while (PeekEvent()) launcher->Dispatch(WaitEvent());
	};

	press("1");
	EXPECT_EQ(LauncherTest::ReadText(home / "zenity.log"), "--question\n--title=Sign out\n--text=Sign out of your account?\n--no-markup\n--ok-label=OK\n--cancel-label=Cancel\n");
	EXPECT_EQ(updates.job, job);
	EXPECT_FALSE(job->cancel);
	EXPECT_EQ(StoredUser()["authenticationToken"], Token);
	EXPECT_FALSE(launcher->content->GetHidden());
	EXPECT_TRUE(Page().panel->GetHidden());

	press("0");
	Platform::SetInteractive(false);
	setenv("PATH", oldpath.c_str(), 1);
	setenv("DISPLAY", display.c_str(), 1);
	if (quiet) setenv("ORVEX_NONINTERACTIVE", "1", 1);
	EXPECT_NE(LauncherTest::ReadText(home / "zenity.log"), "");
	EXPECT_TRUE(job->cancel);
	EXPECT_EQ(updates.job, nullptr);
	// The updates page is back from its progress view, as after its own Cancel.
	EXPECT_TRUE(updates.progressBar->GetHidden());
	EXPECT_TRUE(updates.cancelButton->GetHidden());
	EXPECT_FALSE(updates.updateButton->GetHidden());
	// Only the token goes; the profile's ids stay.
	const nlohmann::json stored = StoredUser();
	EXPECT_FALSE(stored.contains("authenticationToken"));
	EXPECT_EQ(stored["id"], 12);
	EXPECT_FALSE(Page().panel->GetHidden());
	EXPECT_FALSE(launcher->background->GetHidden());
	EXPECT_TRUE(launcher->sidepanel->panel->GetHidden());
	EXPECT_TRUE(launcher->content->GetHidden());
	EXPECT_EQ(Page().usernameField->GetText(), u"tester two");
	EXPECT_EQ(Page().usernameField->GetCaret(), 0);
	EXPECT_EQ(Page().usernameField->GetSelectionOffset(), 0);
	EXPECT_EQ(Page().passwordField->GetText(), u"");
	EXPECT_EQ(launcher->ui->GetFocus(), Page().passwordField);
}

TEST_F(LoginPanelTest, OverHttpsOnlyTheConfiguredAuthorityIsTrusted)
{
	LauncherTest::TestCertificates site;
	LauncherTest::TestCertificates other;
	if (!site.Make(home / "certs", "site") || !other.Make(home / "certs", "other")) GTEST_SKIP() << "openssl cannot make certificates here";
	ASSERT_TRUE(server.UseTls(site.certificate.string(), site.key.string()));
	// The site's photo: a white 200 by 200 square in the middle of a black 300 by 200 picture.
	ASSERT_EQ(LauncherTest::RunIn(home, {"convert", "-size", "300x200", "xc:black", "-fill", "white", "-draw", "rectangle 50,0 249,199", "-quality", "95", "p.jpg"}), 0);
	const std::string photo = LauncherTest::ReadText(home / "p.jpg");
	const std::string port = std::to_string(server.Port());
	profile = R"({"id": 12, "name": "Tester", "primaryGroup": {"id": 4}, "photoUrl": "//127.0.0.1:)" + port + R"(/p.jpg"})";
	const HttpTestServer::Answer answer = server.handler.Get();
	server.handler = [answer, photo](const HttpTestServer::Request& request) -> HttpTestServer::Reply {
		if (request.target == "/p.jpg") return {200, photo};
		return answer(request);
	};
	settings.website = server.Base();
	ASSERT_EQ(settings.website.rfind("https://", 0), 0u);
	settings.cabundle = site.authority.string();

	Start();
	Type(Page().usernameField, u"tester");
	Type(Page().passwordField, u"pw");
	Click(Page().loginButton);
	ASSERT_TRUE(WaitForResult());
	std::vector<std::string> log;
	for (const auto& request : server.Requests()) log.push_back(request.method + " " + request.target);
	EXPECT_EQ(log, (std::vector<std::string>{"GET /appdata/orvex/appinfo.json", "POST /community/oauth/token/", "GET /community/api/core/me", "GET /p.jpg",
					   std::string("GET /appdata/orvex/?action=getversions&authtoken=") + Token + "&clientversion=1.01"}));
	EXPECT_FALSE(launcher->sidepanel->panel->GetHidden());
	const auto picture = launcher->sidepanel->photo->GetPixmap();
	ASSERT_NE(picture, nullptr);
	EXPECT_EQ(picture->size, iVec2(200, 200));
	// Only the white square is left; its edges are a few pixels in from the JPEG's soft borders.
	for (const iVec2 at : {iVec2(8, 8), iVec2(100, 100), iVec2(191, 191), iVec2(8, 191)})
	{
		const uint32_t pixel = picture->ReadPixel(at.x, at.y);
		for (int shift : {0, 8, 16}) EXPECT_GT((pixel >> shift) & 0xff, 0xe0u) << at.x << "," << at.y;
	}

	// Trusting another authority, or the system's, the site is refused before any request is read.
	for (const std::string& trusted : {other.authority.string(), std::string()})
	{
		const std::size_t before = server.Requests().size();
		settings.cabundle = trusted;
		// Signed out, so the form is what asks.
		std::filesystem::remove(home / ".local/share/Orvex/user.dat");
		launcher.reset();
		PeekEvent();
		FlushEvents();
		Start();
		Type(Page().usernameField, u"tester");
		Type(Page().passwordField, u"pw");
		testing::internal::CaptureStderr();
		Click(Page().loginButton);
		ASSERT_TRUE(WaitForResult());
		// A site that cannot prove who it is was not reached: the password was never judged.
		EXPECT_NE(testing::internal::GetCapturedStderr().find("could not be reached"), std::string::npos) << trusted;
		EXPECT_FALSE(Page().panel->GetHidden());
		// The web cache follows the launcher's choice too.
		EXPECT_EQ(Core::UrlFileType(Utf8ToUtf16("https://127.0.0.1:" + port + "/q.jpg")), FILETYPE_NONE);
		EXPECT_EQ(server.Requests().size(), before) << trusted;
	}
	Core::SetWebCacheCertificates(std::string());
}
