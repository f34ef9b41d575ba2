/*
 * Runs the launcher's install, update and uninstall jobs against an HTTP server on loopback and
 * checks the real files they leave in a temporary home. A test fills the server's file list, calls
 * Start to build a signed-in launcher, then sends a button action to the install panel and ticks
 * its progress timer by hand until the job ends. Results are read from the engine folder, which is
 * also the working directory, and from the launcher's data folder, which holds the settings, the
 * uninstall record and the update folder with its script. Faults are injected in the server's
 * handler, by file name, and must be set up before the button is pressed. Runs that must end the
 * process or give up root happen in a forked child, and the parent then inspects the files it
 * left.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Orvex.h>
#include <Platform/Dialogs.h>
#include <Platform/HeadlessDisplay.h>

#include "HttpTestServer.h"
#include "InstallPanel.h"
#include "Launcher.h"
#include "LauncherTestSupport.h"
#include "ProjectsPanel.h"
#include "UserData.h"

using namespace Orvex;
using LauncherTest::HttpTestServer;
using LauncherTest::ReadText;
using LauncherTest::WriteText;
namespace fs = std::filesystem;

namespace
{
	// Modification time in whole seconds. A file that cannot be read gives -1, which matches none
	// of the times the tests expect.
	int64_t ModTime(const fs::path& path)
	{
		struct stat info = {};
		if (::stat(path.c_str(), &info) != 0) return -1;
		return info.st_mtime;
	}

	// An engine folder as the working directory, the file service on loopback serving one
	// channel "stable" whose files the tests set, and the launcher signed in.
	class InstallPanelUpdateTest : public LauncherTest::TempHomeTest
	{
	protected:
		HttpTestServer::FileService appdata;
		// Start passes these to the launcher it builds, so a test that wants another value has to
		// set it before calling Start.
		Hub::LauncherSettings settings;
		std::unique_ptr<Hub::Launcher> launcher;
		std::shared_ptr<Hub::InstallPanel> panel;
		// Made the working directory by SetUp; installed files are expected here, with the first
		// part of their server path removed.
		fs::path engine;
		fs::path oldcwd;
		// Downloads of a file name to fail before answering.
		std::map<std::string, int> failures;
		// Downloads of these files send three bytes and then close the connection, or stall there.
		std::set<std::string> cut;
		std::set<std::string> stalled;
		// Downloads of these files answer whole replies 1,000 bytes shorter than listed.
		std::set<std::string> shortened;
		// Last, so it is destroyed first: a handler may still be using the members above when the test ends.
		HttpTestServer server;

		// The working directory, display backend and saved token must all be in place before Start
		// builds a launcher, since it works with them from the first moment.
		void SetUp() override
		{
			TempHomeTest::SetUp();
			oldcwd = fs::current_path();
			engine = home / "engine";
			fs::create_directories(engine);
			fs::current_path(engine);
			Platform::SetInteractive(false);
			SetPrintEnabled(true);
			auto backend = Platform::CreateHeadlessDisplayBackend();
			backend->frametop = 0;
			backend->frameside = 0;
			backend->SetMonitors({LauncherTest::MakeMonitor()});
			GetGameEngine()->SetDisplayBackend(std::move(backend));
			PeekEvent();
			FlushEvents();
			settings.website = server.Base();
			// A transfer that stands still is given up after one second, to keep the tests quick.
			// The test that needs a lasting stall raises this to 60 before Start.
			settings.stallseconds = 1;
			appdata.versions = nlohmann::json::parse(R"([{"name": "stable", "time": 1700000000}])");
			// The handler looks at the members on every request, so a test can change the files or
			// faults between two presses without installing a new handler. The checks run in
			// order: a counted failure wins over a cut or stalled reply, and that over a shortened
			// one.
			server.handler = [this](const HttpTestServer::Request& request) -> HttpTestServer::Reply {
				if (request.target == "/appdata/orvex/appinfo.json") return {200, R"({"appInfo": {"defaultChannel": "stable", "clientVersions": ["1.01"]}})"};
				auto query = HttpTestServer::Query(request.target);
				if (query["action"] == "download")
				{
					// Held for the whole decision, because even looking up a name in failures can
					// insert an entry, and the countdown below changes it.
					std::lock_guard<std::mutex> guard(lock);
					// A name that was never set gets a zero entry and falls through. A count of 3
					// answers the first three requests with 500 and lets the fourth have the file.
					if (failures[query["file"]] > 0)
					{
						--failures[query["file"]];
						return {500, "no"};
					}
					if (cut.count(query["file"]) || stalled.count(query["file"]))
					{
						// The full reply is built first and then limited to three sent bytes, so
						// the client is promised more than it gets. A name in both sets is cut,
						// not stalled.
						HttpTestServer::Reply reply = appdata.Answer(request);
						reply.sent = 3;
						(cut.count(query["file"]) ? reply.cut : reply.stall) = true;
						return reply;
					}
					if (shortened.count(query["file"]))
					{
						HttpTestServer::Reply reply = appdata.Answer(request);
						// The file must have at least 1,000 bytes, as the subtraction is unsigned.
						// A listed 3,000-byte file arrives as a complete reply of 2,000, so the
						// transfer itself looks fine and the listed size is what gives it away.
						reply.body.resize(reply.body.size() - 1000);
						return reply;
					}
				}
				return appdata.Answer(request);
			};
			// Saved before any launcher exists, because Start signs in with the stored token;
			// without one the panel asks for no versions.
			Hub::UserData data(settings.userdatakey);
			data.Get()["authenticationToken"] = "tok";
			ASSERT_TRUE(data.Save());
		}

		void TearDown() override
		{
			// Both workers have to end before the panel, the launcher and the temporary folders
			// they work with are taken down.
			if (panel && panel->versionThread) panel->versionThread->Wait();
			if (panel && panel->updateThread) panel->updateThread->Wait();
			panel.reset();
			launcher.reset();
			PeekEvent();
			FlushEvents();
			// Leaves the engine folder before the base class finishes, so later tests do not
			// resolve relative paths inside it.
			fs::current_path(oldcwd);
			if (!oldpath.empty()) setenv("PATH", oldpath.c_str(), 1);
			TempHomeTest::TearDown();
		}

		std::mutex lock;

		fs::path DataFile(const char* name) const
		{
			return home / ".local/share/Orvex" / name;
		}

		// Replaces any earlier launcher; widgets taken from the old panel are stale afterwards.
		// False means that the launcher did not start, the sign-in did not settle or the page was
		// not built.
		bool Start()
		{
			panel.reset();
			launcher.reset();
			PeekEvent();
			FlushEvents();
			launcher = std::make_unique<Hub::Launcher>(settings);
			int exitcode = 99;
			// The launcher's start-up output is swallowed here to keep it out of the test results.
			// The capture ends before any return, as a stream can have one capture at a time.
			testing::internal::CaptureStdout();
			bool started = launcher->Start(exitcode);
			testing::internal::GetCapturedStdout();
			// No event loop runs in the tests, so the callback pumps the queue for as long as the
			// sign-in needs it.
			started = started && LauncherTest::SettleSignIn(*launcher, [] {
				PeekEvent();
				FlushEvents();
			});
			panel = launcher->installpanel;
			return started && panel && panel->page;
		}

		// Presses a button and ticks the progress timer until the job is done; what the dialogs
		// and the log printed meanwhile.
		// A death test's child leaves standard error alone: its parent reads it.
		std::string Press(const std::shared_ptr<Widget>& button, bool capture = true)
		{
			if (capture) testing::internal::CaptureStderr();
			Event action(EVENT_WIDGETACTION, button, 0, {}, {}, nullptr, WString());
			panel->HandleEvent(action);
			// The job is over when the panel drops its progress timer. The loop gives up after
			// 3,000 rounds of 10 ms, about 30 seconds, and leaves it to the caller's checks to
			// fail. A press that starts no timer skips it.
			for (int n = 0; n < 3000 && panel->progressTimer; ++n)
			{
				Sleep(10);
				Event tick(EVENT_TIMERTICK, panel->progressTimer, 1, {}, {}, nullptr, WString());
				panel->HandleEvent(tick);
			}
			return capture ? testing::internal::GetCapturedStderr() : std::string();
		}

		// Counts requests since the server started, retries and failed answers included, so a test
		// with two presses must compare against an earlier count.
		int Downloads()
		{
			int count = 0;
			for (const auto& request : server.Requests())
			{
				if (request.target.find("action=download") != std::string::npos) ++count;
			}
			return count;
		}

		// Every name below the folder, relative to it, sorted.
		static std::vector<std::string> Listing(const fs::path& folder)
		{
			std::vector<std::string> names;
			std::error_code ignored;
			// With the error code a missing folder gives an empty list instead of an exception.
			// Folders are listed as well as files, which is why "Bin" shows up beside "Bin/a.txt".
			for (const auto& entry : fs::recursive_directory_iterator(folder, ignored)) names.push_back(fs::relative(entry.path(), folder).string());
			std::sort(names.begin(), names.end());
			return names;
		}

		// A program in a folder of fakes put first on PATH for the rest of the test.
		fs::path Fake(const std::string& name, const std::string& script)
		{
			const fs::path bin = home / "bin";
			WriteText(bin / name, "#!/bin/sh\n" + script);
			// Group and others get read and execute too, since one test runs the fakes after
			// switching to another user.
			fs::permissions(bin / name, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec | fs::perms::others_read | fs::perms::group_read);
			const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
			// PATH is extended on the first call only; later fakes land in the same folder and are
			// found through it. The saved value also tells TearDown that there is something to
			// restore.
			if (oldpath.empty())
			{
				oldpath = path;
				setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
			}
			return bin;
		}

		std::string oldpath;

		// What is saved on disk, as opposed to the launcher's copy in memory, which may hold
		// unsaved changes.
		nlohmann::json Settings()
		{
			return nlohmann::json::parse(ReadText(DataFile("clientsettings.json")));
		}

		// Builds an archive with the system's zip and returns its bytes. Entries are relative
		// paths without single quotes, as they are quoted for the shell. Use a name once per test:
		// zip adds to an archive that already exists.
		std::string MakeZip(const std::string& name, const std::vector<std::string>& entries)
		{
			const fs::path folder = home / ("zip-" + name);
			fs::create_directories(folder);
			std::string list;
			for (const std::string& entry : entries)
			{
				fs::create_directories((folder / entry).parent_path());
				WriteText(folder / entry, "entry " + entry);
				// An old time, so unpacking that keeps archive times shows it.
				const std::string touch = "touch -d @1500000000 '" + (folder / entry).string() + "'";
				EXPECT_EQ(std::system(touch.c_str()), 0);
				list += " '" + entry + "'";
			}
			// Without the extra attributes (-X) an entry keeps just the zip format's own time,
			// which moves in steps of two seconds. 1500000000 is even, so it survives the round
			// trip exactly.
			const std::string command = "cd '" + folder.string() + "' && zip -q -X out.zip" + list;
			EXPECT_EQ(std::system(command.c_str()), 0);
			return ReadText(folder / "out.zip");
		}
	};
}

TEST_F(InstallPanelUpdateTest, InstallPlacesFilesUnpacksArchivesAndRecordsThem)
{
	// A file name full of shell syntax. If the patch script expanded it instead of quoting it,
	// "touch x" would leave a file x behind, which is looked for further down.
	const std::string evil = "common/Bin/a $(touch x) #1.txt";
	// Path, time and contents. The first folder selects the platform and is dropped on installing:
	// common/Bin/a.txt becomes Bin/a.txt, linux/ files go to the same place, and win32/ files are
	// passed over, as is a path with "..".
	appdata.files["stable"] = {
		{"common/Bin/a.txt", 1600000001, "alpha"},
		{evil, 1600000002, "evil"},
		{"common/Templates/Game.zip", 1600000003, MakeZip("game", {"Game/main.lua", "Game/Data/x.txt"})},
		{"common/Bin/Tools.zip", 1600000004, MakeZip("tools", {"tool.sh"})},
		{"linux/Bin/x.so", 1600000005, "so"},
		{"win32/Bin/w.dll", 1600000006, "dll"},
		{"common/Empty.txt", 1600000007, ""},
		{"common/Bin/../escape.txt", 1600000008, "no"},
	};
	ASSERT_TRUE(Start());
	// The projects page hides its status marks while nothing is installed.
	fs::create_directories(home / "Game");
	Hub::ProjectsPanel& projects = *launcher->projectspanel;
	projects.ImportProject(Utf8ToUtf16((home / "Game").string()));
	projects.RebuildList();
	ASSERT_TRUE(projects.projects[0].statusIcon->GetHidden());
	const std::string shown = Press(panel->installButton);
	EXPECT_EQ(shown, "") << shown;
	// Rebuilt once the engine is in place.
	EXPECT_FALSE(projects.projects[0].statusIcon->GetHidden());

	EXPECT_EQ(ReadText(engine / "Bin/a.txt"), "alpha");
	// Installed files carry the time the server lists, not the time of the download.
	EXPECT_EQ(ModTime(engine / "Bin/a.txt"), 1600000001);
	EXPECT_EQ(ReadText(engine / "Bin/a $(touch x) #1.txt"), "evil");
	EXPECT_EQ(ModTime(engine / "Bin/a $(touch x) #1.txt"), 1600000002);
	EXPECT_FALSE(fs::exists(engine / "x"));
	EXPECT_FALSE(fs::exists(home / "x"));
	EXPECT_EQ(ReadText(engine / "Bin/x.so"), "so");
	EXPECT_FALSE(fs::exists(engine / "Bin/w.dll"));
	// A length of zero is a valid download, so the empty file must be created and recorded like
	// the others.
	EXPECT_TRUE(fs::exists(engine / "Empty.txt"));
	EXPECT_FALSE(fs::exists(engine / "escape.txt"));
	EXPECT_EQ(ReadText(engine / "Templates/Game/main.lua"), "entry Game/main.lua");
	// The two archives are unpacked differently: main.lua keeps the time stored in its archive,
	// while tool.sh gets a new one.
	EXPECT_EQ(ModTime(engine / "Templates/Game/main.lua"), 1500000000);
	EXPECT_EQ(ReadText(engine / "Bin/tool.sh"), "entry tool.sh");
	EXPECT_NE(ModTime(engine / "Bin/tool.sh"), 1500000000);
	// Files of another platform are not even requested, rather than fetched and then discarded.
	for (const auto& request : server.Requests()) EXPECT_EQ(request.target.find("w.dll"), std::string::npos);

	const nlohmann::json record = nlohmann::json::parse(ReadText(DataFile("uninstall.json")));
	// The record is what uninstalling works from. It is sorted, relative to the engine folder, and
	// names the unpacked entries in place of the two archives; folders are left out.
	EXPECT_EQ(record["files"], nlohmann::json({"Bin/a $(touch x) #1.txt", "Bin/a.txt", "Bin/tool.sh", "Bin/x.so", "Empty.txt", "Templates/Game/Data/x.txt", "Templates/Game/main.lua"}));
	const nlohmann::json saved = Settings();
	EXPECT_EQ(saved["lastUpdateTime"], 1700000000);
	EXPECT_EQ(saved["installChannel"], "stable");
	EXPECT_EQ(panel->statusLabel->GetText(), u"Application is up to date");
	EXPECT_TRUE(fs::exists(DataFile("Temp/Update/patch.sh")));
	EXPECT_NE(ReadText(DataFile("Temp/Update/README.txt")).find("Run \"patch.sh\" as administrator"), std::string::npos);

	// Nothing changed on the server: the next update fetches nothing.
	const int before = Downloads();
	// Only the channel's time moves, by one second, so there is an update to run although every
	// file entry is the same as before.
	appdata.versions = nlohmann::json::parse(R"([{"name": "stable", "time": 1700000001}])");
	Press(panel->installButton);
	EXPECT_EQ(Downloads(), before);
}

TEST_F(InstallPanelUpdateTest, DownloadsAreRetriedThreeTimes)
{
	appdata.files["stable"] = {{"common/Bin/a.txt", 1600000001, "alpha"}};
	ASSERT_TRUE(Start());
	// One attempt and three retries make four requests, so three failures are just survived.
	failures["common/Bin/a.txt"] = 3;
	EXPECT_EQ(Press(panel->installButton), "");
	EXPECT_EQ(ReadText(engine / "Bin/a.txt"), "alpha");

	// Both the installed copy and the downloaded one have to go, or the second install would have
	// nothing to fetch and the failures would not be met.
	fs::remove(engine / "Bin/a.txt");
	fs::remove_all(DataFile("Temp"));
	failures["common/Bin/a.txt"] = 4;
	const std::string shown = Press(panel->installButton);
	EXPECT_NE(shown.find("Failed to download file \"a.txt\""), std::string::npos) << shown;
	EXPECT_FALSE(fs::exists(engine / "Bin/a.txt"));
	EXPECT_EQ(panel->statusLabel->GetText(), u"An update is available");
}

TEST_F(InstallPanelUpdateTest, ADownloadShorterThanListedIsAFailedDownload)
{
	appdata.files["stable"] = {{"common/Bin/a.txt", 1600000001, "alpha"}, {"common/Bin/big.bin", 1600000002, std::string(3000, 'b')}};
	shortened.insert("common/Bin/big.bin");
	ASSERT_TRUE(Start());
	const std::string shown = Press(panel->installButton);
	EXPECT_NE(shown.find("Failed to download file \"big.bin\""), std::string::npos) << shown;
	// One request for a.txt and four for big.bin, the first attempt plus three retries.
	EXPECT_EQ(Downloads(), 5);
	EXPECT_EQ(Listing(DataFile("Temp/Update/Files")), (std::vector<std::string>{"Bin", "Bin/a.txt"}));
	// One missing file stops the whole installation: a.txt was downloaded correctly, yet it stays
	// in the update folder and is not placed.
	EXPECT_FALSE(fs::exists(engine / "Bin"));
	EXPECT_FALSE(fs::exists(DataFile("uninstall.json")));
	EXPECT_EQ(panel->statusLabel->GetText(), u"An update is available");

	// Whole at last: the next install fetches it.
	shortened.clear();
	// The same panel is pressed again without a new Start, so a failed job must leave it ready for
	// another.
	EXPECT_EQ(Press(panel->installButton), "");
	EXPECT_EQ(ReadText(engine / "Bin/big.bin"), std::string(3000, 'b'));
}

TEST_F(InstallPanelUpdateTest, AFailingScriptKeepsTheLastUpdateTime)
{
	appdata.files["stable"] = {{"common/Bin/a.txt", 1600000001, "alpha"}};
	ASSERT_TRUE(Start());
	// A recognisable old value: a failed job must not replace it with the channel's 1700000000, or
	// the update would no longer be offered.
	launcher->clientsettings.Get()["lastUpdateTime"] = 5;
	// A plain file where the script must make a folder.
	WriteText(engine / "Bin", "in the way");
	Event action(EVENT_WIDGETACTION, panel->updateButton, 0, {}, {}, nullptr, WString());
	const std::string shown = Press(panel->updateButton);
	EXPECT_NE(shown.find("Installation failed."), std::string::npos) << shown;
	EXPECT_EQ(launcher->clientsettings.Get()["lastUpdateTime"], 5);
	EXPECT_EQ(panel->statusLabel->GetText(), u"An update is available");
	// The script's own messages are kept in this log after a failed run.
	EXPECT_FALSE(ReadText(DataFile("Temp/Update/patch.log")).empty());
}

TEST_F(InstallPanelUpdateTest, UninstallDeletesRecordedFilesOnly)
{
	fs::create_directories(engine / "Bin/Deep/Er");
	fs::create_directories(engine / "Keep");
	// The user's empty folders beside the engine's, and a folder only the engine filled.
	fs::create_directories(engine / "Music");
	fs::create_directories(engine / "work/keep-me-empty");
	fs::create_directories(engine / "Lib/Sub");
	for (const char* name : {"Bin/a.txt", "Bin/a b.dll", "Bin/Deep/Er/z.txt", "Keep/mine.txt", "x", "Bin/ä.dll", "Lib/Sub/only.txt"}) WriteText(engine / name, "1");
	// Bin/Deep is a folder and goes with everything in it, including z.txt, which is not recorded
	// itself. The entry with ".." must not reach x, and "." and "/." must not take the engine
	// folder. One entry names a file that does not exist.
	nlohmann::json record = {{"files", {"Bin/a.txt", "Bin/a b.dll", "Bin/Deep", "Bin/../x", ".", "/.", "Bin/missing.txt", "Lib/Sub/only.txt"}}};
	// A name can also be recorded as an array of byte values. One of these lies outside ASCII, so
	// the name is reported in a dialog and its file is left alone.
	record["files"].push_back(nlohmann::json::array({66, 105, 110, 47, 228, 46, 100, 108, 108}));
	WriteText(DataFile("uninstall.json"), record.dump());
	ASSERT_TRUE(Start());
	fs::create_directories(home / "Game");
	Hub::ProjectsPanel& projects = *launcher->projectspanel;
	projects.ImportProject(Utf8ToUtf16((home / "Game").string()));
	projects.RebuildList();
	ASSERT_FALSE(projects.projects[0].statusIcon->GetHidden());
	testing::internal::CaptureStderr();
	Event action(EVENT_WIDGETACTION, panel->uninstallButton, 0, {}, {}, nullptr, WString());
	// Uninstalling finishes within this call, so there is no progress timer to tick.
	panel->HandleEvent(action);
	const std::string shown = testing::internal::GetCapturedStderr();
	EXPECT_NE(shown.find("Illegal character \"ä\" detected in uninstall file(Bin/ä.dll)"), std::string::npos) << shown;
	// The entry with ".." is passed over without a message, unlike the one with the illegal
	// character.
	EXPECT_EQ(shown.find("../x"), std::string::npos);
	EXPECT_FALSE(fs::exists(engine / "Bin/a.txt"));
	EXPECT_FALSE(fs::exists(engine / "Bin/a b.dll"));
	EXPECT_FALSE(fs::exists(engine / "Bin/Deep"));
	EXPECT_TRUE(fs::exists(engine / "Bin/ä.dll"));
	EXPECT_TRUE(fs::exists(engine / "x"));
	EXPECT_TRUE(fs::exists(engine / "Keep/mine.txt"));
	// Deleting only.txt empties Lib/Sub and then Lib, so both go. Music was empty before the
	// uninstall touched anything and stays.
	EXPECT_FALSE(fs::exists(engine / "Lib"));
	EXPECT_TRUE(fs::is_directory(engine / "Music"));
	EXPECT_TRUE(fs::is_directory(engine / "work/keep-me-empty"));
	EXPECT_TRUE(fs::exists(engine));
	EXPECT_FALSE(fs::exists(DataFile("uninstall.json")));
	EXPECT_TRUE(panel->installedView->GetHidden());
	EXPECT_TRUE(projects.projects[0].statusIcon->GetHidden());
}

TEST_F(InstallPanelUpdateTest, AReplyCutShortLeavesNothingInTheUpdateFolder)
{
	appdata.files["stable"] = {{"common/Bin/a.txt", 1600000001, "alpha"}, {"common/Bin/b.txt", 1600000002, "bravo bravo"}};
	// Three of the 11 listed bytes arrive before the connection closes, on each attempt.
	cut.insert("common/Bin/b.txt");
	ASSERT_TRUE(Start());
	const std::string shown = Press(panel->installButton);
	EXPECT_NE(shown.find("Failed to download file \"b.txt\""), std::string::npos) << shown;
	// Every attempt was cut; none left a partial copy, under its name or another.
	EXPECT_EQ(Downloads(), 5);
	// The finished a.txt may stay in the update folder; the engine folder still gets nothing.
	EXPECT_EQ(Listing(DataFile("Temp/Update/Files")), (std::vector<std::string>{"Bin", "Bin/a.txt"}));
	EXPECT_FALSE(fs::exists(engine / "Bin"));
	EXPECT_FALSE(fs::exists(DataFile("uninstall.json")));
}

TEST_F(InstallPanelUpdateTest, ClosingTheWindowDuringAStalledDownloadExitsWithTheFilesSaved)
{
	// Equal sizes: half the bytes are in once a.txt is.
	appdata.files["stable"] = {{"common/Bin/a.txt", 1600000001, "alpha"}, {"common/Bin/b.txt", 1600000002, "bravo"}};
	stalled.insert("common/Bin/b.txt");
	// Only the closing may end the transfer.
	settings.stallseconds = 60;
	// The fast style forks at the statement below: the child has the same home and talks to the
	// server still running in the parent. The launcher it builds ends with it, so the parent can
	// judge the outcome only by exit code and files.
	GTEST_FLAG_SET(death_test_style, "fast");
	EXPECT_EXIT(
		{
			// A quit that waits for the transfer would end here instead.
			alarm(20);
			if (!Start()) std::_Exit(3);
			launcher->clientsettings.Get()["zzMarker"] = 1;
			Event action(EVENT_WIDGETACTION, panel->installButton, 0, {}, {}, nullptr, WString());
			panel->HandleEvent(action);
			// a.txt is in; b.txt's transfer is under way once its first bytes are in its partial
			// file (".b.txt.<random>.part").
			const auto underway = [this] {
				// The folder does not exist until the first download begins; the error code turns
				// that into "not yet" instead of an exception.
				std::error_code error;
				for (const auto& entry : fs::directory_iterator(DataFile("Temp/Update/Files/Bin"), error))
				{
					const std::string name = entry.path().filename().string();
					// Three bytes are exactly what a stalled reply sends, so the transfer has then
					// reached the point where it hangs.
					if (name.rfind(".b.txt.", 0) == 0 && name.ends_with(".part") && fs::file_size(entry.path(), error) >= 3) return true;
				}
				return false;
			};
			for (int n = 0; n < 1000 && !(panel->progress >= 0.5f && underway()); ++n) Sleep(10);
			if (panel->progress < 0.5f) std::_Exit(4);
			if (!underway()) std::_Exit(6);
			EmitEvent(EVENT_WINDOWCLOSE, launcher->window);
			while (launcher->Dispatch(WaitEvent())) {}
			std::_Exit(5);
		},
		testing::ExitedWithCode(0), "");
	// The marker was set in the child's memory alone, so finding it in the file shows that the
	// settings were saved on the way out.
	EXPECT_EQ(Settings()["zzMarker"], 1);
	Hub::UserData data(settings.userdatakey);
	ASSERT_TRUE(data.Load());
	EXPECT_EQ(data.Get()["authenticationToken"], "tok");
	// The stopped transfer took its partial file with it.
	EXPECT_EQ(Listing(DataFile("Temp/Update/Files")), (std::vector<std::string>{"Bin", "Bin/a.txt"}));
}

TEST_F(InstallPanelUpdateTest, WithoutRightsOnTheEngineFolderNothingIsInstalledOrRecorded)
{
	appdata.files["stable"] = {{"common/Bin/a.txt", 1600000001, "alpha"}};
	const fs::path bin = home / "bin";
	struct Case
	{
		const char* pkexec;
		const char* printed;
	};
	// pkexec missing, and pkexec present but refusing (the user declined).
	for (const Case& c : {Case{nullptr, "Error: pkexec is not installed"}, Case{"refuses", ""}})
	{
		// The case without pkexec runs first, and its child searches nothing but the folder of
		// fakes. The log read at the end therefore comes from the refusing fake.
		if (c.pkexec == nullptr)
			fs::remove(bin / "pkexec");
		else
			Fake("pkexec", "printf '%s\\n' \"$@\" > \"$HOME/pkexec.log\"\nexit 126\n");
		GTEST_FLAG_SET(death_test_style, "fast");
		EXPECT_EXIT(
			{
				// Root writes anywhere: the run drops to nobody, as setpriv would; anyone else
				// meets a read-only folder.
				if (geteuid() == 0)
				{
					// The whole home goes to the unprivileged user so that the launcher can still
					// save its data, and the engine folder is then given back to root. That leaves
					// the engine folder itself as the one place where writing fails.
					if (LauncherTest::RunIn(home, {"chown", "-R", "65534:65534", home.string()}) != 0) std::_Exit(3);
					if (LauncherTest::RunIn(home, {"chown", "0:0", engine.string()}) != 0) std::_Exit(3);
					// The order matters: groups, then group id, then user id, because the first
					// two need the rights that the last gives up. Real, effective and saved ids
					// are all replaced, so the child cannot return to root.
					if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) std::_Exit(3);
				}
				else
				{
					// Read and execute let the folder be listed and entered, but nothing can be
					// created in it.
					fs::permissions(engine, fs::perms::owner_read | fs::perms::owner_exec);
				}
				if (::access(engine.c_str(), W_OK) == 0) std::_Exit(4);
				// Only the fakes: a pkexec of the system's would ask for a password.
				if (c.pkexec == nullptr) setenv("PATH", bin.c_str(), 1);
				if (!Start()) std::_Exit(5);
				launcher->clientsettings.Get()["lastUpdateTime"] = 5;
				testing::internal::CaptureStdout();
				Press(panel->updateButton, false);
				const std::string printed = testing::internal::GetCapturedStdout();
				if (printed.find(c.printed) == std::string::npos) std::_Exit(7);
				if (launcher->clientsettings.Get()["lastUpdateTime"] != 5) std::_Exit(8);
				std::_Exit(0);
			},
			testing::ExitedWithCode(0), "Installation failed\\.")
			<< (c.pkexec ? c.pkexec : "missing");
		// Checked in the parent, on the same folders the child worked with.
		EXPECT_FALSE(fs::exists(engine / "Bin")) << (c.pkexec ? c.pkexec : "missing");
		EXPECT_FALSE(fs::exists(DataFile("uninstall.json"))) << (c.pkexec ? c.pkexec : "missing");
	}
	// The refusing pkexec was asked to run the script and nothing else.
	EXPECT_EQ(ReadText(home / "pkexec.log"), "/bin/sh\n" + DataFile("Temp/Update/patch.sh").string() + "\n");
}

TEST_F(InstallPanelUpdateTest, ManualModeHandsTheScriptToTheUser)
{
	appdata.files["stable"] = {{"common/Bin/a.txt", 1600000001, "alpha"}};
	// No file manager on the session bus: the folder goes to xdg-open.
	Fake("gdbus", "exit 1\n");
	// The log is appended to, so opening the folder twice would show as a second line and fail the
	// comparison below.
	Fake("xdg-open", "printf '%s\\n' \"$@\" >> \"$HOME/xdg-open.log\"\n");
	// Written before Start, which loads the settings into the launcher.
	WriteText(DataFile("clientsettings.json"), R"({"manualRunScripts": true})");
	ASSERT_TRUE(Start());
	const std::string shown = Press(panel->installButton);
	EXPECT_EQ(shown, "") << shown;
	EXPECT_EQ(ReadText(home / "xdg-open.log"), DataFile("Temp/Update").string() + "\n");
	// Nothing ran: the files wait beside the script, which ends by waiting for the user.
	EXPECT_FALSE(fs::exists(engine / "Bin"));
	EXPECT_EQ(ReadText(DataFile("Temp/Update/Files/Bin/a.txt")), "alpha");
	const std::string script = ReadText(DataFile("Temp/Update/patch.sh"));
	// The pause comes before the exit, and the status is kept in a variable so that reading a line
	// does not replace the script's own result.
	EXPECT_NE(script.find("# Wait for user\nprintf 'Press Enter to continue...'; read -r _\nexit \"$status\"\n"), std::string::npos) << script;
	EXPECT_NE(ReadText(DataFile("Temp/Update/README.txt")).find("patch.sh"), std::string::npos);
	// The record and the update time are written when the script is handed over, without waiting
	// for the user to run it.
	EXPECT_EQ(nlohmann::json::parse(ReadText(DataFile("uninstall.json")))["files"], nlohmann::json({"Bin/a.txt"}));
	EXPECT_EQ(Settings()["lastUpdateTime"], 1700000000);

	// Run by hand, the script installs.
	ASSERT_EQ(LauncherTest::RunIn(engine, {"sh", "-c", "sh \"$0\" < /dev/null", DataFile("Temp/Update/patch.sh").string()}), 0);
	// With /dev/null as its input the pause met the end of the file at once, so the script
	// finished unattended and still returned 0.
	EXPECT_EQ(ReadText(engine / "Bin/a.txt"), "alpha");
}
