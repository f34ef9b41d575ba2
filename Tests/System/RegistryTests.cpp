/*
 * Checks registry-style path lookups that are answered from system facts (the machine id, an
 * existing Steam folder) or from a JSON file below XDG_DATA_HOME. The fixture points HOME and
 * XDG_DATA_HOME into a temporary folder, so the user's own files play no part. Each reader returns
 * whether it found a value of its kind and leaves the output untouched otherwise. Lookups must
 * notice folders and store contents that change between calls within one test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Classes/Core/Unicode.h"
#include "Classes/Files/Registry.h"
#include "SystemTestSupport.h"

using namespace Orvex;
using SystemTest::ScopedEnv;
using SystemTest::TempDir;

namespace
{
	class RegistryTest : public ::testing::Test
	{
	protected:
		// Must be declared before the two environment members, which are built from its path.
		// Destruction runs in reverse, so the variables are restored before the folder goes.
		TempDir home;
		ScopedEnv data{"XDG_DATA_HOME", home / "data"};
		ScopedEnv user{"HOME", home.path.string()};

		// Replaces the whole store; nothing from an earlier call is merged in.
		void Store(const std::string& json)
		{
			std::filesystem::create_directories(home.path / "data" / "Orvex");
			SystemTest::WriteFile(home.path / "data" / "Orvex" / "registry.json", json);
		}
	};

	// Returns the first non-empty opening line of the two files, or an empty string, which makes
	// the test skip itself.
	std::string MachineIdFile()
	{
		for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"})
		{
			std::ifstream in(path);
			std::string line;
			if (std::getline(in, line) && !line.empty()) return line;
		}
		return "";
	}
}

TEST_F(RegistryTest, TheMachineIdComesFromTheSystem)
{
	const std::string id = MachineIdFile();
	if (id.empty()) GTEST_SKIP() << "no machine id on this system";
	WString value;
	ASSERT_TRUE(ReadRegistryString(u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\\MachineGuid", value));
	EXPECT_EQ(Utf16ToUtf8(value), id);
	// Sub-keys and value names match without regard to case, root names exactly.
	EXPECT_TRUE(ReadRegistryString(u"HKEY_LOCAL_MACHINE\\software\\microsoft\\cryptography\\machineguid", value));
	// A marker value: the failing lookups below must not overwrite it.
	value = u"unchanged";
	EXPECT_FALSE(ReadRegistryString(u"hkey_local_machine\\SOFTWARE\\Microsoft\\Cryptography\\MachineGuid", value));
	EXPECT_FALSE(ReadRegistryString(u"MachineGuid", value));
	EXPECT_FALSE(ReadRegistryString(u"", value));
	EXPECT_FALSE(ReadRegistryString(u"HKEY_NOWHERE\\SOFTWARE\\Microsoft\\Cryptography\\MachineGuid", value));
	EXPECT_EQ(value, u"unchanged");
}

TEST_F(RegistryTest, SteamsFolderIsTheFirstOfItsHomes)
{
	const char16_t* path = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Valve\\Steam\\InstallPath";
	WString value;
	// The temporary home has no Steam folder yet, so there is nothing to report.
	EXPECT_FALSE(ReadRegistryString(path, value));
	std::filesystem::create_directories(home.path / ".local" / "share" / "Steam");
	ASSERT_TRUE(ReadRegistryString(path, value));
	EXPECT_EQ(Utf16ToUtf8(value), (home.path / ".local" / "share" / "Steam").string());
	// Created second but preferred: the order is a fixed ranking, not age, and the earlier answer
	// must not be remembered.
	std::filesystem::create_directories(home.path / ".steam" / "steam");
	ASSERT_TRUE(ReadRegistryString(path, value));
	EXPECT_EQ(Utf16ToUtf8(value), (home.path / ".steam" / "steam").string());
}

TEST_F(RegistryTest, TheStoreAnswersEachReaderWithItsOwnKindOfValue)
{
	// The two sides of the length limit: 2047 characters are returned, 2048 are refused.
	const std::string longtext(2048, 'x');
	const std::string edgetext(2047, 'y');
	Store(R"({"HKEY_CURRENT_USER": {"Software": {"Maker": {"Count": 42, "Big": 5000000000, "Top": 4294967295, "Neg": -3,
		"Huge": 18446744073709551615, "Name": "h\u00e9llo", "Frac": 1.5, "Flag": true, "Sub": {"Deep": "down"},
		"Long": ")" + longtext + R"(", "Edge": ")" + edgetext + R"(", "Zero": "a\u0000b"}}}, "HKEY_USERS": {"Top": 7}})");

	int32_t number = 0;
	int64_t wide = 0;
	WString text;
	// Unsigned 32-bit values are accepted and keep their bits, so 4294967295 (0xFFFFFFFF) reads as
	// -1. Anything wider is refused here.
	const std::pair<const char16_t*, int32_t> ints[] = {
		{u"HKEY_CURRENT_USER\\Software\\Maker\\Count", 42}, {u"HKEY_CURRENT_USER\\SOFTWARE\\maker\\COUNT", 42},
		{u"HKEY_CURRENT_USER\\Software\\Maker\\Neg", -3}, {u"HKEY_CURRENT_USER\\Software\\Maker\\Top", -1}, {u"HKEY_USERS\\Top", 7}};
	for (const auto& [path, expected] : ints)
	{
		number = 0;
		EXPECT_TRUE(ReadRegistryInt(path, number)) << Utf16ToUtf8(path);
		EXPECT_EQ(number, expected) << Utf16ToUtf8(path);
	}
	ASSERT_TRUE(ReadRegistryInt64(u"HKEY_CURRENT_USER\\Software\\Maker\\Big", wide));
	EXPECT_EQ(wide, 5000000000);
	// The same rule at 64 bits: 18446744073709551615 has every bit set and reads as -1.
	ASSERT_TRUE(ReadRegistryInt64(u"HKEY_CURRENT_USER\\Software\\Maker\\Huge", wide));
	EXPECT_EQ(wide, -1);
	ASSERT_TRUE(ReadRegistryString(u"HKEY_CURRENT_USER\\Software\\Maker\\Name", text));
	EXPECT_EQ(text, u"h\u00e9llo");
	ASSERT_TRUE(ReadRegistryString(u"HKEY_CURRENT_USER\\Software\\Maker\\Sub\\Deep", text));
	EXPECT_EQ(text, u"down");
	ASSERT_TRUE(ReadRegistryString(u"HKEY_CURRENT_USER\\Software\\Maker\\Edge", text));
	EXPECT_EQ(text.size(), 2047u);
	ASSERT_TRUE(ReadRegistryString(u"HKEY_CURRENT_USER\\Software\\Maker\\Zero", text));
	// The text ends at the embedded zero, so "b" is dropped.
	EXPECT_EQ(text, u"a");

	// Another kind, a value too big for the reader, a sub-key, or nothing: false, output kept.
	number = 99;
	wide = 99;
	text = u"kept";
	// The last path shows that a name is not searched for in deeper sub-keys: Count exists only
	// below Maker.
	for (const char16_t* path : {u"HKEY_CURRENT_USER\\Software\\Maker\\Big", u"HKEY_CURRENT_USER\\Software\\Maker\\Name",
			 u"HKEY_CURRENT_USER\\Software\\Maker\\Frac", u"HKEY_CURRENT_USER\\Software\\Maker\\Flag", u"HKEY_CURRENT_USER\\Software\\Maker\\Sub",
			 u"HKEY_CURRENT_USER\\Software\\Maker\\Missing", u"HKEY_CURRENT_USER\\Software\\Count"})
	{
		EXPECT_FALSE(ReadRegistryInt(path, number)) << Utf16ToUtf8(path);
	}
	EXPECT_FALSE(ReadRegistryInt64(u"HKEY_CURRENT_USER\\Software\\Maker\\Frac", wide));
	EXPECT_FALSE(ReadRegistryInt64(u"HKEY_CURRENT_USER\\Software\\Maker\\Name", wide));
	EXPECT_FALSE(ReadRegistryString(u"HKEY_CURRENT_USER\\Software\\Maker\\Count", text));
	EXPECT_FALSE(ReadRegistryString(u"HKEY_CURRENT_USER\\Software\\Maker\\Long", text));
	// Name is stored under HKEY_CURRENT_USER, and one root does not fall back to another.
	EXPECT_FALSE(ReadRegistryString(u"HKEY_LOCAL_MACHINE\\Software\\Maker\\Name", text));
	EXPECT_EQ(number, 99);
	EXPECT_EQ(wide, 99);
	EXPECT_EQ(text, u"kept");

	// A damaged store holds nothing.
	Store("{\"HKEY_USERS\": {\"Top\": 7}");
	// The text lacks its final brace. The same path gave 7 from the earlier store, so neither a
	// partly parsed value nor the old contents may answer.
	EXPECT_FALSE(ReadRegistryInt(u"HKEY_USERS\\Top", number));
}
