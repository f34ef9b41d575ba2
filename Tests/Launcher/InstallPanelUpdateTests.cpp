#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <Orvex.h>
#include <Platform/Dialogs.h>
#include <Platform/HeadlessDisplay.h>

#include "HttpTestServer.h"
#include "InstallPanel.h"
#include "Launcher.h"
#include "LauncherTestSupport.h"
#include "UserData.h"

using namespace Orvex;
using LauncherTest::HttpTestServer;
using LauncherTest::ReadText;
using LauncherTest::WriteText;
namespace fs = std::filesystem;

namespace
{
	Platform::Monitor MakeMonitor()
	{
		Platform::Monitor monitor;
		monitor.handle = 1;
		monitor.name = "ONE";
		monitor.rect = {0, 0, 1920, 1080};
		monitor.workarea = monitor.rect;
		monitor.primary = true;
		monitor.dpi = 96;
		return monitor;
	}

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
		Hub::LauncherSettings settings;
		std::unique_ptr<Hub::Launcher> launcher;
		std::shared_ptr<Hub::InstallPanel> panel;
		fs::path engine;
		fs::path oldcwd;
		// Downloads of a file name to fail before answering.
		std::map<std::string, int> failures;
		// Last, so it is destroyed first: a handler may still be using the members above when the test ends.
		HttpTestServer server;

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
			backend->SetMonitors({MakeMonitor()});
			GetGameEngine()->SetDisplayBackend(std::move(backend));
			PeekEvent();
			FlushEvents();
			settings.website = server.Base();
			settings.stallseconds = 1;
			appdata.versions = nlohmann::json::parse(R"([{"name": "stable", "time": 1700000000}])");
			server.handler = [this](const HttpTestServer::Request& request) -> HttpTestServer::Reply {
				if (request.target == "/appdata/orvex/appinfo.json") return {200, R"({"appInfo": {"defaultChannel": "stable", "clientVersions": ["1.01"]}})"};
				auto query = HttpTestServer::Query(request.target);
				if (query["action"] == "download")
				{
					std::lock_guard<std::mutex> guard(lock);
					if (failures[query["file"]] > 0)
					{
						--failures[query["file"]];
						return {500, "no"};
					}
				}
				return appdata.Answer(request);
			};
			Hub::UserData data(settings.userdatakey);
			data.Get()["authenticationToken"] = "tok";
			ASSERT_TRUE(data.Save());
		}

		void TearDown() override
		{
			if (panel && panel->versionThread) panel->versionThread->Wait();
			if (panel && panel->updateThread) panel->updateThread->Wait();
			panel.reset();
			launcher.reset();
			PeekEvent();
			FlushEvents();
			fs::current_path(oldcwd);
			TempHomeTest::TearDown();
		}

		std::mutex lock;

		fs::path DataFile(const char* name) const
		{
			return home / ".local/share/Orvex" / name;
		}

		bool Start()
		{
			panel.reset();
			launcher.reset();
			PeekEvent();
			FlushEvents();
			launcher = std::make_unique<Hub::Launcher>(settings);
			int exitcode = 99;
			testing::internal::CaptureStdout();
			const bool started = launcher->Start(exitcode);
			testing::internal::GetCapturedStdout();
			panel = launcher->installpanel;
			return started && panel && panel->page;
		}

		// Presses a button and ticks the progress timer until the job is done; what the dialogs
		// and the log printed meanwhile.
		std::string Press(const std::shared_ptr<Widget>& button)
		{
			testing::internal::CaptureStderr();
			Event action(EVENT_WIDGETACTION, button, 0, {}, {}, nullptr, WString());
			panel->HandleEvent(action);
			for (int n = 0; n < 3000 && panel->progressTimer; ++n)
			{
				Sleep(10);
				Event tick(EVENT_TIMERTICK, panel->progressTimer, 1, {}, {}, nullptr, WString());
				panel->HandleEvent(tick);
			}
			return testing::internal::GetCapturedStderr();
		}

		int Downloads()
		{
			int count = 0;
			for (const auto& request : server.Requests())
			{
				if (request.target.find("action=download") != std::string::npos) ++count;
			}
			return count;
		}

		nlohmann::json Settings()
		{
			return nlohmann::json::parse(ReadText(DataFile("clientsettings.json")));
		}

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
			const std::string command = "cd '" + folder.string() + "' && zip -q -X out.zip" + list;
			EXPECT_EQ(std::system(command.c_str()), 0);
			return ReadText(folder / "out.zip");
		}
	};
}

TEST_F(InstallPanelUpdateTest, InstallPlacesFilesUnpacksArchivesAndRecordsThem)
{
	const std::string evil = "common/Bin/a $(touch x) #1.txt";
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
	const std::string shown = Press(panel->installButton);
	EXPECT_EQ(shown, "") << shown;

	EXPECT_EQ(ReadText(engine / "Bin/a.txt"), "alpha");
	EXPECT_EQ(ModTime(engine / "Bin/a.txt"), 1600000001);
	EXPECT_EQ(ReadText(engine / "Bin/a $(touch x) #1.txt"), "evil");
	EXPECT_EQ(ModTime(engine / "Bin/a $(touch x) #1.txt"), 1600000002);
	EXPECT_FALSE(fs::exists(engine / "x"));
	EXPECT_FALSE(fs::exists(home / "x"));
	EXPECT_EQ(ReadText(engine / "Bin/x.so"), "so");
	EXPECT_FALSE(fs::exists(engine / "Bin/w.dll"));
	EXPECT_TRUE(fs::exists(engine / "Empty.txt"));
	EXPECT_FALSE(fs::exists(engine / "escape.txt"));
	EXPECT_EQ(ReadText(engine / "Templates/Game/main.lua"), "entry Game/main.lua");
	EXPECT_EQ(ModTime(engine / "Templates/Game/main.lua"), 1500000000);
	EXPECT_EQ(ReadText(engine / "Bin/tool.sh"), "entry tool.sh");
	EXPECT_NE(ModTime(engine / "Bin/tool.sh"), 1500000000);
	for (const auto& request : server.Requests()) EXPECT_EQ(request.target.find("w.dll"), std::string::npos);

	const nlohmann::json record = nlohmann::json::parse(ReadText(DataFile("uninstall.json")));
	EXPECT_EQ(record["files"], nlohmann::json({"Bin/a $(touch x) #1.txt", "Bin/a.txt", "Bin/tool.sh", "Bin/x.so", "Empty.txt", "Templates/Game/Data/x.txt", "Templates/Game/main.lua"}));
	const nlohmann::json saved = Settings();
	EXPECT_EQ(saved["lastUpdateTime"], 1700000000);
	EXPECT_EQ(saved["installChannel"], "stable");
	EXPECT_EQ(panel->statusLabel->GetText(), u"Application is up to date");
	EXPECT_TRUE(fs::exists(DataFile("Temp/Update/patch.sh")));
	EXPECT_NE(ReadText(DataFile("Temp/Update/README.txt")).find("Run \"patch.sh\" as administrator"), std::string::npos);

	// Nothing changed on the server: the next update fetches nothing.
	const int before = Downloads();
	appdata.versions = nlohmann::json::parse(R"([{"name": "stable", "time": 1700000001}])");
	Press(panel->installButton);
	EXPECT_EQ(Downloads(), before);
}

TEST_F(InstallPanelUpdateTest, DownloadsAreRetriedThreeTimes)
{
	appdata.files["stable"] = {{"common/Bin/a.txt", 1600000001, "alpha"}};
	ASSERT_TRUE(Start());
	failures["common/Bin/a.txt"] = 3;
	EXPECT_EQ(Press(panel->installButton), "");
	EXPECT_EQ(ReadText(engine / "Bin/a.txt"), "alpha");

	fs::remove(engine / "Bin/a.txt");
	fs::remove_all(DataFile("Temp"));
	failures["common/Bin/a.txt"] = 4;
	const std::string shown = Press(panel->installButton);
	EXPECT_NE(shown.find("Failed to download file \"a.txt\""), std::string::npos) << shown;
	EXPECT_FALSE(fs::exists(engine / "Bin/a.txt"));
	EXPECT_EQ(panel->statusLabel->GetText(), u"An update is available");
}

TEST_F(InstallPanelUpdateTest, AFailingScriptKeepsTheLastUpdateTime)
{
	appdata.files["stable"] = {{"common/Bin/a.txt", 1600000001, "alpha"}};
	ASSERT_TRUE(Start());
	launcher->clientsettings.Get()["lastUpdateTime"] = 5;
	// A plain file where the script must make a folder.
	WriteText(engine / "Bin", "in the way");
	Event action(EVENT_WIDGETACTION, panel->updateButton, 0, {}, {}, nullptr, WString());
	const std::string shown = Press(panel->updateButton);
	EXPECT_NE(shown.find("Installation failed."), std::string::npos) << shown;
	EXPECT_EQ(launcher->clientsettings.Get()["lastUpdateTime"], 5);
	EXPECT_EQ(panel->statusLabel->GetText(), u"An update is available");
	EXPECT_FALSE(ReadText(DataFile("Temp/Update/patch.log")).empty());
}

TEST_F(InstallPanelUpdateTest, UninstallDeletesRecordedFilesOnly)
{
	fs::create_directories(engine / "Bin/Deep/Er");
	fs::create_directories(engine / "Keep");
	for (const char* name : {"Bin/a.txt", "Bin/a b.dll", "Bin/Deep/Er/z.txt", "Keep/mine.txt", "x", "Bin/ä.dll"}) WriteText(engine / name, "1");
	nlohmann::json record = {{"files", {"Bin/a.txt", "Bin/a b.dll", "Bin/Deep", "Bin/../x", ".", "/.", "Bin/missing.txt"}}};
	record["files"].push_back(nlohmann::json::array({66, 105, 110, 47, 228, 46, 100, 108, 108}));
	WriteText(DataFile("uninstall.json"), record.dump());
	ASSERT_TRUE(Start());
	testing::internal::CaptureStderr();
	Event action(EVENT_WIDGETACTION, panel->uninstallButton, 0, {}, {}, nullptr, WString());
	panel->HandleEvent(action);
	const std::string shown = testing::internal::GetCapturedStderr();
	EXPECT_NE(shown.find("Illegal character \"ä\" detected in uninstall file(Bin/ä.dll)"), std::string::npos) << shown;
	EXPECT_EQ(shown.find("../x"), std::string::npos);
	EXPECT_FALSE(fs::exists(engine / "Bin/a.txt"));
	EXPECT_FALSE(fs::exists(engine / "Bin/a b.dll"));
	EXPECT_FALSE(fs::exists(engine / "Bin/Deep"));
	EXPECT_TRUE(fs::exists(engine / "Bin/ä.dll"));
	EXPECT_TRUE(fs::exists(engine / "x"));
	EXPECT_TRUE(fs::exists(engine / "Keep/mine.txt"));
	EXPECT_TRUE(fs::exists(engine));
	EXPECT_FALSE(fs::exists(DataFile("uninstall.json")));
	EXPECT_TRUE(panel->installedView->GetHidden());
}
