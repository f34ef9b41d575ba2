/*
 * Checks the path helpers: splitting and tidying path text, making a path absolute, locating the
 * running executable and finding names spelled in another letter case. The plain TEST cases need
 * no folder, while those on PathTest run with a temporary folder as the working directory, because
 * the results for relative paths hang on state shared by the whole process: that directory and an
 * optional URL base. ChangeDir sets that state, and CurrentDir, RealPath and ResolvePath are then
 * checked against it. For the executable path, the test program starts a copy of itself as a child
 * and compares what PathChild prints.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Classes/Core/Unicode.h"
#include "Classes/Files/FileSystem.h"
#include "Classes/Files/Path.h"
#include "FilesTestSupport.h"

using namespace Orvex;
using FilesTest::FileBytes;
using FilesTest::RunProgram;
using FilesTest::WriteBytes;

namespace
{
	std::string Narrow(const std::u16string& text)
	{
		return Utf16ToUtf8(text);
	}

	// Runs in a fresh folder as working directory, and leaves no URL base behind.
	class PathTest : public FilesTest::TempDirTest
	{
	protected:
		std::filesystem::path previous;
		std::u16string root; // the folder, as the engine spells it

		void SetUp() override
		{
			FilesTest::TempDirTest::SetUp();
			previous = std::filesystem::current_path();
			// Symbolic links are resolved first: the system reports the working directory without
			// them, and the tests compare that report with dir and root.
			dir = std::filesystem::canonical(dir);
			root = Utf8ToUtf16(dir.string());
			// A fatal failure here skips the test body, but TearDown still runs and restores the
			// directory.
			ASSERT_TRUE(ChangeDir(root));
		}

		void TearDown() override
		{
			// A local path drops a URL base even if the change fails, and the standard call after
			// it restores the directory whatever ChangeDir returned.
			ChangeDir(Utf8ToUtf16(previous.string()));
			std::filesystem::current_path(previous);
			FilesTest::TempDirTest::TearDown();
		}
	};
}

TEST(Path, TextFunctions)
{
	struct Case
	{
		// The input comes first, then what each function gives for that same input. StripExt does
		// not fix separators, so "a\b\c.txt" becomes "a\b\c", while ExtractDir gives "a/b".
		std::u16string path, fixed, dir, ext, stripdir, stripext, stripall;
	};
	// FixPath drops just one trailing slash, so "a//" keeps one and a lone "/" stays. ExtractDir
	// gives nothing for a file directly below the root. A leading dot counts as the start of an
	// extension: "/home/u/.config" has extension "config", and StripAll leaves nothing of it.
	const Case cases[] = {
		{u"", u"", u"", u"", u"", u"", u""},
		{u"/", u"/", u"", u"", u"", u"/", u""},
		{u"a\\b\\", u"a/b", u"a/b", u"", u"", u"a\\b\\", u""},
		{u"a//", u"a/", u"a/", u"", u"", u"a//", u""},
		{u"file.txt", u"file.txt", u"", u"txt", u"file.txt", u"file", u"file"},
		{u"/file.txt", u"/file.txt", u"", u"txt", u"file.txt", u"/file", u"file"},
		{u"a\\b\\c.txt", u"a/b/c.txt", u"a/b", u"txt", u"c.txt", u"a\\b\\c", u"c"},
		{u"dir.old/file", u"dir.old/file", u"dir.old", u"", u"file", u"dir.old/file", u"file"},
		{u"archive.tar.gz", u"archive.tar.gz", u"", u"gz", u"archive.tar.gz", u"archive.tar", u"archive.tar"},
		{u"C:\\x\\y.png", u"C:/x/y.png", u"C:/x", u"png", u"y.png", u"C:\\x\\y", u"y"},
		{u"/home/u/.config", u"/home/u/.config", u"/home/u", u"config", u".config", u"/home/u/", u""},
	};
	for (const auto& c : cases)
	{
		const WString path(c.path);
		SCOPED_TRACE(Narrow(c.path));
		EXPECT_EQ(FixPath(path), c.fixed);
		EXPECT_EQ(ExtractDir(path), c.dir);
		EXPECT_EQ(ExtractExt(path), c.ext);
		EXPECT_EQ(StripDir(path), c.stripdir);
		EXPECT_EQ(StripExt(path), c.stripext);
		EXPECT_EQ(StripAll(path), c.stripall);

		// The narrow twins agree, but for the extension of a path with a dotted folder.
		const String narrow(Narrow(c.path));
		EXPECT_EQ(FixPath(narrow), Narrow(c.fixed));
		EXPECT_EQ(ExtractDir(narrow), Narrow(c.dir));
		EXPECT_EQ(StripDir(narrow), Narrow(c.stripdir));
		EXPECT_EQ(StripExt(narrow), Narrow(c.stripext));
		EXPECT_EQ(StripAll(narrow), Narrow(c.stripall));
	}
	// The narrow form takes what follows the last dot even across a separator. The wide form looks
	// at the last name alone, and a backslash ends a folder too, so "a.b\c" has no extension.
	EXPECT_EQ(ExtractExt(String("dir.old/file")), "old/file");
	EXPECT_EQ(ExtractExt("archive.tar.gz"), "gz");
	EXPECT_EQ(ExtractExt(WString(u"a.b\\c")), u"");
}

TEST(Path, IsUrlIsExactAboutTheScheme)
{
	// The scheme must stand at the very start, in lower case, with both slashes; "file" is not
	// among the schemes accepted.
	EXPECT_TRUE(IsUrl(u"http://example.com"));
	EXPECT_TRUE(IsUrl(u"https://example.com/a"));
	EXPECT_TRUE(IsUrl(u"ftp://example.com/a"));
	EXPECT_FALSE(IsUrl(u"HTTP://example.com"));
	EXPECT_FALSE(IsUrl(u"http:/example.com"));
	EXPECT_FALSE(IsUrl(u"file:///tmp"));
	EXPECT_FALSE(IsUrl(u"/http://x"));
}

TEST_F(PathTest, RealPathOfAbsolutePaths)
{
	// The test makes none of these folders; the answer comes from the text. Each ".." takes off
	// the name before it, and climbing past the root gives an empty result: in "/a/../.." the
	// first takes off "a", the second has nothing left. A doubled slash inside a path survives,
	// and a URL comes back untouched, dots included.
	const std::pair<std::u16string, std::u16string> cases[] = {
		{u"/a/./b/../c", u"/a/c"},
		{u"\\a\\b\\..\\c\\", u"/a/c"},
		{u"/", u"/"},
		{u"//", u"/"},
		{u"/a/..", u"/"},
		{u"/a/../..", u""},
		{u"/..", u""},
		{u"/../x", u""},
		{u"/a//b", u"/a//b"},
		{u"/a/b/", u"/a/b"},
		{u"C:/a/./b/../c", u"C:/a/c"},
		{u"C:/", u"C:"},
		{u"C:/../x", u""},
		{u"http://example.com/a/../b", u"http://example.com/a/../b"},
		{u"ftp://h/./x", u"ftp://h/./x"},
	};
	for (const auto& [path, expected] : cases)
	{
		EXPECT_EQ(RealPath(path), expected) << Narrow(path);
	}
}

TEST_F(PathTest, RealPathOfRelativePaths)
{
	const std::u16string r = root;
	EXPECT_EQ(CurrentDir(), r);
	EXPECT_EQ(RealPath(u""), r);
	EXPECT_EQ(RealPath(u"."), r);
	EXPECT_EQ(RealPath(u"./a"), r + u"/a");
	EXPECT_EQ(RealPath(u"a\\b\\..\\c"), r + u"/a/c");
	// Holds for a folder at least two levels deep. Directly below the root, ExtractDir would give
	// nothing where RealPath gives "/".
	EXPECT_EQ(RealPath(u".."), WString(ExtractDir(WString(r))));

	// Climbing exactly to the root gives the root; one more ".." gives nothing.
	std::u16string up;
	// Walking an absolute path yields "/" first and then each name, so this adds one "../" per
	// level: "/tmp/x" gives "../../".
	for (const auto& piece : dir) if (piece != "/") up += u"../";
	EXPECT_EQ(RealPath(up), u"/");
	EXPECT_EQ(RealPath(up + u".."), u"");
	EXPECT_EQ(RealPath(up + u"../x"), u"");

	ASSERT_TRUE(ChangeDir(u"/"));
	EXPECT_EQ(CurrentDir(), u"/");
	// The root already ends in a slash, so joining must not add a second one.
	EXPECT_EQ(RealPath(u"a"), u"/a");
	EXPECT_EQ(RealPath(u""), u"/");
	EXPECT_EQ(RealPath(u".."), u"");
}

TEST_F(PathTest, UrlBase)
{
	// The base is kept apart from the process directory, and CurrentDir reports it while it is
	// set. The steps below build on each other: each starts from the base the one before left
	// behind.
	ASSERT_TRUE(ChangeDir(u"http://example.com/base"));
	EXPECT_EQ(CurrentDir(), u"http://example.com/base");
	EXPECT_EQ(RealPath(u"file.txt"), u"http://example.com/base/file.txt");
	EXPECT_EQ(RealPath(u"./a/b"), u"http://example.com/base/a/b");
	// The ".." takes "base" off the URL, just as it takes a folder off a local path.
	EXPECT_EQ(RealPath(u"../x"), u"http://example.com/x");
	EXPECT_EQ(RealPath(u"/abs"), u"/abs");
	// The working directory itself never moved.
	EXPECT_EQ(std::filesystem::current_path(), dir);

	// A relative path resolves against the URL, so the change fails, but the base is gone.
	EXPECT_FALSE(ChangeDir(u"sub"));
	EXPECT_EQ(CurrentDir(), root);

	ASSERT_TRUE(ChangeDir(u"https://example.com/"));
	std::filesystem::create_directory(dir / "local");
	// A local path after a URL base clears it even when the change fails...
	EXPECT_FALSE(ChangeDir(root + u"/missing"));
	EXPECT_EQ(CurrentDir(), root);
	// ...and changes the directory when it can.
	EXPECT_TRUE(ChangeDir(u"local"));
	// "local" was found under root because the failed change had already dropped the URL; against
	// the URL it would have failed like "sub" above.
	EXPECT_EQ(CurrentDir(), root + u"/local");
}

TEST_F(PathTest, UnreadableWorkingDirectory)
{
	// Linux lets a process remove the folder it stands in, and asking for the working directory
	// fails from then on.
	std::filesystem::create_directory(dir / "gone");
	ASSERT_TRUE(ChangeDir(u"gone"));
	std::filesystem::remove(dir / "gone");

	// The warning goes to standard output, so capturing starts before the first call that asks for
	// the directory.
	testing::internal::CaptureStdout();
	EXPECT_EQ(CurrentDir(), u"");
	EXPECT_EQ(RealPath(u"a"), u"");
	const std::string output = testing::internal::GetCapturedStdout();
	EXPECT_NE(output.find("Warning: Failed to get current directory.  Check directory permissions.\n"), std::string::npos);
	// Absolute paths do not need it.
	EXPECT_EQ(RealPath(u"/a/../b"), u"/b");
}

TEST_F(PathTest, AppPathIsTheRunningExecutable)
{
	const auto executable = std::filesystem::canonical("/proc/self/exe");
	EXPECT_EQ(AppPath(), Utf8ToUtf16(executable.string()));
	EXPECT_EQ(AppDir(), Utf8ToUtf16(executable.parent_path().string()));
}

// The child half of the next test: prints what AppPath says.
TEST(PathChild, PrintAppPath)
{
	// In an ordinary run the variable is unset and this test skips itself.
	if (!std::getenv("ORVEX_PRINT_APPPATH")) GTEST_SKIP() << "run by AppPathBeyondOldLimits";
	const std::string path = Utf16ToUtf8(AppPath());
	std::printf("APPPATH=%s\n", path.c_str());
}

TEST_F(PathTest, AppPathBeyondOldLimits)
{
	// A folder name of non-ASCII characters making the path far longer than 260 bytes.
	std::string name;
	// Each round adds 12 bytes, as four of the eight characters take two bytes in UTF-8. One name
	// is thus 144 bytes, below the usual limit of 255 for a single name, and three nested ones
	// give 432.
	for (int i = 0; i < 12; ++i) name += "Ünïcødé_";
	const auto folder = dir / name / name / name;
	std::filesystem::create_directories(folder);
	const auto copy = folder / "FilesTests";
	const auto executable = std::filesystem::canonical("/proc/self/exe");
	std::error_code error;
	// A hard link saves copying but cannot cross file systems, hence the fallback. A symbolic link
	// would not do: the system would report the path of its target.
	std::filesystem::create_hard_link(executable, copy, error);
	if (error) std::filesystem::copy_file(executable, copy);
	ASSERT_GT(copy.string().size(), 300u);

	setenv("ORVEX_PRINT_APPPATH", "1", 1);
	const auto output = dir / "out.txt";
	const int status = RunProgram({copy.string(), "--gtest_filter=PathChild.PrintAppPath"}, output.string());
	// Cleared before the status is asserted, so a failing child cannot leave it set for later
	// tests in this process.
	unsetenv("ORVEX_PRINT_APPPATH");
	ASSERT_EQ(status, 0);
	// The newline in the searched text makes a path with anything after it fail.
	EXPECT_NE(FileBytes(output).find("APPPATH=" + copy.string() + "\n"), std::string::npos);
}

TEST_F(PathTest, CaseInsensitiveFallback)
{
	std::filesystem::create_directory(dir / "docs");
	WriteBytes(dir / "docs" / "readme.txt", "hello");

	// Names are matched folder by folder, and a relative path stays relative in the result.
	EXPECT_EQ(Core::ResolvePath(u"DOCS/README.TXT"), "docs/readme.txt");
	EXPECT_EQ(Core::ResolvePath(u"Docs\\ReadMe.txt"), "docs/readme.txt");
	EXPECT_EQ(Core::ResolvePath(root + u"/DOCS/README.TXT"), (dir / "docs/readme.txt").string());
	// A missing name keeps its spelling inside the folder found.
	EXPECT_EQ(Core::ResolvePath(u"DOCS/New.txt"), "docs/New.txt");
	EXPECT_EQ(Core::ResolvePath(u"NoSuch/File.txt"), "NoSuch/File.txt");
	EXPECT_EQ(Core::ResolvePath(u"./DOCS/../DOCS/README.TXT"), "./docs/../docs/readme.txt");

	// Opened by the system under the other spelling.
	const std::string resolved = Core::ResolvePath(u"DOCS/README.TXT");
	EXPECT_EQ(FileBytes(resolved), "hello");
	EXPECT_EQ(LoadString(u"DOCS/README.TXT"), "hello");
	EXPECT_EQ(FileType(u"DOCS/README.TXT"), 1);
	EXPECT_EQ(FileType(u"DOCS"), 2);
	EXPECT_EQ(FileSize(u"DOCS/README.TXT"), 5);

	// An exact name wins; among other spellings the lowest in byte order.
	WriteBytes(dir / "docs" / "README.txt", "upper");
	WriteBytes(dir / "docs" / "Readme.TXT", "mixed");
	EXPECT_EQ(Core::ResolvePath(u"docs/readme.txt"), "docs/readme.txt");
	EXPECT_EQ(Core::ResolvePath(u"docs/README.TXT"), "docs/README.txt");
	// No file has exactly this name, so the order decides: capitals sort before small letters,
	// which puts "README.txt" ahead of "Readme.TXT" and "readme.txt". The file system must tell
	// letter case apart for the three to exist side by side.
	EXPECT_EQ(Core::ResolvePath(u"docs/readme.TXT"), "docs/README.txt");
}
