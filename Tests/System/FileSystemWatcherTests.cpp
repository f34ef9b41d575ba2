/*
 * Makes real changes in temporary folders and checks the events a file system watcher puts into
 * the engine's event queue. Tests either collect a known number of events from one watcher, or
 * create a marker file and take everything that arrives before it. The marker proves that nothing
 * more came without waiting for a fixed time. Expected paths are built from the resolved root
 * folder, since that is the form the watcher reports.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Classes/Core/Unicode.h"
#include "Classes/Files/FileSystemWatcher.h"
#include "Classes/Window/Event.h"
#include "SystemTestSupport.h"

using namespace Orvex;
using SystemTest::TempDir;
namespace fs = std::filesystem;

namespace
{
	struct Seen
	{
		int32_t id;
		std::string text;
		int32_t data;
		bool operator==(const Seen&) const = default;
	};

	// Found by GoogleTest through the namespace of Seen, so a failed comparison shows readable
	// events instead of raw bytes.
	std::ostream& operator<<(std::ostream& out, const Seen& seen)
	{
		return out << "{" << seen.id << ", " << seen.text << ", " << seen.data << "}";
	}

	class FileSystemWatcherTest : public ::testing::Test
	{
	protected:
		TempDir dir;
		std::string root;

		void SetUp() override
		{
			// The temporary folder may be reached through a symbolic link, and event paths are
			// compared as text.
			root = fs::canonical(dir.path).string();
			// Events still waiting from an earlier test are fetched and thrown away, so they
			// cannot be counted in this one.
			PeekEvent();
			FlushEvents();
		}

		// Pumps until the watcher has reported count events (or 10 seconds pass, as a guard
		// against a hang) and answers them, leaving out anything another source emitted.
		std::vector<Seen> Collect(const std::shared_ptr<FileSystemWatcher>& watcher, std::size_t count)
		{
			std::vector<Seen> seen;
			const auto giveup = std::chrono::steady_clock::now() + std::chrono::seconds(10);
			while (seen.size() < count && std::chrono::steady_clock::now() < giveup)
			{
				// Waiting only after a peek has found an event keeps the loop from blocking past
				// its deadline.
				if (!PeekEvent()) continue;
				const Event event = WaitEvent();
				if (event.source == watcher) seen.push_back({event.id, Utf16ToUtf8(event.text), event.data});
			}
			return seen;
		}

		// Every watcher's events until the creation of a new file marker in the folder (which
		// every watcher on the folder reports) has been seen, leaving the marker's out.
		std::vector<std::pair<std::shared_ptr<Object>, Seen>> UntilMarker(const std::string& folder = "")
		{
			// The counter gives every marker of a test a new name, so touching it is a creation
			// and not a change.
			const std::string name = (folder.empty() ? "" : folder + "/") + "marker" + std::to_string(++markers);
			Touch(name);
			std::vector<std::pair<std::shared_ptr<Object>, Seen>> seen;
			const auto giveup = std::chrono::steady_clock::now() + std::chrono::seconds(10);
			while (std::chrono::steady_clock::now() < giveup)
			{
				if (!PeekEvent()) continue;
				const Event event = WaitEvent();
				// Relies on the ids of the file events lying together between these two.
				if (event.id < EVENT_FILECREATE || event.id > EVENT_FILECHANGE) continue;
				const Seen one = {event.id, Utf16ToUtf8(event.text), event.data};
				if (one == At(EVENT_FILECREATE, name)) return seen;
				seen.push_back({event.source, one});
			}
			ADD_FAILURE() << "the marker never came";
			return seen;
		}

		int markers = 0;

		// Opens for appending, so a missing file is created and an existing one keeps its content.
		// Without bytes nothing is written to an existing file.
		void Touch(const std::string& name, const std::string& bytes = "")
		{
			std::ofstream out(dir.path / name, std::ios::binary | std::ios::app);
			out << bytes;
		}

		// The form of every event but a rename: the full path as text and 0 as data.
		Seen At(int32_t id, const std::string& name)
		{
			return {id, root + "/" + name, 0};
		}
	};
}

TEST_F(FileSystemWatcherTest, CreateChangeRenameAndDeleteArriveAsTheirEvents)
{
	auto watcher = CreateFileSystemWatcher(Utf8ToUtf16(dir.path.string()));
	ASSERT_NE(watcher, nullptr);
	EXPECT_EQ(watcher->GetPath(), Utf8ToUtf16(root));

	Touch("a.txt");
	EXPECT_EQ(Collect(watcher, 1), (std::vector<Seen>{At(EVENT_FILECREATE, "a.txt")}));
	Touch("a.txt", std::string(100000, 'x'));
	// Many writes into one file in a row are one change.
	EXPECT_EQ(Collect(watcher, 1), (std::vector<Seen>{At(EVENT_FILECHANGE, "a.txt")}));
	fs::rename(dir.path / "a.txt", dir.path / "bé.txt");
	// A rename carries the new path and then the old one with nothing between them, and data tells
	// where to split. It counts 16-bit units, not UTF-8 bytes: with a root of "/tmp/t" the new
	// path "/tmp/t/bé.txt" has 13 units but 14 bytes.
	const std::string renamed = root + "/bé.txt" + root + "/a.txt";
	const int32_t newlength = Utf8ToUtf16(root + "/bé.txt").Length();
	EXPECT_EQ(Collect(watcher, 1), (std::vector<Seen>{{EVENT_FILERENAME, renamed, newlength}}));
	fs::remove(dir.path / "bé.txt");
	EXPECT_EQ(Collect(watcher, 1), (std::vector<Seen>{At(EVENT_FILEDELETE, "bé.txt")}));
}

TEST_F(FileSystemWatcherTest, ARecursiveWatcherFollowsNewAndRenamedFolders)
{
	fs::create_directories(dir.path / "old" / "inner");
	auto watcher = CreateFileSystemWatcher(Utf8ToUtf16(dir.path.string()), true);
	ASSERT_NE(watcher, nullptr);

	Touch("old/inner/a.txt");
	EXPECT_EQ(Collect(watcher, 1), (std::vector<Seen>{At(EVENT_FILECREATE, "old/inner/a.txt")}));

	// A tree made at once: what was inside before the watch on the new folder could see it is
	// reported too, and nothing twice.
	fs::create_directories(dir.path / "new" / "deep");
	Touch("new/deep/b.txt");
	// Parents come before what they hold, whether an entry was found by looking into the new
	// folder or reported by its watch.
	const std::vector<Seen> made = {At(EVENT_FILECREATE, "new"), At(EVENT_FILECREATE, "new/deep"), At(EVENT_FILECREATE, "new/deep/b.txt")};
	EXPECT_EQ(Collect(watcher, 3), made);
	EXPECT_TRUE(UntilMarker().empty()) << "reported twice";

	fs::rename(dir.path / "old", dir.path / "moved");
	// Made two levels below the renamed folder, so the watch on "inner" must also report under the
	// new path.
	Touch("moved/inner/c.txt");
	// The 6 is the length of "/moved".
	const Seen renamed = {EVENT_FILERENAME, root + "/moved" + root + "/old", int32_t(root.size() + 6)};
	EXPECT_EQ(Collect(watcher, 2), (std::vector<Seen>{renamed, At(EVENT_FILECREATE, "moved/inner/c.txt")}));
}

TEST_F(FileSystemWatcherTest, MovingInAndOutOfTheFolderIsCreationAndDeletion)
{
	TempDir outside;
	fs::create_directories(dir.path / "watched");
	auto watcher = CreateFileSystemWatcher(Utf8ToUtf16((dir.path / "watched").string()), true);
	ASSERT_NE(watcher, nullptr);
	SystemTest::WriteFile(outside / "in.txt", "x");
	// Both temporary folders have to be on one file system, because a rename cannot cross from one
	// to another.
	fs::rename(outside / "in.txt", dir.path / "watched" / "in.txt");
	fs::create_directories(dir.path / "watched" / "folder");
	fs::rename(dir.path / "watched" / "folder", outside / "folder");
	// The folder left: what happens in it now is none of the watcher's business.
	SystemTest::WriteFile(outside.path / "folder" / "late.txt", "x");
	EXPECT_EQ(Collect(watcher, 3), (std::vector<Seen>{At(EVENT_FILECREATE, "watched/in.txt"), At(EVENT_FILECREATE, "watched/folder"),
									   At(EVENT_FILEDELETE, "watched/folder")}));
	// The marker goes into "watched", since this watcher does not cover the folder above it.
	EXPECT_TRUE(UntilMarker("watched").empty());
}

TEST_F(FileSystemWatcherTest, AWatchedFolderMovedOutIsNoLongerReportedUnderItsOldPath)
{
	TempDir outside;
	fs::create_directories(dir.path / "watched" / "sub");
	auto watcher = CreateFileSystemWatcher(Utf8ToUtf16((dir.path / "watched").string()), true);
	ASSERT_NE(watcher, nullptr);
	// The folder's own watch reports the new file in the same batch as the move that took it away.
	fs::rename(dir.path / "watched" / "sub", outside / "sub");
	SystemTest::WriteFile(outside.path / "sub" / "late.txt", "x");
	EXPECT_EQ(Collect(watcher, 1), (std::vector<Seen>{At(EVENT_FILEDELETE, "watched/sub")}));
	EXPECT_TRUE(UntilMarker("watched").empty());
}

TEST_F(FileSystemWatcherTest, WithoutRecursionOnlyTheFolderItselfIsWatched)
{
	fs::create_directories(dir.path / "sub");
	auto watcher = CreateFileSystemWatcher(Utf8ToUtf16(dir.path.string()), false);
	ASSERT_NE(watcher, nullptr);
	// "sub" was there before the watcher, so not even its own creation is due, and the list must
	// be empty.
	Touch("sub/hidden.txt");
	EXPECT_TRUE(UntilMarker().empty());
}

TEST_F(FileSystemWatcherTest, NothingThereGivesNullAndAFileGivesNoEvents)
{
	EXPECT_EQ(CreateFileSystemWatcher(Utf8ToUtf16(dir / "missing")), nullptr);
	Touch("file.txt");
	auto onfile = CreateFileSystemWatcher(Utf8ToUtf16(dir / "file.txt"));
	ASSERT_NE(onfile, nullptr);
	auto folder = CreateFileSystemWatcher(Utf8ToUtf16(dir.path.string()));
	// The file existed before both watchers, so this is a change and not a creation. It has to
	// arrive once, from the folder's watcher, while the one on the file itself stays silent.
	Touch("file.txt", "more");
	const auto seen = UntilMarker();
	ASSERT_EQ(seen.size(), 1u);
	EXPECT_EQ(seen[0].first, folder);
	EXPECT_EQ(seen[0].second, At(EVENT_FILECHANGE, "file.txt"));
}

TEST_F(FileSystemWatcherTest, ADroppedWatcherStopsAndALostBatchGivesNoEvents)
{
	auto dropped = CreateFileSystemWatcher(Utf8ToUtf16(dir.path.string()));
	ASSERT_NE(dropped, nullptr);
	// This was the test's only reference to the watcher.
	dropped.reset();
	auto watcher = CreateFileSystemWatcher(Utf8ToUtf16(dir.path.string()));
	ASSERT_NE(watcher, nullptr);
	Touch("one");
	// Only the live watcher's, and nothing from the dropped one.
	const auto seen = UntilMarker();
	ASSERT_EQ(seen.size(), 1u);
	EXPECT_EQ(seen[0].first, watcher);
	EXPECT_EQ(seen[0].second, At(EVENT_FILECREATE, "one"));

	// More changes than the system queues before anyone reads them.
	std::ifstream limitfile("/proc/sys/fs/inotify/max_queued_events");
	// Stays 0 if the limit cannot be read, and the rest is then skipped. A very high limit is
	// skipped too, since the loop below makes one file more than the limit.
	int limit = 0;
	limitfile >> limit;
	if (limit <= 0 || limit > 100000) GTEST_SKIP() << "queue limit " << limit;
	fs::create_directories(dir.path / "many");
	auto flooded = CreateFileSystemWatcher(Utf8ToUtf16((dir.path / "many").string()));
	for (int n = 0; n <= limit; ++n) std::ofstream(dir.path / "many" / std::to_string(n));
	// Takes in the overflowed batch before the next file is made. Otherwise that file's event
	// would meet a full queue and be lost with the others.
	PeekEvent();
	Touch("many/after");
	// None of the flood may be reported, so the first event from this watcher is the file made
	// afterwards, which also shows that it still works.
	EXPECT_EQ(Collect(flooded, 1), (std::vector<Seen>{At(EVENT_FILECREATE, "many/after")}));
}
