#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>

#include "Classes/Core/Unicode.h"
#include "Launcher.h"
#include "LauncherTestSupport.h"
#include "ProjectsPanel.h"

using namespace Orvex;
using LauncherTest::WriteText;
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
