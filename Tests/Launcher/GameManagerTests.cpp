/*
 * Checks how the game manager finds the game folder, with Steam's text files written into a
 * throwaway home. The search goes from the Steam folder to its library list, from there to the
 * first library whose manifest names an install folder, and on to the sub folder. Each test alters
 * one link of that chain and compares the resulting path, where an empty path means nothing was
 * found. The last test turns to the search without Steam, which relies on marker files.
 */
#include <gtest/gtest.h>

#include <string>

#include "Classes/Core/Unicode.h"
#include "GameManager.h"
#include "LauncherTestSupport.h"

using namespace Orvex;
using LauncherTest::WriteText;
namespace fs = std::filesystem;

namespace
{
	std::string Utf8(const WString& text)
	{
		return Utf16ToUtf8(text);
	}

	// The line goes in as it stands, with its own quotes and spacing, so a test can try a
	// malformed one among valid neighbours.
	std::string Manifest(const std::string& line)
	{
		return "\"AppState\"\n{\n\t\"appid\"\t\t\"2310\"\n\t\"name\"\t\t\"Quake\"\n" + line + "\n\t\"StateFlags\"\t\t\"4\"\n}\n";
	}

	// A Steam installation under the test's home: a library list naming the Steam folder itself
	// (which holds no manifest of the game), a library for another system, and two libraries
	// that both hold the game.
	class GameManagerTest : public LauncherTest::TempHomeTest
	{
	protected:
		fs::path steam;
		Hub::GameManager game;

		void SetUp() override
		{
			LauncherTest::TempHomeTest::SetUp();
			steam = home / ".local/share/Steam";
			// LibraryList puts the Steam path into the text, so steam has to be set first.
			WriteText(steam / "steamapps/libraryfolders.vdf", LibraryList());
			WriteText(steam / "steamapps/appmanifest_2310.acf", Manifest("\t\"name2\"\t\t\"x\""));
			// Would give a folder named "Windows" if the condition on its library entry were
			// ignored.
			WriteText(home / "winlib/steamapps/appmanifest_2310.acf", Manifest("\t\"installdir\"\t\t\"Windows\""));
			WriteText(home / "lib1/steamapps/appmanifest_2310.acf", Manifest("\t\"installdir\"\t\t\"Quake\""));
			WriteText(home / "lib2/steamapps/appmanifest_2310.acf", Manifest("\t\"installdir\"\t\t\"Quake\""));
			// Only the first library has the game on disk, with "common" in lower case.
			fs::create_directories(home / "lib1/steamapps/common/Quake/rerelease");
			game.gameFolderName = u"Quake";
			game.appId = 2310;
			game.searchFolders = {u"Quake"};
			game.gameSubFolder = u"rerelease";
			game.defaultModFolder = u"id1";
		}

		std::string LibraryList()
		{
			// Covers comments, escaped quotes and backslashes, a platform condition and a nested
			// block, all of which must be read past to reach the paths.
			return "// written by the store\n"
				   "\"libraryfolders\"\n{\n"
				   "\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam.string() + "\"\n\t\t\"label\"\t\t\"\\\"main\\\" \\\\ drive\"\n\t}\n"
				   "\t\"1\" [$WIN32]\n\t{\n\t\t\"path\"\t\t\"" + (home / "winlib").string() + "\"\n\t}\n"
				   "\t\"2\"\n\t{\n\t\t\"path\"\t\t\"" + (home / "lib1").string() + "\" // games\n\t\t\"apps\"\n\t\t{\n\t\t\t\"2310\"\t\t\"1\"\n\t\t}\n\t}\n"
				   "\t\"3\"\n\t{\n\t\t\"path\"\t\t\"" + (home / "lib2").string() + "\"\n\t}\n"
				   "}\n";
		}
	};

	TEST_F(GameManagerTest, FindsTheGameInTheFirstLibraryWithAManifest)
	{
		EXPECT_EQ(Utf8(game.GetSteamPath()), steam.string());
		EXPECT_EQ(Utf8(game.GetGameFolder()), (home / "lib1/steamapps/common/Quake/rerelease").string());

		game.gameSubFolder.clear();
		EXPECT_EQ(Utf8(game.GetGameFolder()), (home / "lib1/steamapps/common/Quake").string());

		// Not yet on disk: the folder as the manifest names it.
		fs::remove_all(home / "lib1/steamapps/common");
		// The path says "Common" unless a folder on disk gives the other letter case, as the
		// "common" above did.
		EXPECT_EQ(Utf8(game.GetGameFolder()), (home / "lib1/steamapps/Common/Quake").string());
	}

	TEST_F(GameManagerTest, TheSteamFolderUnderDotSteamComesFirst)
	{
		const fs::path other = home / ".steam/steam";
		WriteText(other / "steamapps/libraryfolders.vdf", "\"libraryfolders\" { \"0\" { \"path\" \"" + (home / "lib2").string() + "\" } }");
		EXPECT_EQ(Utf8(game.GetSteamPath()), other.string());
		// Nothing of the game is on disk in lib2, so the path keeps the capital letter.
		EXPECT_EQ(Utf8(game.GetGameFolder()), (home / "lib2/steamapps/Common/Quake/rerelease").string());
	}

	TEST_F(GameManagerTest, UnreadableInstallLinesAndListsFindNothing)
	{
		// Without this, a failed line in the first library would fall through to the second.
		fs::remove(home / "lib2/steamapps/appmanifest_2310.acf");
		// The key must be quoted and in lower case, a value with a space or a third word finds
		// nothing, but an unquoted value with a trailing carriage return is accepted.
		const struct
		{
			const char* line;
			const char* folder;
		} cases[] = {
			{"\t\"installdir\"\t\t\"My Quake\"", ""},
			{"\t\"InstallDir\"\t\t\"Quake\"", ""},
			{"\tinstalldir\t\t\"Quake\"", ""},
			{"\t\"installdir\"\t\"Quake\"\t\"x\"", ""},
			{"  \"installdir\"   Quake  \r", "lib1/steamapps/common/Quake/rerelease"},
		};
		for (const auto& c : cases)
		{
			WriteText(home / "lib1/steamapps/appmanifest_2310.acf", Manifest(c.line));
			// Joining an empty folder to home would give home itself, not an empty path.
			const std::string expected = c.folder[0] == 0 ? "" : (home / c.folder).string();
			EXPECT_EQ(Utf8(game.GetGameFolder()), expected) << c.line;
		}

		// A key without a value spoils the whole list, though its libraries are intact; the
		// manifest from the last case is still readable.
		WriteText(steam / "steamapps/libraryfolders.vdf", LibraryList() + "\"dangling\"\n");
		EXPECT_EQ(Utf8(game.GetGameFolder()), "");
		fs::remove(steam / "steamapps/libraryfolders.vdf");
		EXPECT_EQ(Utf8(game.GetGameFolder()), "");
		fs::remove_all(steam);
		EXPECT_EQ(Utf8(game.GetSteamPath()), "");
		EXPECT_EQ(Utf8(game.GetGameFolder()), "");
	}

	TEST_F(GameManagerTest, WithoutAnAppIdOnlyMarkedFoldersBelowHomeAndOptCount)
	{
		// Zero turns the Steam search off, although the library still holds the game.
		game.appId = 0;
		EXPECT_EQ(Utf8(game.GetGameFolder()), "");

		WriteText(home / "Quake/Quake/id1/pak0.pak", "PACK");
		EXPECT_EQ(Utf8(game.GetGameFolder()), "");
		// One marker is enough, as there is no quake.exe. The result is the folder holding the
		// marker, without the sub folder that is still set.
		game.markerFiles = {u"quake.exe", u"id1/pak0.pak"};
		EXPECT_EQ(Utf8(game.GetGameFolder()), (home / "Quake/Quake").string());
	}
}
