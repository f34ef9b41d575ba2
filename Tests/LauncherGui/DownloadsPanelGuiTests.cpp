#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <Orvex.h>
#include <Platform/Dialogs.h>

#include "DownloadsPanel.h"
#include "HttpTestServer.h"
#include "Launcher.h"
#include "LauncherShot.h"
#include "LauncherTestSupport.h"
#include "LoginPanel.h"
#include "UserData.h"
#include "TestPaths.h"

using namespace Orvex;
using LauncherTest::HttpTestServer;
using LauncherTest::ReadText;
using LauncherTest::RunIn;
using LauncherTest::WriteText;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace
{
	// The mods page in the launcher's own window on the X server, signed in: start-up never
	// builds the page, so the test builds it into the content area in place of the projects page,
	// with the listings and pictures on loopback and the game in a Steam folder under the home.
	class DownloadsPanelGuiTest : public LauncherTest::TempHomeTest
	{
	protected:
		HttpTestServer::ModSite site;
		Hub::LauncherSettings settings;
		std::unique_ptr<Hub::Launcher> launcher;
		std::shared_ptr<Hub::DownloadsPanel> page;
		fs::path oldfolder;
		fs::path data;
		// Last, so it is destroyed first.
		HttpTestServer server;

		void SetUp() override
		{
			TempHomeTest::SetUp();
			const char* name = std::getenv("DISPLAY");
			if (name == nullptr || name[0] == 0) GTEST_SKIP() << "no DISPLAY";
			auto backend = Platform::CreateX11DisplayBackend();
			if (!backend) GTEST_SKIP() << "the display does not open";
			GetGameEngine()->SetDisplayBackend(std::move(backend));
			Platform::SetInteractive(false);
			// The texture plug-in is opened from the program's folder.
			oldfolder = fs::current_path();
			fs::current_path(OrvexTest::TestPath("ORVEX_LAUNCHER_DIR"));
			settings.website = server.Base();
			settings.stallseconds = 2;
			server.handler = [this](const HttpTestServer::Request& request) -> HttpTestServer::Reply {
				if (request.target == "/appdata/orvex/appinfo.json") return {200, R"({"appInfo": {"defaultChannel": "stable", "clientVersions": ["1.01"]}})"};
				if (request.target == "/community/api/core/me") return {200, R"({"id": 12, "name": "Tester", "primaryGroup": {"id": 4}})"};
				return site.Answer(request);
			};
			Hub::UserData user(settings.userdatakey);
			user.Get()["authenticationToken"] = "tok";
			ASSERT_TRUE(user.Save());

			data = home / ".local/share/Talvoro";
			WriteText(home / ".local/share/Steam/steamapps/libraryfolders.vdf", "\"libraryfolders\" { \"0\" { \"path\" \"" + (home / "lib").string() + "\" } }");
			WriteText(home / "lib/steamapps/appmanifest_2310.acf", "\"AppState\"\n{\n\t\"installdir\"\t\t\"Quake\"\n}\n");
			WriteText(home / "lib/steamapps/common/Quake/rerelease/id1/pak0.pak", "PACK");
		}

		void TearDown() override
		{
			// The listener table keeps the page after the launcher is gone.
			if (page) page->listening = false;
			page.reset();
			launcher.reset();
			PeekEvent();
			FlushEvents();
			if (!oldfolder.empty()) fs::current_path(oldfolder);
			TempHomeTest::TearDown();
		}

		// A picture ImageMagick draws, served at /pictures/<id>.jpg.
		json Listing(int id, const std::string& title, const std::string& image)
		{
			const fs::path file = home / ("picture" + std::to_string(id) + ".jpg");
			EXPECT_EQ(RunIn(home, {"/usr/bin/convert", "-size", "66x86", image, file.string()}), 0);
			site.files["/pictures/" + std::to_string(id) + ".jpg"] = {200, ReadText(file)};
			return {{"id", id}, {"title", title}, {"primaryScreenshot", {{"url", server.Base() + "pictures/" + std::to_string(id) + ".jpg"}}},
				{"description", "<p>" + title + " adds new maps.<br>Made for the rerelease.</p><ul><li>Eight maps</li><li>New monsters</li></ul>"}};
		}

		// Signed in, the page built over the content area and shown in place of the projects page.
		void Start()
		{
			launcher = std::make_unique<Hub::Launcher>(settings);
			int exitcode = 99;
			testing::internal::CaptureStdout();
			const bool started = launcher->Start(exitcode);
			ASSERT_TRUE(started);
			for (int n = 0; n < 1000 && launcher->loginpanel->loginThread; ++n)
			{
				PeekEvent();
				FlushEvents();
				Sleep(5);
			}
			ASSERT_EQ(launcher->loginpanel->loginThread, nullptr);
			ASSERT_FALSE(launcher->content->GetHidden());
			for (const auto& kid : launcher->content->GetKids()) kid->SetHidden(true);
			page = std::make_shared<Hub::DownloadsPanel>(*launcher);
			const iVec2 area = launcher->content->GetSize();
			page->Build(0, 0, area.x, area.y, launcher->content);
			page->pagePanel->SetHidden(false);
			page->BuildLists();
			testing::internal::GetCapturedStdout();
		}
	};
}

TEST_F(DownloadsPanelGuiTest, TilesAndTheDialogOfAnInstalledMod)
{
	const std::vector<json> recent = {Listing(1, "Arcane Dimensions", "gradient:#803020-#f0c040"), Listing(2, "Copper", "gradient:#204080-#80c0f0"),
		Listing(3, "A mod whose title is far too long for its tile", "xc:#306030"), Listing(4, "Honey", "gradient:#f0d060-#402000"),
		Listing(5, "Alkaline", "gradient:#202020-#c0c0c0")};
	const std::vector<json> rated = {Listing(6, "Dimension of the Machine", "gradient:#600060-#e080e0"), Listing(7, "Terra", "xc:#a05020")};
	site.listings["updated"] = json({{"results", recent}}).dump();
	site.listings["popular"] = json({{"results", rated}}).dump();
	Start();
	ASSERT_EQ(page->tiles.size(), 7u);
	// The pointer over the second tile lights it.
	EmitEvent(EVENT_MOUSEENTER, page->tiles[1]->panel);

	const PaintingTest::Image shot = LauncherTest::Shot(*launcher);
	ASSERT_EQ(shot.width, 960);
	ASSERT_EQ(shot.height, 600);
	LauncherTest::ExpectLooksAsBefore(shot, "mods-page");

	// An installed mod: the dialog offers Play with its maps, and Uninstall.
	const fs::path stage = home / "stage";
	WriteText(stage / "mod.json", R"({"mod": {"subFolder": "ad"}})");
	WriteText(stage / "maps/start.bsp", "S");
	WriteText(stage / "maps/ad_e1.bsp", "E");
	fs::create_directories(data / "Downloads");
	ASSERT_EQ(RunIn(stage, {"zip", "-q", "-r", (data / "Downloads/1.zip").string(), "."}), 0);
	EmitEvent(EVENT_MOUSEDOWN, page->tiles[0]->panel);
	ASSERT_TRUE(page->dialog);
	EmitEvent(EVENT_WIDGETACTION, page->actionButton);
	ASSERT_EQ(page->actionButton->GetText(), u"Play");

	const PaintingTest::Image dialog = LauncherTest::Shot(*launcher);
	ASSERT_EQ(dialog.width, 960);
	LauncherTest::ExpectLooksAsBefore(dialog, "mods-dialog");
}
