/*
 * Exercises the free functions of the system layer against what the operating system itself
 * reports: files and modes on disk, /proc, environment variables and clocks. Tests that depend on
 * folders or a display redirect the environment through ScopedEnv and TempDir first. The text
 * functions are checked with values at or beyond the character range, where wrapping and narrowing
 * show.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <regex>
#include <set>

#include "Classes/Core/Unicode.h"
#include "Classes/Files/System.h"
#include "SystemTestSupport.h"

using namespace Orvex;
using SystemTest::ScopedEnv;
using SystemTest::TempDir;

TEST(Uuid, UniqueVersionFourTexts)
{
	// The fixed 4 is the version digit, and one of 8, 9, a or b carries the variant bits; letters
	// must be lower case.
	const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
	std::set<std::string> seen;
	for (int i = 0; i < 2000; ++i)
	{
		const std::string uuid = CreateUuid();
		ASSERT_TRUE(std::regex_match(uuid, form)) << uuid;
		seen.insert(uuid);
	}
	EXPECT_EQ(seen.size(), 2000u);
}

namespace
{
	uint64_t StatusRss()
	{
		const std::string status = SystemTest::FileBytes("/proc/self/status");
		const auto at = status.find("VmRSS:");
		// Skips the 6 characters of "VmRSS:"; strtoull passes over the blanks and stops at the
		// unit. The kernel gives kilobytes, hence the factor 1024. A missing field gives 0, which
		// fails the size assertion in the test.
		return at == std::string::npos ? 0 : std::strtoull(status.c_str() + at + 6, nullptr, 10) * 1024;
	}
}

TEST(MemoryUsage, MatchesTheResidentSetTheKernelReports)
{
	// A large touched block keeps the figure well above the noise of a few pages.
	std::vector<char> block(64 << 20);
	std::memset(block.data(), 1, block.size());
	// The two figures are read back to back because the resident size can change between them; the
	// 3 percent tolerance covers that.
	const uint64_t reported = GetMemoryUsage();
	const uint64_t rss = StatusRss();
	ASSERT_GT(rss, 64u << 20);
	EXPECT_NEAR(static_cast<double>(reported), static_cast<double>(rss), rss * 0.03);
	// Reading the block after the measurements keeps it in use until then.
	EXPECT_EQ(block[12345], 1);
}

TEST(Folders, DesktopAndDocumentsFollowTheUserDirsFile)
{
	TempDir dir;
	ScopedEnv home("HOME", dir / "home");
	ScopedEnv config("XDG_CONFIG_HOME", dir / "config");
	ScopedEnv data("XDG_DATA_HOME", dir / "data/share");
	std::filesystem::create_directories(dir.path / "config");
	// Without the file: the usual names below the home folder.
	EXPECT_EQ(GetPath(PATH_DESKTOP), Utf8ToUtf16(dir / "home/Desktop"));
	EXPECT_EQ(GetPath(PATH_DOCUMENTS), Utf8ToUtf16(dir / "home/Documents"));
	// The documents entry appears twice and the later one wins. Its escaped quotes are unescaped
	// and the trailing slash is dropped, while $HOME becomes the redirected home folder.
	SystemTest::WriteFile(dir.path / "config/user-dirs.dirs",
		"# written by xdg-user-dirs-update\n"
		"XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
		"XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
		"XDG_DOCUMENTS_DIR=\"/srv/Mes \\\"documents\\\"/\"\n"
		"XDG_MUSIC_DIR=\"relative/ignored\"\n");
	EXPECT_EQ(GetPath(PATH_DESKTOP), Utf8ToUtf16(dir / "home/Bureau"));
	EXPECT_EQ(GetPath(PATH_DOCUMENTS), WString(u"/srv/Mes \"documents\""));
	// The data folder is made, private to the user.
	EXPECT_EQ(GetPath(PATH_APPDATA), Utf8ToUtf16(dir / "data/share"));
	struct stat st;
	ASSERT_EQ(stat((dir / "data/share").c_str(), &st), 0);
	// Neither folder existed, so the missing parent is created too, with the same 0700 mode.
	EXPECT_EQ(st.st_mode & 0777, 0700u);
	ASSERT_EQ(stat((dir / "data").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0700u);
	EXPECT_EQ(GetPath(3), WString());
	EXPECT_EQ(GetPath(-1), WString());
}

TEST(Characters, ChrWChrAsc)
{
	// Codes wrap to the character width: 321 - 256 is 65, "A", and 0x10041 keeps its low 16 bits,
	// 0x0041. Asc goes the other way without a sign, so byte 0xE9 gives 233, not a negative
	// number.
	EXPECT_EQ(std::string(Chr(321)), "A");
	EXPECT_EQ(std::string(Chr(0x1FF)), "\xff");
	EXPECT_EQ(WChr(8364), WString(u"€"));
	EXPECT_EQ(WChr(0x10041), WString(u"A"));
	EXPECT_EQ(Asc(std::string()), 0);
	EXPECT_EQ(Asc(std::string("\xe9t\xe9")), 0xE9);
	EXPECT_EQ(Asc(WString()), 0);
	EXPECT_EQ(Asc(WString(u"€uro")), 8364);
}

TEST(Properties, StringSettings)
{
	EXPECT_EQ(GetProperty(WString(u"never-set"), WString(u"fallback")), WString(u"fallback"));
	SetProperty(WString(u"Title"), WString(u"Orvex – €"));
	SetProperty(WString(u"Title"), WString(u"Orvex – € 2"));
	EXPECT_EQ(GetProperty(WString(u"Title"), WString()), WString(u"Orvex – € 2"));
	// Property names are case-sensitive, unlike registry names.
	EXPECT_EQ(GetProperty(WString(u"title"), WString(u"none")), WString(u"none"));
	// Narrow reads: the value narrowed, characters above 255 as "?".
	EXPECT_EQ(GetProperty(std::string("Title"), std::string()), "Orvex ? ? 2");
	// Narrow and wide calls share one set of properties, so a value set through one is visible
	// through the other.
	SetProperty(std::string("Mode"), std::string("fast"));
	EXPECT_EQ(GetProperty(WString(u"Mode"), WString()), WString(u"fast"));
	EXPECT_EQ(GetProperty(std::string("missing"), std::string("d")), "d");
}

TEST(Xor, RepeatsTheKeyAndUndoesItself)
{
	const WString text(u"Secret € text");
	// With a one-character key each unit is combined with the same 0x20, which makes the result
	// checkable by position.
	const WString once = Xor(text, WString(u"\x20"));
	for (int i = 0; i < text.Length(); ++i) EXPECT_EQ(once[i], static_cast<char16_t>(text[i] ^ 0x20));
	const WString key(u"k€y");
	EXPECT_NE(Xor(text, key), text);
	EXPECT_EQ(Xor(Xor(text, key), key), text);
	EXPECT_EQ(Xor(text, WString()), text);
}

TEST(FileModes, ModesAndHiddenNames)
{
	TempDir dir;
	const std::string file = dir / "Level.map";
	SystemTest::WriteFile(file, "x");
	EXPECT_EQ(GetFileMode(Utf8ToUtf16(dir / "missing")), -1);
	EXPECT_TRUE(SetFileMode(Utf8ToUtf16(file), 0640));
	// The result is the full mode: 0100000 marks a regular file and 0640 is the permission part.
	EXPECT_EQ(GetFileMode(Utf8ToUtf16(file)), 0100640);
	// Found without regard to letter case, "\" accepted.
	EXPECT_EQ(GetFileMode(Utf8ToUtf16(dir.path.string() + "\\LEVEL.MAP")), 0100640);
	// The mask 0170000 keeps only the type bits, and 0040000 means folder; the permissions depend
	// on the system.
	EXPECT_EQ(GetFileMode(Utf8ToUtf16(dir.path.string())) & 0170000, 0040000);
	EXPECT_FALSE(SetFileMode(Utf8ToUtf16(dir / "missing"), 0600));

	SystemTest::WriteFile(dir.path / ".hidden", "x");
	EXPECT_TRUE(UnhideFile(Utf8ToUtf16(file)));
	// A name with a leading dot counts as hidden, and the call answers false instead of renaming
	// the file.
	EXPECT_FALSE(UnhideFile(Utf8ToUtf16(dir / ".hidden")));
	EXPECT_TRUE(std::filesystem::exists(dir.path / ".hidden"));
	EXPECT_FALSE(UnhideFile(Utf8ToUtf16(dir / "missing")));
}

TEST(Clocks, SleepAndTheCounters)
{
	const uint64_t start = Microsecs();
	const uint32_t startms = Millisecs();
	Sleep(0);
	Sleep(-100);
	Sleep(30);
	// Only lower bounds are checked, since a sleep may last longer than asked.
	EXPECT_GE(Microsecs() - start, 30000u);
	// The millisecond counter has 32 bits and can wrap. Unsigned subtraction still gives the
	// elapsed time: from 0xFFFFFFF0 to 0x10 is 32.
	EXPECT_GE(static_cast<uint32_t>(Millisecs() - startms), 30u);
}

TEST(Clipboard, WithoutADisplayItStaysInTheProcess)
{
	// Decided on first use; the X11 form has its own tests under a display.
	ScopedEnv nodisplay("DISPLAY", std::nullopt);
	// Expects an empty clipboard, so no earlier test in the same process may have set it.
	EXPECT_EQ(GetClipboardText(), WString());
	SetClipboardText(WString(u"Grüße 𝄞"));
	EXPECT_EQ(GetClipboardText(), WString(u"Grüße 𝄞"));
	// The narrow overload takes UTF-8: the bytes C3 AF become the single character "ï".
	EXPECT_TRUE(SetClipboardText(String("na\xc3\xafve")));
	EXPECT_EQ(GetClipboardText(), WString(u"naïve"));
}
