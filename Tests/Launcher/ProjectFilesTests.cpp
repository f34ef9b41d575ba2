/*
 * Checks how a project is made from the engine's template folders and how its copies are later
 * judged and refreshed. Templates are written under a temporary home with fixed dates, run through
 * ProjectFiles, and the results compared by bytes and modification time. Those times carry the
 * state between steps: a copy takes its template's date, and a later check calls it outdated when
 * the template is newer. The first fixture covers the single rules and copies, while the second
 * builds a small engine folder and creates whole projects from it. Setting a date must follow
 * writing the file, since writing resets it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Classes/Files/FileSystem.h"
#include "Classes/Files/Json.h"
#include "Classes/Core/Unicode.h"
#include "LauncherTestSupport.h"
#include "ProjectFiles.h"
#include "ProjectSync.h"

using namespace Orvex;
using Hub::ProjectFiles;
using Hub::ProjectSync;
using LauncherTest::ReadText;
using LauncherTest::WriteText;
namespace fs = std::filesystem;

namespace
{
	WString W(const fs::path& path)
	{
		// The path's native bytes are taken as UTF-8, which is how the tests spell names outside
		// ASCII.
		return Utf8ToUtf16(path.string());
	}

	void SetTime(const fs::path& path, time_t time)
	{
		struct utimbuf times{time, time};
		// A failed assertion here leaves only this helper; the calling test is marked failed but
		// runs on.
		ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
	}

	time_t GetTime(const fs::path& path)
	{
		struct stat info{};
		// A missing file gives 0, which matches none of the dates the tests set, so a comparison
		// fails instead of passing by chance.
		if (stat(path.c_str(), &info) != 0) return 0;
		return info.st_mtime;
	}

	class ProjectFilesTest : public LauncherTest::TempHomeTest
	{
	protected:
		// "bin" and "png" are left out on purpose by the tests that need a file copied byte for
		// byte.
		nlohmann::json settings = {{"textFileExtensions", {"cpp", "h", "sln", "pbxproj", "txt"}}};
	};
}

// Creation accepts a listed extension in any case and also a file named Makefile in any case.
// Updating wants the extension exactly as listed and takes no Makefile. "Makefile.am" shows that
// the whole name must match, not just its start.
TEST_F(ProjectFilesTest, TextFileRulesDifferBetweenCreationAndUpdate)
{
	struct Case
	{
		const char16_t* name;
		bool creation;
		bool update;
	};
	const Case cases[] = {
		{u"A.CPP", true, false},
		{u"a.cpp", true, true},
		{u"Makefile", true, false},
		{u"MAKEFILE", true, false},
		{u"Makefile.am", false, false},
		{u"Source/game.h", true, true},
		{u"icon.png", false, false},
		{u"noext", false, false},
		{u"Info.plist.txt", true, true},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(ProjectFiles::IsCreationTextFile(c.name, settings), c.creation) << WString(c.name).ToUtf8();
		EXPECT_EQ(ProjectFiles::IsUpdateTextFile(c.name, settings), c.update) << WString(c.name).ToUtf8();
	}

	// Empty entries count for nothing; code arrays are read as text.
	const nlohmann::json odd = {{"textFileExtensions", {"", nlohmann::json::array({99, 112, 112}), 5}}};
	// The codes 99, 112, 112 spell "cpp"; the empty string and the number 5 are dropped, leaving
	// one extension.
	EXPECT_EQ(ProjectFiles::TextFileExtensions(odd), std::vector<WString>{u"cpp"});
	// A bare string is not taken as a list of one, and null settings give an empty list without
	// failing.
	EXPECT_TRUE(ProjectFiles::TextFileExtensions({{"textFileExtensions", "cpp"}}).empty());
	EXPECT_TRUE(ProjectFiles::TextFileExtensions(nullptr).empty());
}

// The placeholder is replaced wherever it stands in the name and only in capitals.
// "Info.plist.txt" is a special case that loses its ".txt" in the project.
TEST_F(ProjectFilesTest, ProjectSideNames)
{
	EXPECT_EQ(ProjectFiles::ProjectSideName(u"$PROJECTNAME.vcxproj", u"Game"), u"Game.vcxproj");
	EXPECT_EQ(ProjectFiles::ProjectSideName(u"$PROJECTNAME", u"Game"), u"Game");
	EXPECT_EQ(ProjectFiles::ProjectSideName(u"$PROJECTNAME-$PROJECTNAME.h", u"G"), u"G-G.h");
	EXPECT_EQ(ProjectFiles::ProjectSideName(u"Info.plist.txt", u"Game"), u"Info.plist");
	EXPECT_EQ(ProjectFiles::ProjectSideName(u"$projectname.h", u"Game"), u"$projectname.h");
}

TEST_F(ProjectFilesTest, CreationCopyReplacesNameAndEngineFolderAndKeepsTheTime)
{
	const fs::path templ = home / "Templates" / "C++";
	// The placeholder for the project's path is included to show that creation leaves it as it is;
	// only UpdateCopy fills it in. The name stands twice to show that each occurrence is replaced.
	const std::string text = "$PROJECTNAME|$ORVEXPATH|$PROJECTPATH|$PROJECTNAME";
	for (const char* name : {"a.sln", "b.pbxproj", "A.CPP", "Makefile", "data.bin"})
	{
		WriteText(templ / name, text);
		// A date long past, so a copy that did not take over its template's time would carry the
		// current one and fail the check below.
		SetTime(templ / name, 1000000000);
	}
	const fs::path project = home / "Game";
	fs::create_directories(project);
	const WString engine = u"/opt/my engine";

	struct Case
	{
		const char* name;
		std::string expected;
	};
	const Case cases[] = {
		{"a.sln", "Game|/opt/my engine|$PROJECTPATH|Game"},
		{"b.pbxproj", "Game|/opt/my\\\\ engine|$PROJECTPATH|Game"},
		{"A.CPP", "Game|/opt/my engine|$PROJECTPATH|Game"},
		{"Makefile", "Game|/opt/my engine|$PROJECTPATH|Game"},
		{"data.bin", text},
	};
	for (const auto& c : cases)
	{
		ASSERT_TRUE(ProjectFiles::CreationCopy(W(templ / c.name), W(project / c.name), u"Game", engine, settings)) << c.name;
		EXPECT_EQ(ReadText(project / c.name), c.expected) << c.name;
		EXPECT_EQ(GetTime(project / c.name), 1000000000) << c.name;
	}

	// A name outside ASCII goes in as UTF-8, the rest of the file untouched.
	WriteText(templ / "u.h", "// caf\xc3\xa9 $PROJECTNAME");
	ASSERT_TRUE(ProjectFiles::CreationCopy(W(templ / "u.h"), W(project / "u.h"), u"Sp\u00eal \u6e38\u620f", engine, settings));
	// The two bytes of the accented letter already in the template must come through unchanged,
	// next to a name encoded on the way in.
	EXPECT_EQ(ReadText(project / "u.h"), "// caf\xc3\xa9 Sp\xc3\xaal \xe6\xb8\xb8\xe6\x88\x8f");

	EXPECT_FALSE(ProjectFiles::CreationCopy(W(templ / "missing.h"), W(project / "missing.h"), u"Game", engine, settings));
	// A source that cannot be read must not leave an empty file behind, which would look like a
	// finished copy.
	EXPECT_FALSE(fs::exists(project / "missing.h"));
}

TEST_F(ProjectFilesTest, UpdateCopyReplacesAllThreeOnlyInListedExtensions)
{
	const fs::path templ = home / "Templates" / "C++";
	const std::string text = "$PROJECTNAME|$ORVEXPATH|$PROJECTPATH";
	for (const char* name : {"game.cpp", "A.CPP", "Makefile"}) WriteText(templ / name, text);
	const fs::path project = home / "Game";
	fs::create_directories(project);

	// The three placeholders in order: the name as UTF-8, the engine folder and the project's own
	// folder.
	const std::string replaced = "G\xc3\xa9|/opt/e|" + project.string();
	struct Case
	{
		const char* name;
		std::string expected;
	};
	// "A.CPP" and "Makefile" keep their placeholders here although creation would replace them;
	// the update rule is the narrower one.
	for (const Case& c : {Case{"game.cpp", replaced}, Case{"A.CPP", text}, Case{"Makefile", text}})
	{
		ASSERT_TRUE(ProjectFiles::UpdateCopy(W(templ / c.name), W(project / c.name), u"G\u00e9", W(project), u"/opt/e", settings));
		EXPECT_EQ(ReadText(project / c.name), c.expected) << c.name;
	}

	// No usable extension list: every file byte for byte.
	ASSERT_TRUE(ProjectFiles::UpdateCopy(W(templ / "game.cpp"), W(project / "b.cpp"), u"G", W(project), u"/opt/e",
		{{"textFileExtensions", {""}}}));
	// The only entry is an empty string, which counts for nothing, so even a .cpp file is not
	// treated as text.
	EXPECT_EQ(ReadText(project / "b.cpp"), text);

	// A folder that cannot be written fails and says so.
	EXPECT_FALSE(ProjectFiles::UpdateCopy(W(templ / "game.cpp"), W(home / "none" / "a.cpp"), u"G", W(project), u"/opt/e", settings));
}

// Three ways out of the project are tried: a link in place of the file, a link in place of a
// folder above it, and a ".." in the path. Each must be refused before anything is written.
TEST_F(ProjectFilesTest, UpdateCopyNeverWritesOutsideTheProjectThroughLinksOrDots)
{
	const fs::path templ = home / "Templates" / "C++";
	WriteText(templ / "Makefile", "all: $PROJECTNAME");
	WriteText(templ / "game.cpp", "// $PROJECTNAME");
	const fs::path project = home / "Game";
	const fs::path outside = home / "outside";
	WriteText(outside / "rc", "mine");
	fs::create_directories(project);
	fs::create_symlink(outside / "rc", project / "Makefile");
	fs::create_directory_symlink(outside, project / "Source");

	testing::internal::CaptureStdout();
	// The last two lead to the same outside file, once through the link "Source" and once through
	// dots alone, so neither check can stand in for the other.
	for (const fs::path& destination : {project / "Makefile", project / "Source" / "game.cpp", project / ".." / "outside" / "game.cpp"})
	{
		const fs::path source = templ / destination.filename();
		EXPECT_FALSE(ProjectFiles::UpdateCopy(W(source), W(destination), u"G", W(project), u"/opt/e", settings)) << destination;
	}
	const std::string printed = testing::internal::GetCapturedStdout();
	EXPECT_EQ(ReadText(outside / "rc"), "mine");
	EXPECT_FALSE(fs::exists(outside / "game.cpp"));
	// The link itself must stay too; replacing it with a regular file would also change what the
	// user set up.
	EXPECT_TRUE(fs::is_symlink(project / "Makefile"));
	EXPECT_NE(printed.find("Error: Not updating a file that leads out of the project: \"" + (project / "Makefile").string() + "\"\n"), std::string::npos) << printed;

	// Files of the project itself are still updated.
	ASSERT_TRUE(ProjectFiles::UpdateCopy(W(templ / "game.cpp"), W(project / "game.cpp"), u"G", W(project), u"/opt/e", settings));
	EXPECT_EQ(ReadText(project / "game.cpp"), "// G");
}

TEST_F(ProjectFilesTest, OutdatedFilesByTimeWithNeverCopyNamesSkippedAtAnyDepth)
{
	const fs::path templ = home / "Templates" / "C++";
	const fs::path project = home / "Game";
	for (const char* name : {"Source/$PROJECTNAME.h", "Source/Deep/MAIN.CPP", "Info.plist.txt", "Makefile"})
	{
		WriteText(templ / name, "t");
		SetTime(templ / name, 2000);
		std::string side = name;
		// 12 is the length of the placeholder and 9 that of "plist.txt", so
		// "Source/$PROJECTNAME.h" becomes "Source/Game.h" and "Info.plist.txt" becomes
		// "Info.plist".
		if (auto at = side.find("$PROJECTNAME"); at != std::string::npos) side.replace(at, 12, "Game");
		if (auto at = side.find("plist.txt"); at != std::string::npos) side.replace(at, 9, "plist");
		WriteText(project / side, "p");
		// The same date on both sides: a template must be strictly newer for its copy to count as
		// outdated.
		SetTime(project / side, 2000);
	}
	const auto outdated = [&](const nlohmann::json& s) { return ProjectFiles::HasOutdatedFiles(u"Game", W(project), W(templ), s); };
	EXPECT_FALSE(outdated(settings));

	// Edited by the user after the template: still current.
	SetTime(project / "Makefile", 3000);
	EXPECT_FALSE(outdated(settings));

	// Older deep down: outdated, unless its name (any case) is never copied.
	SetTime(project / "Source/Deep/MAIN.CPP", 1000);
	// The copy is dated 1000 against the template's 2000, two folders down, so the check has to go
	// through subfolders.
	EXPECT_TRUE(outdated(settings));
	nlohmann::json never = settings;
	// The entry is in small letters while the file is "MAIN.CPP", so this match ignores case. The
	// old copy is still there but no longer counts.
	never["neverCopyFiles"] = {nlohmann::json::array({109, 97, 105, 110, 46, 99, 112, 112})}; // main.cpp
	EXPECT_FALSE(outdated(never));
	never["neverCopyFiles"] = {"Deep"}; // a folder's name skips all below it
	EXPECT_FALSE(outdated(never));

	// A missing copy is outdated; the project-side name is what is looked for.
	fs::remove(project / "Source/Game.h");
	// "Deep" is still skipped here, so the missing header alone gives this answer.
	EXPECT_TRUE(outdated(never));
	WriteText(project / "Source/Game.h", "p");
	EXPECT_FALSE(outdated(never));

	// A template newer than the copy.
	SetTime(templ / "Info.plist.txt", 5000);
	// 5000 against 2000 on the copy, which is looked up as "Info.plist" without the ".txt".
	EXPECT_TRUE(outdated(never));

	// A template folder that does not exist has nothing newer to offer, so the project counts as
	// current.
	EXPECT_FALSE(ProjectFiles::HasOutdatedFiles(u"Game", W(project), W(home / "nothing"), settings));
}

TEST_F(ProjectFilesTest, ReadProjectTemplates)
{
	const fs::path project = home / "Game";
	struct Case
	{
		const char* text;
		std::vector<WString> expected;
	};
	const Case cases[] = {
		{R"({"project": {"templates": ["C++", "Common"]}})", {u"C++", u"Common"}},
		{R"({"project": {"templates": ["", [67, 233], 7]}})", {WString(u"C\u00e9")}},
		{R"({"project": {"templates": "C++"}})", {}},
		// Names that would reach outside the engine's "Templates" folder.
		{R"({"project": {"templates": ["..", ".", "../../home/user/.ssh", "C++/../..", "a\\b", "Common"]}})", {u"Common"}},
		{R"({"project": []})", {}},
		{R"({"project": )", {}},
	};
	for (const auto& c : cases)
	{
		WriteText(project / "Orvex.json", c.text);
		EXPECT_EQ(ProjectFiles::ReadProjectTemplates(W(project)), c.expected) << c.text;
	}
	fs::remove(project / "Orvex.json");
	EXPECT_TRUE(ProjectFiles::ReadProjectTemplates(W(project)).empty());
}

namespace
{
	// The engine folder's two templates, each file dated 1000000000 + its place in the list.
	class ProjectCreationTest : public ProjectFilesTest
	{
	protected:
		fs::path engine;

		void SetUp() override
		{
			ProjectFilesTest::SetUp();
			engine = home / "Orvex Engine";
			// "shared.txt" is in both templates with different text, to show which one wins. The
			// placeholder also stands in a folder's name, not only in file names and text.
			const std::pair<const char*, std::string> files[] = {
				{"Common/shared.txt", "common"},
				{"Common/Info.plist.txt", "<name>$PROJECTNAME</name>"},
				{"C++/$PROJECTNAME.sln", "$PROJECTNAME;$ORVEXPATH;$PROJECTPATH"},
				{"C++/Makefile", "all: $PROJECTNAME"},
				{"C++/A.CPP", "// $PROJECTNAME"},
				{"C++/$PROJECTNAME/$PROJECTNAME.h", "#define TITLE \"$PROJECTNAME\""},
				{"C++/shared.txt", "c++"},
				{"C++/data.bin", "$PROJECTNAME"},
			};
			time_t time = 1000000000;
			for (const auto& [name, text] : files)
			{
				WriteText(engine / "Templates" / name, text);
				SetTime(engine / "Templates" / name, ++time);
			}
		}

		bool Create(const WString& name, const fs::path& folder)
		{
			// Only "C++" is asked for; the files of "Common" must arrive without being named.
			return ProjectFiles::CreateProject(name, W(folder), u"C++", W(engine), settings);
		}
	};
}

TEST_F(ProjectCreationTest, BuildsTheProjectFromBothTemplatesAndWritesItsFile)
{
	const fs::path project = home / "Projects" / "New Project 3";
	ASSERT_TRUE(Create(u"New Project 3", project));

	EXPECT_EQ(ReadText(project / "New Project 3.sln"), "New Project 3;" + engine.string() + ";$PROJECTPATH");
	EXPECT_EQ(ReadText(project / "Info.plist"), "<name>New Project 3</name>");
	EXPECT_FALSE(fs::exists(project / "Info.plist.txt"));
	EXPECT_EQ(ReadText(project / "Makefile"), "all: New Project 3");
	EXPECT_EQ(ReadText(project / "A.CPP"), "// New Project 3");
	EXPECT_EQ(ReadText(project / "New Project 3" / "New Project 3.h"), "#define TITLE \"New Project 3\"");
	// Where both templates have the file, the one asked for wins over "Common".
	EXPECT_EQ(ReadText(project / "shared.txt"), "c++");
	EXPECT_EQ(ReadText(project / "data.bin"), "$PROJECTNAME");
	// Each template file has its own date, so equal times show that the copy took its date from
	// the right source, even when it was renamed.
	EXPECT_EQ(GetTime(project / "Info.plist"), GetTime(engine / "Templates/Common/Info.plist.txt"));
	EXPECT_EQ(GetTime(project / "New Project 3.sln"), GetTime(engine / "Templates/C++/$PROJECTNAME.sln"));
	EXPECT_EQ(GetTime(project / "data.bin"), GetTime(engine / "Templates/C++/data.bin"));

	const auto file = nlohmann::json::parse(ReadText(project / "Orvex.json"));
	// Compared as a whole, so an extra or missing key fails the test as well as a wrong value.
	const nlohmann::json expected = {{"project",
		{{"name", "New Project 3"}, {"templates", {"C++", "Common"}},
			{"validationLayers", {{"debug", {"VK_LAYER_KHRONOS_validation"}}, {"release", nlohmann::json::array()}}}}}};
	EXPECT_EQ(file, expected);
	EXPECT_EQ(ProjectFiles::ReadProjectTemplates(W(project)), (std::vector<WString>{u"C++", u"Common"}));

	// Fresh copies are current, the renamed one too.
	const auto outdated = [&](const char* templ) {
		return ProjectFiles::HasOutdatedFiles(u"New Project 3", W(project), W(engine / "Templates" / templ), settings);
	};
	EXPECT_FALSE(outdated("C++"));
	EXPECT_FALSE(outdated("Common"));

	// A newer template reaches the renamed file, with no second copy under the template's name.
	SetTime(engine / "Templates/Common/Info.plist.txt", 1100000000);
	// 1100000000 is later than any date given in SetUp, so the copy of this one file falls behind.
	EXPECT_TRUE(outdated("Common"));
	std::vector<WString> list;
	ProjectSync::CollectOutdatedFiles(u"New Project 3", W(project), W(engine / "Templates/Common"), WString(), list, settings);
	// The list holds the template's name for the file, not the "Info.plist" it has in the project.
	EXPECT_EQ(list, std::vector<WString>{u"Info.plist.txt"});
	// A plain file copy is passed in as the copy step, which is why the placeholder is expected to
	// survive in the text below. Finding the project-side name is left to UpdateFromTemplate.
	const auto copy = [](const WString& from, const WString& to) { return CopyFile(from, to); };
	ASSERT_TRUE(ProjectSync::UpdateFromTemplate(u"New Project 3", WString(), W(engine / "Templates/Common"), W(project), settings, copy));
	EXPECT_EQ(ReadText(project / "Info.plist"), "<name>$PROJECTNAME</name>");
	EXPECT_FALSE(fs::exists(project / "Info.plist.txt"));
	EXPECT_FALSE(outdated("Common"));
}

TEST_F(ProjectCreationTest, NamesOutsideAsciiGiveUtf8FilesAndCodesInTheProjectFile)
{
	const WString name = u"J\u00e9u \u6e38\u620f";
	const fs::path project = home / "Projects" / "J\xc3\xa9u \xe6\xb8\xb8\xe6\x88\x8f";
	ASSERT_TRUE(Create(name, project));
	// The name takes 11 bytes in UTF-8 (1 + 2 + 1 + 1 + 3 + 3), and the 12th is the semicolon from
	// the template.
	EXPECT_EQ(ReadText(project / "J\xc3\xa9u \xe6\xb8\xb8\xe6\x88\x8f.sln").substr(0, 12), "J\xc3\xa9u \xe6\xb8\xb8\xe6\x88\x8f;");
	const auto file = nlohmann::json::parse(ReadText(project / "Orvex.json"));
	// Compares the decoded name, so the test does not depend on how the file spells it.
	EXPECT_EQ(JsonToWString(file["project"]["name"]), name);
}

TEST_F(ProjectCreationTest, MissingTemplatesAreSkippedAndFailuresStopWithALine)
{
	// Checked again at the end: creating a project must leave the process's working directory
	// alone, also when it fails.
	const fs::path cwd = fs::current_path();

	fs::remove_all(engine / "Templates" / "Common");
	const fs::path only = home / "Only";
	// Neither "Missing" nor "Common" exists now, yet creation succeeds and writes just the project
	// file.
	ASSERT_TRUE(ProjectFiles::CreateProject(u"G", W(only), u"Missing", W(engine), settings));
	EXPECT_EQ(std::distance(fs::directory_iterator(only), fs::directory_iterator()), 1); // Orvex.json

	// A file where a template folder must go.
	const fs::path blocked = home / "Blocked";
	// The template's "$PROJECTNAME" folder becomes "G" in the project, and a file already has that
	// name.
	WriteText(blocked / "G", "in the way");
	testing::internal::CaptureStdout();
	EXPECT_FALSE(Create(u"G", blocked));
	const std::string printed = testing::internal::GetCapturedStdout();
	EXPECT_NE(printed.find("Error: Failed to create folder \"" + (blocked / "G").string() + "\"."), std::string::npos) << printed;
	// A failed creation must not leave a project file that would make the folder look like a
	// finished project.
	EXPECT_FALSE(fs::exists(blocked / "Orvex.json"));

	// A project folder that cannot be made.
	testing::internal::CaptureStdout();
	// "G" is a file, so no folder can be made below it, and creation stops before any template is
	// copied.
	EXPECT_FALSE(Create(u"G", blocked / "G" / "below"));
	EXPECT_NE(testing::internal::GetCapturedStdout().find("Error: Failed to create folder \""), std::string::npos);

	EXPECT_EQ(fs::current_path(), cwd);
}

TEST_F(ProjectCreationTest, NamesThatLeaveTheLocationAreRefused)
{
	// The backslash is refused even though Linux allows it in a file name.
	for (const char16_t* name : {u"a/b", u"a\\b", u".", u".."})
	{
		EXPECT_FALSE(ProjectFiles::IsUsableProjectName(name)) << WString(name).ToUtf8();
	}
	// Only the exact names "." and ".." are special; more dots, a leading dot or a colon are
	// accepted.
	for (const char16_t* name : {u"New Project", u"...", u".hidden", u"a:b"})
	{
		EXPECT_TRUE(ProjectFiles::IsUsableProjectName(name)) << WString(name).ToUtf8();
	}
}
