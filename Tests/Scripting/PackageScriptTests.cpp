/*
 * Drives package loading and Base64 through Lua, comparing results as text. The fixture adds a
 * private temporary directory to the base script setup, and a zip built there by the system's zip
 * tool is the archive under test. Each test gets its own state and directory.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Classes/Files/Package.h"
#include "Classes/Files/Print.h"
#include "Classes/Scripting/ScriptConvert.h"
#include "Platform/Dialogs.h"
#include "ScriptTestSupport.h"

using namespace Orvex;
namespace fs = std::filesystem;

namespace
{
	class PackageScriptTest : public Testing::ScriptTest
	{
	protected:
		fs::path dir;

		void SetUp() override
		{
			Testing::ScriptTest::SetUp();
			Platform::SetInteractive(false);
			std::string pattern = (fs::temp_directory_path() / "orvex-package-XXXXXX").string();
			// mkdtemp fills in the X's in place, so it needs a writable buffer, which afterwards
			// holds the real name.
			ASSERT_NE(mkdtemp(pattern.data()), nullptr);
			dir = pattern;
		}

		void TearDown() override
		{
			// The state goes first, so objects scripts still hold are released before their files
			// are deleted.
			Testing::ScriptTest::TearDown();
			fs::remove_all(dir);
		}
	};
}

TEST_F(PackageScriptTest, ScriptsLoadPackagesAndReadTheirEntries)
{
	{
		std::FILE* file = std::fopen((dir / "note.txt").c_str(), "wb");
		ASSERT_NE(file, nullptr);
		std::fputs("packaged", file);
		std::fclose(file);
	}
	const std::string command = "cd '" + dir.string() + "' && zip -q game.zip note.txt";
	ASSERT_EQ(std::system(command.c_str()), 0);
	const std::string archive = (dir / "game.zip").string();
	ASSERT_EQ(Run("pkg = LoadPackage('" + archive + "', 4)"), "");
	EXPECT_EQ(Eval("pkg ~= nil"), "true");
	EXPECT_EQ(Eval("pkg == LoadPackage('" + archive + "')"), "true");
	EXPECT_EQ(Eval("LoadPackage('" + (dir / "missing.zip").string() + "', 4)"), "nil");
	EXPECT_EQ(Eval("LoadPackage('" + (dir / "note.txt").string() + "', 4) == nil"), "true");
	EXPECT_EQ(Eval("PackageClass() ~= nil"), "true");
	ASSERT_EQ(Run("collectgarbage()"), "");
	// Searching backwards from position 0 can match only at the start, which makes this a prefix
	// test.
	EXPECT_EQ(Run("LoadPackage()").rfind("sol: no matching function call", 0), 0u);
	Run("pkg = nil collectgarbage()");
}

TEST_F(PackageScriptTest, Base64RoundTripsAnyBytes)
{
	EXPECT_EQ(Eval("Base64Encode('abc')"), "YWJj");
	EXPECT_EQ(Eval("Base64Decode('YWI=')"), "ab");
	EXPECT_EQ(Eval("Base64Decode(Base64Encode('a\\0b\\255')) == 'a\\0b\\255'"), "true");
	// Four characters carry 4 * 6 = 24 bits, so three zero bytes must be counted.
	EXPECT_EQ(Eval("#Base64Decode('AAAA')"), "3");
}
