/*
 * Checks how an existing project is brought up to date from a newer template. Each test writes
 * both sides with fixed dates, then collects the outdated files or runs the update, which picks
 * the files, backs up the project's copy and calls back to write the new one. The order matters: a
 * backup must succeed before its file is overwritten, and a path leading out of the project
 * through a link must be refused before either step. The remaining tests cover the command line
 * for an outside diff tool and which files may be compared.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Classes/Core/Unicode.h"
#include "Classes/Files/FileSystem.h"
#include "Classes/Files/Print.h"
#include "LauncherTestSupport.h"
#include "ProjectFiles.h"
#include "ProjectSync.h"

using namespace Orvex;
using LauncherTest::ReadText;
using LauncherTest::WriteText;
namespace fs = std::filesystem;

namespace
{
	// The two dates decide every case: a template dated New against a copy dated Old is outdated,
	// and equal dates are current.
	constexpr int64_t ProjectSyncOld = 1600000000;
	constexpr int64_t ProjectSyncNew = 1700000000;

	WString ProjectSyncW(const fs::path& path)
	{
		return Utf8ToUtf16(path.string());
	}

	class ProjectSyncTest : public LauncherTest::TempHomeTest
	{
	protected:
		fs::path templates;
		fs::path project;
		nlohmann::json settings = {
			{"textFileExtensions", {"cpp", "h"}},
			{"neverCopyFiles", {nlohmann::json::array({109, 97, 105, 110, 46, 99, 112, 112})}}, // main.cpp
		};

		void SetUp() override
		{
			TempHomeTest::SetUp();
			templates = home / "Templates" / "C++";
			project = home / "Game";
		}

		void File(const fs::path& path, const std::string& text, int64_t time)
		{
			WriteText(path, text);
			// Set after writing, because writing the text gives the file the current time.
			ASSERT_TRUE(SetFileTime(ProjectSyncW(path), time));
		}

		// The template: a placeholder folder and file, a never-copied file and one already current.
		void MakeTemplate()
		{
			File(templates / "Source" / "game.cpp", "// $PROJECTNAME game\n", ProjectSyncNew);
			File(templates / "Source" / "$PROJECTNAME.h", "#pragma once\n", ProjectSyncNew);
			File(templates / "Source" / "main.cpp", "int main() {}\n", ProjectSyncNew);
			File(templates / "$PROJECTNAME" / "Deep" / "level.map", "map", ProjectSyncNew);
			// The same date as the project's copy but different text, so an update that compared
			// contents instead of times would be caught.
			File(templates / "readme.txt", "read me", ProjectSyncOld);
			File(project / "Source" / "game.cpp", "// my own game\n", ProjectSyncOld);
			File(project / "Source" / "main.cpp", "// mine\n", ProjectSyncOld);
			File(project / "readme.txt", "read me too", ProjectSyncOld);
		}

		std::vector<std::string> Collect()
		{
			std::vector<WString> list;
			Hub::ProjectSync::CollectOutdatedFiles(u"Game", ProjectSyncW(project), ProjectSyncW(templates), WString(), list, settings);
			std::vector<std::string> paths;
			for (const auto& path : list) paths.push_back(path.ToUtf8());
			// Sorted so that the expected lists do not depend on the order in which folders are
			// read.
			std::sort(paths.begin(), paths.end());
			return paths;
		}

		bool Update()
		{
			// The copy step is UpdateCopy, as opposed to a plain copy, so placeholders are filled
			// in and links out of the project are refused. The home folder serves as the engine
			// folder.
			return Hub::ProjectSync::UpdateFromTemplate(u"Game", WString(), ProjectSyncW(templates), ProjectSyncW(project), settings,
				[&](const WString& source, const WString& destination) {
					return Hub::ProjectFiles::UpdateCopy(source, destination, u"Game", ProjectSyncW(project), ProjectSyncW(home), settings);
				});
		}
	};
}

TEST_F(ProjectSyncTest, OutdatedFilesAreListedByTemplatePath)
{
	MakeTemplate();
	// Paths are relative to the template and keep their placeholders. "main.cpp" is missing
	// although its copy is older, because the settings name it by its codes, and "readme.txt"
	// because the dates are equal.
	EXPECT_EQ(Collect(), (std::vector<std::string>{"$PROJECTNAME/Deep/level.map", "Source/$PROJECTNAME.h", "Source/game.cpp"}));
	// The list agrees with the quick check the project list makes.
	EXPECT_TRUE(Hub::ProjectFiles::HasOutdatedFiles(u"Game", ProjectSyncW(project), ProjectSyncW(templates), settings));
}

TEST_F(ProjectSyncTest, UpdateKeepsNumberedBackupsAndMakesTheProjectCurrent)
{
	MakeTemplate();
	ASSERT_TRUE(Update());
	// A backup keeps the file's relative path below "backup", with ".bak" and a number added.
	EXPECT_EQ(ReadText(project / "backup" / "Source" / "game.cpp.bak1"), "// my own game\n");
	EXPECT_EQ(ReadText(project / "Source" / "game.cpp"), "// Game game\n");
	// The copy takes the template's date, not the time of the update. The next check relies on
	// that to find the project current.
	EXPECT_EQ(FileTime(ProjectSyncW(project / "Source" / "game.cpp")), ProjectSyncNew);
	// Files the project lacked are made without a backup, in the project-side folders.
	EXPECT_EQ(ReadText(project / "Source" / "Game.h"), "#pragma once\n");
	EXPECT_EQ(ReadText(project / "Game" / "Deep" / "level.map"), "map");
	EXPECT_FALSE(fs::exists(project / "backup" / "Source" / "Game.h.bak1"));
	// Not even an empty backup folder may appear for a file the project never had.
	EXPECT_FALSE(fs::exists(project / "backup" / "Game"));
	// Never-copied and current files are left alone.
	EXPECT_EQ(ReadText(project / "Source" / "main.cpp"), "// mine\n");
	EXPECT_EQ(ReadText(project / "readme.txt"), "read me too");
	EXPECT_TRUE(Collect().empty());

	// The next update backs up to the next free number; the first backup stays.
	File(templates / "Source" / "game.cpp", "// second $PROJECTNAME\n", ProjectSyncNew + 100);
	// The template is now 100 seconds newer than the copy made above, which is enough to make that
	// one file outdated again.
	ASSERT_TRUE(Update());
	EXPECT_EQ(ReadText(project / "backup" / "Source" / "game.cpp.bak1"), "// my own game\n");
	// The second backup holds the result of the first update, so no state of the file is lost.
	EXPECT_EQ(ReadText(project / "backup" / "Source" / "game.cpp.bak2"), "// Game game\n");
	EXPECT_EQ(ReadText(project / "Source" / "game.cpp"), "// second Game\n");
}

TEST_F(ProjectSyncTest, BackupsHoldTheProjectBytesExactly)
{
	// A user's file that happens to hold a placeholder word keeps it in the backup.
	File(templates / "tool.cpp", "new", ProjectSyncNew);
	File(project / "tool.cpp", "see $PROJECTNAME and $ORVEXPATH", ProjectSyncOld);
	ASSERT_TRUE(Update());
	// The file has a listed extension, so a backup made through the same copy step would have had
	// its placeholders replaced.
	EXPECT_EQ(ReadText(project / "backup" / "tool.cpp.bak1"), "see $PROJECTNAME and $ORVEXPATH");
}

TEST_F(ProjectSyncTest, AFailedBackupStopsBeforeTheFileIsOverwritten)
{
	File(templates / "a.cpp", "new a", ProjectSyncNew);
	File(project / "a.cpp", "old a", ProjectSyncOld);
	// "backup" is taken by a file: the backup folder cannot be made.
	WriteText(project / "backup", "in the way");
	// Printing has to be on, or the error line looked for below would not appear.
	SetPrintEnabled(true);
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	EXPECT_FALSE(Update());
	// Both streams are joined, so the check does not depend on which one carries the line.
	const std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
	EXPECT_NE(printed.find("Error: Failed to create folder \"" + (project / "backup").string() + "\""), std::string::npos) << printed;
	// The old text must survive: without a backup, overwriting it would lose the user's work.
	EXPECT_EQ(ReadText(project / "a.cpp"), "old a");
}

TEST_F(ProjectSyncTest, DiffArgumentsKeepEachPathWhole)
{
	// Blanks, quotes and shell characters in a path must not split it or be read as syntax. The
	// last path contains a placeholder's name itself, so text that was just filled in must not be
	// searched again.
	const std::vector<std::string> paths = {
		"/t/plain.cpp",
		"/t/with blank/a b.cpp",
		"/t/quote\"d/it's.cpp",
		"/t/semi;colon && $(touch x) `id`.cpp",
		"/t/$PROJECTFILE.cpp",
	};
	for (const std::string& path : paths)
	{
		SCOPED_TRACE(path);
		const WString templatefile = Utf8ToUtf16(path);
		const WString projectfile = Utf8ToUtf16(path + ".project");
		// The default line, and configured lines with either quote and a placeholder inside a word.
		EXPECT_EQ(Hub::ProjectSync::DiffArguments(WString(), templatefile, projectfile),
			(std::vector<WString>{u"code", u"--diff", templatefile, projectfile}));
		// Blanks at either end and between words give no empty arguments, and the order follows
		// the configured line, here with the project's file first.
		EXPECT_EQ(Hub::ProjectSync::DiffArguments(u"  meld  '$PROJECTFILE' \"$TEMPLATEFILE\" ", templatefile, projectfile),
			(std::vector<WString>{u"meld", projectfile, templatefile}));
		// A placeholder is also replaced inside a longer word, and quotes around a word keep its
		// blank while being removed themselves.
		EXPECT_EQ(Hub::ProjectSync::DiffArguments(u"tool --left=$TEMPLATEFILE \"--label=my diff\"", templatefile, projectfile),
			(std::vector<WString>{u"tool", WString(u"--left=") + templatefile, u"--label=my diff"}));
	}
	// An empty pair of quotes standing alone gives an empty argument, while one inside a word
	// vanishes and joins the parts to "bc".
	EXPECT_EQ(Hub::ProjectSync::SplitCommandLine(u"a \"\" b''c"), (std::vector<WString>{u"a", u"", u"bc"}));
}

// The extension is matched in any case here, but unlike at creation a Makefile is not accepted. A
// folder with a fitting name and a missing file are turned down as well.
TEST_F(ProjectSyncTest, OnlyExistingTextFilesCanBeCompared)
{
	WriteText(project / "a.CPP", "x");
	WriteText(project / "b.png", "x");
	WriteText(project / "Makefile", "x");
	fs::create_directories(project / "folder.cpp");
	EXPECT_TRUE(Hub::ProjectSync::IsDiffable(ProjectSyncW(project / "a.CPP"), settings));
	EXPECT_FALSE(Hub::ProjectSync::IsDiffable(ProjectSyncW(project / "b.png"), settings));
	EXPECT_FALSE(Hub::ProjectSync::IsDiffable(ProjectSyncW(project / "Makefile"), settings));
	EXPECT_FALSE(Hub::ProjectSync::IsDiffable(ProjectSyncW(project / "folder.cpp"), settings));
	EXPECT_FALSE(Hub::ProjectSync::IsDiffable(ProjectSyncW(project / "missing.cpp"), settings));
}

TEST_F(ProjectSyncTest, LinksInsideTheProjectAreNeitherListedNorFollowed)
{
	// Older project files the template has newer, reached through a link to outside bytes.
	struct Case
	{
		const char* name;
		const char* templatefile;
		const char* link;         // project-relative link, to outside / target
		const char* target;       // outside-relative; a folder when it ends in "/"
		bool listed;              // the project's own file is still outdated
		const char* refused;      // project-relative path in the printed line
	};
	// In the first two cases the link hides an outside file behind a template path, so that path
	// must not be listed. In the third the project's own file is outdated and listed, but its
	// backup would land outside, so "backup" is the path refused.
	const Case cases[] = {
		{"file link", "Makefile", "Makefile", "rc", false, "Makefile"},
		{"folder link", "Source/game.cpp", "Source", "code/", false, "Source/game.cpp"},
		{"backup link", "game.cpp", "backup", "store/", true, "backup"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		const fs::path outside = home / "outside";
		// Each case starts from empty folders; a link left over from the one before would make
		// creating the next fail. Removing the project deletes its links, not what they point to.
		fs::remove_all(project);
		fs::remove_all(outside);
		fs::remove_all(templates);
		File(templates / c.templatefile, "new", ProjectSyncNew);
		// The project lacks this file, so it shows whether the update carries on after a refusal.
		File(templates / "fresh.cpp", "fresh", ProjectSyncNew);
		File(outside / "rc", "private", ProjectSyncOld);
		File(outside / "code" / "game.cpp", "private", ProjectSyncOld);
		fs::create_directories(outside / "store");
		File(project / "game.cpp", "mine", ProjectSyncOld);
		const std::string target = c.target;
		if (target.back() == '/')
			fs::create_directory_symlink(outside / target.substr(0, target.size() - 1), project / c.link);
		else
			fs::create_symlink(outside / target, project / c.link);

		const auto listed = Collect();
		// The find result is turned into a bool and compared with the case's flag, so both an
		// unwanted entry and a missing one fail.
		EXPECT_EQ(std::find(listed.begin(), listed.end(), c.templatefile) != listed.end(), c.listed);
		EXPECT_NE(std::find(listed.begin(), listed.end(), "fresh.cpp"), listed.end());

		SetPrintEnabled(true);
		testing::internal::CaptureStdout();
		// One refused file makes the whole update report failure, even though the other files were
		// copied.
		EXPECT_FALSE(Update());
		const std::string printed = testing::internal::GetCapturedStdout();
		EXPECT_NE(printed.find("Error: Not updating a file that leads out of the project: \"" + (project / c.refused).string() + "\""), std::string::npos) << printed;
		// Nothing outside changed or was added, no outside bytes were backed up into the project,
		// the project's own file kept its bytes without a backup, and the rest was still copied.
		EXPECT_EQ(ReadText(outside / "rc"), "private");
		EXPECT_EQ(ReadText(outside / "code" / "game.cpp"), "private");
		EXPECT_TRUE(fs::is_empty(outside / "store"));
		EXPECT_TRUE(fs::is_symlink(project / c.link));
		// In the backup case the name exists as the link itself, so the check applies only to the
		// others.
		if (std::string(c.link) != "backup") EXPECT_FALSE(fs::exists(project / "backup"));
		// In the backup case this file was due for an update and kept its text because no backup
		// could be made; in the others the template has no file at this path.
		EXPECT_EQ(ReadText(project / "game.cpp"), "mine");
		EXPECT_EQ(ReadText(project / "fresh.cpp"), "fresh");
	}
}
