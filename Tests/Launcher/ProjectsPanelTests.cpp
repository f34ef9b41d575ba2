#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <Orvex.h>
#include <Platform/Dialogs.h>
#include <Platform/HeadlessDisplay.h>

#include "../System/SystemTestSupport.h"
#include "Classes/Core/Unicode.h"
#include "HttpTestServer.h"
#include "InstallPanel.h"
#include "Launcher.h"
#include "LauncherTestSupport.h"
#include "ProjectsPanel.h"
#include "TestPaths.h"

using namespace Orvex;
using LauncherTest::HttpTestServer;
using LauncherTest::ReadText;
using LauncherTest::WriteText;
using Args = std::vector<std::string>;
namespace fs = std::filesystem;

namespace
{
	class ProjectsPanelTest : public LauncherTest::TempHomeTest
	{
	protected:
		std::unique_ptr<Hub::Launcher> launcher;
		std::shared_ptr<Hub::ProjectsPanel> panel;

		void SetUp() override
		{
			TempHomeTest::SetUp();
			launcher = std::make_unique<Hub::Launcher>();
			panel = std::make_shared<Hub::ProjectsPanel>(*launcher);
		}

		void TearDown() override
		{
			panel.reset();
			launcher.reset();
			TempHomeTest::TearDown();
		}

		nlohmann::json& Settings()
		{
			return launcher->clientsettings.Get();
		}

		std::vector<std::string> Paths() const
		{
			std::vector<std::string> paths;
			for (const auto& project : panel->projects) paths.push_back(project.path.ToUtf8());
			return paths;
		}
	};
}

TEST_F(ProjectsPanelTest, ListEntriesAreReadLeniently)
{
	const fs::path game = home / "Game";
	WriteText(game / "Orvex.json", R"({"project": {"templates": ["C++", "Common"]}})");
	fs::create_directories(home / "Other");
	Settings() = nlohmann::json::parse(R"({"projects": [
		{"path": ")" + (game / "Orvex.json").string() + R"(", "title": "My Game"},
		{"path": ")" + (home / "Other").string() + R"(/"},
		{"title": "no path"},
		{"path": 5, "title": "unreadable path"},
		"not an object",
		{"path": "/gone/Away", "title": "Away"}
	]})");
	panel->LoadProjectList();
	ASSERT_EQ(Paths(), (std::vector<std::string>{game.string(), (home / "Other").string(), "/gone/Away"}));
	EXPECT_EQ(panel->projects[0].title, u"My Game");
	EXPECT_EQ(panel->projects[0].templates, (std::vector<WString>{u"C++", u"Common"}));
	EXPECT_EQ(panel->projects[1].title, u"Other");
	EXPECT_TRUE(panel->projects[1].templates.empty());

	// A folder deleted outside the launcher drops out; the settings keep it until a save.
	panel->DropMissingProjects();
	EXPECT_EQ(Paths(), (std::vector<std::string>{game.string(), (home / "Other").string()}));
	EXPECT_EQ(Settings()["projects"].size(), 6u);

	Settings() = {{"projects", "not a list"}};
	panel->LoadProjectList();
	EXPECT_TRUE(panel->projects.empty());
}

TEST_F(ProjectsPanelTest, ImportMovesToTheTopOnceAndRemoveShortensTheSavedList)
{
	for (const char* name : {"A", "B", "J\xc3\xa9u"}) fs::create_directories(home / name);
	const auto path = [&](const char* name) { return Utf8ToUtf16((home / name).string()); };
	panel->ImportProject(path("A"));
	panel->ImportProject(path("B"));
	panel->ImportProject(path("J\xc3\xa9u"));
	panel->ImportProject(path("A"));
	EXPECT_EQ(Paths(), (std::vector<std::string>{(home / "A").string(), (home / "J\xc3\xa9u").string(), (home / "B").string()}));

	panel->SaveProjectList();
	ASSERT_EQ(Settings()["projects"].size(), 3u);
	EXPECT_EQ(Settings()["projects"][0]["title"], "A");
	// Titles outside ASCII are kept as codes, so the reader gets them back whole.
	panel->LoadProjectList();
	EXPECT_EQ(panel->projects[1].title, WString(u"J\u00e9u"));

	panel->RemoveProject(1);
	panel->RemoveProject(7);
	panel->SaveProjectList();
	EXPECT_EQ(Settings()["projects"].size(), 2u);
	EXPECT_TRUE(fs::is_directory(home / "J\xc3\xa9u"));

	// The update copy works for the selected project only.
	WriteText(home / "t.txt", "x");
	EXPECT_FALSE(panel->CopyTemplateFile(path("t.txt"), path("A/t.txt")));
	panel->selectedProject = 0;
	EXPECT_TRUE(panel->CopyTemplateFile(path("t.txt"), path("A/t.txt")));
	EXPECT_TRUE(fs::exists(home / "A/t.txt"));
}

namespace
{
	// The page as start-up builds it, but with its templates in a folder of the test's own and
	// the sync page's opening recorded.
	class TestProjectsPanel : public Hub::ProjectsPanel
	{
	public:
		using ProjectsPanel::ProjectsPanel;
		WString engine;
		std::vector<std::size_t> opened;

		WString EngineDir() const override
		{
			return engine;
		}

		void OpenSyncPage(std::size_t index) override
		{
			opened.push_back(index);
		}
	};

	// The launcher started on a simulated desktop with the page above in place of its own,
	// zenity and xdg-open replaced by stubs that log their arguments.
	class ProjectsPageTest : public LauncherTest::TempHomeTest
	{
	protected:
		SystemTest::StubPrograms stubs{{"zenity", "xdg-open"}};
		SystemTest::ScopedEnv display{"DISPLAY", ":97"};
		SystemTest::ScopedEnv allowed{"ORVEX_NONINTERACTIVE", std::nullopt};
		fs::path oldcwd;
		Hub::LauncherSettings settings;
		std::unique_ptr<Hub::Launcher> launcher;
		std::shared_ptr<TestProjectsPanel> page;
		// Last, so it is destroyed first.
		HttpTestServer server;

		void SetUp() override
		{
			TempHomeTest::SetUp();
			// The icons are read relative to the launcher's folder, as the program runs there.
			oldcwd = fs::current_path();
			fs::current_path(OrvexTest::TestPath("ORVEX_LAUNCHER_DIR"));
			Platform::SetInteractive(true);
			settings.website = server.Base();
			settings.stallseconds = 2;
			server.handler = [](const HttpTestServer::Request&) -> HttpTestServer::Reply { return {404, "{}"}; };
		}

		void TearDown() override
		{
			page.reset();
			launcher.reset();
			PeekEvent();
			FlushEvents();
			Platform::SetInteractive(false);
			fs::current_path(oldcwd);
			TempHomeTest::TearDown();
		}

		fs::path DataFile(const char* name) const
		{
			return home / ".local/share/Orvex" / name;
		}

		void Install()
		{
			WriteText(DataFile("uninstall.json"), R"({"files": []})");
		}

		void Start(const nlohmann::json& clientsettings = nlohmann::json::object())
		{
			WriteText(DataFile("clientsettings.json"), clientsettings.dump());
			page.reset();
			launcher.reset();
			// A desktop of its own for each start, so no earlier launcher window is found there.
			auto backend = Platform::CreateHeadlessDisplayBackend();
			backend->frametop = 0;
			backend->frameside = 0;
			GetGameEngine()->SetDisplayBackend(std::move(backend));
			PeekEvent();
			FlushEvents();
			launcher = std::make_unique<Hub::Launcher>(settings);
			int exitcode = 99;
			testing::internal::CaptureStdout();
			const bool started = launcher->Start(exitcode);
			testing::internal::GetCapturedStdout();
			ASSERT_TRUE(started);
			launcher->projectspanel->panel->SetHidden(true);
			page = std::make_shared<TestProjectsPanel>(*launcher);
			page->engine = Utf8ToUtf16((home / "Engine").string());
			const iVec2 area = launcher->content->GetSize();
			page->Build(0, 0, area.x, area.y, launcher->content);
			launcher->projectspanel = page;
			page->RebuildList();
			stubs.Calls();
		}

		static nlohmann::json Listed(const std::vector<fs::path>& folders)
		{
			nlohmann::json list = nlohmann::json::array();
			for (const auto& folder : folders) list.push_back({{"path", folder.string()}, {"title", folder.filename().string()}});
			return {{"projects", list}};
		}

		std::vector<std::string> Titles() const
		{
			std::vector<std::string> titles;
			for (const auto& project : page->projects) titles.push_back(project.title.ToUtf8());
			return titles;
		}

		// What a click on a widget reports to the page; whether the page let it through.
		bool Act(const std::shared_ptr<Widget>& source, int32_t data = 0)
		{
			return page->HandleEvent(Event(EVENT_WIDGETACTION, source, data, {}, {}, nullptr, WString()));
		}

		bool Press(const std::shared_ptr<Widget>& source)
		{
			return page->HandleEvent(Event(EVENT_MOUSEDOWN, source, MOUSE_LEFT, {}, {}, nullptr, WString()));
		}

		// The message boxes the page showed without a dialog program (text on standard error).
		std::string Quietly(const std::function<void()>& action)
		{
			Platform::SetInteractive(false);
			testing::internal::CaptureStderr();
			action();
			Platform::SetInteractive(true);
			return testing::internal::GetCapturedStderr();
		}
	};

	std::string IconPath(const std::shared_ptr<Widget>& widget)
	{
		return widget->GetIcon() ? widget->GetIcon()->GetPath().ToUtf8() : std::string();
	}
}

TEST_F(ProjectsPageTest, RowsShowTheListWithTheirIcons)
{
	Start();
	EXPECT_TRUE(page->projects.empty());
	EXPECT_FALSE(page->emptyLabel->GetHidden());
	EXPECT_EQ(page->emptyLabel->GetText(), u"No recent projects");
	EXPECT_TRUE(page->scrollbar->GetHidden());
	EXPECT_TRUE(page->formPage->GetHidden());
	EXPECT_TRUE(page->syncPage->GetHidden());
	EXPECT_EQ(page->locationField->GetText().ToUtf8(), (home / "Documents/Orvex/Projects").string());
	EXPECT_EQ(page->importFolder, page->locationField->GetText());

	// An SVG icon wins over a PNG one; the PNG shows without the SVG; with neither, the default.
	const fs::path svg = home / "Svg", png = home / "Png", plain = home / "Plain";
	WriteText(svg / "projecticon.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8" fill="red"/></svg>)");
	fs::create_directories(png);
	fs::copy_file(fs::path(OrvexTest::TestPath("ORVEX_LAUNCHER_DIR")) / "Icons/defaultphoto.png", png / "projecticon.png");
	WriteText(svg / "projecticon.png", "not read");
	fs::create_directories(plain);
	Install();
	Start(Listed({svg, png, plain, home / "Gone"}));
	ASSERT_EQ(Titles(), (std::vector<std::string>{"Svg", "Png", "Plain"}));
	EXPECT_TRUE(page->emptyLabel->GetHidden());
	EXPECT_EQ(page->emptyLabel->GetParent(), page->listContent);

	const int32_t width = page->listContent->ClientSize().x;
	for (std::size_t i = 0; i < page->projects.size(); ++i)
	{
		const auto& project = page->projects[i];
		SCOPED_TRACE(project.title.ToUtf8());
		EXPECT_EQ(project.row->GetPosition(), iVec2(0, int32_t(i) * 73));
		EXPECT_EQ(project.row->GetSize(), iVec2(width, 65));
		EXPECT_EQ(project.row->GetCursor(), 2);
		EXPECT_EQ(project.statusIcon->GetPosition(), iVec2(width - 72, 16));
		EXPECT_EQ(project.removeIcon->GetPosition(), iVec2(width - 40, 16));
		EXPECT_EQ(IconPath(project.statusIcon), "Icons/uptodate.svg");
		EXPECT_FALSE(project.statusIcon->GetHidden());
		EXPECT_FALSE(project.statusIcon->GetInteractive());
		EXPECT_EQ(IconPath(project.removeIcon), "Icons/close.svg");
		// Title, folder (with "/"), then the project icon.
		const auto& kids = project.row->GetKids();
		ASSERT_GE(kids.size(), 3u);
		EXPECT_EQ(kids[0]->GetText(), project.title);
		EXPECT_EQ(kids[1]->GetText(), project.path);
	}
	// At a larger interface scale the rows grow with it; the icons keep their 32 pixels.
	launcher->ui->SetScale(2.0f);
	page->RebuildList();
	const int32_t wide = page->listContent->ClientSize().x;
	EXPECT_EQ(page->projects[1].row->GetPosition(), iVec2(0, 146));
	EXPECT_EQ(page->projects[1].row->GetSize(), iVec2(wide, 130));
	EXPECT_EQ(page->projects[1].statusIcon->GetPosition(), iVec2(wide - 144, 49));
	EXPECT_EQ(page->projects[1].statusIcon->GetSize(), iVec2(32, 32));
	EXPECT_EQ(page->projects[1].row->GetKids()[0]->GetPosition(), iVec2(132, 28));

	const auto icon = [&](std::size_t i) { return page->projects[i].row->GetKids()[2]; };
	EXPECT_EQ(IconPath(icon(0)), (svg / "projecticon.svg").string());
	EXPECT_EQ(icon(1)->GetIcon(), nullptr);
	EXPECT_NE(icon(1)->GetPixmap(), nullptr);
	EXPECT_EQ(IconPath(icon(2)), "Icons/projectdefault.svg");

	// Without an engine the status icons hide; the install page's removal hides them too.
	fs::remove(DataFile("uninstall.json"));
	page->RebuildList();
	for (const auto& project : page->projects) EXPECT_TRUE(project.statusIcon->GetHidden());
}

TEST_F(ProjectsPageTest, ANewerTemplateFileMarksTheProjectOutdated)
{
	const fs::path engine = home / "Engine";
	WriteText(engine / "Templates/Common/A.txt", "a");
	WriteText(engine / "Templates/C++/B.txt", "b");
	const fs::path game = home / "Game";
	WriteText(game / "Orvex.json", R"({"project": {"templates": ["C++", "Common"]}})");
	WriteText(game / "A.txt", "a");
	WriteText(game / "B.txt", "b");
	const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
	fs::last_write_time(game / "A.txt", old);
	fs::last_write_time(game / "B.txt", fs::file_time_type::clock::now() + std::chrono::hours(1));
	fs::create_directories(home / "Plain");
	Install();
	Start(Listed({home / "Plain", game}));
	ASSERT_EQ(page->projects.size(), 2u);
	EXPECT_EQ(IconPath(page->projects[0].statusIcon), "Icons/uptodate.svg");
	EXPECT_EQ(IconPath(page->projects[1].statusIcon), "Icons/outdated.svg");
	EXPECT_TRUE(page->projects[1].statusIcon->GetInteractive());

	// A click on the status icon opens the sync page for that row; on the up-to-date one too
	// when it gets one (it takes no clicks on screen).
	EXPECT_FALSE(Press(page->projects[1].statusIcon));
	EXPECT_EQ(page->opened, (std::vector<std::size_t>{1}));
}

TEST_F(ProjectsPageTest, ThirtyRowsScrollInStepsOfFiftyPixels)
{
	std::vector<fs::path> folders;
	for (int n = 0; n < 30; ++n)
	{
		folders.push_back(home / ("P" + std::to_string(n)));
		fs::create_directories(folders.back());
	}
	Start(Listed(folders));
	const int32_t view = page->listArea->GetSize().y;
	const int32_t bottom = 29 * 73 + 65;
	ASSERT_FALSE(page->scrollbar->GetHidden());
	EXPECT_EQ(page->scrollbar->GetRange(), dVec2(std::floor(view / 50.0), std::ceil(bottom / 50.0)));
	EXPECT_EQ(page->listContent->GetSize().x, page->listArea->GetSize().x - 20 - 8);

	// The wheel over a row or over the list moves the rows one step per notch.
	page->projects[3].row->MouseWheel(2, 5, 5);
	EXPECT_EQ(page->scrollbar->GetValue(), 2);
	EXPECT_EQ(page->listContent->GetPosition(), iVec2(0, -100));
	EXPECT_EQ(page->listContent->GetSize().y, view + 100);
	page->listContent->MouseWheel(-1, 5, 5);
	EXPECT_EQ(page->listContent->GetPosition(), iVec2(0, -50));
	// The bar's own action (dragging the knob).
	EXPECT_FALSE(Act(page->scrollbar, 7));
	EXPECT_EQ(page->listContent->GetPosition(), iVec2(0, -350));

	// A window resize keeps the offset while the list still overflows.
	page->scrollbar->SetValue(4);
	EXPECT_TRUE(page->HandleEvent(Event(EVENT_WINDOWSIZE, launcher->window, 0, {}, {}, nullptr, WString())));
	EXPECT_EQ(page->listContent->GetPosition(), iVec2(0, -200));

	// Shrunk below the view: the bar hides and the rows go back to the top.
	for (int n = 3; n < 30; ++n) fs::remove(folders[std::size_t(n)]);
	page->RebuildList();
	EXPECT_EQ(page->projects.size(), 3u);
	EXPECT_TRUE(page->scrollbar->GetHidden());
	EXPECT_EQ(page->scrollbar->GetValue(), 0);
	EXPECT_EQ(page->listContent->GetPosition(), iVec2(0, 0));
	EXPECT_EQ(page->listContent->GetSize(), page->listArea->GetSize());
	// The wheel does nothing to a hidden bar, so the rows do not jump once the list grows.
	page->projects[0].row->MouseWheel(3, 5, 5);
	EXPECT_EQ(page->scrollbar->GetValue(), 0);
}

TEST_F(ProjectsPageTest, ImportAndRemoveGoThroughTheDialogs)
{
	const fs::path a = home / "Work/A", b = home / "Work/B";
	fs::create_directories(a);
	fs::create_directories(b);
	Start(Listed({b}));

	// Refused without an engine, before any dialog.
	std::string shown = Quietly([&] { EXPECT_FALSE(Act(page->importButton)); });
	EXPECT_EQ(shown, "Error: Application is not installed.\n");
	EXPECT_TRUE(stubs.Calls().empty());

	Install();
	stubs.Answer(a.string() + "\n");
	EXPECT_TRUE(Act(page->importButton));
	stubs.Answer(b.string() + "/\n");
	EXPECT_TRUE(Act(page->importButton));
	stubs.Answer(a.string() + "\n");
	EXPECT_TRUE(Act(page->importButton));
	EXPECT_EQ(Titles(), (std::vector<std::string>{"A", "B"}));
	const auto calls = stubs.Calls();
	ASSERT_EQ(calls.size(), 3u);
	const std::string documents = (home / "Documents/Orvex/Projects/").string();
	EXPECT_EQ(calls[0], (Args{"zenity", "--file-selection", "--directory", "--title=Import Project", "--filename=" + documents}));
	// The next import starts beside the last imported folder.
	EXPECT_EQ(calls[1].back(), "--filename=" + (home / "Work/").string());
	EXPECT_EQ(launcher->clientsettings.Get()["projects"], Listed({a, b})["projects"]);

	// A cancelled dialog changes nothing.
	stubs.Answer("", 1);
	EXPECT_TRUE(Act(page->importButton));
	EXPECT_EQ(Titles(), (std::vector<std::string>{"A", "B"}));

	// Removal asks first; Cancel keeps the row, OK drops it and keeps the folder.
	stubs.Calls();
	EXPECT_FALSE(Press(page->projects[1].removeIcon));
	EXPECT_EQ(Titles(), (std::vector<std::string>{"A", "B"}));
	const auto asked = stubs.Calls();
	ASSERT_EQ(asked.size(), 1u);
	EXPECT_EQ(std::vector<std::string>(asked[0].begin(), asked[0].begin() + 4),
		(Args{"zenity", "--question", "--title=Remove Project", "--text=Are you sure you want to remove the project \"B\"?"}));
	stubs.Answer("", 0);
	EXPECT_FALSE(Press(page->projects[1].removeIcon));
	EXPECT_EQ(Titles(), (std::vector<std::string>{"A"}));
	EXPECT_TRUE(fs::is_directory(b));
	EXPECT_EQ(launcher->clientsettings.Get()["projects"], Listed({a})["projects"]);
}

TEST_F(ProjectsPageTest, ARowOpensItsFolderOrReportsItMissing)
{
	const fs::path a = home / "A", b = home / "B";
	fs::create_directories(a);
	fs::create_directories(b);
	Start(Listed({a, b}));
	EXPECT_TRUE(Act(page->projects[0].row));
	EXPECT_EQ(stubs.Calls(), (std::vector<Args>{{"xdg-open", a.string()}}));

	fs::remove(b);
	std::string shown;
	shown = Quietly([&] { EXPECT_TRUE(Act(page->projects[1].row)); });
	EXPECT_EQ(shown, "Error: Project \"" + b.string() + "\" is missing.\n");
	EXPECT_EQ(Titles(), (std::vector<std::string>{"A"}));
	EXPECT_TRUE(stubs.Calls().empty());
	// The settings keep it until the next save.
	EXPECT_EQ(launcher->clientsettings.Get()["projects"].size(), 2u);
}

TEST_F(ProjectsPageTest, TheCreateFormMakesTheProjectAndListsItFirst)
{
	const fs::path engine = home / "Engine";
	WriteText(engine / "Templates/Common/Common.txt", "$PROJECTNAME");
	WriteText(engine / "Templates/C++/$PROJECTNAME.sln", "$PROJECTNAME");
	// Renamed by creation: the new project is still up to date.
	WriteText(engine / "Templates/Common/Info.plist.txt", "<name>$PROJECTNAME</name>");
	const fs::path location = home / "Projects";
	fs::create_directories(location / "New Project");
	fs::create_directories(location / "New Project 2");
	fs::create_directories(home / "Old");

	// Without an engine the form stays hidden.
	Start({{"projectsPath", location.string()}, {"projects", Listed({home / "Old"})["projects"]}});
	std::string shown = Quietly([&] { EXPECT_FALSE(Act(page->createButton)); });
	EXPECT_EQ(shown, "Error: Application is not installed.\n");
	EXPECT_TRUE(page->formPage->GetHidden());
	EXPECT_TRUE(page->nextButton->GetDisabled());

	Install();
	EXPECT_TRUE(Act(page->createButton));
	EXPECT_FALSE(page->formPage->GetHidden());
	EXPECT_FALSE(page->nextButton->GetDisabled());
	EXPECT_EQ(page->locationField->GetText().ToUtf8(), location.string());
	EXPECT_EQ(page->nameField->GetText(), u"New Project 3");
	EXPECT_EQ(page->nameField->GetText(true), u"New Project 3");

	EXPECT_TRUE(Act(page->nextButton));
	const fs::path made = location / "New Project 3";
	EXPECT_EQ(ReadText(made / "New Project 3.sln"), "New Project 3");
	EXPECT_EQ(ReadText(made / "Common.txt"), "New Project 3");
	EXPECT_EQ(ReadText(made / "Info.plist"), "<name>New Project 3</name>");
	EXPECT_TRUE(fs::is_regular_file(made / "Orvex.json"));
	EXPECT_TRUE(page->formPage->GetHidden());
	EXPECT_EQ(Titles(), (std::vector<std::string>{"New Project 3", "Old"}));
	EXPECT_EQ(page->projects[0].templates, (std::vector<WString>{u"C++", u"Common"}));
	EXPECT_EQ(IconPath(page->projects[0].statusIcon), "Icons/uptodate.svg");
	EXPECT_EQ(launcher->clientsettings.Get()["projects"][0]["path"], made.string());
	EXPECT_EQ(stubs.Calls(), (std::vector<Args>{{"xdg-open", made.string()}}));

	struct Case
	{
		const char* name;
		const char16_t* typed;
		bool subfolder;
		const char* message;
		bool formstays;
	};
	const Case cases[] = {
		{"folder exists", u"New Project 3", true, "Error: A project already exists in this location.\n", true},
		{"leaves the location", u"../Escape", true, "Error: Failed to create new project.\n", false},
		{"dot dot", u"..", true, "Error: Failed to create new project.\n", false},
		// Without the sub-folder only a project file in the location itself refuses.
		{"location holds a project", u"Here", false, "Error: A project already exists in this location.\n", true},
	};
	WriteText(location / "Orvex.json", "{}");
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		ASSERT_TRUE(Act(page->createButton));
		page->nameField->SetText(WString(c.typed));
		page->subfolderBox->SetState(c.subfolder);
		shown = Quietly([&] { EXPECT_FALSE(Act(page->nextButton)); });
		EXPECT_EQ(shown, c.message);
		EXPECT_EQ(page->formPage->GetHidden(), !c.formstays);
		EXPECT_EQ(page->projects.size(), 2u);
		Act(page->backButton);
		EXPECT_TRUE(page->formPage->GetHidden());
	}
	EXPECT_FALSE(fs::exists(home / "Escape"));
	EXPECT_TRUE(stubs.Calls().empty());

	// The browse button stores the chosen location.
	const fs::path other = home / "Elsewhere";
	fs::create_directories(other);
	stubs.Answer(other.string() + "\n");
	Act(page->browseButton);
	EXPECT_EQ(page->locationField->GetText().ToUtf8(), other.string());
	EXPECT_EQ(launcher->clientsettings.Get()["projectsPath"], other.string());
	const auto calls = stubs.Calls();
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_EQ(calls[0], (Args{"zenity", "--file-selection", "--directory", "--title=Project Location", "--filename=" + location.string()}));
}
