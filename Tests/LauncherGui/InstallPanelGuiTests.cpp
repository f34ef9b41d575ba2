/*
 * Drives the launcher's updates page on a real X display and checks its pictures, label texts and
 * dialog arguments. A test first writes the launcher's data files and sets what the loopback
 * service answers, then calls Start(), which waits for the sign-in and opens the page. From there
 * it sends button events and pumps the window's loop until the state it waits for or a deadline is
 * reached. The server's handler reads the failure counts and stalled names the test filled in, and
 * TearDown() puts back the working folder and environment variables. Without a display the tests
 * are skipped.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <Orvex.h>
#include <Platform/Dialogs.h>
#include <Platform/EventPump.h>

#include "../Painting/PaintingTestSupport.h"
#include "HttpTestServer.h"
#include "InstallPanel.h"
#include "Launcher.h"
#include "LauncherShot.h"
#include "LauncherTestSupport.h"
#include "LoginPanel.h"
#include "SidePanel.h"
#include "UserData.h"

using namespace Orvex;
using namespace std::chrono_literals;
using LauncherTest::HttpTestServer;
using LauncherTest::ReadText;
using LauncherTest::WriteText;

namespace
{
	// The updates page in the launcher's own window on the X server, signed in, against the file
	// service on loopback listing stable and beta.
	class InstallPanelGuiTest : public LauncherTest::TempHomeTest
	{
	protected:
		HttpTestServer::FileService appdata;
		Hub::LauncherSettings settings;
		std::unique_ptr<Hub::Launcher> launcher;
		// Shared with the launcher and set by Start(); null until then.
		std::shared_ptr<Hub::InstallPanel> panel;
		// Downloads of a file name to fail before answering; downloads that stall after three bytes.
		std::map<std::string, int> failures;
		// The handler looks here and in failures under the lock. The tests fill both before
		// Start(), when no launcher is there to send requests.
		std::set<std::string> stalled;
		std::mutex lock;
		// Empty as long as EngineFolder() has not run, which tells TearDown() there is no folder
		// to go back to; oldpath does the same for FakeZenity().
		std::filesystem::path oldcwd;
		std::string oldpath;
		// Whether FakeZenity() found ORVEX_NONINTERACTIVE set and removed it.
		bool quiet = false;
		// Last, so it is destroyed first: a handler may still be using the members above.
		HttpTestServer server;

		void SetUp() override
		{
			TempHomeTest::SetUp();
			const char* name = std::getenv("DISPLAY");
			// TearDown() still runs after a skip, so it has to cope with a launcher and page that
			// were never made.
			if (name == nullptr || name[0] == 0) GTEST_SKIP() << "no DISPLAY";
			auto backend = Platform::CreateX11DisplayBackend();
			if (!backend) GTEST_SKIP() << "the display does not open";
			GetGameEngine()->SetDisplayBackend(std::move(backend));
			Platform::SetInteractive(false);
			settings.website = server.Base();
			settings.stallseconds = 2;
			// The tests' stored time of 1600000000 is older than stable's 1700000000, so an update
			// is on offer; storing 1700000000 itself means up to date.
			appdata.versions = nlohmann::json::parse(R"([{"name": "stable", "time": 1700000000}, {"name": "beta", "time": 1700000100}])");
			server.handler = [this](const HttpTestServer::Request& request) -> HttpTestServer::Reply {
				if (request.target == "/appdata/orvex/appinfo.json") return {200, R"({"appInfo": {"defaultChannel": "stable", "clientVersions": ["1.01"]}})"};
				auto query = HttpTestServer::Query(request.target);
				std::lock_guard<std::mutex> guard(lock);
				// Looking up a name that is not listed adds it with a count of 0, which refuses
				// nothing. A count of 4 refuses the next four downloads of that file and lets the
				// fifth through.
				if (query["action"] == "download" && failures[query["file"]] > 0)
				{
					--failures[query["file"]];
					return {500, "no"};
				}
				HttpTestServer::Reply reply = appdata.Answer(request);
				if (query["action"] == "download" && stalled.count(query["file"]))
				{
					reply.stall = true;
					reply.sent = 3;
				}
				return reply;
			};
			// Saved before any launcher exists, under the key from the same settings the launcher
			// is given, so that its start finds a token to sign in with.
			Hub::UserData data(settings.userdatakey);
			data.Get()["authenticationToken"] = "tok";
			ASSERT_TRUE(data.Save());
		}

		void TearDown() override
		{
			// Our reference goes before the launcher's, so the page does not outlive the launcher
			// through this fixture; the event queue is then emptied before the next test.
			panel.reset();
			launcher.reset();
			PeekEvent();
			FlushEvents();
			if (quiet) setenv("ORVEX_NONINTERACTIVE", "1", 1);
			Platform::SetInteractive(false);
			if (!oldpath.empty()) setenv("PATH", oldpath.c_str(), 1);
			// The engine folder lies under the temporary home, so it is left before the base class
			// tears down.
			if (!oldcwd.empty()) std::filesystem::current_path(oldcwd);
			TempHomeTest::TearDown();
		}

		// The engine folder an update installs into: the working folder, as for the program.
		std::filesystem::path EngineFolder()
		{
			const std::filesystem::path engine = home / "engine";
			std::filesystem::create_directories(engine);
			// Recorded on the first call alone; a second call would otherwise store the engine
			// folder as the one to return to.
			if (oldcwd.empty()) oldcwd = std::filesystem::current_path();
			std::filesystem::current_path(engine);
			return engine;
		}

		// Dialogs through a zenity that writes its arguments to zenity.log, one a line.
		void FakeZenity()
		{
			const std::filesystem::path bin = home / "bin";
			// One argument per line keeps a text with spaces in one piece. The script appends, so
			// a test that wants the next dialog by itself must delete the log first.
			WriteText(bin / "zenity", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$HOME/zenity.log\"\n");
			// Without the execute permission the search through PATH would pass this file over.
			std::filesystem::permissions(bin / "zenity", std::filesystem::perms::owner_all);
			oldpath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
			// Put in front, so this zenity is found before an installed one. The old value was
			// copied first, as setenv may invalidate what getenv returned.
			setenv("PATH", (bin.string() + ":" + oldpath).c_str(), 1);
			// The suite's runner turns dialogs off for every test; these want them.
			quiet = std::getenv("ORVEX_NONINTERACTIVE") != nullptr;
			unsetenv("ORVEX_NONINTERACTIVE");
			Platform::SetInteractive(true);
		}

		// Runs the window's loop until the job a press started is over.
		void Press(const std::shared_ptr<Widget>& button)
		{
			// Handed straight to the page, without going through the pointer or the queue. The job
			// counts as running while progressTimer is set; after 30 seconds the wait just ends,
			// and the caller's own checks have to show the failure.
			panel->HandleEvent(Event(EVENT_WIDGETACTION, button, 0, iVec2(0, 0), iVec2(0, 0), nullptr, WString()));
			const auto deadline = std::chrono::steady_clock::now() + 30s;
			while (panel->progressTimer && std::chrono::steady_clock::now() < deadline)
			{
				GetGameEngine()->GetPump().Pump(20);
				while (PeekEvent()) launcher->Dispatch(WaitEvent());
			}
		}

		std::filesystem::path DataFile(const char* name) const
		{
			return home / ".local/share/Orvex" / name;
		}

		// The launcher as a sign-in leaves it, with the updates page chosen.
		void Start()
		{
			launcher = std::make_unique<Hub::Launcher>(settings);
			int exitcode = 99;
			testing::internal::CaptureStdout();
			const bool started = launcher->Start(exitcode);
			// Ends the capture before the assertion, which returns from Start() on failure and
			// would leave the capture open for the next test.
			testing::internal::GetCapturedStdout();
			ASSERT_TRUE(started);
			panel = launcher->installpanel;
			// The stored token signs in at start; once that is done the updates item is chosen.
			for (int n = 0; n < 1000 && launcher->loginpanel->loginThread; ++n)
			{
				// At most 1000 rounds of 5 ms sleep, so roughly five seconds; the assertion after
				// the loop tells a finished sign-in from one that ran out of time.
				PeekEvent();
				FlushEvents();
				Sleep(5);
			}
			ASSERT_EQ(launcher->loginpanel->loginThread, nullptr);
			ASSERT_FALSE(launcher->content->GetHidden());
			launcher->sidepanel->HandleEvent(Event(EVENT_MOUSEDOWN, launcher->sidepanel->items[1], MOUSE_LEFT, iVec2(0, 0), iVec2(0, 0), nullptr, WString()));
		}

		PaintingTest::Image Shot()
		{
			return LauncherTest::Shot(*launcher);
		}

		static void ExpectLooksAsBefore(const PaintingTest::Image& shot, const std::string& name)
		{
			LauncherTest::ExpectLooksAsBefore(shot, name);
		}

		// Whether anything but the view's own colour is drawn inside a widget's rectangle.
		bool Drawn(const PaintingTest::Image& shot, const std::shared_ptr<Widget>& widget)
		{
			const iVec2 at = widget->GetPosition(true);
			const iVec2 size = widget->GetSize();
			// Taken two pixels up and left of the widget's corner, so the widget needs that much
			// bare background beside it. The mask drops the top byte, leaving the colour alone to
			// be compared.
			const uint32_t plain = shot.At(at.x - 2, at.y - 2) & 0xffffff;
			for (int y = at.y; y < at.y + size.y; ++y)
			{
				for (int x = at.x; x < at.x + size.x; ++x)
				{
					if ((shot.At(x, y) & 0xffffff) != plain) return true;
				}
			}
			return false;
		}
	};
}

TEST_F(InstallPanelGuiTest, AnUpdateAndThenUpToDate)
{
	// A record that lists no files is enough for the page to treat the application as installed.
	WriteText(DataFile("uninstall.json"), R"({"files": []})");
	WriteText(DataFile("clientsettings.json"), R"({"installChannel": "stable", "lastUpdateTime": 1600000000})");
	Start();
	ASSERT_EQ(panel->statusLabel->GetText(), u"An update is available");
	const PaintingTest::Image shot = Shot();
	ASSERT_EQ(shot.width, 960);
	ASSERT_EQ(shot.height, 600);
	ExpectLooksAsBefore(shot, "install-page-update");
	EXPECT_TRUE(Drawn(shot, panel->updateButton));
	EXPECT_TRUE(Drawn(shot, panel->uninstallButton));
	EXPECT_TRUE(Drawn(shot, panel->statusLabel));

	// Brought up to date: Uninstall alone, centred.
	launcher->clientsettings.Get()["lastUpdateTime"] = 1700000000;
	// The stored time now equals stable's, and equal counts as up to date. The check is called
	// directly, so the test need not wait for the timer.
	ASSERT_TRUE(panel->CheckVersions());
	EXPECT_EQ(panel->statusLabel->GetText(), u"Application is up to date");
	const PaintingTest::Image after = Shot();
	ASSERT_EQ(after.width, 960);
	ExpectLooksAsBefore(after, "install-page-uptodate");
	EXPECT_TRUE(Drawn(after, panel->uninstallButton));
}

TEST_F(InstallPanelGuiTest, WithoutARecordTheInstallViewShowsAfterTheCheck)
{
	// Two things differ from the update test: there is no uninstall.json, and the stored channel
	// is not among the listed ones, stable and beta.
	WriteText(DataFile("clientsettings.json"), R"({"installChannel": "nightly"})");
	Start();
	EXPECT_FALSE(panel->installedView->GetHidden());
	// The check timer's next tick.
	const auto deadline = std::chrono::steady_clock::now() + 6s;
	while (!panel->installedView->GetHidden() && std::chrono::steady_clock::now() < deadline)
	{
		GetGameEngine()->GetPump().Pump(50);
		while (PeekEvent()) launcher->Dispatch(WaitEvent());
	}
	ASSERT_TRUE(panel->installedView->GetHidden());
	const PaintingTest::Image shot = Shot();
	ASSERT_EQ(shot.width, 960);
	ExpectLooksAsBefore(shot, "install-page-install");
	EXPECT_TRUE(Drawn(shot, panel->installButton));
	EXPECT_TRUE(Drawn(shot, panel->channelBox));
}

TEST_F(InstallPanelGuiTest, AnUnreadableVersionListIsSaidAndInstallLooksDisabled)
{
	// An empty array is valid JSON but names no version to install.
	appdata.versions = nlohmann::json::array();
	Start();
	const auto deadline = std::chrono::steady_clock::now() + 6s;
	// The view changes with the timed check, so the loop runs until the installed view is hidden
	// or six seconds have passed.
	while (!panel->installedView->GetHidden() && std::chrono::steady_clock::now() < deadline)
	{
		GetGameEngine()->GetPump().Pump(50);
		while (PeekEvent()) launcher->Dispatch(WaitEvent());
	}
	ASSERT_TRUE(panel->installedView->GetHidden());
	const PaintingTest::Image shot = Shot();
	ASSERT_EQ(shot.width, 960);
	ExpectLooksAsBefore(shot, "install-page-no-versions");
	EXPECT_TRUE(Drawn(shot, panel->versionsLabel));
}

TEST_F(InstallPanelGuiTest, ADownloadShowsItsProgressUntilCancelled)
{
	WriteText(DataFile("uninstall.json"), R"({"files": []})");
	WriteText(DataFile("clientsettings.json"), R"({"installChannel": "stable", "lastUpdateTime": 1600000000})");
	// Equal sizes: the bar is half full once a.txt is in and b.txt stalls.
	appdata.files["stable"] = {{"common/Bin/a.txt", 1600000001, "alpha"}, {"common/Bin/b.txt", 1600000002, "bravo"}};
	stalled.insert("common/Bin/b.txt");
	Start();
	// Comes before the press, because the update installs into the working folder.
	EngineFolder();
	// Sent without Press(), which would wait for the end of a job that the stalled file holds up.
	panel->HandleEvent(Event(EVENT_WIDGETACTION, panel->updateButton, 0, iVec2(0, 0), iVec2(0, 0), nullptr, WString()));
	const auto deadline = std::chrono::steady_clock::now() + 10s;
	while (panel->progressBar->GetProgress() < 0.5f && std::chrono::steady_clock::now() < deadline)
	{
		GetGameEngine()->GetPump().Pump(20);
		while (PeekEvent()) launcher->Dispatch(WaitEvent());
	}
	// The bar must stand at exactly 5 of 10 bytes: the three bytes sent of b.txt do not move it.
	// 0.5 has an exact float value, so comparing for equality works.
	ASSERT_EQ(panel->progressBar->GetProgress(), 0.5f);
	EXPECT_EQ(panel->statusLabel->GetText(), u"Downloading...");
	const PaintingTest::Image shot = Shot();
	ASSERT_EQ(shot.width, 960);
	ExpectLooksAsBefore(shot, "install-page-downloading");
	EXPECT_TRUE(Drawn(shot, panel->progressBar));
	EXPECT_TRUE(Drawn(shot, panel->cancelButton));

	panel->HandleEvent(Event(EVENT_WIDGETACTION, panel->cancelButton, 0, iVec2(0, 0), iVec2(0, 0), nullptr, WString()));
	// Nothing is pumped after the event, so cancelling has to restore the page within HandleEvent
	// itself.
	EXPECT_EQ(panel->statusLabel->GetText(), u"An update is available");
	EXPECT_TRUE(panel->progressBar->GetHidden());
	EXPECT_FALSE(panel->updateButton->GetHidden());
}

TEST_F(InstallPanelGuiTest, FailuresShowTheirBoxes)
{
	WriteText(DataFile("uninstall.json"), R"({"files": []})");
	WriteText(DataFile("clientsettings.json"), R"({"installChannel": "stable", "lastUpdateTime": 1600000000})");
	appdata.files["stable"] = {{"common/Bin/a.txt", 1600000001, "alpha"}};
	// Enough refusals to outlast the tries of the first press. The second press gets the file and
	// so reaches the install step.
	failures["common/Bin/a.txt"] = 4;
	Start();
	const std::filesystem::path engine = EngineFolder();
	FakeZenity();
	Press(panel->updateButton);
	// The whole log is compared, so a second dialog would fail this too. The text names the file
	// without its folder, a.txt for common/Bin/a.txt.
	EXPECT_EQ(ReadText(home / "zenity.log"), "--warning\n--title=Error\n--text=Failed to download file \"a.txt\"\n--no-markup\n");

	// A plain file where the script must make a folder.
	std::filesystem::remove(home / "zenity.log");
	// The file common/Bin/a.txt belongs in a folder Bin under the engine folder, which cannot be
	// made while a file has that name.
	WriteText(engine / "Bin", "in the way");
	Press(panel->updateButton);
	EXPECT_EQ(ReadText(home / "zenity.log"), "--warning\n--title=Error\n--text=Installation failed.\n--no-markup\n");
	// A failed install must not count as done: the update stays on offer.
	EXPECT_EQ(panel->statusLabel->GetText(), u"An update is available");
}
