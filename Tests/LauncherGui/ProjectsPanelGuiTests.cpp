#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <Orvex.h>
#include <Platform/Dialogs.h>
#include <Platform/EventPump.h>

#include "Classes/Core/Unicode.h"
#include "HttpTestServer.h"
#include "Launcher.h"
#include "LauncherShot.h"
#include "LauncherTestSupport.h"
#include "LoginPanel.h"
#include "ProjectsPanel.h"
#include "SyncPage.h"
#include "UserData.h"
#include "TestPaths.h"

using namespace Orvex;
using LauncherTest::HttpTestServer;
using LauncherTest::ReadText;
using LauncherTest::WriteText;
namespace fs = std::filesystem;

namespace
{
	// The launcher's projects page with its templates in a folder of the test's own.
	class TestProjectsPanel : public Hub::ProjectsPanel
	{
	public:
		using ProjectsPanel::ProjectsPanel;
		WString engine;

		WString EngineDir() const override
		{
			return engine;
		}
	};

	// The projects page in the launcher's own window on the X server, signed in, with a fake
	// xdg-open that logs what it is asked to open.
	class ProjectsPanelGuiTest : public LauncherTest::TempHomeTest
	{
	protected:
		HttpTestServer server;
		Hub::LauncherSettings settings;
		std::unique_ptr<Hub::Launcher> launcher;
		std::shared_ptr<TestProjectsPanel> page;
		std::optional<LauncherTest::PathPrefix> pathprefix;
		fs::path oldcwd;

		void SetUp() override
		{
			TempHomeTest::SetUp();
			const char* name = std::getenv("DISPLAY");
			if (name == nullptr || name[0] == 0) GTEST_SKIP() << "no DISPLAY";
			auto backend = Platform::CreateX11DisplayBackend();
			if (!backend) GTEST_SKIP() << "the display does not open";
			GetGameEngine()->SetDisplayBackend(std::move(backend));
			Platform::SetInteractive(false);
			oldcwd = fs::current_path();
			fs::current_path(OrvexTest::TestPath("ORVEX_LAUNCHER_DIR"));
			LauncherTest::WriteLoggingOpener(home / "bin");
			pathprefix.emplace(home / "bin");
			settings.website = server.Base();
			settings.stallseconds = 2;
			server.handler = [](const HttpTestServer::Request& request) -> HttpTestServer::Reply {
				if (request.target == "/appdata/orvex/appinfo.json") return {200, R"({"appInfo": {"defaultChannel": "stable", "clientVersions": ["1.01"]}})"};
				return {404, "{}"};
			};
			Hub::UserData data(settings.userdatakey);
			data.Get()["authenticationToken"] = "tok";
			ASSERT_TRUE(data.Save());
		}

		void TearDown() override
		{
			page.reset();
			launcher.reset();
			PeekEvent();
			FlushEvents();
			pathprefix.reset();
			if (!oldcwd.empty()) fs::current_path(oldcwd);
			TempHomeTest::TearDown();
		}

		fs::path DataFile(const char* name) const
		{
			return home / ".local/share/Orvex" / name;
		}

		// The launcher as a sign-in leaves it (the projects page shown), with the test's page
		// in the place of its own.
		void Start(const nlohmann::json& clientsettings)
		{
			WriteText(DataFile("clientsettings.json"), clientsettings.dump());
			launcher = std::make_unique<Hub::Launcher>(settings);
			int exitcode = 99;
			testing::internal::CaptureStdout();
			const bool started = launcher->Start(exitcode);
			testing::internal::GetCapturedStdout();
			ASSERT_TRUE(started);
			for (int n = 0; n < 1000 && launcher->loginpanel->loginThread; ++n)
			{
				PeekEvent();
				FlushEvents();
				Sleep(5);
			}
			ASSERT_EQ(launcher->loginpanel->loginThread, nullptr);
			ASSERT_FALSE(launcher->content->GetHidden());
			// First among the content area's pages, where the navigation looks for it.
			const auto own = launcher->projectspanel->panel;
			page = std::make_shared<TestProjectsPanel>(*launcher);
			page->engine = Utf8ToUtf16((home / "Engine").string());
			const iVec2 area = launcher->content->GetSize();
			page->Build(0, 0, area.x, area.y, launcher->content);
			own->SetParent(nullptr);
			page->panel->SetParent(launcher->content, 0);
			launcher->projectspanel = page;
			page->RebuildList();
			page->panel->SetHidden(false);
			Pump(300);
		}

		// A click of the first button at a point of a widget, through the X server.
		void Click(const std::shared_ptr<Widget>& widget, int button = 1, int dx = 10, int dy = 10)
		{
			const iVec2 at = widget->GetPosition(true);
			const std::string id = std::to_string(launcher->window->GetHandle());
			ASSERT_EQ(std::system(("xdotool mousemove --window " + id + " " + std::to_string(at.x + dx) + " " + std::to_string(at.y + dy)).c_str()), 0);
			Pump(150);
			ASSERT_EQ(std::system(("xdotool click " + std::to_string(button)).c_str()), 0);
			Pump(300);
		}

		// Runs the launcher's loop for a while.
		void Pump(int milliseconds)
		{
			const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
			do
			{
				GetGameEngine()->GetPump().Pump(20);
				while (PeekEvent()) launcher->Dispatch(WaitEvent());
			} while (std::chrono::steady_clock::now() < deadline);
		}

		// Whether anything but the colour just outside a widget is drawn inside it.
		static bool Drawn(const PaintingTest::Image& shot, const std::shared_ptr<Widget>& widget)
		{
			const iVec2 at = widget->GetPosition(true);
			const iVec2 size = widget->GetSize();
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

		// Paints over the part of a widget inside an area, inset by a margin, with the colour at
		// its first pixel there.
		static void Blank(PaintingTest::Image& shot, const std::shared_ptr<Widget>& widget, const std::shared_ptr<Widget>& area, int margin)
		{
			const iVec2 at = widget->GetPosition(true) + iVec2(margin, margin);
			const iVec2 size = widget->GetSize() - iVec2(2 * margin, 2 * margin);
			const iVec2 clip = area->GetPosition(true);
			const iVec2 clipsize = area->GetSize();
			const int left = std::max({at.x, clip.x, 0}), right = std::min({at.x + size.x, clip.x + clipsize.x, shot.width});
			const int top = std::max({at.y, clip.y, 0}), bottom = std::min({at.y + size.y, clip.y + clipsize.y, shot.height});
			if (left >= right || top >= bottom) return;
			const uint32_t plain = shot.At(left, top);
			for (int y = top; y < bottom; ++y)
			{
				for (int x = left; x < right; ++x) shot.pixels[std::size_t(y) * shot.width + x] = plain;
			}
		}

		// The shot with the folders painted over: they lie in a fresh temporary folder at every
		// run (the headless tests check their text).
		PaintingTest::Image ShotWithoutFolders()
		{
			PaintingTest::Image shot = LauncherTest::Shot(*launcher);
			if (!page->formPage->GetHidden())
				Blank(shot, page->locationField, page->formPage, 2);
			else
				for (const auto& project : page->projects) Blank(shot, project.row->GetKids()[1], page->listArea, 0);
			return shot;
		}

		static nlohmann::json Listed(const std::vector<fs::path>& folders)
		{
			nlohmann::json list = nlohmann::json::array();
			for (const auto& folder : folders) list.push_back({{"path", folder.string()}, {"title", folder.filename().string()}});
			return list;
		}
	};
}

TEST_F(ProjectsPanelGuiTest, RowsAndTheCreateForm)
{
	const fs::path engine = home / "Engine";
	WriteText(engine / "Templates/Common/Common.txt", "$PROJECTNAME");
	WriteText(engine / "Templates/C++/$PROJECTNAME.sln", "$PROJECTNAME");
	WriteText(DataFile("uninstall.json"), R"({"files": []})");
	const fs::path location = home / "Projects";
	fs::create_directories(location / "New Project");
	fs::create_directories(location / "New Project 2");
	// An outdated project, one with an SVG icon and one with the default icon.
	const fs::path game = home / "Games/Space Game";
	WriteText(game / "Orvex.json", R"({"project": {"templates": ["Common"]}})");
	const fs::path drawn = home / "Games/Drawn";
	WriteText(drawn / "projecticon.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="52" height="52"><rect x="4" y="4" width="44" height="44" rx="8" fill="#3070d0"/></svg>)");
	fs::create_directories(home / "Games/Plain");
	Start({{"projectsPath", location.string()}, {"projects", Listed({game, drawn, home / "Games/Plain"})}});
	ASSERT_EQ(page->projects.size(), 3u);

	const PaintingTest::Image list = ShotWithoutFolders();
	ASSERT_EQ(list.width, 960);
	LauncherTest::ExpectLooksAsBefore(list, "projects-list");
	EXPECT_TRUE(Drawn(list, page->projects[0].statusIcon));
	EXPECT_TRUE(Drawn(list, page->projects[2].removeIcon));

	Click(page->createButton);
	ASSERT_FALSE(page->formPage->GetHidden());
	EXPECT_EQ(page->nameField->GetText(), u"New Project 3");
	const PaintingTest::Image form = ShotWithoutFolders();
	LauncherTest::ExpectLooksAsBefore(form, "projects-create");

	Click(page->nextButton);
	const fs::path made = location / "New Project 3";
	EXPECT_TRUE(page->formPage->GetHidden());
	EXPECT_EQ(ReadText(made / "New Project 3.sln"), "New Project 3");
	ASSERT_EQ(page->projects.size(), 4u);
	EXPECT_EQ(page->projects[0].title, u"New Project 3");
	EXPECT_EQ(ReadText(home / "xdg-open.log"), made.string() + "\n");
	EXPECT_EQ(launcher->clientsettings.Get()["projects"][0]["path"], made.string());
}

TEST_F(ProjectsPanelGuiTest, TheWheelOverARowScrollsTheList)
{
	std::vector<fs::path> folders;
	for (int n = 1; n <= 30; ++n)
	{
		folders.push_back(home / ("Games/Game " + std::to_string(n)));
		fs::create_directories(folders.back());
	}
	Start({{"projects", Listed(folders)}});
	ASSERT_FALSE(page->scrollbar->GetHidden());
	Click(page->projects[2].row, 5, 200, 30);
	EXPECT_EQ(page->scrollbar->GetValue(), 1);
	EXPECT_EQ(page->listContent->GetPosition(), iVec2(0, -50));
	const PaintingTest::Image shot = ShotWithoutFolders();
	ASSERT_EQ(shot.width, 960);
	LauncherTest::ExpectLooksAsBefore(shot, "projects-scrolled");
	EXPECT_TRUE(Drawn(shot, page->scrollbar));
}

TEST_F(ProjectsPanelGuiTest, TheOutdatedMarkOpensTheSyncPage)
{
	const fs::path engine = home / "Engine";
	const fs::path game = home / "Games/Space Game";
	const auto file = [](const fs::path& path, const std::string& text, int64_t time) {
		WriteText(path, text);
		ASSERT_TRUE(SetFileTime(Utf8ToUtf16(path.string()), time));
	};
	// One entry per folder of each template, so the tree's order does not hang on the order in
	// which the file system lists a folder.
	file(engine / "Templates/C++/Source/game.cpp", "// $PROJECTNAME\n", 1700000000);
	file(engine / "Templates/Common/Source/$PROJECTNAME.h", "#pragma once\n", 1700000000);
	file(engine / "Templates/Art/Assets/logo.png", "", 1700000000);
	file(game / "Orvex.json", R"({"project": {"templates": ["C++", "Common", "Art"]}})", 1600000000);
	file(game / "Source/game.cpp", "// mine\n", 1600000000);
	WriteText(DataFile("uninstall.json"), R"({"files": []})");
	Start({{"projects", Listed({game})}, {"textFileExtensions", {"cpp", "h"}}});
	ASSERT_TRUE(page->projects[0].statusIcon->GetInteractive());

	Click(page->projects[0].statusIcon);
	ASSERT_FALSE(page->syncPage->GetHidden());
	EXPECT_EQ(page->sync->projectLabel->GetText(), u"Space Game");
	const PaintingTest::Image shot = LauncherTest::Shot(*launcher);
	ASSERT_EQ(shot.width, 960);
	LauncherTest::ExpectLooksAsBefore(shot, "projects-sync");
	EXPECT_TRUE(Drawn(shot, page->sync->tree));
	// The first file is selected; the project has it, so it can be compared. A click on the
	// third row selects the one the project lacks: nothing to compare.
	EXPECT_EQ(page->sync->tree->GetSelectedNode()->GetText(), u"game.cpp");
	EXPECT_FALSE(page->sync->diffButton->GetDisabled());
	const int row = page->sync->tree->GetRowHeight();
	ASSERT_EQ(page->sync->tree->GetRowNode(2)->GetText(), u"Space Game.h");
	Click(page->sync->tree, 1, 80, 2 * row + row / 2);
	ASSERT_EQ(page->sync->tree->GetSelectedNode(), page->sync->tree->GetRowNode(2));
	EXPECT_TRUE(page->sync->diffButton->GetDisabled());

	Click(page->sync->okButton);
	EXPECT_TRUE(page->syncPage->GetHidden());
	EXPECT_EQ(ReadText(game / "Source/game.cpp"), "// Space Game\n");
	EXPECT_EQ(ReadText(game / "backup/Source/game.cpp.bak1"), "// mine\n");
	// Up to date: the mark no longer opens the page.
	EXPECT_FALSE(page->projects[0].statusIcon->GetInteractive());
	Click(page->projects[0].statusIcon);
	EXPECT_TRUE(page->syncPage->GetHidden());
}
