#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include <Orvex.h>
#include <Platform/Dialogs.h>
#include <Platform/HeadlessDisplay.h>

#include "Launcher.h"
#include "LauncherTestSupport.h"
#include "ProjectsPanel.h"
#include "SettingsPanel.h"
#include "SyncPage.h"
#include "TestPaths.h"

using namespace Orvex;
using LauncherTest::ReadText;
using LauncherTest::WriteText;
namespace fs = std::filesystem;

namespace
{
	constexpr int64_t SyncPageOld = 1600000000;
	constexpr int64_t SyncPageNew = 1700000000;

	WString SyncPageW(const fs::path& path)
	{
		return Utf8ToUtf16(path.string());
	}

	// The projects page with its templates in a folder of the test's.
	class TestProjects : public Hub::ProjectsPanel
	{
	public:
		fs::path engine;
		using ProjectsPanel::ProjectsPanel;
		WString EngineDir() const override { return SyncPageW(engine); }
	};

	// The launcher on a simulated desktop; the sync page is built into a panel of its content
	// area and works on one project made from the "C++" and "Common" templates.
	class SyncPageTest : public LauncherTest::TempHomeTest
	{
	protected:
		fs::path oldfolder;
		std::string oldpath;
		std::unique_ptr<Hub::Launcher> launcher;
		std::shared_ptr<TestProjects> projects;
		std::shared_ptr<Hub::SyncPage> sync;
		fs::path engine;
		fs::path project;

		void SetUp() override
		{
			TempHomeTest::SetUp();
			oldfolder = fs::current_path();
			fs::current_path(OrvexTest::TestPath("ORVEX_LAUNCHER_DIR"));
			oldpath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
			setenv("PATH", ((home / "bin").string() + ":" + oldpath).c_str(), 1);
			Platform::SetInteractive(false);
			auto backend = Platform::CreateHeadlessDisplayBackend();
			backend->frametop = 0;
			backend->frameside = 0;
			GetGameEngine()->SetDisplayBackend(std::move(backend));
			PeekEvent();
			FlushEvents();
			launcher = std::make_unique<Hub::Launcher>();
			int exitcode = 0;
			testing::internal::CaptureStdout();
			ASSERT_TRUE(launcher->Start(exitcode));
			testing::internal::GetCapturedStdout();

			engine = home / "engine";
			// The test's page in the place of the launcher's own, as the settings page finds it.
			projects = std::make_shared<TestProjects>(*launcher);
			projects->engine = engine;
			const iVec2 area = launcher->content->GetSize();
			projects->Build(0, 0, area.x, area.y, launcher->content);
			launcher->projectspanel = projects;
			sync = projects->sync;
			ASSERT_TRUE(sync);
			ASSERT_TRUE(sync->page->GetHidden());
			// The engine is installed: the list marks outdated projects.
			WriteText(home / ".local/share/Orvex/uninstall.json", R"({"files": []})");
			launcher->clientsettings.Get()["textFileExtensions"] = {"cpp", "h"};
			launcher->clientsettings.Get()["neverCopyFiles"] = {nlohmann::json::array({109, 97, 105, 110, 46, 99, 112, 112})}; // main.cpp
		}

		void TearDown() override
		{
			sync.reset();
			projects.reset();
			launcher.reset();
			PeekEvent();
			FlushEvents();
			setenv("PATH", oldpath.c_str(), 1);
			fs::current_path(oldfolder);
			TempHomeTest::TearDown();
		}

		void File(const fs::path& path, const std::string& text, int64_t time)
		{
			WriteText(path, text);
			ASSERT_TRUE(SetFileTime(SyncPageW(path), time));
		}

		// game.cpp is outdated in both templates; util.cpp in two folders; Game.h and the
		// picture are missing from the project; main.cpp is never copied.
		void MakeProject(const std::string& folder = "Game")
		{
			project = home / folder;
			const fs::path cpp = engine / "Templates" / "C++";
			const fs::path common = engine / "Templates" / "Common";
			File(cpp / "Source" / "game.cpp", "// C++ $PROJECTNAME\n", SyncPageNew);
			File(common / "Source" / "game.cpp", "// Common $PROJECTNAME\n", SyncPageNew + 50);
			File(cpp / "Source" / "$PROJECTNAME.h", "#pragma once\n", SyncPageNew);
			File(cpp / "Source" / "util.cpp", "// util\n", SyncPageNew);
			File(cpp / "Tools" / "util.cpp", "// tool\n", SyncPageNew);
			File(cpp / "Source" / "main.cpp", "int main() {}\n", SyncPageNew);
			File(common / "Assets" / "logo.png", "not really a png", SyncPageNew);
			File(common / "Assets" / "logo.txt", "words", SyncPageOld);
			File(project / "Orvex.json", R"({"project": {"templates": ["C++", "Common"]}})", SyncPageOld);
			File(project / "Source" / "game.cpp", "// mine\n", SyncPageOld);
			File(project / "Source" / "util.cpp", "// my util\n", SyncPageOld);
			File(project / "Tools" / "util.cpp", "// my tool\n", SyncPageOld);
			File(project / "Source" / "main.cpp", "// my main\n", SyncPageOld);
			File(project / "Assets" / "logo.txt", "words", SyncPageOld);
			projects->ImportProject(SyncPageW(project));
			projects->projects[0].title = u"Game";
			projects->RebuildList();
			ASSERT_TRUE(projects->projects[0].statusIcon->GetInteractive());
			ASSERT_EQ(projects->projects[0].statusIcon->GetIcon(), LoadIcon(u"Icons/outdated.svg"));
		}

		// A click on the project's outdated mark.
		void Open()
		{
			EmitEvent(EVENT_MOUSEDOWN, projects->projects[0].statusIcon, MOUSE_LEFT);
			FlushEvents();
		}

		// Each node as its path of shown names, with "!" for the red ones.
		std::vector<std::string> Nodes()
		{
			std::vector<std::string> out;
			std::vector<std::pair<std::shared_ptr<Widget>, std::string>> pending;
			for (auto it = sync->tree->root->GetKids().rbegin(); it != sync->tree->root->GetKids().rend(); ++it) pending.emplace_back(*it, "");
			while (!pending.empty())
			{
				auto [node, prefix] = pending.back();
				pending.pop_back();
				const std::string path = prefix + node->GetText().ToUtf8();
				const bool red = node->GetColor(4).x == 1.0f && node->GetColor(4).y < 0.2f;
				out.push_back(path + (red ? "!" : ""));
				for (auto it = node->GetKids().rbegin(); it != node->GetKids().rend(); ++it) pending.emplace_back(*it, path + "/");
			}
			std::sort(out.begin(), out.end());
			return out;
		}

		std::shared_ptr<TreeViewNode> Node(const std::string& path)
		{
			std::shared_ptr<Widget> at = sync->tree->root;
			std::size_t start = 0;
			while (at)
			{
				const std::size_t slash = path.find('/', start);
				const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
				std::shared_ptr<Widget> next;
				for (const auto& kid : at->GetKids())
				{
					if (kid->GetText().ToUtf8() == part) next = kid;
				}
				at = next;
				if (slash == std::string::npos) break;
				start = slash + 1;
			}
			return std::dynamic_pointer_cast<TreeViewNode>(at);
		}

		void Select(const std::string& path)
		{
			auto node = Node(path);
			ASSERT_TRUE(node) << path;
			sync->tree->SelectNode(node);
			EmitEvent(EVENT_WIDGETSELECT, sync->tree, 1, 0, 0, 0, 0, node);
			FlushEvents();
		}

		void Press(const std::shared_ptr<Widget>& button)
		{
			EmitEvent(EVENT_WIDGETACTION, button);
			FlushEvents();
		}

		// Pumps the watcher's events until the condition holds or five seconds pass.
		template <typename Condition>
		bool PumpUntil(Condition condition)
		{
			for (int n = 0; n < 250; ++n)
			{
				PeekEvent();
				FlushEvents();
				if (condition()) return true;
				Sleep(20);
			}
			return false;
		}

		// A program that writes each of its arguments on a line of its own to the log.
		void FakeProgram(const std::string& name, const fs::path& log)
		{
			WriteText(home / "bin" / name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + log.string() + "'\n");
			fs::permissions(home / "bin" / name, fs::perms::owner_all);
		}
	};
}

TEST_F(SyncPageTest, OpeningListsEachOutdatedFileOnceWithMissingOnesInRed)
{
	MakeProject();
	Open();
	EXPECT_FALSE(sync->page->GetHidden());
	EXPECT_EQ(projects->selectedProject, 0);
	EXPECT_EQ(sync->projectLabel->GetText(), u"Game");
	EXPECT_EQ(Nodes(), (std::vector<std::string>{"Assets", "Assets/logo.png!", "Source", "Source/Game.h!", "Source/game.cpp", "Source/util.cpp", "Tools", "Tools/util.cpp"}));
	// Extras keep the template's spelling; every node has a file icon.
	EXPECT_EQ(*std::dynamic_pointer_cast<WString>(Node("Source/Game.h")->extra), u"Source/$PROJECTNAME.h");
	EXPECT_TRUE(Node("Source/game.cpp")->GetPixmap());
	EXPECT_TRUE(Node("Source")->GetPixmap());
	ASSERT_TRUE(sync->tree->GetSelectedNode());

	// Opening again rebuilds the tree rather than adding to it.
	Open();
	EXPECT_EQ(Nodes().size(), 8u);
}

TEST_F(SyncPageTest, DiffIsOfferedOnlyForTextFilesTheProjectHas)
{
	MakeProject();
	Open();
	const std::pair<const char*, bool> cases[] = {
		{"Source", false},
		{"Source/Game.h", false},
		{"Assets/logo.png", false},
		{"Source/game.cpp", true},
	};
	for (const auto& [path, enabled] : cases)
	{
		SCOPED_TRACE(path);
		Select(path);
		EXPECT_EQ(sync->diffButton->GetDisabled(), !enabled);
	}
	// Changing the extensions on the settings page updates the button at once.
	EmitEvent(EVENT_WIDGETACTION, launcher->settingspanel->textFileExtensionsField, 0, 0, 0, 0, 0, nullptr, WString(u"h, txt"));
	FlushEvents();
	EXPECT_TRUE(sync->diffButton->GetDisabled());
	EmitEvent(EVENT_WIDGETACTION, launcher->settingspanel->textFileExtensionsField, 0, 0, 0, 0, 0, nullptr, WString(u"CPP"));
	FlushEvents();
	EXPECT_FALSE(sync->diffButton->GetDisabled());
}

TEST_F(SyncPageTest, DiffPassesBothPathsWholeToTheConfiguredProgram)
{
	MakeProject("My Game; $(touch pwned) 'q\" `id`");
	const fs::path log = home / "diff.log";
	FakeProgram("fake diff", log);
	launcher->clientsettings.Get()["diffCommand"] = "\"fake diff\" --compare \"$TEMPLATEFILE\" '$PROJECTFILE'";
	Open();
	Select("Source/util.cpp");
	Press(sync->diffButton);
	const std::string templatefile = (engine / "Templates/C++/Source/util.cpp").string();
	const std::string projectfile = (project / "Source/util.cpp").string();
	EXPECT_EQ(ReadText(log), "--compare\n" + templatefile + "\n" + projectfile + "\n");
	EXPECT_FALSE(fs::exists(OrvexTest::TestPath("ORVEX_LAUNCHER_DIR") + "/pwned"));
	EXPECT_FALSE(fs::exists(home / "pwned"));

	// Without a configured line the default one runs "code".
	fs::remove(log);
	FakeProgram("code", log);
	launcher->clientsettings.Get()["diffCommand"] = "";
	Press(sync->diffButton);
	EXPECT_EQ(ReadText(log), "--diff\n" + templatefile + "\n" + projectfile + "\n");

	// The first template holding the file is compared; with none, the user is told.
	Select("Source/game.cpp");
	fs::remove(engine / "Templates/C++/Source/game.cpp");
	Press(sync->diffButton);
	EXPECT_NE(ReadText(log).find("Templates/Common/Source/game.cpp"), std::string::npos);
	fs::remove(engine / "Templates/Common/Source/game.cpp");
	testing::internal::CaptureStderr();
	Press(sync->diffButton);
	EXPECT_NE(testing::internal::GetCapturedStderr().find("Error: Could not locate template file."), std::string::npos);
}

TEST_F(SyncPageTest, EditsInTheProjectPruneTheirOwnNodes)
{
	MakeProject();
	File(project / "Source" / "Game.h", "// made by hand\n", SyncPageOld);
	fs::remove_all(project / "Assets");
	fs::remove_all(engine / "Templates" / "Common" / "Assets");
	Open();
	ASSERT_EQ(Nodes(), (std::vector<std::string>{"Source", "Source/Game.h", "Source/game.cpp", "Source/util.cpp", "Tools", "Tools/util.cpp"}));

	// Saving one util.cpp removes that node only, with its folder once empty.
	WriteText(project / "Tools" / "util.cpp", "// edited\n");
	ASSERT_TRUE(PumpUntil([&] { return !Node("Tools"); })) << testing::PrintToString(Nodes());
	EXPECT_TRUE(Node("Source/util.cpp"));
	for (const char* file : {"util.cpp", "game.cpp"}) WriteText(project / "Source" / file, "// edited\n");
	ASSERT_TRUE(PumpUntil([&] { return Nodes().size() == 2; })) << testing::PrintToString(Nodes());
	EXPECT_FALSE(sync->page->GetHidden());

	// The last one closes the page and shows the project up to date.
	WriteText(project / "Source" / "Game.h", "// edited\n");
	ASSERT_TRUE(PumpUntil([&] { return sync->page->GetHidden(); }));
	EXPECT_TRUE(Nodes().empty());
	EXPECT_FALSE(projects->projects[0].statusIcon->GetInteractive());
	EXPECT_EQ(projects->projects[0].statusIcon->GetIcon(), LoadIcon(u"Icons/uptodate.svg"));
}

TEST_F(SyncPageTest, OkUpdatesWithBackupsAndCancelChangesNothing)
{
	MakeProject();
	Open();
	Press(sync->cancelButton);
	EXPECT_TRUE(sync->page->GetHidden());
	EXPECT_FALSE(sync->watcher);
	EXPECT_EQ(ReadText(project / "Source" / "game.cpp"), "// mine\n");

	Open();
	Press(sync->okButton);
	EXPECT_TRUE(sync->page->GetHidden());
	EXPECT_FALSE(sync->watcher);
	// Outdated in both templates: copied twice, the "Common" version last, each time backed up.
	EXPECT_EQ(ReadText(project / "Source" / "game.cpp"), "// Common Game\n");
	EXPECT_EQ(ReadText(project / "backup" / "Source" / "game.cpp.bak1"), "// mine\n");
	EXPECT_EQ(ReadText(project / "backup" / "Source" / "game.cpp.bak2"), "// C++ Game\n");
	EXPECT_EQ(FileTime(SyncPageW(project / "Source" / "game.cpp")), SyncPageNew + 50);
	EXPECT_EQ(ReadText(project / "Source" / "Game.h"), "#pragma once\n");
	EXPECT_EQ(ReadText(project / "Source" / "main.cpp"), "// my main\n");
	EXPECT_FALSE(projects->projects[0].statusIcon->GetInteractive());
	EXPECT_EQ(projects->projects[0].statusIcon->GetIcon(), LoadIcon(u"Icons/uptodate.svg"));

	// Nothing is outdated any more.
	Open();
	EXPECT_TRUE(Nodes().empty());
}

TEST_F(SyncPageTest, ActingOnANodeFoldsAFolderOrOpensTheProjectFile)
{
	MakeProject();
	FakeProgram("xdg-open", home / "opened.log");
	// A project from elsewhere may mark a file executable: it is opened, never started.
	File(project / "Source" / "util.cpp", "#!/bin/sh\ntouch '" + (home / "started").string() + "'\n", SyncPageOld);
	fs::permissions(project / "Source" / "util.cpp", fs::perms::owner_all);
	Open();
	const auto folder = Node("Source");
	ASSERT_TRUE(folder);
	EXPECT_FALSE(folder->GetCollapsed());
	EmitEvent(EVENT_WIDGETACTION, sync->tree, 0, 0, 0, 0, 0, folder);
	FlushEvents();
	EXPECT_TRUE(folder->GetCollapsed());
	EmitEvent(EVENT_WIDGETACTION, sync->tree, 0, 0, 0, 0, 0, folder);
	FlushEvents();
	EXPECT_FALSE(folder->GetCollapsed());

	EmitEvent(EVENT_WIDGETACTION, sync->tree, 0, 0, 0, 0, 0, Node("Source/util.cpp"));
	FlushEvents();
	ASSERT_TRUE(PumpUntil([&] { return ReadText(home / "opened.log").find('\n') != std::string::npos; }));
	EXPECT_EQ(ReadText(home / "opened.log"), (project / "Source/util.cpp").string() + "\n");
	EXPECT_FALSE(fs::exists(home / "started"));
}

TEST_F(SyncPageTest, TheOpenPageActsOnItsOwnProjectAfterTheListIsRebuilt)
{
	// Two outdated projects of the same templates, "Game" listed second below a folder that goes.
	MakeProject("Other");
	MakeProject("Game");
	fs::create_directories(home / "Gone");
	projects->ImportProject(SyncPageW(home / "Gone"));
	projects->RebuildList();
	ASSERT_EQ(projects->projects[1].path, SyncPageW(project));
	projects->OpenSyncPage(1);
	ASSERT_FALSE(Nodes().empty());

	// An install finishing meanwhile rebuilds the list: "Other" moves into the page's old index.
	fs::remove_all(home / "Gone");
	projects->RebuildList();
	ASSERT_EQ(projects->projects[1].path, SyncPageW(home / "Other"));
	Press(sync->okButton);
	EXPECT_EQ(ReadText(project / "Source" / "game.cpp"), "// Common Game\n");
	EXPECT_EQ(ReadText(home / "Other" / "Source" / "game.cpp"), "// mine\n");
	EXPECT_FALSE(fs::exists(home / "Other" / "backup"));

	// The page's own project goes: OK only closes the page, "Other" (now in its index) is left alone.
	projects->OpenSyncPage(0);
	fs::remove_all(project);
	projects->RebuildList();
	ASSERT_EQ(projects->projects[0].path, SyncPageW(home / "Other"));
	Press(sync->okButton);
	EXPECT_TRUE(sync->page->GetHidden());
	EXPECT_EQ(ReadText(home / "Other" / "Source" / "game.cpp"), "// mine\n");
	EXPECT_FALSE(fs::exists(home / "Other" / "backup"));
}
