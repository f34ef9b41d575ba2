/*
 * Runs the engine's file and folder functions on real trees in a temporary folder and checks the
 * outcome by other means: std::filesystem, direct reads, and programs such as stat, ls, find and
 * diff. The fixture makes that folder the working directory, MakeTree fills it, and Lines runs a
 * program and returns what it printed. The working directory and the index behind FindFile belong
 * to the whole process, so TearDown resets both. Much of the checking concerns links, letter case,
 * separators and failures that must leave existing files as they were.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "Classes/Core/Unicode.h"
#include "Classes/Files/FileSystem.h"
#include "Classes/Files/Path.h"
#include "FilesTestSupport.h"

using namespace Orvex;
using FilesTest::ErrorOf;
using FilesTest::FileBytes;
using FilesTest::RunProgram;
using FilesTest::WriteBytes;
namespace fs = std::filesystem;

namespace
{
	// Works inside a fresh folder as working directory.
	class FileSystemTest : public FilesTest::TempDirTest
	{
	protected:
		fs::path previous;
		std::u16string root;

		void SetUp() override
		{
			FilesTest::TempDirTest::SetUp();
			previous = fs::current_path();
			// Links in the folder's own path are resolved first, so that expected paths built from
			// dir equal the real paths the engine returns.
			dir = fs::canonical(dir);
			root = Utf8ToUtf16(dir.string());
			ASSERT_TRUE(ChangeDir(root));
		}

		void TearDown() override
		{
			ChangeDir(Utf8ToUtf16(previous.string()));
			// The index outlives a test; clearing it keeps names from this folder out of the next
			// test's lookups.
			ClearFileIndex();
			// Read-only folders would keep remove_all from clearing up.
			std::error_code ignored;
			for (auto it = fs::recursive_directory_iterator(dir, ignored); it != fs::recursive_directory_iterator(); it.increment(ignored))
			{
				// Changing permissions follows links, so links are skipped to leave targets
				// outside the folder alone.
				if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
			}
			FilesTest::TempDirTest::TearDown();
		}

		std::u16string Path(const std::string& name) const
		{
			return Utf8ToUtf16((dir / name).string());
		}

		// The lines another program prints.
		std::vector<std::string> Lines(const std::vector<std::string>& command)
		{
			// Written outside dir so that it does not turn up in the listings under test; the
			// process id keeps parallel runs apart.
			const auto output = fs::temp_directory_path() / ("orvex-out-" + std::to_string(getpid()));
			EXPECT_EQ(RunProgram(command, output.string()), 0) << command[0];
			std::vector<std::string> lines;
			std::istringstream in(FileBytes(output));
			for (std::string line; std::getline(in, line);) lines.push_back(line);
			fs::remove(output);
			return lines;
		}

		// Returns -999 when stat prints nothing, which cannot be confused with the -1 that
		// FileSize gives for a missing file.
		int64_t StatField(const std::string& format, const fs::path& path)
		{
			const auto lines = Lines({"/usr/bin/stat", "-c", format, path.string()});
			return lines.empty() ? -999 : std::stoll(lines[0]);
		}

		// A small tree: files, a hidden file, a non-ASCII name, folders, a link.
		void MakeTree(const fs::path& top)
		{
			fs::create_directories(top / "sub" / "deep");
			WriteBytes(top / "a.txt", "alpha");
			WriteBytes(top / ".hidden", "h");
			WriteBytes(top / "résumé 日本.txt", "r");
			WriteBytes(top / "sub" / "b.bin", std::string(100000, 'b'));
			WriteBytes(top / "sub" / "deep" / "c.txt", "c");
			// The target is relative, so the link still works in a copied tree.
			fs::create_symlink("a.txt", top / "link-to-a");
		}
	};

	// Sets make comparisons independent of the order in which a folder is listed.
	std::set<std::string> Sorted(const std::vector<WString>& names)
	{
		std::set<std::string> result;
		for (const auto& name : names) result.insert(Utf16ToUtf8(name));
		return result;
	}

	std::set<std::string> Sorted(const std::vector<std::string>& names)
	{
		return std::set<std::string>(names.begin(), names.end());
	}
}

TEST_F(FileSystemTest, LoadDirMatchesOtherTools)
{
	MakeTree(dir);
	fs::create_directory(dir / ".config");
	fs::create_directory_symlink("sub", dir / "link-to-sub");
	fs::create_symlink("nowhere", dir / "dangling");
	ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);

	const auto all = Sorted(Lines({"/usr/bin/ls", "-A", "-1", dir.string()}));
	// Five entries from MakeTree's top level (a.txt, .hidden, the non-ASCII name, sub, link-to-a)
	// and the four added above.
	EXPECT_EQ(all.size(), 9u);
	// The second argument works as a mask: 1 for files, 2 for folders, 3 for both.
	EXPECT_EQ(Sorted(LoadDir(root, 3)), all);
	EXPECT_EQ(Sorted(LoadDir(root + u"/", 3)), all);
	EXPECT_EQ(Sorted(LoadDir(u"", 3)), all);

	// Folders are what a folder is reached through (links included); pipes are listed either way.
	const auto folders = Sorted(Lines({"/usr/bin/find", "-L", dir.string(), "-mindepth", "1", "-maxdepth", "1", "-type", "d", "-printf", "%f\n"}));
	EXPECT_EQ(folders, (std::set<std::string>{".config", "link-to-sub", "sub"}));
	auto expectedfolders = folders;
	expectedfolders.insert("pipe");
	EXPECT_EQ(Sorted(LoadDir(root, 2)), expectedfolders);
	std::set<std::string> files;
	// Everything that is not a folder, which leaves the dangling link and the pipe among the
	// files.
	std::set_difference(all.begin(), all.end(), folders.begin(), folders.end(), std::inserter(files, files.end()));
	EXPECT_EQ(Sorted(LoadDir(root, 1)), files);
	// With neither bit set the pipe alone is left, since it is listed whatever the mask.
	EXPECT_EQ(LoadDir(root, 0), std::vector<WString>{u"pipe"});

	EXPECT_TRUE(LoadDir(root + u"/missing", 3).empty());
	// The system takes the parent of the root as the root itself; the engine treats such a path as
	// leading nowhere.
	EXPECT_TRUE(LoadDir(u"/..", 3).empty());
	EXPECT_EQ(Sorted(LoadDir(u"SUB", 3)), (std::set<std::string>{"b.bin", "deep"}));

	// The narrow form turns units above 255 into "?".
	const auto narrow = LoadDir(u"");
	EXPECT_EQ(narrow.size(), all.size());
	// é is U+00E9 and fits in one byte, so it stays; the two Japanese characters become one
	// question mark each.
	EXPECT_NE(std::find(narrow.begin(), narrow.end(), String("r\xE9sum\xE9 ??.txt")), narrow.end());
}

// Names no path of the engine can reach again are left out of listings.
TEST_F(FileSystemTest, LoadDirListsOnlyNamesThatOpenAgain)
{
	// The engine reads a backslash as a separator, so this name would be taken for a file in a
	// folder called back.
	WriteBytes(dir / "back\\slash", "x");
	// A Latin-1 name from an old archive: its byte travels as U+DCE9 and comes back as it was.
	WriteBytes(dir / "caf\xE9", "latin");
	WriteBytes(dir / "fine \xC3\xA9", "x");
	auto names = LoadDir(root, 3);
	std::sort(names.begin(), names.end());
	ASSERT_EQ(names.size(), 2u);
	EXPECT_EQ(names[0], u"caf\xDCE9");
	EXPECT_EQ(names[1], u"fine \u00e9");
	for (const auto& name : names) EXPECT_EQ(FileType(name), FILETYPE_FILE);
	EXPECT_EQ(FileSize(names[0]), 5u);

	// Copying what is listed, name by name, loses nothing; so does a folder copy.
	ASSERT_TRUE(CreateDir(u"copy"));
	for (const auto& name : names) EXPECT_TRUE(CopyFile(name, u"copy/" + std::u16string(name)));
	EXPECT_EQ(FileBytes(dir / "copy" / "caf\xE9"), "latin");
	ASSERT_TRUE(CreateDir(u"whole"));
	fs::remove(dir / "back\\slash");
	fs::remove_all(dir / "copy");
	// The destination lies inside the source, but without recursion subfolders are not copied, so
	// whole does not end up in itself.
	EXPECT_TRUE(CopyDir(root, u"whole", false));
	EXPECT_EQ(FileBytes(dir / "whole" / "caf\xE9"), "latin");
	EXPECT_EQ(RealPath(u"caf\xDCE9"), root + u"/caf\xDCE9");
}

TEST_F(FileSystemTest, TypesSizesAndTimesMatchStat)
{
	MakeTree(dir);
	const auto big = dir / "sub" / "b.bin";
	EXPECT_EQ(FileType(Path("sub/b.bin")), 1);
	EXPECT_EQ(FileType(Path("sub")), 2);
	// The type is that of the link's target, not of the link.
	EXPECT_EQ(FileType(Path("link-to-a")), 1);
	EXPECT_EQ(FileType(Path("missing")), 0);
	EXPECT_EQ(FileType(u"http://127.0.0.1:1/x"), 0);
	EXPECT_EQ(FileSize(Path("sub/b.bin")), StatField("%s", big));
	EXPECT_EQ(FileSize(u"sub\\b.bin"), 100000);
	// A missing file has size -1, which tells it from an empty one, while its time is 0.
	EXPECT_EQ(FileSize(Path("missing")), -1);
	EXPECT_EQ(FileTime(Path("missing")), 0);

	EXPECT_EQ(RunProgram({"/usr/bin/touch", "-m", "-d", "2001-02-03 04:05:06 UTC", big.string()}), 0);
	EXPECT_EQ(FileTime(Path("sub/b.bin")), StatField("%Y", big));
	EXPECT_EQ(FileTime(Path("sub/b.bin")), 981173106);

	// Gives the access time a value unlike the modification time, so the check below would notice
	// if SetFileTime changed both.
	EXPECT_EQ(RunProgram({"/usr/bin/touch", "-a", "-d", "1999-12-31 23:59:59 UTC", big.string()}), 0);
	const int64_t accessed = StatField("%X", big);
	ASSERT_TRUE(SetFileTime(Path("sub/b.bin"), 1234567890));
	EXPECT_EQ(StatField("%Y", big), 1234567890);
	EXPECT_EQ(StatField("%X", big), accessed);
	// A trailing slash after a file name is accepted here, though the system itself would refuse
	// it.
	EXPECT_EQ(FileTime(u"sub/b.bin/"), 1234567890);
	EXPECT_FALSE(SetFileTime(Path("missing"), 1));
}

TEST_F(FileSystemTest, AFileTimeTheFileSystemCannotHoldIsRefusedAndTheOldOneKept)
{
	MakeTree(dir);
	const WString file = Path("sub/b.bin");
	ASSERT_TRUE(SetFileTime(file, 1234567890));
	// Each either reads back as given or is refused, leaving the time that was there.
	for (const int64_t time : {INT64_MAX, INT64_MIN, int64_t(-1000000000000), int64_t(1) << 40})
	{
		SCOPED_TRACE(time);
		// The range of times depends on the file system under the temporary folder, so both
		// outcomes are allowed. What may not happen is success with a different time stored, or
		// failure with the old time lost.
		if (SetFileTime(file, time))
		{
			EXPECT_EQ(FileTime(file), time);
			// Puts the known time back so that the next value starts from the same state.
			ASSERT_TRUE(SetFileTime(file, 1234567890));
		}
		else
			EXPECT_EQ(FileTime(file), 1234567890);
	}
}

TEST_F(FileSystemTest, HiddenMeansALeadingDot)
{
	MakeTree(dir);
	EXPECT_TRUE(FileHidden(Path(".hidden")));
	EXPECT_FALSE(FileHidden(Path("a.txt")));
	// The names for the folder itself and its parent are exempt, also as the last part of a longer
	// path.
	EXPECT_FALSE(FileHidden(u"."));
	EXPECT_FALSE(FileHidden(u"sub/.."));
	// A missing file counts as hidden even though its name has no dot.
	EXPECT_TRUE(FileHidden(Path("missing")));

	// Already hidden, so there is nothing to do and the call succeeds.
	EXPECT_TRUE(HideFile(Path(".hidden")));
	// Hiding would mean renaming: the file stays where it is, and the caller hears it did not work.
	EXPECT_FALSE(HideFile(Path("a.txt")));
	EXPECT_EQ(FileBytes(dir / "a.txt"), "alpha");
	EXPECT_FALSE(fs::exists(dir / ".a.txt"));
}

TEST_F(FileSystemTest, CreateDir)
{
	// Without the second argument just the last folder is made, and its parent a/b does not exist
	// yet.
	EXPECT_FALSE(CreateDir(u"a/b/c"));
	EXPECT_TRUE(CreateDir(u"a/b/c", true));
	EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
	// A folder that is already there counts as success.
	EXPECT_TRUE(CreateDir(u"a/b"));
	EXPECT_TRUE(CreateDir(u"a\\b\\d"));
	EXPECT_TRUE(fs::is_directory(dir / "a/b/d"));
	// Absolute paths start at the root, which is there already.
	EXPECT_TRUE(CreateDir(Path("x/y/z"), true));
	EXPECT_TRUE(fs::is_directory(dir / "x/y/z"));
	// Folders spelled in another letter case are used, not doubled.
	EXPECT_TRUE(CreateDir(u"A/B/new", true));
	EXPECT_TRUE(fs::is_directory(dir / "a/b/new"));
	EXPECT_FALSE(fs::exists(dir / "A"));

	WriteBytes(dir / "file", "");
	// A file in the way is a failure, both as the folder itself and as a parent of it.
	EXPECT_FALSE(CreateDir(u"file"));
	EXPECT_FALSE(CreateDir(u"file/below", true));
}

TEST_F(FileSystemTest, CreateDirMakesOnlyWhatThePathNames)
{
	// Here an empty path names nothing, whereas LoadDir takes it as the working directory.
	EXPECT_FALSE(CreateDir(u"", true));
	EXPECT_FALSE(CreateDir(u""));
	// The path is simplified before anything is made: x/a/../b becomes x/b, so a is not created
	// along the way.
	EXPECT_TRUE(CreateDir(u"x/a/../b", true));
	EXPECT_TRUE(fs::is_directory(dir / "x" / "b"));
	EXPECT_FALSE(fs::exists(dir / "x" / "a"));
	EXPECT_TRUE(CreateDir(u"x/./c/../d"));
	EXPECT_TRUE(fs::is_directory(dir / "x" / "d"));
	EXPECT_FALSE(fs::exists(dir / "x" / "c"));
	// Exactly b and d.
	EXPECT_EQ(std::distance(fs::directory_iterator(dir / "x"), fs::directory_iterator()), 2);
}

// Deeper than the longest path the system takes in one piece: made and checked relative to open folders.
TEST_F(FileSystemTest, DeleteDirOfATreeDeeperThanAPathMayBe)
{
	const std::string name(50, 'd');
	fs::create_directory(dir / "deep");
	int fd = open((dir / "deep").c_str(), O_RDONLY | O_DIRECTORY);
	ASSERT_GE(fd, 0);
	// 120 levels of 51 bytes (50 letters and a slash) come to 6120, beyond the 4096 that Linux
	// accepts for one path.
	for (int level = 0; level < 120; ++level)
	{
		ASSERT_EQ(mkdirat(fd, name.c_str(), 0777), 0);
		const int file = openat(fd, "file", O_WRONLY | O_CREAT, 0644);
		ASSERT_GE(file, 0);
		close(file);
		// A dangling link on every level: deleting must remove the link without needing its
		// target.
		ASSERT_EQ(symlinkat("/nonexistent", fd, "link"), 0);
		const int below = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
		// Closing the parent before going down keeps the number of open descriptors constant at
		// any depth.
		close(fd);
		ASSERT_GE(below, 0);
		fd = below;
	}
	close(fd);
	EXPECT_TRUE(DeleteDir(Path("deep"), true));
	EXPECT_FALSE(fs::exists(dir / "deep"));
}

TEST_F(FileSystemTest, DeleteDirKeepsWhatLinksPointTo)
{
	const auto outside = dir / "outside";
	fs::create_directory(outside);
	WriteBytes(outside / "precious.txt", "keep me");
	MakeTree(dir / "tree");
	fs::create_directory_symlink(outside, dir / "tree" / "sub" / "out");
	fs::create_symlink(outside / "precious.txt", dir / "tree" / "file-link");

	// Without recursion a folder that still has entries is refused.
	EXPECT_FALSE(DeleteDir(Path("tree"), false));
	EXPECT_TRUE(DeleteDir(Path("tree"), true));
	EXPECT_FALSE(fs::exists(dir / "tree"));
	// Following sub/out or file-link while deleting would have destroyed this file.
	EXPECT_EQ(FileBytes(outside / "precious.txt"), "keep me");

	// A link given as the folder itself goes as a link.
	fs::create_directory_symlink(outside, dir / "alias");
	EXPECT_TRUE(DeleteDir(Path("alias"), true));
	EXPECT_FALSE(fs::is_symlink(dir / "alias"));
	EXPECT_EQ(FileBytes(outside / "precious.txt"), "keep me");

	fs::create_directory(dir / "empty");
	EXPECT_TRUE(DeleteDir(u"EMPTY", false));
	EXPECT_FALSE(DeleteDir(u"missing", true));
}

TEST_F(FileSystemTest, DeleteDirStopsAtTheFirstFailure)
{
	if (geteuid() == 0) GTEST_SKIP() << "root may delete anything";
	MakeTree(dir / "tree");
	// Removing an entry needs write permission on its folder, so b.bin cannot go. TearDown gives
	// the permission back before cleaning up.
	fs::permissions(dir / "tree" / "sub", fs::perms::owner_write, fs::perm_options::remove);
	EXPECT_FALSE(DeleteDir(Path("tree"), true));
	EXPECT_TRUE(fs::exists(dir / "tree" / "sub" / "b.bin"));
}

TEST_F(FileSystemTest, DeleteFileAndCreateEmptyFile)
{
	MakeTree(dir);
	EXPECT_FALSE(DeleteFile(u"sub"));
	// Dots are resolved and the letter case is corrected before the file is deleted.
	EXPECT_TRUE(DeleteFile(u"./sub/../A.TXT"));
	EXPECT_FALSE(fs::exists(dir / "a.txt"));
	EXPECT_FALSE(DeleteFile(u"a.txt"));
	// Its target was deleted above; the link itself can still be removed.
	EXPECT_TRUE(DeleteFile(u"link-to-a"));

	// Finds the existing c.txt in spite of the case and empties it instead of making a second
	// file.
	EXPECT_TRUE(CreateEmptyFile(u"sub/deep/C.TXT"));
	EXPECT_EQ(FileBytes(dir / "sub/deep/c.txt"), "");
	EXPECT_TRUE(CreateEmptyFile(u"new.txt"));
	EXPECT_TRUE(fs::is_regular_file(dir / "new.txt"));
	// The parent folder is not created on the way.
	EXPECT_FALSE(CreateEmptyFile(u"missing/new.txt"));
	EXPECT_FALSE(CreateEmptyFile(u"sub"));
}

TEST_F(FileSystemTest, CopyFile)
{
	MakeTree(dir);
	EXPECT_TRUE(CopyFile(u"sub/b.bin", u"copy.bin"));
	EXPECT_EQ(RunProgram({"/usr/bin/cmp", (dir / "sub/b.bin").string(), (dir / "copy.bin").string()}), 0);
	// Replacing an existing file; the source's permissions travel with the copy.
	fs::permissions(dir / "a.txt", fs::perms::owner_read | fs::perms::group_read);
	// Besides replacing the content, this leaves copy.bin read-only, which the next check relies
	// on.
	EXPECT_TRUE(CopyFile(u"a.txt", u"copy.bin"));
	EXPECT_EQ(FileBytes(dir / "copy.bin"), "alpha");
	EXPECT_EQ(fs::status(dir / "copy.bin").permissions(), fs::perms::owner_read | fs::perms::group_read);
	// A read-only destination is not overwritten.
	testing::internal::CaptureStdout();
	// The folder is still writable, so the system would let a new file be renamed over this one;
	// the refusal has to come from looking at the file's own permissions.
	EXPECT_FALSE(CopyFile(u"sub/deep/c.txt", u"copy.bin"));
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Failed to write file \"copy.bin\".\n");
	EXPECT_EQ(FileBytes(dir / "copy.bin"), "alpha");

	testing::internal::CaptureStdout();
	EXPECT_FALSE(CopyFile(u"missing\\x.txt", u"y.txt"));
	EXPECT_FALSE(CopyFile(u"a.txt", u"nofolder/y.txt"));
	// Both failures are reported in the order of the calls, with backslashes shown as slashes.
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
		"Error: Failed to read file \"missing/x.txt\".\n"
		"Error: Failed to write file \"nofolder/y.txt\".\n");
	EXPECT_FALSE(fs::exists(dir / "y.txt"));

	EXPECT_FALSE(CopyFile(u"http://127.0.0.1:1/a", u"http://127.0.0.1:1/b"));
	// No temporary files are left behind.
	for (const auto& entry : fs::directory_iterator(dir)) EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
}

// Replacing a file through a link replaces the file it leads to; the link stays a link.
TEST_F(FileSystemTest, ReplacingThroughALinkKeepsTheLink)
{
	MakeTree(dir);
	WriteBytes(dir / "sub" / "target.txt", "old");
	fs::create_symlink("sub/target.txt", dir / "link.txt");
	EXPECT_TRUE(CopyFile(u"a.txt", u"link.txt"));
	EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
	// The link's target is relative to the folder holding the link, so the new content belongs in
	// sub/target.txt.
	EXPECT_EQ(FileBytes(dir / "sub" / "target.txt"), "alpha");
	EXPECT_TRUE(CreateEmptyFile(u"link.txt"));
	EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
	EXPECT_EQ(FileBytes(dir / "sub" / "target.txt"), "");
}

TEST_F(FileSystemTest, CopyFileOntoItselfRaises)
{
	MakeTree(dir);
	// A second name for the same file: comparing paths cannot reveal it, only the file's identity
	// can.
	fs::create_hard_link(dir / "a.txt", dir / "hard.txt");
	const std::string same = "CopyFile source and destination are the same.";
	// Swallows whatever the calls print; the text is not checked, but GetCapturedStdout must be
	// called to end the capture.
	testing::internal::CaptureStdout();
	EXPECT_EQ(ErrorOf([&] { CopyFile(u"a.txt", u"a.txt"); }), same);
	EXPECT_EQ(ErrorOf([&] { CopyFile(u"a.txt", Path("sub/../a.txt")); }), same);
	EXPECT_EQ(ErrorOf([&] { CopyFile(u"a.txt", u"hard.txt"); }), same);
	EXPECT_EQ(ErrorOf([&] { CopyFile(u"a.txt", u"link-to-a"); }), same);
	EXPECT_EQ(ErrorOf([&] { CopyFile(u"A.TXT", u"a.txt"); }), same);
	testing::internal::GetCapturedStdout();
	// The error must come before anything is opened for writing, or the file would have lost its
	// content.
	EXPECT_EQ(FileBytes(dir / "a.txt"), "alpha");
	EXPECT_EQ(FileBytes(dir / "hard.txt"), "alpha");
}

TEST_F(FileSystemTest, CopyDir)
{
	MakeTree(dir / "src");
	// A link to the tree's own ancestor, and one out of it.
	fs::create_directory_symlink("..", dir / "src" / "sub" / "up");
	// Following this link or the one above would lead back into the tree without end.
	fs::create_directory_symlink(dir, dir / "src" / "top");

	// The destination folder is not created; it has to exist beforehand.
	EXPECT_FALSE(CopyDir(u"src", u"dst", true));
	fs::create_directory(dir / "dst");
	EXPECT_TRUE(CopyDir(u"src", u"DST", true));
	// diff returns 0 only when the trees are equal; with --no-dereference it compares links by
	// their target text rather than following them.
	EXPECT_EQ(RunProgram({"/usr/bin/diff", "-r", "--no-dereference", (dir / "src").string(), (dir / "dst").string()}), 0);
	EXPECT_EQ(fs::read_symlink(dir / "dst" / "sub" / "up"), "..");
	EXPECT_EQ(fs::read_symlink(dir / "dst" / "top"), dir);
	EXPECT_EQ(fs::read_symlink(dir / "dst" / "link-to-a"), "a.txt");

	// Without recursion only the entries of the top folder.
	fs::create_directory(dir / "flat");
	EXPECT_TRUE(CopyDir(u"src", u"flat", false));
	EXPECT_TRUE(fs::exists(dir / "flat" / "a.txt"));
	EXPECT_FALSE(fs::exists(dir / "flat" / "sub"));

	// Into a folder inside the source: copied once, not again and again.
	fs::create_directory(dir / "src" / "inner");
	EXPECT_TRUE(CopyDir(u"src", u"src/inner", true));
	EXPECT_TRUE(fs::exists(dir / "src/inner/sub/deep/c.txt"));
	// The destination is itself an entry of the source and must be left out of the copy.
	EXPECT_FALSE(fs::exists(dir / "src/inner/inner"));

	// A source that does not exist leaves nothing to copy, and that counts as success.
	EXPECT_TRUE(CopyDir(u"missing", u"dst", true));
}

// Links already in the destination are replaced as links: nothing outside it changes.
TEST_F(FileSystemTest, CopyDirNeverWritesThroughLinksInTheDestination)
{
	MakeTree(dir / "src");
	fs::create_directories(dir / "src" / "inner");
	WriteBytes(dir / "src" / "inner" / "x.txt", "new x");
	fs::create_directories(dir / "outside" / "inner");
	WriteBytes(dir / "outside" / "a.txt", "outside a");
	WriteBytes(dir / "outside" / "inner" / "x.txt", "outside x");
	fs::create_directories(dir / "dst");
	// Three links stand where the copy has a file and two folders to put; each one leads into
	// outside.
	fs::create_symlink("../outside/a.txt", dir / "dst" / "a.txt");
	fs::create_directory_symlink("../outside/inner", dir / "dst" / "inner");
	fs::create_directory_symlink("../outside", dir / "dst" / "sub");

	EXPECT_TRUE(CopyDir(u"src", u"dst", true));
	EXPECT_EQ(FileBytes(dir / "outside" / "a.txt"), "outside a");
	EXPECT_EQ(FileBytes(dir / "outside" / "inner" / "x.txt"), "outside x");
	// Copying sub through its link would have put b.bin here.
	EXPECT_FALSE(fs::exists(dir / "outside" / "b.bin"));
	// Still a.txt, inner and inner/x.txt, as set up above.
	EXPECT_EQ(std::distance(fs::recursive_directory_iterator(dir / "outside"), fs::recursive_directory_iterator()), 3);
	EXPECT_EQ(RunProgram({"/usr/bin/diff", "-r", "--no-dereference", (dir / "src").string(), (dir / "dst").string()}), 0);
}

// The temporary sibling of a long name must fit the system's limit too.
TEST_F(FileSystemTest, LongestNamesSaveCopyAndCreate)
{
	MakeTree(dir);
	// Linux allows 255 bytes in a name, so a temporary name made by adding to one this long would
	// be refused.
	for (const std::size_t length : {243u, 250u, 255u})
	{
		const std::string name(length, 'n');
		EXPECT_TRUE(CopyFile(u"a.txt", Utf8ToUtf16(name))) << length;
		EXPECT_EQ(FileBytes(dir / name), "alpha");
		EXPECT_TRUE(CreateEmptyFile(Utf8ToUtf16(name))) << length;
		EXPECT_EQ(FileBytes(dir / name), "");
	}
	// Shortened on a character boundary: 85 three-byte characters make 255 bytes.
	std::string wide;
	for (int n = 0; n < 85; ++n) wide += "\xE6\x97\xA5";
	// The limit counts bytes: this name has just 85 UTF-16 units and still fills it.
	EXPECT_TRUE(CopyFile(u"a.txt", Utf8ToUtf16(wide)));
	EXPECT_EQ(FileBytes(dir / wide), "alpha");
	for (const auto& entry : fs::directory_iterator(dir)) EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
}

TEST_F(FileSystemTest, RenameNeverReplaces)
{
	MakeTree(dir);
	WriteBytes(dir / "b.txt", "beta");
	// The system's plain rename would silently replace b.txt, so the existing target has to be
	// detected.
	EXPECT_FALSE(RenameFile(u"a.txt", u"b.txt"));
	EXPECT_EQ(FileBytes(dir / "a.txt"), "alpha");
	EXPECT_EQ(FileBytes(dir / "b.txt"), "beta");
	EXPECT_TRUE(RenameFile(u"a.txt", u"SUB/c.txt"));
	EXPECT_EQ(FileBytes(dir / "sub/c.txt"), "alpha");
	// Only the letter case changes.
	EXPECT_TRUE(RenameFile(u"sub/c.txt", u"sub/C.txt"));
	// A lookup that ignores case finds the source itself under the new name; that must not count
	// as an existing target.
	EXPECT_TRUE(fs::exists(dir / "sub/C.txt"));
	EXPECT_FALSE(fs::exists(dir / "sub/c.txt"));

	fs::create_directory(dir / "other");
	// Even an empty folder is not replaced, although POSIX rename would allow it.
	EXPECT_FALSE(RenameDir(u"sub", u"other"));
	EXPECT_TRUE(RenameDir(u"sub\\", Path("moved")));
	EXPECT_TRUE(fs::exists(dir / "moved/deep/c.txt"));
	EXPECT_FALSE(RenameDir(u"sub", u"again"));
}

TEST_F(FileSystemTest, ResolvePathCase)
{
	fs::create_directories(dir / "Data" / "Textures");
	WriteBytes(dir / "Data" / "Textures" / "Wall.PNG", "");
	// The temporary folder's own name may hold upper-case letters; it is spelled as stored.
	EXPECT_EQ(ResolvePathCase(Utf8ToUtf16(dir.string() + "/DATA/textures/wall.png")), Path("Data/Textures/Wall.PNG"));
	// A relative path stays relative; letter case and separators are what change.
	EXPECT_EQ(ResolvePathCase(u"data\\TEXTURES"), u"Data/Textures");
	// Dot parts are kept as written, and each named part gets its stored spelling.
	EXPECT_EQ(ResolvePathCase(u"data/./textures/../Textures/WALL.png"), u"Data/./Textures/../Textures/Wall.PNG");
	// One part that cannot be found makes the whole result empty.
	EXPECT_EQ(ResolvePathCase(u"data/missing/wall.png"), u"");
	EXPECT_EQ(ResolvePathCase(u""), u"");
	EXPECT_EQ(ResolvePathCase(u"ftp://example.com/a"), u"");
	// A web address passes through unchanged, while the ftp one above gives nothing.
	EXPECT_EQ(ResolvePathCase(u"http://example.com/A"), u"http://example.com/A");
}

TEST_F(FileSystemTest, FindFile)
{
	fs::create_directories(dir / "docs");
	WriteBytes(dir / "docs" / "readme.txt", "r");
	// The link leads back to the parent, so building the index must not go round in circles.
	fs::create_directory_symlink("..", dir / "docs" / "loop");
	// The first lookup builds the index. It searches by bare name, ignores case and returns the
	// full path; a name with a folder in it finds nothing.
	EXPECT_EQ(FindFile(u"README.TXT"), Path("docs/readme.txt"));
	EXPECT_EQ(FindFile(u"docs/readme.txt"), u"");

	// Files made after indexing wait for a rebuild.
	WriteBytes(dir / "later.txt", "");
	EXPECT_EQ(FindFile(u"later.txt"), u"");
	EXPECT_TRUE(RefreshFileIndex());
	EXPECT_EQ(FindFile(u"Later.TXT"), Path("later.txt"));

	fs::remove(dir / "docs" / "readme.txt");
	// The index was built while the file existed, so a hit must be checked against the disk before
	// it is returned.
	EXPECT_EQ(FindFile(u"readme.txt"), u"");

	// A change of directory rebuilds.
	ASSERT_TRUE(ChangeDir(u"docs"));
	WriteBytes(dir / "docs" / "inner.txt", "");
	// Found although it was written after ChangeDir: the rebuild happens at the next lookup, not
	// during the change itself.
	EXPECT_EQ(FindFile(u"inner.txt"), Path("docs/inner.txt"));
}

TEST_F(FileSystemTest, LoadStringAndLoadWString)
{
	// The explicit lengths keep the zero bytes, which would otherwise end the strings early.
	WriteBytes(dir / "bytes.txt", std::string("ab\x80\0cd", 6));
	WriteBytes(dir / "wide.txt", std::string("\xFF\xFEh\0i\0\x3A\x26\0\0z\0", 12));
	WriteBytes(dir / "one.txt", "\xFF");
	EXPECT_EQ(LoadString(u"bytes.txt"), std::string("ab\x80\0cd", 6));
	// Without a byte order mark each byte becomes one unit, sign-extended, so 0x80 turns into
	// 0xFF80. The text ends at the zero byte, while LoadString keeps all six.
	EXPECT_EQ(LoadWString(u"bytes.txt"), u"ab\xFF80");
	// FF FE marks little-endian UTF-16: 3A 26 is read as U+263A, and the zero unit ends the text
	// before the z.
	EXPECT_EQ(LoadWString(u"wide.txt"), u"hi\x263A");
	// One byte is too short for a mark, so 0xFF is widened like any other byte.
	EXPECT_EQ(LoadWString(u"one.txt"), u"\xFFFF");
	EXPECT_EQ(LoadString(u"missing.txt"), "");
	EXPECT_EQ(LoadWString(u"missing.txt"), u"");
	EXPECT_EQ(LoadString(root), "");
}

TEST_F(FileSystemTest, OpenDirAsksTheDesktop)
{
	MakeTree(dir);
	// Stand-ins for the desktop's programs that record how they were called.
	fs::create_directory(dir / "bin");
	const auto log = dir / "calls.log";
	for (const char* program : {"xdg-open", "gdbus"})
	{
		// Both programs share one script: removing the ending gdbus from $0 changes it only in the
		// copy of that name. That copy exits with GDBUS_STATUS, or 1 if it is unset; the other
		// exits with 0.
		WriteBytes(dir / "bin" / program, std::string("#!/bin/sh\necho \"") + program + " $*\" >> '" + log.string() + "'\n[ \"$0\" != \"${0%gdbus}\" ] && exit \"${GDBUS_STATUS:-1}\"\nexit 0\n");
		fs::permissions(dir / "bin" / program, fs::perms::owner_all);
	}
	const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
	// Put in front so that these scripts are found before any real programs of the same name.
	setenv("PATH", ((dir / "bin").string() + ":" + path).c_str(), 1);

	EXPECT_TRUE(OpenDir(u"SUB"));
	// The gdbus script fails here, so the file's folder is opened with xdg-open instead, which
	// makes two calls.
	EXPECT_TRUE(OpenDir(u"a.txt"));
	setenv("GDBUS_STATUS", "0", 1);
	EXPECT_TRUE(OpenDir(u"résumé 日本.txt"));
	unsetenv("GDBUS_STATUS");
	EXPECT_FALSE(OpenDir(u"missing"));
	// Restored before the first ASSERT, which could leave the test early.
	setenv("PATH", path.c_str(), 1);

	const auto calls = Lines({"/usr/bin/cat", log.string()});
	// One call for the folder, two for a.txt, one for the third file, where gdbus succeeds and no
	// fallback follows, and none for the missing path.
	ASSERT_EQ(calls.size(), 4u);
	EXPECT_EQ(calls[0], "xdg-open " + (dir / "sub").string());
	EXPECT_EQ(calls[1].rfind("gdbus call", 0), 0u);
	EXPECT_EQ(calls[2], "xdg-open " + dir.string());
	// The path is sent as a file URI with its UTF-8 bytes percent-encoded: é becomes %C3%A9 and a
	// space %20, while slashes stay.
	EXPECT_NE(calls[3].find("['file://" + dir.string() + "/r%C3%A9sum%C3%A9%20%E6%97%A5%E6%9C%AC.txt']"), std::string::npos);
}
