/*
 * Runs the game manager's mod install and uninstall against a throwaway home folder that holds a
 * fake Steam library, a tiny game and a data folder. A test puts a numbered archive into
 * Downloads, calls Install or Uninstall with that number, and then compares the JSON record in
 * Mods, the listing of the game folder or a snapshot of the whole home. The working directory
 * belongs to the process, so the fixture sets it before each test and puts it back afterwards. The
 * last two tests call the folder helpers directly, without an archive.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "Classes/Core/Unicode.h"
#include "Classes/Files/Json.h"
#include "GameManager.h"
#include "LauncherTestSupport.h"
#include "TestPaths.h"

using namespace Orvex;
using LauncherTest::RunIn;
using LauncherTest::WriteText;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace
{
	// The game's package format: "PACK", the directory's offset and length, then 64-byte entries
	// of a 56-byte name, offset and size.
	std::string QuakePak(const std::vector<std::pair<std::string, std::string>>& files)
	{
		// Appends the value least significant byte first, whatever the byte order of the machine:
		// 258 becomes 02 01 00 00.
		const auto word = [](std::string& out, uint32_t value) {
			for (int i = 0; i < 4; ++i) out += char(value >> (8 * i) & 0xFF);
		};
		std::string content;
		std::string directory;
		for (const auto& [name, bytes] : files)
		{
			std::string entry = name;
			// Pads the name with zeros so that the two words after it bring the entry to exactly
			// 64 bytes; a name longer than 56 bytes would be cut.
			entry.resize(56, '\0');
			// The offset counts from the start of the package, past the 12-byte header, and has to
			// be taken before the bytes are appended. With a first file of 4 bytes, the entries
			// get the offsets 12 and 16.
			word(entry, uint32_t(12 + content.size()));
			word(entry, uint32_t(bytes.size()));
			directory += entry;
			content += bytes;
		}
		std::string pak = "PACK";
		// The directory follows the contents, so one file of 1 byte puts it at offset 13 with
		// length 64.
		word(pak, uint32_t(12 + content.size()));
		word(pak, uint32_t(directory.size()));
		return pak + content + directory;
	}

	// A game found through a fake Steam under the test's home, and mod archives made by zip. The
	// working directory is the test program's folder, which holds the package plug-in.
	class GameManagerModTest : public LauncherTest::TempHomeTest
	{
	protected:
		fs::path game;
		fs::path data;
		// The working directory to go back to in TearDown.
		fs::path previous;
		// Constructed with the fixture, before SetUp runs, and given its settings only at the end
		// of SetUp.
		Hub::GameManager manager;

		void SetUp() override
		{
			LauncherTest::TempHomeTest::SetUp();
			previous = fs::current_path();
			// The plug-in is found only from this folder; a test that moves elsewhere gets no maps
			// out of packages.
			fs::current_path(OrvexTest::BinaryDir());
			const fs::path steam = home / ".local/share/Steam";
			// The library list leads to the library, the manifest's "installdir" to the folder
			// below steamapps/common, and the sub folder set in Configure to the final game path.
			WriteText(steam / "steamapps/libraryfolders.vdf", "\"libraryfolders\" { \"0\" { \"path\" \"" + (home / "lib").string() + "\" } }");
			WriteText(home / "lib/steamapps/appmanifest_2310.acf", "\"AppState\"\n{\n\t\"installdir\"\t\t\"Quake\"\n}\n");
			game = home / "lib/steamapps/common/Quake/rerelease";
			// Gives the default mod folder a file of the game's own, so that removing a mod from
			// it never leaves it empty.
			WriteText(game / "id1/pak0.pak", "PACK");
			data = home / ".local/share/Talvoro";
			Configure(manager);
		}

		static void Configure(Hub::GameManager& quake)
		{
			quake.gameFolderName = u"Quake";
			quake.appId = 2310;
			quake.searchFolders = {u"Quake"};
			quake.gameSubFolder = u"rerelease";
			quake.defaultModFolder = u"id1";
		}

		void TearDown() override
		{
			// Goes back first, because a test may have made the home folder its working directory.
			fs::current_path(previous);
			LauncherTest::TempHomeTest::TearDown();
		}

		// Zips the files (name -> content) as download id with the zip program.
		void MakeArchive(int id, const std::map<std::string, std::string>& files)
		{
			// The stage folder outlives the call, so files or links put there beforehand are
			// packed as well; the test with the symbolic link depends on it.
			const fs::path stage = home / ("stage" + std::to_string(id));
			for (const auto& [name, content] : files) WriteText(stage / name, content);
			fs::create_directories(data / "Downloads");
			const std::string archive = (data / "Downloads" / (std::to_string(id) + ".zip")).string();
			// The zip program adds to an archive that exists, so old entries would otherwise
			// survive.
			fs::remove(archive);
			// With -y a symbolic link is stored as a link instead of the content it points to. A
			// failed assertion here leaves only this helper, and the calling test goes on.
			ASSERT_EQ(RunIn(stage, {"zip", "-q", "-r", "-y", archive, "."}), 0);
		}

		// Archives written entry by entry, for names the zip program would not store; the script
		// runs once, as the interpreter is slow to start.
		void MakeRawArchives(const std::vector<std::pair<int, std::string>>& archives)
		{
			fs::create_directories(data / "Downloads");
			std::string script = "import zipfile\n";
			for (const auto& [id, entries] : archives)
			{
				// The entries are Python lines that already carry the four spaces of the with
				// block's body.
				script += "with zipfile.ZipFile('" + (data / "Downloads" / (std::to_string(id) + ".zip")).string() + "', 'w') as z:\n" + entries;
			}
			ASSERT_EQ(RunIn(home, {"python3", "-c", script}), 0);
		}

		// Gives a null value when there is no record and a discarded one when the text is not
		// JSON, so reading itself does not throw.
		json Record(int id)
		{
			std::ifstream in(data / "Mods" / (std::to_string(id) + ".json"));
			return in ? json::parse(in, nullptr, false) : json();
		}

		// Every path below home except the extraction folders (named by number), with the size
		// and time of each file.
		std::map<std::string, std::string> Snapshot()
		{
			std::map<std::string, std::string> paths;
			for (auto it = fs::recursive_directory_iterator(home); it != fs::recursive_directory_iterator(); ++it)
			{
				// Leaves out "Mods/7" but keeps "Mods/7.json", which is a file. What an install
				// leaves in its extraction folder therefore has to be checked separately. The cast
				// keeps isdigit defined for bytes above 127.
				if (it->path().parent_path() == data / "Mods" && it->is_directory() && !it->is_symlink()
					&& std::isdigit(static_cast<unsigned char>(it->path().filename().string()[0])))
				{
					// Skipping the entry alone would not do: the iterator would still go down into
					// the folder.
					it.disable_recursion_pending();
					continue;
				}
				// Links are asked for first, because is_directory follows them and would call a
				// link to a folder "dir". A file of 4 bytes gives "4@" and its time, so even
				// rewriting the same bytes shows up as a change.
				std::string state = it->is_symlink() ? "link" : it->is_directory() ? "dir"
					: std::to_string(it->file_size()) + "@" + std::to_string(it->last_write_time().time_since_epoch().count());
				paths[fs::relative(it->path(), home).string()] = state;
			}
			return paths;
		}

		// Folders are listed too, so an empty folder left behind makes a comparison fail.
		std::set<std::string> GameFiles()
		{
			std::set<std::string> files;
			for (const auto& entry : fs::recursive_directory_iterator(game)) files.insert(fs::relative(entry.path(), game).string());
			return files;
		}
	};

	// Mixes names that count as maps with names that do not. Of the loose files, e1m1 and the two
	// accented names are listed, the second of these as "?", while b_x, the upper-case E1M2.BSP
	// and the text file are not. The package repeats e1m1, adds e1m3, and holds a b_ file and a
	// model that stay out.
	const std::map<std::string, std::string> Mod = {
		{"mod.json", R"({"mod": {"subFolder": "mymod", "dependencies": [3], "title": "T"}, "author": "me"})"},
		{"maps/e1m1.bsp", "BSP1"},
		{"maps/b_x.bsp", "BSP2"},
		{"maps/E1M2.BSP", "BSP3"},
		{"maps/caf\xC3\xA9.bsp", "BSP4"},
		{"maps/\xC4\x81.bsp", "BSP5"},
		{"maps/notes.txt", "text"},
		{"x.pak", QuakePak({{"maps/e1m3.bsp", "BSP6"}, {"maps/e1m1.bsp", "BSP7"}, {"maps/b_batt0.bsp", "BSP8"}, {"progs/player.mdl", "MDL"}})},
	};

	TEST_F(GameManagerModTest, InstallCopiesTheModRecordsItAndUninstallTakesItAway)
	{
		MakeArchive(7, Mod);
		EXPECT_FALSE(manager.IsInstalled(7));
		ASSERT_TRUE(manager.Install(7));
		EXPECT_TRUE(manager.IsInstalled(7));
		// The extraction folder is gone after a successful install.
		EXPECT_FALSE(fs::exists(data / "Mods/7"));

		const json record = Record(7);
		const json& mod = record["mod"];
		ASSERT_TRUE(mod["files"].is_array());
		// The mod's folder did not exist, so it is recorded as created by the install, ahead of
		// what it contains.
		EXPECT_EQ(mod["files"][0], "mymod");
		std::set<std::string> recorded;
		// A path may be recorded as something other than a JSON string; JsonToWString turns that
		// form back into text, so both kinds compare as UTF-8.
		for (const json& file : mod["files"]) recorded.insert(file.is_string() ? file.get<std::string>() : Utf16ToUtf8(JsonToWString(file)));
		const std::set<std::string> expected = {"mymod", "mymod/maps", "mymod/x.pak", "mymod/maps/e1m1.bsp", "mymod/maps/b_x.bsp", "mymod/maps/E1M2.BSP",
			"mymod/maps/caf\xC3\xA9.bsp", "mymod/maps/\xC4\x81.bsp", "mymod/maps/notes.txt"};
		EXPECT_EQ(recorded, expected);
		// The set hides repeats, so the count shows that each of the nine paths is recorded once.
		EXPECT_EQ(mod["files"].size(), expected.size());
		// The package adds e1m3; its e1m1 is the folder's again.
		EXPECT_EQ(mod["maps"], json::parse(R"(["?", "caf\u00e9", "e1m1", "e1m3"])"));
		EXPECT_EQ(mod["installed"], true);
		EXPECT_EQ(mod["dependencies"], json::parse("[3]"));
		EXPECT_EQ(mod["title"], "T");
		// Fields of the description outside "mod" are carried into the record as well.
		EXPECT_EQ(record["author"], "me");
		EXPECT_EQ(LauncherTest::ReadText(game / "mymod/maps/e1m1.bsp"), "BSP1");
		EXPECT_FALSE(fs::exists(game / "mymod/mod.json"));

		ASSERT_TRUE(manager.Uninstall(7));
		EXPECT_FALSE(manager.IsInstalled(7));
		// The mod's own folder has to go too, since nothing is left in it.
		EXPECT_EQ(GameFiles(), (std::set<std::string>{"id1", "id1/pak0.pak"}));
		// The record outlives the uninstall with its other fields; only the flag changes.
		EXPECT_EQ(Record(7)["mod"]["installed"], false);
		EXPECT_EQ(Record(7)["mod"]["dependencies"], json::parse("[3]"));
	}

	TEST_F(GameManagerModTest, PackageFilesGiveTheirMapsThroughThePlugin)
	{
		// Any letter case of the extension; the maps inside keep theirs.
		MakeArchive(9, {{"PAK1.PAK", QuakePak({{"MAPS/E1M4.BSP", "B"}, {"maps/start.bsp", "S"}, {"e1m5.bsp", "not in maps"}})}, {"zip.pak", "PK\x03\x04"}});
		// The map outside "maps/" is not listed, and a .pak that starts with a zip signature adds
		// nothing, yet neither makes the install fail.
		ASSERT_TRUE(manager.Install(9));
		EXPECT_EQ(Record(9)["mod"]["maps"], json::parse(R"(["E1M4", "start"])"));
	}

	TEST_F(GameManagerModTest, WithoutThePluginPackageFilesGiveNoMaps)
	{
		// Elsewhere the plug-in is not found.
		fs::current_path(home);
		MakeArchive(10, {{"x.pak", QuakePak({{"maps/e1m1.bsp", "B"}})}});
		// A missing plug-in costs only the map names, and the list is then empty rather than
		// absent.
		ASSERT_TRUE(manager.Install(10));
		EXPECT_EQ(Record(10)["mod"]["maps"], json::array());
	}

	TEST_F(GameManagerModTest, WithoutADescriptionTheModGoesToTheDefaultFolder)
	{
		MakeArchive(8, {{"maps/start.bsp", "S"}});
		ASSERT_TRUE(manager.Install(8));
		// The id1 folder was there before the install, so only the maps folder and its file belong
		// to the mod.
		EXPECT_EQ(Record(8)["mod"]["files"], json::parse(R"(["id1/maps", "id1/maps/start.bsp"])"));
		EXPECT_EQ(Record(8)["mod"]["maps"], json::parse(R"(["start"])"));
		ASSERT_TRUE(manager.Uninstall(8));
		// The game's own folder holds files still, so it stays; with no "subFolder" nothing else is tried.
		EXPECT_EQ(GameFiles(), (std::set<std::string>{"id1", "id1/pak0.pak"}));
	}

	TEST_F(GameManagerModTest, AnArchiveThatIsMissingOrNoZipInstallsNothing)
	{
		EXPECT_FALSE(manager.Install(7));
		WriteText(data / "Downloads/7.zip", "PK\x03\x04 not really");
		EXPECT_FALSE(manager.Install(7));
		MakeArchive(8, Mod);
		// Cut short: the directory at the end is gone.
		fs::resize_file(data / "Downloads/8.zip", fs::file_size(data / "Downloads/8.zip") - 30);
		// The end record of a zip without a comment takes 22 bytes, so cutting 30 also damages the
		// last directory entry.
		EXPECT_FALSE(manager.Install(8));
		// A stored entry whose bytes no longer match its checksum.
		MakeArchive(9, {{"maps/e1m1.bsp", "checksummed content"}});
		std::string bytes = LauncherTest::ReadText(data / "Downloads/9.zip");
		const size_t at = bytes.find("checksummed");
		ASSERT_NE(at, std::string::npos); // too short for zip to compress
		// Changing one letter keeps the length, so offsets and sizes still agree and only the
		// checksum can reveal it.
		bytes[at] = 'C';
		WriteText(data / "Downloads/9.zip", bytes);
		EXPECT_FALSE(manager.Install(9));
		EXPECT_FALSE(fs::exists(data / "Mods/7.json"));
		EXPECT_FALSE(fs::exists(data / "Mods/8.json"));
		EXPECT_FALSE(fs::exists(data / "Mods/9.json"));
		EXPECT_EQ(GameFiles(), (std::set<std::string>{"id1", "id1/pak0.pak"}));
	}

	TEST_F(GameManagerModTest, AModThatWouldReplaceAGameFileIsRefusedAndARetryStartsClean)
	{
		MakeArchive(7, Mod);
		WriteText(game / "mymod/maps/e1m1.bsp", "GAME");
		const auto before = GameFiles();
		EXPECT_FALSE(manager.Install(7));
		// The path is relative to the game folder. The folders mymod and mymod/maps exist on both
		// sides as well but are no conflict.
		EXPECT_EQ(manager.conflicts, std::vector<WString>{u"mymod/maps/e1m1.bsp"});
		EXPECT_EQ(GameFiles(), before);
		EXPECT_EQ(LauncherTest::ReadText(game / "mymod/maps/e1m1.bsp"), "GAME");
		EXPECT_FALSE(fs::exists(data / "Mods/7.json"));

		// Something left in the extraction folder is not part of the next install.
		WriteText(data / "Mods/7/leftover.txt", "old");
		// Removing the file leaves mymod and mymod/maps in place, so of the nine paths a fresh
		// install records, the seven files remain.
		fs::remove(game / "mymod/maps/e1m1.bsp");
		ASSERT_TRUE(manager.Install(7));
		EXPECT_FALSE(fs::exists(game / "mymod/leftover.txt"));
		// The list from the refused attempt does not linger after a later install.
		EXPECT_TRUE(manager.conflicts.empty());
		// The folders were there before, so only the files are the mod's.
		EXPECT_EQ(Record(7)["mod"]["files"].size(), 7u);
	}

	TEST_F(GameManagerModTest, AFailedCopyTakesBackWhatItCopied)
	{
		// Files before and after the blocked folder in name order give the copy something to take
		// back.
		MakeArchive(9, {{"mod.json", R"({"mod": {"subFolder": "mymod"}})"}, {"a.txt", "A"}, {"maps/e1m1.bsp", "B"}, {"maps/sub/deep.bsp", "C"}, {"z.txt", "Z"}});
		// A file where the mod needs a folder: no conflict of files, but the copy cannot finish.
		WriteText(game / "mymod/maps/sub", "in the way");
		// Made ahead of the snapshot so that creating this folder does not count as a change.
		fs::create_directories(data / "Mods");
		const auto before = Snapshot();
		EXPECT_FALSE(manager.Install(9));
		EXPECT_TRUE(manager.conflicts.empty());
		EXPECT_EQ(Snapshot(), before);
		EXPECT_FALSE(manager.IsInstalled(9));
	}

	TEST_F(GameManagerModTest, ArchivesAndFoldersReachingOutsideAreRefusedWhole)
	{
		// The harmless entry comes first, so unpacking entry by entry without checking them all
		// beforehand would already have written it.
		const std::string good = "    z.writestr('maps/e1m1.bsp', 'B')\n";
		// Backslashes pass through several layers of escaping. In archive 3 four become two in the
		// script and one in the name; in archive 6 eight become four, then two in the JSON and one
		// in the folder name. Archive 5 stores a Unix mode in the upper 16 bits of the attributes,
		// and 0o20644 marks a character device.
		MakeRawArchives({
			{1, good + "    z.writestr('../evil', 'E')\n"},
			{2, good + "    z.writestr('/abs', 'E')\n"},
			{3, good + "    z.writestr('maps\\\\win.bsp', 'E')\n"},
			{4, good + "    z.writestr('C:/x', 'E')\n"},
			{5, good + "    i = zipfile.ZipInfo('dev')\n    i.external_attr = 0o20644 << 16\n    z.writestr(i, '')\n"},
			{6, good + "    z.writestr('mod.json', '{\"mod\": {\"subFolder\": \"..\\\\\\\\x\"}}')\n"},
			{10, good + "    z.writestr('mod.json', '{\"mod\": {\"subFolder\": \"\", \"modFolder\": \"/tmp/x\"}}')\n"},
			{11, good + "    z.writestr('mod.json', '{\"mod\": {\"modFolder\": \"a/../../x\"}}')\n"},
		});
		fs::create_directories(home / "stage12");
		// The link has to be in the stage folder before MakeArchive packs it; it points to the
		// folder above the game folder.
		fs::create_symlink(game.parent_path(), home / "stage12/link");
		MakeArchive(12, {{"maps/e1m1.bsp", "B"}});

		fs::create_directories(data / "Mods");
		// Taken once after all archives exist; every refused install has to lead back to this same
		// state.
		const auto before = Snapshot();
		for (int id : {1, 2, 3, 4, 5, 12})
		{
			EXPECT_FALSE(manager.Install(id)) << id;
			EXPECT_EQ(Snapshot(), before) << id;
			// The snapshot skips numbered folders, so the harmless entry is looked for here.
			EXPECT_FALSE(fs::exists(data / "Mods" / (std::to_string(id) + "/maps/e1m1.bsp"))) << id;
		}
		// Archives that unpack, naming a mod folder outside the game folder.
		for (int id : {6, 10, 11})
		{
			EXPECT_FALSE(manager.Install(id)) << id;
			EXPECT_EQ(Snapshot(), before) << id;
		}
		// These are the places "../evil" would reach from Mods and from Mods/1.
		EXPECT_FALSE(fs::exists(data / "evil"));
		EXPECT_FALSE(fs::exists(data / "Mods/evil"));
	}

	TEST_F(GameManagerModTest, AnArchiveThatWouldUnpackTooMuchIsRefusedWithAMessage)
	{
		MakeArchive(7, {{"maps/e1m1.bsp", "B"}, {"maps/e1m2.bsp", "C"}});
		// The second entry now claims nearly 4 GiB, beyond what one file of a mod may take.
		std::string bytes = LauncherTest::ReadText(data / "Downloads/7.zip");
		// Searching from the end finds the directory header of the last entry.
		const size_t at = bytes.rfind("PK\x01\x02");
		ASSERT_NE(at, std::string::npos);
		// The unpacked size sits 24 bytes into that header, low byte first, so these bytes read as
		// 0xFFFFFFF0. All four as FF would instead be the zip64 marker.
		bytes.replace(at + 24, 4, "\xF0\xFF\xFF\xFF");
		WriteText(data / "Downloads/7.zip", bytes);

		fs::create_directories(data / "Mods");
		const auto before = Snapshot();
		testing::internal::CaptureStdout();
		EXPECT_FALSE(manager.Install(7));
		// The whole captured output is compared, so the refusal must print this message once and
		// nothing else.
		EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Mod archive unpacks to more than allowed: \"" + (data / "Downloads/7.zip").string() + "\".\n");
		EXPECT_EQ(Snapshot(), before);
		// Not covered by the snapshot, which leaves this folder out.
		EXPECT_FALSE(fs::exists(data / "Mods/7"));
	}

	TEST_F(GameManagerModTest, UninstallLeavesFoldersThatHoldOtherFiles)
	{
		MakeArchive(7, Mod);
		ASSERT_TRUE(manager.Install(7));
		WriteText(game / "mymod/maps/user.cfg", "mine");
		ASSERT_TRUE(manager.Uninstall(7));
		// Both folders are in the record, but they stay because the user's file is still inside.
		EXPECT_EQ(GameFiles(), (std::set<std::string>{"id1", "id1/pak0.pak", "mymod", "mymod/maps", "mymod/maps/user.cfg"}));

		// A record reaching outside the game folder deletes nothing there.
		WriteText(home / "lib/steamapps/common/Quake/victim.txt", "keep");
		// The path inside the game folder comes last, so its removal shows that the refused paths
		// are passed over and do not end the work.
		WriteText(data / "Mods/20.json", R"({"mod": {"files": ["../victim.txt", "/etc/hostname", "mymod/maps/user.cfg"]}})");
		ASSERT_TRUE(manager.Uninstall(20));
		EXPECT_TRUE(fs::exists(home / "lib/steamapps/common/Quake/victim.txt"));
		EXPECT_FALSE(fs::exists(game / "mymod/maps/user.cfg"));
	}

	TEST_F(GameManagerModTest, WithoutARecordUninstallDeletesNothingAndWritesOne)
	{
		const auto before = GameFiles();
		ASSERT_TRUE(manager.Uninstall(30));
		EXPECT_EQ(GameFiles(), before);
		// The new record holds the flag and nothing more.
		EXPECT_EQ(Record(30), json::parse(R"({"mod": {"installed": false}})"));
		EXPECT_FALSE(manager.IsInstalled(30));
	}

	TEST_F(GameManagerModTest, WithoutAGameFolderNothingIsTouched)
	{
		MakeArchive(7, Mod);
		// Takes the library list away, so the game cannot be found although its files are still on
		// disk.
		fs::remove_all(home / ".local/share/Steam");
		const auto before = Snapshot();
		EXPECT_FALSE(manager.Install(7));
		// A missing record alone would let this succeed; here the missing game folder makes it
		// fail, and no record is written.
		EXPECT_FALSE(manager.Uninstall(7));
		EXPECT_EQ(Snapshot(), before);
	}

	TEST_F(GameManagerModTest, IsInstalledWantsTheBooleanTrue)
	{
		const std::pair<const char*, bool> cases[] = {
			{R"({"mod": {"installed": true}})", true},
			{R"({"mod": {"installed": 1}})", false},
			{R"({"mod": {"installed": "true"}})", false},
			{R"({"mod": true})", false},
			{R"({"installed": true})", false},
			{R"([{"mod": {"installed": true}}])", false},
			{"{broken", false},
		};
		for (const auto& [text, installed] : cases)
		{
			// The same record is rewritten for each case, so the answer has to come from the file
			// each time. A list at the top or broken JSON counts as not installed.
			WriteText(data / "Mods/40.json", text);
			EXPECT_EQ(manager.IsInstalled(40), installed) << text;
		}
	}

	TEST_F(GameManagerModTest, HasNoFilesLooksThroughEveryFolderButNoLink)
	{
		fs::create_directories(home / "empty/a/b/c");
		EXPECT_TRUE(Hub::HasNoFiles(Utf8ToUtf16((home / "empty").string())));
		// A folder that does not exist counts as having no files.
		EXPECT_TRUE(Hub::HasNoFiles(Utf8ToUtf16((home / "missing").string())));
		WriteText(home / "empty/a/b/c/f", "");
		EXPECT_FALSE(Hub::HasNoFiles(Utf8ToUtf16((home / "empty").string())));
		fs::remove(home / "empty/a/b/c/f");
		// The link leads back to a folder above itself, so following it would go round in circles.
		// The link itself counts as content, hence the false below.
		fs::create_directory_symlink(home / "empty/a", home / "empty/a/b/loop");
		EXPECT_FALSE(Hub::HasNoFiles(Utf8ToUtf16((home / "empty").string())));
	}

	TEST_F(GameManagerModTest, FindConflictsNamesTheTargetsThatExist)
	{
		WriteText(home / "src/a.txt", "");
		WriteText(home / "src/sub/b.txt", "");
		WriteText(home / "src/sub/c.txt", "");
		WriteText(home / "src/other/d.txt", "");
		WriteText(home / "dst/a.txt", "");
		// A folder in the place of a source file is a conflict too, and is named by the file's
		// path.
		WriteText(home / "dst/sub/c.txt/inner", "");
		WriteText(home / "dst/other", "a file, so nothing below it is compared");
		std::vector<WString> list;
		Hub::FindConflicts(Utf8ToUtf16((home / "src").string()), Utf8ToUtf16((home / "dst").string()), list);
		// Directory iteration has no fixed order.
		std::sort(list.begin(), list.end());
		const WString dst = Utf8ToUtf16((home / "dst").string());
		EXPECT_EQ(list, (std::vector<WString>{dst + u"/a.txt", dst + u"/sub/c.txt"}));
		list.clear();
		// A target folder that does not exist gives no conflicts.
		Hub::FindConflicts(Utf8ToUtf16((home / "src").string()), Utf8ToUtf16((home / "nowhere").string()), list);
		EXPECT_TRUE(list.empty());
	}
}
