/*
 * Takes the launcher through its start on a simulated desktop, while a web server on loopback
 * answers the version check. The fixture hands a headless display to the engine and keeps a
 * pointer to it, so a test can set monitors, post window messages and read back the window's
 * state. The version reply, the monitors and the files under the temporary home have to be in
 * place before Start. The tests then look at exit codes, the widget tree, captured output and
 * saved files.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <Orvex.h>
#include <Platform/Dialogs.h>
#include <Platform/HeadlessDisplay.h>

#include "HttpTestServer.h"
#include "Launcher.h"
#include "LauncherTestSupport.h"
#include "LoginPanel.h"
#include "ProjectsPanel.h"
#include "SidePanel.h"
#include "UserData.h"

using namespace Orvex;
using LauncherTest::HttpTestServer;
using LauncherTest::ReadText;
using LauncherTest::WriteText;

namespace
{
	// The launcher's start-up on a simulated desktop, against a web site on loopback.
	class LauncherRunTest : public LauncherTest::TempHomeTest
	{
	protected:
		// Borrowed: SetUp moves the backend into the engine, which owns it from then on.
		Platform::HeadlessDisplayBackend* desktop = nullptr;
		// Read by the handler at each request, so a test may still change it up to the call of
		// Start.
		std::string appinfo = R"({"appInfo": {"defaultChannel": "beta", "clientVersions": ["x", "1.01"]}})";
		Hub::LauncherSettings settings;
		// Last, so it is destroyed first: a handler may still be using the members above when the test ends.
		HttpTestServer server;

		void SetUp() override
		{
			TempHomeTest::SetUp();
			Platform::SetInteractive(false);
			SetPrintEnabled(true);
			auto backend = Platform::CreateHeadlessDisplayBackend();
			desktop = backend.get();
			// No frame, as under a bare X server, so outer and client sizes agree.
			desktop->frametop = 0;
			desktop->frameside = 0;
			GetGameEngine()->SetDisplayBackend(std::move(backend));
			// PeekEvent takes in pending messages and FlushEvents drops what is queued, so nothing
			// from an earlier test reaches this one.
			PeekEvent();
			FlushEvents();
			settings.website = server.Base();
			settings.stallseconds = 2;
			server.handler = [this](const HttpTestServer::Request& request) -> HttpTestServer::Reply {
				if (request.target == "/appdata/orvex/appinfo.json") return {200, appinfo};
				return {404, "{}"};
			};
		}

		void TearDown() override
		{
			PeekEvent();
			FlushEvents();
			TempHomeTest::TearDown();
		}

		// Call it only after Start has succeeded: a failed start can leave launcher.window null.
		const Platform::HeadlessDisplayBackend::WindowState& State(const Hub::Launcher& launcher)
		{
			return *desktop->GetWindow(launcher.window->GetHandle());
		}
	};
}

TEST_F(LauncherRunTest, OnlyAnExactStringListedAcceptsTheClient)
{
	struct Case
	{
		const char* reply;
		bool accepted;
	};
	// Only an array under clientVersions can turn the client away. In the second case "1.0" is
	// another string, 1.01 is a number and "1.01 " has a trailing space, so none equals "1.01"; an
	// empty array lists nothing and refuses too. A reply of some other shape, or one that cannot
	// be parsed, accepts.
	const Case cases[] = {
		{R"({"appInfo": {"clientVersions": ["x", "1.01"]}})", true},
		{R"({"appInfo": {"clientVersions": ["1.0", 1.01, "1.01 "]}})", false},
		{R"({"appInfo": {"clientVersions": []}})", false},
		{R"({"appInfo": {"clientVersions": "1.01"}})", true},
		{R"({"appInfo": {}})", true},
		{R"({"appInfo": ["1.01"]})", true},
		{R"({"other": 1})", true},
		{"not json", true},
		{"", true},
	};
	for (const Case& c : cases)
	{
		Hub::Launcher launcher(settings);
		EXPECT_EQ(launcher.ApplyAppInfo(c.reply), c.accepted) << c.reply;
	}
	Hub::Launcher launcher(settings);
	EXPECT_TRUE(launcher.ApplyAppInfo(R"({"appInfo": {"defaultChannel": "beta", "clientVersions": ["1.01"]}})"));
	EXPECT_EQ(launcher.defaultchannel, "beta");
	// A channel that is not a string is passed over, leaving the value from the reply before.
	EXPECT_TRUE(launcher.ApplyAppInfo(R"({"appInfo": {"defaultChannel": 5}})"));
	EXPECT_EQ(launcher.defaultchannel, "beta");
}

TEST_F(LauncherRunTest, LoopbackSiteCountsAsOnline)
{
	Hub::Launcher launcher(settings);
	EXPECT_TRUE(launcher.IsOnline());
}

TEST_F(LauncherRunTest, StartBuildsTheFrameCentredOnTheDisplay)
{
	desktop->SetMonitors({LauncherTest::MakeMonitor({0, 0, 1920, 1080}, 96)});
	Hub::Launcher launcher(settings);
	int exitcode = 99;
	testing::internal::CaptureStdout();
	ASSERT_TRUE(launcher.Start(exitcode));
	// A first start: no user data yet, and nothing said about it.
	EXPECT_EQ(testing::internal::GetCapturedStdout().find("Failed to load user data"), std::string::npos);
	ASSERT_EQ(server.Requests().size(), 1u);
	EXPECT_EQ(server.Requests()[0].method, "GET");
	EXPECT_EQ(server.Requests()[0].target, "/appdata/orvex/appinfo.json");
	EXPECT_EQ(launcher.defaultchannel, "beta");

	const auto& state = State(launcher);
	EXPECT_EQ(state.title, "Orvex Client");
	EXPECT_TRUE(state.visible);
	EXPECT_TRUE(state.darkframe);
	// At 96 dpi the scale is 1: (1920 - 960) / 2 = 480 and (1080 - 600) / 2 = 240.
	EXPECT_EQ(state.outer, (Platform::Rect{480, 240, 960, 600}));
	EXPECT_EQ(launcher.window->GetMinSize(), iVec2(960, 600));
	EXPECT_EQ(desktop->GetFocus(), launcher.window->GetHandle());

	const auto root = launcher.ui->root;
	EXPECT_EQ(root->GetColor(0), Vec4(0.12f, 0.12f, 0.12f, 1.0f));
	// Sign-in form, busy overlay and spinner, background, navigation, content area, shade: in
	// this order under the root.
	const auto& top = root->GetKids();
	ASSERT_EQ(top.size(), 7u);
	EXPECT_EQ(top[0], launcher.loginpanel->panel);
	EXPECT_EQ(top[1], launcher.loginpanel->overlay);
	EXPECT_EQ(top[2], launcher.loginpanel->spinner);
	EXPECT_EQ(top[3], launcher.background);
	EXPECT_EQ(top[4], launcher.sidepanel->panel);
	EXPECT_EQ(top[5], launcher.content);
	EXPECT_EQ(top[6], launcher.shade);
	EXPECT_EQ(launcher.background->GetPosition(), iVec2(300, 0));
	EXPECT_EQ(launcher.background->GetSize(), iVec2(660, 600));
	EXPECT_FALSE(launcher.background->GetHidden());
	EXPECT_EQ(top[4]->GetSize(), iVec2(240, 600));
	EXPECT_EQ(launcher.content->GetPosition(), iVec2(260, 0));
	EXPECT_EQ(launcher.content->GetSize(), iVec2(700, 600));
	EXPECT_TRUE(launcher.content->GetHidden());
	EXPECT_TRUE(launcher.shade->GetHidden());
	EXPECT_EQ(launcher.shade->GetColor(0), Vec4(0, 0, 0, 0));
	// One child per built page, the projects page first; the mods page is never built.
	ASSERT_EQ(launcher.content->GetKids().size(), 5u);
	EXPECT_EQ(launcher.content->GetKids()[0], launcher.projectspanel->panel);
	for (const auto& page : launcher.content->GetKids()) EXPECT_EQ(page->GetSize(), iVec2(700, 600));

	// The frame follows the window.
	launcher.window->SetShape(0, 0, 1200, 700);
	// Delivers the resize. With left edges at 300 and 260 the widths become 1200 - 300 = 900 and
	// 1200 - 260 = 940.
	PeekEvent();
	EXPECT_EQ(launcher.background->GetSize(), iVec2(900, 700));
	EXPECT_EQ(launcher.content->GetSize(), iVec2(940, 700));

	// A click on the shade hides it; one on a widget it holds does not reach the loop as its.
	launcher.shade->SetHidden(false);
	EXPECT_TRUE(launcher.Dispatch(Event(EVENT_MOUSEDOWN, launcher.content, 1, {}, {}, nullptr, WString())));
	EXPECT_FALSE(launcher.shade->GetHidden());
	EXPECT_TRUE(launcher.Dispatch(Event(EVENT_MOUSEDOWN, launcher.shade, 1, {}, {}, nullptr, WString())));
	EXPECT_TRUE(launcher.shade->GetHidden());
}

TEST_F(LauncherRunTest, ScaledDisplayGrowsTheWindowAndAScaleEventReshapesIt)
{
	desktop->SetMonitors({LauncherTest::MakeMonitor({0, 0, 1920, 1080}, 144)});
	Hub::Launcher launcher(settings);
	int exitcode = 99;
	testing::internal::CaptureStdout();
	ASSERT_TRUE(launcher.Start(exitcode));
	testing::internal::GetCapturedStdout();
	// 144 / 96 = 1.5, so 960 by 600 opens as 1440 by 900, centred at (1920 - 1440) / 2 = 240 and
	// (1080 - 900) / 2 = 90. The minimum is lower than that, unlike at 96 dpi, where the two are
	// equal.
	EXPECT_EQ(State(launcher).outer, (Platform::Rect{240, 90, 1440, 900}));
	EXPECT_EQ(launcher.window->GetMinSize(), iVec2(1080, 675));
	EXPECT_EQ(State(launcher).minwidth, 1080);
	EXPECT_FLOAT_EQ(launcher.ui->GetScale(), 1.5f);

	// The message carries the new dpi and the rectangle the window has to take: 120 / 96 = 1.25,
	// and 960 by 600 becomes 1200 by 750.
	desktop->Post({Platform::MessageKind::DpiChanged, launcher.window->GetHandle(), 120, 100, 50, 1200, 750});
	PeekEvent();
	EXPECT_FLOAT_EQ(launcher.ui->GetScale(), 1.25f);
	EXPECT_EQ(State(launcher).outer, (Platform::Rect{100, 50, 1200, 750}));
}

TEST_F(LauncherRunTest, ClosingQuitsAndSavesBothFiles)
{
	WriteText(home / ".local/share/Orvex/clientsettings.json", R"({"unknownKey": [1, "two"], "installChannel": "beta"})");
	// The quit ends the process from inside the loop; the files are looked at from outside.
	GTEST_FLAG_SET(death_test_style, "fast");
	// The fast style forks, so the child saves into the home this test made and the parent can
	// read it afterwards; the threadsafe style would run SetUp again and save into another folder.
	// Code 3 means the start failed and 4 that the loop ended without quitting, so 0 has to come
	// from the launcher's own quit.
	EXPECT_EXIT(
		{
			Hub::Launcher launcher(settings);
			int exitcode = 99;
			if (!launcher.Start(exitcode)) std::_Exit(3);
			launcher.clientsettings.Get()["projectsPath"] = "/p";
			desktop->Post({Platform::MessageKind::Close, launcher.window->GetHandle()});
			while (launcher.Dispatch(WaitEvent()))
			{
			}
			std::_Exit(4);
		},
		testing::ExitedWithCode(0), "");
	// The settings page adds its lists between these keys; the rest keeps its place and form.
	const std::string saved = ReadText(home / ".local/share/Orvex/clientsettings.json");
	// Searching back from position 0 matches only at the very start. unknownKey stood first in the
	// file and must now come last, as the keys are written in sorted order.
	EXPECT_EQ(saved.rfind("{\n\t\"diffCommand\": ", 0), 0u) << saved;
	EXPECT_NE(saved.find("\n\t\"installChannel\": \"beta\",\n\t\"neverCopyFiles\": ["), std::string::npos) << saved;
	EXPECT_NE(saved.find("\n\t\"projectsPath\": \"/p\",\n\t\"textFileExtensions\": ["), std::string::npos) << saved;
	// 39 is the length of the expected tail, so the comparison is exact up to the closing brace.
	EXPECT_EQ(saved.substr(saved.size() - 39), "\n\t],\n\t\"unknownKey\": [\n\t\t1,\n\t\t\"two\"\n\t]\n}") << saved;
	// The user data file is written too, and loads next time.
	Hub::UserData again(settings.userdatakey);
	EXPECT_TRUE(again.Load());
}

TEST_F(LauncherRunTest, AnotherLauncherWindowEndsTheStartWithOne)
{
	// Bears the title of the launcher's own window, and is minimised so that the start can be seen
	// to restore and focus it.
	auto running = CreateWindow(u"Orvex Client", 0, 0, 300, 200, std::shared_ptr<Display>(), WINDOW_TITLEBAR);
	running->Minimize();
	PeekEvent();
	Hub::Launcher launcher(settings);
	int exitcode = 99;
	EXPECT_FALSE(launcher.Start(exitcode));
	EXPECT_EQ(exitcode, 1);
	EXPECT_EQ(launcher.window, nullptr);
	EXPECT_FALSE(desktop->GetWindow(running->GetHandle())->minimized);
	EXPECT_EQ(desktop->GetFocus(), running->GetHandle());
}

TEST_F(LauncherRunTest, UnsupportedVersionOrNoDisplayEndsTheStart)
{
	appinfo = R"({"appInfo": {"clientVersions": ["1.0", 1.01, "1.01 "]}})";
	{
		Hub::Launcher launcher(settings);
		int exitcode = 99;
		testing::internal::CaptureStderr();
		EXPECT_FALSE(launcher.Start(exitcode));
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "Orvex Client: This client version is no longer supported. Please download a newer version.\n");
		// Being turned away ends with 0, not with an error code, and before a window is made.
		EXPECT_EQ(exitcode, 0);
		EXPECT_EQ(desktop->GetWindowCount(), 0u);
	}

	// A failed check is skipped: no list, a body that is no JSON, an error status.
	for (const char* body : {R"({"appInfo": {}})", "<html>", ""})
	{
		appinfo = body;
		// With no monitor the start has to fail at the display, so -1 shows that the version check
		// let it through; a refusal would have given 0.
		desktop->SetMonitors({});
		Hub::Launcher launcher(settings);
		int exitcode = 99;
		testing::internal::CaptureStdout();
		EXPECT_FALSE(launcher.Start(exitcode)) << body;
		testing::internal::GetCapturedStdout();
		EXPECT_EQ(exitcode, -1) << body;
	}
	// With status 200 this empty list would refuse the client and give 0; the 404 has to keep the
	// body from counting.
	server.handler = [](const HttpTestServer::Request&) -> HttpTestServer::Reply { return {404, R"({"appInfo": {"clientVersions": []}})"}; };
	Hub::Launcher launcher(settings);
	int exitcode = 99;
	testing::internal::CaptureStdout();
	EXPECT_FALSE(launcher.Start(exitcode));
	testing::internal::GetCapturedStdout();
	EXPECT_EQ(exitcode, -1);
	EXPECT_EQ(desktop->GetWindowCount(), 0u);
}

TEST_F(LauncherRunTest, UserDataFromAnotherMachineIsDroppedAtStart)
{
	const auto file = home / ".local/share/Orvex/user.dat";
	// Written with the launcher's own key, so the file decodes and it is the foreign guid that
	// gets it rejected.
	WriteText(file, String(R"({"guid": "another-machine", "authenticationToken": "t"})").Xor(settings.userdatakey));
	Hub::Launcher launcher(settings);
	int exitcode = 99;
	testing::internal::CaptureStdout();
	// Kept in a variable so the output is collected before the fatal check; leaving the test with
	// the capture still on would break the next CaptureStdout.
	const bool started = launcher.Start(exitcode);
	EXPECT_NE(testing::internal::GetCapturedStdout().find("Error: Failed to load user data.\n"), std::string::npos);
	ASSERT_TRUE(started);
	EXPECT_FALSE(std::filesystem::exists(file));
	EXPECT_TRUE(launcher.userdata.Get().is_null());
}

TEST_F(LauncherRunTest, UserDataThatCannotBeReadIsReportedAndLeftAlone)
{
	const auto file = home / ".local/share/Orvex/user.dat";
	// A folder in the file's place makes reading fail, and the entry inside shows later whether
	// anything was deleted.
	std::filesystem::create_directories(file / "inside");
	Hub::Launcher launcher(settings);
	int exitcode = 99;
	testing::internal::CaptureStdout();
	const bool started = launcher.Start(exitcode);
	EXPECT_NE(testing::internal::GetCapturedStdout().find("Error: Failed to load user data.\n"), std::string::npos);
	ASSERT_TRUE(started);
	// Unlike data from another machine, data that could not be read stays on disk, and the start
	// goes on without it.
	EXPECT_TRUE(std::filesystem::exists(file / "inside"));
	EXPECT_TRUE(launcher.userdata.Get().is_null());
}
