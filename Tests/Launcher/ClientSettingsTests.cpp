/*
 * Checks how the launcher's settings file is read and written, through Load, Get and Save on a
 * file under the test's home. Each test prepares the file or its folder, runs the calls and
 * compares either the JSON in memory or the exact text on disk.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "ClientSettings.h"
#include "Classes/Files/Json.h"
#include "LauncherTestSupport.h"

using namespace Orvex;
using LauncherTest::ReadText;
using LauncherTest::WriteText;
namespace fs = std::filesystem;

namespace
{
	class ClientSettingsTest : public LauncherTest::TempHomeTest
	{
	protected:
		fs::path File() const
		{
			return home / ".local" / "share" / "Orvex" / "clientsettings.json";
		}
	};
}

TEST_F(ClientSettingsTest, AnythingButAnObjectLoadsAsNoSettings)
{
	Hub::ClientSettings settings;
	// No file exists yet: that counts as a successful load with null settings.
	EXPECT_TRUE(settings.Load());
	EXPECT_TRUE(settings.Get().is_null());

	for (const char* text : {"[1, 2]", "\"text\"", "5", "{\"broken\": ", "", "\xff\xfe{}"})
	{
		WriteText(File(), text);
		// The stale value shows that Load clears what was in memory instead of leaving it when the
		// file is unusable.
		settings.Get() = {{"stale", true}};
		EXPECT_TRUE(settings.Load()) << text;
		EXPECT_TRUE(settings.Get().is_null()) << text;
	}

	WriteText(File(), "{\"installChannel\": \"beta\"}");
	ASSERT_TRUE(settings.Load());
	EXPECT_EQ(settings.Get()["installChannel"], "beta");
}

TEST_F(ClientSettingsTest, SaveKeepsUnknownKeysSortedAndWideTextAsCodes)
{
	WriteText(File(), R"({"zebra": {"kept": [1, 2]}, "analyticsEnabled": false, "Alpha": 1})");
	Hub::ClientSettings settings;
	ASSERT_TRUE(settings.Load());
	const WString projects = u"/home/j\u00f6rg/\u30d7\u30ed";
	// Text is stored as a list of UTF-16 codes: U+00F6 becomes 246, U+30D7 becomes 12503 and
	// U+30ED becomes 12525 in the text expected below.
	WStringToJson(settings.Get()["projectsPath"], projects);
	settings.Get()["lastUpdateTime"] = 1700000000;
	ASSERT_TRUE(settings.Save());

	const std::string text = ReadText(File());
	// Capitals sort before small letters, so "Alpha" comes before "analyticsEnabled". Indents are
	// tabs and no line break ends the file.
	EXPECT_EQ(text,
		"{\n\t\"Alpha\": 1,\n\t\"analyticsEnabled\": false,\n\t\"lastUpdateTime\": 1700000000,\n\t\"projectsPath\": [\n\t\t47,\n\t\t104,\n\t\t111,\n\t\t109,\n\t\t101,"
		"\n\t\t47,\n\t\t106,\n\t\t246,\n\t\t114,\n\t\t103,\n\t\t47,\n\t\t12503,\n\t\t12525\n\t],\n\t\"zebra\": {\n\t\t\"kept\": [\n\t\t\t1,\n\t\t\t2\n\t\t]\n\t}\n}");

	Hub::ClientSettings again;
	ASSERT_TRUE(again.Load());
	EXPECT_EQ(JsonToWString(again.Get()["projectsPath"]), projects);
	EXPECT_EQ(again.Get(), settings.Get());
}

TEST_F(ClientSettingsTest, SaveMakesTheFolderAgainAndFailsWhereItCannot)
{
	Hub::ClientSettings settings;
	settings.Load();
	// Nothing was ever written: the file still holds settings the next run can read.
	ASSERT_TRUE(settings.Save());
	// Null settings are written as an empty object, not as "null".
	EXPECT_EQ(ReadText(File()), "{}");

	settings.Get()["installChannel"] = "stable";
	fs::remove_all(File().parent_path());
	ASSERT_TRUE(settings.Save());
	EXPECT_EQ(nlohmann::json::parse(ReadText(File())), settings.Get());

	// A file where the folder should be: nothing can be written, and the answer says so.
	fs::remove_all(File().parent_path());
	WriteText(File().parent_path(), "in the way");
	EXPECT_FALSE(settings.Save());
}
