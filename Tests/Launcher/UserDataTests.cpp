/*
 * Checks how the launcher's user data gets to disk and back: scrambled with a key, padded, tied to
 * one machine and readable by its owner alone. Each fixture test runs against a temporary data
 * folder, reached by pointing XDG_DATA_HOME at it before a UserData object is used. The tests then
 * work from both ends, calling Save and Load while also reading or planting the raw bytes
 * themselves. Separate checks cover the random string helper.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "Classes/Core/Unicode.h"
#include "Classes/Files/Print.h"
#include "LauncherSettings.h"
#include "Platform/Dialogs.h"
#include "UserData.h"

using namespace Orvex;
namespace fs = std::filesystem;

namespace
{
	class UserDataTest : public ::testing::Test
	{
	protected:
		fs::path home;
		std::optional<std::string> olddata;
		Hub::LauncherSettings settings;

		void SetUp() override
		{
			Platform::SetInteractive(false);
			// mkdtemp replaces the X's inside the buffer it is given, so the pattern has to be a
			// writable string of its own.
			std::string pattern = (fs::temp_directory_path() / "orvex-userdata-XXXXXX").string();
			home = mkdtemp(pattern.data());
			// Stays empty when the variable was not set, so TearDown can tell "unset" from "set to
			// an empty value" and restore either.
			if (const char* value = std::getenv("XDG_DATA_HOME")) olddata = value;
			setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
		}

		void TearDown() override
		{
			if (olddata)
				setenv("XDG_DATA_HOME", olddata->c_str(), 1);
			else
				unsetenv("XDG_DATA_HOME");
			fs::remove_all(home);
		}

		fs::path File() const
		{
			return home / "data" / "Orvex" / "user.dat";
		}

		std::string Bytes() const
		{
			std::ifstream in(File(), std::ios::binary);
			return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
		}

		// Xor with the same key undoes itself, so the call that scrambles in WriteScrambled also
		// recovers the text here.
		std::string Unscrambled() const
		{
			return String(Bytes()).Xor(settings.userdatakey);
		}

		void WriteScrambled(const std::string& text)
		{
			fs::create_directories(File().parent_path());
			// The temporary stream is closed at the end of the statement, so the bytes are on disk
			// before a test calls Load.
			std::ofstream(File(), std::ios::binary) << std::string(String(text).Xor(settings.userdatakey));
		}
	};
}

TEST_F(UserDataTest, EverySaveDiffersAndLoadsToTheSameObject)
{
	Hub::UserData user(settings.userdatakey);
	user.Get() = nlohmann::json::parse(R"({"authenticationToken": "t\u00f6ken", "id": 12, "group": 3})");
	ASSERT_TRUE(user.Save());
	const std::string first = Bytes();
	ASSERT_TRUE(user.Save());
	const std::string second = Bytes();
	EXPECT_NE(first, second);
	// The object in memory never carries the padding or the machine id.
	EXPECT_EQ(user.Get().size(), 3u);

	// One tab per level, the padding first, this machine's id inside, nothing in the clear.
	const std::string text = Unscrambled();
	// rfind with position 0 can match only at the start. The padding comes first because the JSON
	// object sorts its keys by byte value, and "A" sorts before the lowercase names.
	EXPECT_EQ(text.rfind("{\n\t\"A_extra\": \"", 0), 0u) << text.substr(0, 40);
	const nlohmann::json stored = nlohmann::json::parse(text);
	EXPECT_GE(stored["A_extra"].get<std::string>().size(), 25000u);
	EXPECT_LE(stored["Z_extra"].get<std::string>().size(), 50000u);
	EXPECT_EQ(Utf8ToUtf16(stored["guid"].get<std::string>()), Hub::GetMachineId());
	EXPECT_EQ(first.find("authenticationToken"), std::string::npos);

	struct stat info = {};
	ASSERT_EQ(stat(File().c_str(), &info), 0);
	// The mask drops the file type bits and leaves the permissions: read and write for the owner,
	// nothing for others.
	EXPECT_EQ(info.st_mode & 0777, 0600u);
	ASSERT_EQ(stat(File().parent_path().c_str(), &info), 0);
	EXPECT_EQ(info.st_mode & 0777, 0700u);

	// Both files load to the same object: the saved one with this machine's id, which stays.
	nlohmann::json expected = user.Get();
	// Save left the object at three members, but a loaded one has four, since the stored guid is
	// kept.
	expected["guid"] = stored["guid"];
	Hub::UserData loaded(settings.userdatakey);
	std::ofstream(File(), std::ios::binary) << first;
	ASSERT_TRUE(loaded.Load());
	EXPECT_EQ(loaded.Get(), expected);
	std::ofstream(File(), std::ios::binary) << second;
	ASSERT_TRUE(loaded.Load());
	EXPECT_EQ(loaded.Get(), expected);
	// A load saves the file back with new padding.
	EXPECT_NE(Bytes(), second);

	ASSERT_TRUE(loaded.ForgetSignIn());
	// A fresh object reads the result from disk, showing that id and group went along with the
	// token.
	Hub::UserData after(settings.userdatakey);
	ASSERT_TRUE(after.Load());
	EXPECT_EQ(after.Get(), nlohmann::json({{"guid", stored["guid"]}}));
}

TEST_F(UserDataTest, AFileForAnotherMachineOrKeyIsDeleted)
{
	Hub::UserData user(settings.userdatakey);
	EXPECT_FALSE(user.Load());

	const std::string foreign = R"({"authenticationToken": "x", "guid": "another-machine"})";
	const std::string noguid = R"({"authenticationToken": "x"})";
	// Three ways to be refused: a different guid, no guid, and text that is not JSON. Each pass
	// plants a new file because the refused load deletes it.
	for (const std::string& text : {foreign, noguid, std::string("{ damaged")})
	{
		WriteScrambled(text);
		EXPECT_FALSE(user.Load()) << text;
		EXPECT_FALSE(fs::exists(File())) << text;
		EXPECT_TRUE(user.Get().is_null());
	}

	// Saved with another key: unreadable with this one.
	Hub::UserData other(String("abcdefghijklmnopqrstuvwxyz012345"));
	// Both objects use the same path, so this save is what the next load of the first object
	// finds.
	other.Get()["authenticationToken"] = "x";
	ASSERT_TRUE(other.Save());
	EXPECT_FALSE(user.Load());
	EXPECT_FALSE(fs::exists(File()));
}

TEST_F(UserDataTest, ANullTokenLoadsAndExtraMembersGo)
{
	nlohmann::json record = {{"authenticationToken", nullptr}, {"extra", "x"}, {"A_extra", "y"}, {"keep", 1}};
	// Without this machine's id the load would be refused before the other members mattered.
	record["guid"] = Utf16ToUtf8(Hub::GetMachineId());
	WriteScrambled(record.dump());
	Hub::UserData user(settings.userdatakey);
	ASSERT_TRUE(user.Load());
	record.erase("extra");
	record.erase("A_extra");
	EXPECT_EQ(user.Get(), record);
}

TEST_F(UserDataTest, AFailedSaveSaysSoAndKeepsTheObject)
{
	// A folder where the file should be cannot be replaced.
	fs::create_directories(File());
	Hub::UserData user(settings.userdatakey);
	user.Get()["id"] = 4;
	testing::internal::CaptureStderr();
	EXPECT_FALSE(user.Save());
	const std::string said = testing::internal::GetCapturedStderr();
	EXPECT_NE(said.find("Failed to save user data."), std::string::npos) << said;
	// Even after the failure the object holds just its id, with no guid or padding left behind.
	EXPECT_EQ(user.Get(), nlohmann::json::parse(R"({"id": 4})"));
}

TEST(RandomStringTest, LettersAndDigitsOfTheGivenCount)
{
	// Zero and negative counts both give an empty string.
	EXPECT_EQ(Hub::RandomString(0), "");
	EXPECT_EQ(Hub::RandomString(-5), "");
	const String text = Hub::RandomString(1000);
	ASSERT_EQ(text.size(), 1000u);
	EXPECT_EQ(text.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"), std::string::npos);
}
