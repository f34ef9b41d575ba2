#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <Orvex.h>
#include <Platform/Dialogs.h>
#include <Platform/EventPump.h>

#include "../Painting/PaintingTestSupport.h"
#include "CommunityPanel.h"
#include "HttpTestServer.h"
#include "Launcher.h"
#include "LauncherShot.h"
#include "LauncherTestSupport.h"
#include "LearnPanel.h"
#include "LoginPanel.h"
#include "SettingsPanel.h"
#include "SidePanel.h"
#include "UserData.h"
#include "TestPaths.h"

using namespace Orvex;
using namespace std::chrono_literals;
using LauncherTest::HttpTestServer;
using LauncherTest::ReadText;
using LauncherTest::WriteText;
namespace fs = std::filesystem;

namespace
{
	bool Have(const char* tool)
	{
		return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
	}

	// The brightest channel value inside a rectangle of a shot.
	uint32_t Brightest(const PaintingTest::Image& shot, iVec2 at, iVec2 size)
	{
		uint32_t top = 0;
		for (int y = at.y; y < at.y + size.y; ++y)
			for (int x = at.x; x < at.x + size.x; ++x)
			{
				const uint32_t p = shot.At(x, y);
				top = std::max({top, p & 0xff, (p >> 8) & 0xff, (p >> 16) & 0xff});
			}
		return top;
	}

	// The launcher signed in with a stored token in its own window on the X server, run from its
	// program folder (icons, background, texture plug-in), with a browser that only notes its
	// arguments; the settings, community and learn pages driven by xdotool as a user would.
	class LauncherPagesGuiTest : public LauncherTest::TempHomeTest
	{
	protected:
		HttpTestServer server;
		Hub::LauncherSettings settings;
		std::unique_ptr<Hub::Launcher> launcher;
		fs::path oldfolder;
		std::optional<LauncherTest::PathPrefix> pathprefix;

		void SetUp() override
		{
			TempHomeTest::SetUp();
			const char* name = std::getenv("DISPLAY");
			if (name == nullptr || name[0] == 0) GTEST_SKIP() << "no DISPLAY";
			if (!Have("xdotool")) GTEST_SKIP() << "xdotool missing";
			auto backend = Platform::CreateX11DisplayBackend();
			if (!backend) GTEST_SKIP() << "the display does not open";
			GetGameEngine()->SetDisplayBackend(std::move(backend));
			Platform::SetInteractive(false);
			oldfolder = fs::current_path();
			fs::current_path(fs::path(OrvexTest::TestPath("ORVEX_LAUNCHER_PROGRAM")).parent_path());
			LauncherTest::WriteLoggingOpener(home / "bin");
			pathprefix.emplace(home / "bin");
			settings.website = server.Base();
			settings.stallseconds = 2;
			server.handler = [](const HttpTestServer::Request& request) -> HttpTestServer::Reply {
				if (request.target == "/appdata/orvex/appinfo.json") return {200, R"({"appInfo": {"defaultChannel": "stable", "clientVersions": ["1.01"]}})"};
				if (request.target == "/community/api/core/me") return {200, R"({"id": 12, "name": "Tester", "primaryGroup": {"id": 4}})"};
				return {404, "{}"};
			};
			Hub::UserData data(settings.userdatakey);
			data.Get()["authenticationToken"] = "tok";
			ASSERT_TRUE(data.Save());
		}

		void TearDown() override
		{
			launcher.reset();
			PeekEvent();
			FlushEvents();
			if (!oldfolder.empty()) fs::current_path(oldfolder);
			pathprefix.reset();
			TempHomeTest::TearDown();
		}

		// Signed in, the window holding the keyboard focus.
		void Start()
		{
			launcher = std::make_unique<Hub::Launcher>(settings);
			int exitcode = 99;
			testing::internal::CaptureStdout();
			const bool started = launcher->Start(exitcode);
			testing::internal::GetCapturedStdout();
			ASSERT_TRUE(started);
			for (int n = 0; n < 1000 && launcher->loginpanel->loginThread; ++n) Run(5ms);
			ASSERT_EQ(launcher->loginpanel->loginThread, nullptr);
			ASSERT_FALSE(launcher->content->GetHidden());
			const auto deadline = std::chrono::steady_clock::now() + 10s;
			while (GetDisplayBackend().GetFocus() != launcher->window->GetHandle() && std::chrono::steady_clock::now() < deadline) Run(20ms);
			ASSERT_EQ(ActiveWindow(), launcher->window);
		}

		// The pump and the main loop's dispatch for a while.
		void Run(std::chrono::milliseconds time)
		{
			const auto deadline = std::chrono::steady_clock::now() + time;
			do
			{
				GetGameEngine()->GetPump().Pump(5);
				while (PeekEvent()) launcher->Dispatch(WaitEvent());
			} while (std::chrono::steady_clock::now() < deadline);
		}

		void Xdotool(const std::string& arguments)
		{
			ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
			Run(150ms);
		}

		void MoveTo(const std::shared_ptr<Widget>& widget, int32_t x, int32_t y)
		{
			const iVec2 at = widget->GetPosition(true);
			const iVec2 screen = TransformCoord(at.x + x, at.y + y, launcher->window, nullptr);
			Xdotool("mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y));
		}

		void ClickOn(const std::shared_ptr<Widget>& widget, int32_t x, int32_t y)
		{
			MoveTo(widget, x, y);
			Xdotool("click 1");
		}

		// Clicks the side navigation's item of a page.
		void Choose(int32_t item)
		{
			ClickOn(launcher->sidepanel->items[std::size_t(item)], 100, 18);
			ASSERT_FALSE(launcher->content->GetKids()[std::size_t(item)]->GetHidden());
		}

		// Replaces a field's text by typing, then leaves it with Tab.
		void TypeInto(const std::shared_ptr<Widget>& field, const std::string& text)
		{
			ClickOn(field, 20, 15);
			Xdotool("key ctrl+a BackSpace");
			if (!text.empty()) Xdotool("type --delay 15 '" + text + "'");
			Xdotool("key Tab");
		}

		PaintingTest::Image Shot()
		{
			return LauncherTest::Shot(*launcher);
		}

		// The content area of the shot (the page alone, so changes to the navigation by other
		// pages do not touch it) against the reference of that name; the whole window is saved
		// beside the test binary for a look.
		void ExpectLooksAsBefore(const PaintingTest::Image& shot, const std::string& name)
		{
			LauncherTest::SavePng(shot, OrvexTest::BinaryDir() + "/window-" + name + ".png");
			const iVec2 at = launcher->content->GetPosition(true);
			const iVec2 size = launcher->content->GetSize();
			PaintingTest::Image page;
			page.width = size.x;
			page.height = size.y;
			page.pixels.resize(std::size_t(size.x) * size.y);
			for (int y = 0; y < size.y; ++y)
				for (int x = 0; x < size.x; ++x) page.pixels[std::size_t(y) * size.x + x] = shot.At(at.x + x, at.y + y);
			LauncherTest::ExpectLooksAsBefore(page, name);
		}

		nlohmann::json Setting(const char* key)
		{
			return launcher->clientsettings.Get().value(key, nlohmann::json());
		}

		std::vector<std::string> Opened(std::size_t count)
		{
			std::vector<std::string> lines;
			for (int n = 0; n < 200; ++n)
			{
				const std::string text = ReadText(home / "xdg-open.log");
				lines.clear();
				for (std::size_t at = 0; at < text.size();)
				{
					const std::size_t end = text.find('\n', at);
					lines.push_back(text.substr(at, end - at));
					at = end == std::string::npos ? text.size() : end + 1;
				}
				if (lines.size() >= count) break;
				Run(20ms);
			}
			Run(50ms);
			return lines;
		}
	};
}

TEST_F(LauncherPagesGuiTest, SettingsTypedTabbedAndClicked)
{
	Start();
	Choose(4);
	Hub::SettingsPanel& page = *launcher->settingspanel;
	ExpectLooksAsBefore(Shot(), "settings-page");

	TypeInto(page.textFileExtensionsField, " .CPP, h , .lua, cpp");
	EXPECT_EQ(Setting("textFileExtensions"), nlohmann::json({"cpp", "h", "lua"}));
	EXPECT_EQ(page.textFileExtensionsField->GetText(), u" .CPP, h , .lua, cpp");
	// Tab went on to the re-copy field: typing there changes no setting.
	const nlohmann::json before = launcher->clientsettings.Get();
	Xdotool("key ctrl+a");
	Xdotool("type --delay 15 'other.props'");
	Xdotool("key Tab");
	EXPECT_EQ(page.recopyField->GetText(), u"other.props");
	EXPECT_EQ(launcher->clientsettings.Get(), before);

	TypeInto(page.neverCopyFilesField, "a, ,b,");
	EXPECT_EQ(Setting("neverCopyFiles"), nlohmann::json::parse("[[97], [], [98]]"));
	TypeInto(page.diffCommandField, "meld $TEMPLATEFILE");
	EXPECT_EQ(Setting("diffCommand"), "meld $TEMPLATEFILE");

	// Each box writes its boolean: analytics starts ticked, manual scripts not.
	EXPECT_TRUE(Setting("analyticsEnabled").is_null());
	ClickOn(page.analyticsBox, 8, 15);
	EXPECT_EQ(Setting("analyticsEnabled"), false);
	ClickOn(page.manualRunScriptsBox, 8, 15);
	EXPECT_EQ(Setting("manualRunScripts"), true);
	ClickOn(page.manualRunScriptsBox, 8, 15);
	EXPECT_EQ(Setting("manualRunScripts"), false);

	TypeInto(page.textFileExtensionsField, "");
	EXPECT_EQ(Setting("textFileExtensions"), nlohmann::json::array());

	// The next start shows what was stored in its normal form.
	launcher->Finish();
	launcher.reset();
	PeekEvent();
	FlushEvents();
	Start();
	Hub::SettingsPanel& again = *launcher->settingspanel;
	EXPECT_EQ(again.neverCopyFilesField->GetText(), u"a, b");
	EXPECT_EQ(again.textFileExtensionsField->GetText(), u"");
	EXPECT_EQ(again.diffCommandField->GetText(), u"meld $TEMPLATEFILE");
	EXPECT_EQ(again.recopyField->GetText(), u"PropertySheet.props, Shaders/Compile Shaders.bat");
	EXPECT_FALSE(again.analyticsBox->GetState());
}

TEST_F(LauncherPagesGuiTest, TilesLightUpUnderThePointerAndOpenTheirPages)
{
	Start();
	Choose(2);
	Hub::CommunityPanel& community = *launcher->communitypanel;
	const Hub::TilePage::ImageBox& forums = community.boxes[0];
	// Over the forums tile: after the fade its caption is white, the others' grey, and the card
	// shows the tint.
	const PaintingTest::Image plain = Shot();
	MoveTo(forums.tile, 150, 100);
	Run(200ms);
	const PaintingTest::Image lit = Shot();
	ExpectLooksAsBefore(lit, "community-page-hover");
	// Below the card, which the caption's box overlaps by 3 pixels.
	const auto captionOf = [](const Hub::TilePage::ImageBox& box) { return box.label->GetPosition(true) + iVec2(0, 4); };
	EXPECT_EQ(Brightest(lit, captionOf(forums), iVec2(200, 34)), 0xffu);
	EXPECT_LE(Brightest(lit, captionOf(community.boxes[1]), iVec2(200, 34)), 0xc0u);
	const iVec2 corner = forums.iconPanel->GetPosition(true) + iVec2(4, 4);
	EXPECT_NE(lit.At(corner.x, corner.y), plain.At(corner.x, corner.y));
	EXPECT_GT(lit.At(corner.x, corner.y) & 0xff, plain.At(corner.x, corner.y) & 0xff) << "5 % white over the card";

	// A click opens the page and leaves the tile plain under the pointer.
	Xdotool("click 1");
	Run(200ms);
	const PaintingTest::Image clicked = Shot();
	EXPECT_EQ(clicked.At(corner.x, corner.y), plain.At(corner.x, corner.y));
	EXPECT_LE(Brightest(clicked, captionOf(forums), iVec2(200, 34)), 0xc0u);

	// The other tiles by their caption and their icon.
	ClickOn(community.boxes[1].label, 30, 20);
	ClickOn(community.boxes[2].iconPanel, 150, 80);
	ClickOn(community.boxes[3].tile, 290, 190);

	// With another window in front the tiles do not light up.
	auto other = CreateWindow(u"Other", 0, 0, 200, 100, std::shared_ptr<Orvex::Display>(), WINDOW_TITLEBAR);
	ASSERT_NE(other, nullptr);
	other->Activate();
	const auto deadline = std::chrono::steady_clock::now() + 10s;
	while (ActiveWindow() != other && std::chrono::steady_clock::now() < deadline) Run(20ms);
	ASSERT_EQ(ActiveWindow(), other);
	MoveTo(launcher->content, 600, 580);
	MoveTo(forums.tile, 150, 100);
	Run(200ms);
	const PaintingTest::Image behind = Shot();
	EXPECT_EQ(behind.At(corner.x, corner.y), plain.At(corner.x, corner.y));
	EXPECT_LE(Brightest(behind, captionOf(forums), iVec2(200, 34)), 0xc0u);
	other.reset();
	launcher->window->Activate();
	while (ActiveWindow() != launcher->window && std::chrono::steady_clock::now() < deadline + 2s) Run(20ms);

	Choose(3);
	Hub::LearnPanel& learn = *launcher->learnpanel;
	MoveTo(launcher->content, 600, 580);
	ExpectLooksAsBefore(Shot(), "learn-page");
	for (const Hub::TilePage::ImageBox& box : learn.boxes) ClickOn(box.tile, 150, 60);

	const std::string site = server.Base();
	EXPECT_EQ(Opened(8), (std::vector<std::string>{site + "community", site + "community/blogs", site + "community/gallery", site + "community/video", site + "learn",
							 site + "learn/Entity", site + "learn/EntityComponentSystem", site + "learn/Plugin"}));
}

TEST_F(LauncherPagesGuiTest, SignOutClickedAndConfirmedLeavesThePasswordToType)
{
	Start();
	Choose(4);
	// A box that says OK and notes what it was asked.
	WriteText(home / "bin/zenity", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$HOME/zenity.log\"\nexit 0\n");
	fs::permissions(home / "bin/zenity", fs::perms::owner_all);
	const bool quiet = std::getenv("ORVEX_NONINTERACTIVE") != nullptr;
	unsetenv("ORVEX_NONINTERACTIVE");
	Platform::SetInteractive(true);
	ClickOn(launcher->settingspanel->signOutButton, 55, 16);
	Platform::SetInteractive(false);
	if (quiet) setenv("ORVEX_NONINTERACTIVE", "1", 1);
	EXPECT_NE(ReadText(home / "zenity.log").find("--text=Sign out of your account?\n"), std::string::npos);
	ASSERT_FALSE(launcher->loginpanel->panel->GetHidden());
	EXPECT_TRUE(launcher->content->GetHidden());
	EXPECT_EQ(launcher->loginpanel->usernameField->GetText(), u"tester");
	// The keyboard goes to the password field.
	Xdotool("type --delay 15 'pw'");
	EXPECT_EQ(launcher->loginpanel->passwordField->GetText(), u"pw");
	Hub::UserData stored(settings.userdatakey);
	ASSERT_TRUE(stored.Load());
	EXPECT_FALSE(stored.Get().contains("authenticationToken"));
}
