/*
 * Exercises URL reads, downloads and the on-disk web cache against a live HTTP server, and the
 * same file functions on local paths. The fixture points XDG_DATA_HOME into a temporary folder and
 * starts the server as a child process, so cached copies land where a test can list them. A
 * typical test asks for a URL, compares the body, then inspects the cache folder through CacheFile
 * and FilesBelow. Stopping the server midway separates the two sources: a read that still succeeds
 * came from a copy. The environment variable is process-wide, so teardown puts it back.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Classes/Core/Object.h"
#include "Classes/Core/Unicode.h"
#include "Classes/Files/Buffer.h"
#include "Classes/Files/Download.h"
#include "Classes/Files/File.h"
#include "Classes/Files/FileSystem.h"
#include "Classes/Files/Stream.h"
#include "Classes/Files/WebCache.h"
#include "FilesTestSupport.h"

using namespace Orvex;
using FilesTest::FileBytes;
using FilesTest::WriteBytes;
namespace fs = std::filesystem;

namespace
{
	// A real HTTP server on loopback: Python's http.server over a folder, with a few extra paths:
	// /nosize streams a body without a length, /tofile redirects to a file: URL, and /echo...
	// answers with the path it was asked for.
	constexpr const char* ServerScript = R"(
import http.server, os, sys
os.chdir(sys.argv[1])
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_GET(self):
        if self.path == '/nosize':
            self.send_response(200)
            self.end_headers()
            self.wfile.write(b'x' * 100000)
            return
        if self.path.startswith('/echo'):
            body = self.path.encode()
            self.send_response(200)
            self.send_header('Content-Length', str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if self.path == '/tofile':
            self.send_response(302)
            self.send_header('Location', 'file:///etc/passwd')
            self.end_headers()
            return
        super().do_GET()
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

	// Ties the Python child process to the object's lifetime. A failed start does not throw: it
	// leaves port at 0, which SetUp checks.
	class HttpServer
	{
	public:
		// Spawns the server with its standard output on a pipe and blocks until the port number
		// arrives. The script binds port 0, so the system picks a free port and only the child
		// knows which.
		explicit HttpServer(const fs::path& root)
		{
			int fds[2];
			if (pipe(fds) != 0) return;
			posix_spawn_file_actions_t actions;
			posix_spawn_file_actions_init(&actions);
			posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
			posix_spawn_file_actions_addclose(&actions, fds[0]);
			const std::string rootText = root.string();
			// With -c the script text is itself an argument, so the root folder becomes
			// sys.argv[1], the folder the script changes into. rootText is a named variable
			// because its characters must live until the spawn has returned.
			std::vector<char*> argv = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>("-c"), const_cast<char*>(ServerScript), const_cast<char*>(rootText.c_str()), nullptr};
			if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
			posix_spawn_file_actions_destroy(&actions);
			// The parent's write end has to go before the loop below. While it stayed open, a
			// child that died early would never show as end of file, and the poll would sit out
			// its timeout.
			close(fds[1]);
			// The server prints its port once it listens; wait for that line at most 20 seconds.
			std::string line;
			pollfd p{fds[0], POLLIN, 0};
			// A pipe may hand the line over in pieces, so reading goes on until the newline shows
			// the number is complete.
			while (pid > 0 && line.find('\n') == std::string::npos && poll(&p, 1, 20000) > 0)
			{
				char buffer[64];
				const ssize_t n = read(fds[0], buffer, sizeof(buffer));
				// Zero means the child exited without printing a full line, and a negative value
				// is a read error.
				if (n <= 0) break;
				line.append(buffer, static_cast<std::size_t>(n));
			}
			close(fds[0]);
			// Parsing stops at the newline: "40123\n" gives 40123, and an empty line gives 0.
			port = std::atoi(line.c_str());
		}

		~HttpServer()
		{
			Stop();
		}

		// May be called more than once: a test stops the server midway and the destructor calls
		// this again, which returns at once because pid is then -1. The port is kept, so Url still
		// builds the same addresses afterwards.
		void Stop()
		{
			if (pid <= 0) return;
			kill(pid, SIGTERM);
			// Waiting reaps the child and also guarantees that its listening socket is closed, so
			// a request made after Stop cannot still be answered.
			waitpid(pid, nullptr, 0);
			pid = -1;
		}

		// The path must start with "/" and is appended unescaped, so tests can send backslashes,
		// dot segments and doubled slashes as they are.
		std::u16string Url(const std::string& path) const
		{
			return Utf8ToUtf16("http://127.0.0.1:" + std::to_string(port) + path);
		}

		pid_t pid = -1;
		int port = 0;
	};

	// Expects a non-null stream positioned at its start. A short read would leave zero bytes at
	// the end of the string, so a comparison with the expected text fails.
	std::string Content(const std::shared_ptr<Stream>& stream)
	{
		std::string bytes(stream->GetSize(), '\0');
		if (!bytes.empty()) stream->Read(bytes.data(), bytes.size());
		return bytes;
	}

	// Every regular file below a folder, so tests can prove nothing was left behind.
	std::vector<fs::path> FilesBelow(const fs::path& folder)
	{
		std::vector<fs::path> files;
		std::error_code error;
		// A folder that was never created counts as empty, which lets tests check a cache that no
		// download has filled.
		if (!fs::exists(folder)) return files;
		for (const auto& entry : fs::recursive_directory_iterator(folder, error))
		{
			if (entry.is_regular_file()) files.push_back(entry.path());
		}
		return files;
	}

	// Gives each test its own data folder, web root and server, so no cached copy carries over
	// from one test to the next.
	class UrlTest : public FilesTest::TempDirTest
	{
	protected:
		std::unique_ptr<HttpServer> server;
		fs::path www;
		fs::path cache;
		std::string oldData;
		// Tells a variable that was unset from one that was set to an empty string, since the two
		// are restored differently.
		bool hadData = false;

		void SetUp() override
		{
			FilesTest::TempDirTest::SetUp();
			if (const char* old = std::getenv("XDG_DATA_HOME"))
			{
				hadData = true;
				oldData = old;
			}
			setenv("XDG_DATA_HOME", (dir / "data").string().c_str(), 1);
			cache = dir / "data" / "Orvex" / "WebCache";
			www = dir / "www";
			fs::create_directories(www / "dir");
			WriteBytes(www / "page.json", "{\"v\": 1}");
			WriteBytes(www / "dir" / "page.json", "nested");
			server = std::make_unique<HttpServer>(www);
			ASSERT_GT(server->port, 0) << "the test server did not start";
		}

		void TearDown() override
		{
			// The server goes first because its working directory is www, inside the temporary
			// folder.
			server.reset();
			if (hadData)
				setenv("XDG_DATA_HOME", oldData.c_str(), 1);
			else
				unsetenv("XDG_DATA_HOME");
			FilesTest::TempDirTest::TearDown();
		}

		std::string Port() const
		{
			return std::to_string(server->port);
		}

		// The copy of a path on the test server: its folders end in %2F.
		fs::path CacheFile(const std::string& path) const
		{
			fs::path file = cache / "http" / ("127.0.0.1%3A" + Port());
			std::size_t start = 0;
			// Turns each folder into its own path component: "dir/page.json" has its slash at 3,
			// giving "dir%2F" and then "page.json". The path is passed without its leading slash.
			for (std::size_t slash = path.find('/'); slash != std::string::npos; start = slash + 1, slash = path.find('/', start))
				file /= path.substr(start, slash - start) + "%2F";
			return file / path.substr(start);
		}
	};
}

TEST_F(UrlTest, CachePathsStayInsideTheCacheFolder)
{
	const std::string folder = (dir / "data" / "Orvex" / "WebCache").string() + "/";
	EXPECT_EQ(Utf16ToUtf8(Core::WebCacheFolder()), folder);
	struct Case
	{
		std::u16string url;
		std::string relative; // "" for no cache path at all
	};
	// Folder names carry a trailing %2F so that document "a" and folder "a" can exist side by
	// side. In "a/./b/../c" the "." is dropped and ".." takes back b, leaving "a%2F/c". A percent
	// sign in the URL is escaped to %25, so "%2e%2e" stays plain text and never acts as "..".
	const Case cases[] = {
		{u"https://host/dir/page.json", "https/host/dir%2F/page.json"},
		{u"ftp://host/file.zip", "ftp/host/file.zip"},
		{u"http://host/a/./b/../c", "http/host/a%2F/c"},
		{u"http://host/../../../etc/passwd", "http/host/etc%2F/passwd"},
		{u"http://host\\a\\..\\..\\b", "http/host/b"},
		{u"http://../x", "http/%2E%2E/x"},
		{u"http://host//a///b", "http/host/a%2F/b"},
		{u"http://host:8080/a b/c%2e%2e", "http/host%3A8080/a%20b%2F/c%252e%252e"},
		// The query is not a path: its "/" and ".." cannot move the copy.
		{u"http://host/api?next=/../../x", "http/host/api%3Fnext=%2F..%2F..%2Fx"},
		{u"http://host?q", "http/host/%3Fq"},
		// The host's own document, beside the folders of its other documents.
		{u"http://host/", "http/host/%2F"},
		{u"http://host", "http/host/%2F"},
		{u"http://host/a/", "http/host/a"},
		{u"http://host/a%2F/b", "http/host/a%252F%2F/b"},
		{u"http://host/caf\u00e9", "http/host/caf%C3%A9"},
		{u"http:///etc/passwd", ""},
		{u"file:///etc/passwd", ""},
		{u"HTTP://host/x", ""},
		{u"/etc/passwd", ""},
	};
	for (const auto& c : cases)
	{
		const std::string path = Utf16ToUtf8(Core::WebCachePath(c.url));
		EXPECT_EQ(path, c.relative.empty() ? "" : folder + c.relative) << Utf16ToUtf8(c.url);
	}
}

TEST_F(UrlTest, ReadFileDownloadsIntoTheCacheAndThenReadsItOffline)
{
	const std::u16string url = server->Url("/dir/page.json");
	auto stream = ReadFile(url);
	ASSERT_TRUE(stream);
	// The stream reports the URL it was asked for, not the name of the cached copy.
	EXPECT_EQ(stream->path(), url);
	EXPECT_TRUE(stream->CanRead());
	EXPECT_FALSE(stream->CanWrite());
	EXPECT_EQ(Content(stream), "nested");
	stream.reset();
	EXPECT_EQ(FileBytes(CacheFile("dir/page.json")), "nested");
	EXPECT_EQ(Core::UrlFileType(url), 1);
	// The engine's folder in the application data is private to the user.
	EXPECT_EQ(std::filesystem::status(dir / "data" / "Orvex").permissions(), std::filesystem::perms::owner_all);

	server->Stop();
	stream = ReadFile(url);
	ASSERT_TRUE(stream);
	EXPECT_EQ(stream->path(), url);
	EXPECT_EQ(Content(stream), "nested");
	stream.reset();
	// A forced refresh that cannot reach the server fails and keeps the copy it had.
	EXPECT_FALSE(ReadFile(url, LOAD_NO_CACHE));
	EXPECT_EQ(FileBytes(CacheFile("dir/page.json")), "nested");
	// A count of one also shows that the failed refresh left no partial file beside the copy.
	EXPECT_EQ(FilesBelow(cache).size(), 1u);
}

TEST_F(UrlTest, NoCacheFlagDownloadsAgain)
{
	const std::u16string url = server->Url("/page.json");
	ASSERT_TRUE(ReadFile(url));
	WriteBytes(www / "page.json", "{\"v\": 2}");
	// The server already holds version 2, so getting version 1 shows that a plain read does not
	// ask it again.
	EXPECT_EQ(Content(ReadFile(url)), "{\"v\": 1}");
	EXPECT_EQ(Content(ReadFile(url, LOAD_NO_CACHE)), "{\"v\": 2}");
	EXPECT_EQ(FileBytes(CacheFile("page.json")), "{\"v\": 2}");
	// The copy is a plain file that may be replaced; a copy that vanished is fetched again.
	fs::remove(CacheFile("page.json"));
	EXPECT_EQ(Content(ReadFile(url)), "{\"v\": 2}");
}

TEST_F(UrlTest, FailedTransfersLeaveNothingInTheCache)
{
	EXPECT_FALSE(ReadFile(server->Url("/missing.json")));
	// The redirect leads to a file: URL, which must fail the transfer instead of reading a local
	// file.
	EXPECT_FALSE(ReadFile(server->Url("/tofile")));
	EXPECT_EQ(Core::UrlFileType(server->Url("/missing.json")), 0);
	EXPECT_TRUE(FilesBelow(cache).empty());
	EXPECT_FALSE(fs::exists(CacheFile("missing.json")));

	// A failed download never touches a file already at the destination.
	WriteBytes(dir / "kept.txt", "old");
	EXPECT_FALSE(DownloadFile(server->Url("/missing.json"), Utf8ToUtf16((dir / "kept.txt").string())));
	EXPECT_EQ(FileBytes(dir / "kept.txt"), "old");
}

TEST_F(UrlTest, ProgressCallbackSeesTheExtraObjectAndCanAbort)
{
	WriteBytes(www / "big.bin", std::string(3 << 20, 'b'));
	const std::u16string target = Utf8ToUtf16((dir / "out" / "big.bin").string());
	fs::create_directories(dir / "out");
	auto extra = std::make_shared<Object>();

	int calls = 0;
	// Returning false from the callback aborts the transfer. The call then reports failure, and
	// the out folder must hold neither the target nor a partial file.
	const bool stopped = DownloadFile(server->Url("/big.bin"), target, [&](float, std::shared_ptr<Object>)
		{
			++calls;
			return false;
		});
	EXPECT_FALSE(stopped);
	EXPECT_GE(calls, 1);
	EXPECT_TRUE(FilesBelow(dir / "out").empty());

	// Starts below zero so that a first report of 0 counts as in order. Equal reports in a row are
	// accepted; only a falling value fails.
	float last = -1;
	bool ordered = true;
	bool sameextra = true;
	EXPECT_TRUE(DownloadFile(server->Url("/big.bin"), target, [&](float progress, std::shared_ptr<Object> object)
		{
			ordered = ordered && progress >= last && progress <= 1.0f;
			last = progress;
			sameextra = sameextra && object == extra;
			return true;
		}, extra));
	EXPECT_TRUE(ordered);
	EXPECT_TRUE(sameextra);
	EXPECT_FLOAT_EQ(last, 1.0f);
	EXPECT_EQ(fs::file_size(dir / "out" / "big.bin"), 3u << 20);
	EXPECT_EQ(FilesBelow(dir / "out").size(), 1u);

	// Without a length the fraction stays 0.
	float highest = 0;
	EXPECT_TRUE(DownloadFile(server->Url("/nosize"), target, [&](float progress, std::shared_ptr<Object>)
		{
			highest = std::max(highest, progress);
			return true;
		}));
	EXPECT_EQ(highest, 0.0f);
	// The target still held 3 MB from the download before, so exactly 100000 bytes shows the file
	// was replaced and not written over in place.
	EXPECT_EQ(fs::file_size(dir / "out" / "big.bin"), 100000u);
}

TEST_F(UrlTest, DotSegmentsCannotLeaveTheCacheFolder)
{
	// The first ".." removes dir and the rest have nothing left to remove, so the request becomes
	// /page.json.
	const std::u16string url = server->Url("/dir/../../../../../page.json");
	auto stream = ReadFile(url);
	ASSERT_TRUE(stream);
	EXPECT_EQ(Content(stream), "{\"v\": 1}");
	// Searches the whole data folder and not just the cache, so a copy written beside the cache
	// would be found too.
	const auto files = FilesBelow(dir / "data");
	ASSERT_EQ(files.size(), 1u);
	EXPECT_EQ(files[0], CacheFile("page.json"));
}

// The copy a URL fills is the copy of the document it asked for, whatever its spelling.
TEST_F(UrlTest, OneUrlNeverFillsAnotherUrlsCopy)
{
	// Each pair holds the spelling asked for and the path the server should receive, which /echo
	// sends back. Backslashes act as slashes, so "ok\..\evil" shrinks to "evil", while the ".."
	// after the "?" is left alone.
	const std::pair<std::string, std::string> cases[] = {
		{"/echo/ok\\..\\evil", "/echo/evil"},
		{"/echo/a//b", "/echo/a/b"},
		{"/echo/./c/../d?x=/..", "/echo/d?x=/.."},
	};
	for (const auto& [asked, document] : cases)
	{
		auto stream = ReadFile(server->Url(asked));
		ASSERT_TRUE(stream) << asked;
		EXPECT_EQ(Content(stream), document) << asked;
		// Both spellings share a copy, so this read would expose one filled with another
		// document's body.
		EXPECT_EQ(Content(ReadFile(server->Url(document))), document) << asked;
	}
}

// A document and a folder of the same path, and the host's own document, are all kept.
TEST_F(UrlTest, EveryDocumentIsCacheableBesideTheOthers)
{
	// "/echo" is a document and also the folder of "/echo/x", which in turn is the folder of
	// "/echo/x/y".
	const std::string paths[] = {"/", "/echo", "/echo/x", "/echo/x/y", "/page.json", "/echo?q"};
	for (const auto& path : paths) ASSERT_TRUE(ReadFile(server->Url(path))) << path;
	server->Stop();
	for (const auto& path : paths)
	{
		auto stream = ReadFile(server->Url(path));
		ASSERT_TRUE(stream) << path;
		// The body for "/" is a generated folder listing, so only its being readable is checked.
		if (path != "/") EXPECT_EQ(Content(stream), path == "/page.json" ? "{\"v\": 1}" : path);
	}
	EXPECT_EQ(FilesBelow(cache).size(), std::size(paths));
}

TEST_F(UrlTest, OneUrlReadFromSeveralThreads)
{
	WriteBytes(www / "shared.bin", std::string(1 << 20, 's'));
	const std::u16string url = server->Url("/shared.bin");
	std::atomic<int> complete{0};
	std::vector<std::thread> threads;
	for (int n = 0; n < 6; ++n)
	{
		threads.emplace_back([&]
			{
				// The flag makes each thread download for itself, so several replacements of the
				// same copy can overlap. A thread counts only if it sees the full 1048576 bytes.
				auto stream = ReadFile(url, LOAD_NO_CACHE);
				if (stream && Content(stream) == std::string(1 << 20, 's')) ++complete;
			});
	}
	for (auto& thread : threads) thread.join();
	EXPECT_EQ(complete.load(), 6);
	EXPECT_EQ(FilesBelow(cache).size(), 1u);
}

// Failure and an empty body look the same to a caller of FetchUrl: both give an empty string.
// Local paths and file: URLs are refused as sources.
TEST_F(UrlTest, FetchUrlGivesTheWholeBodyOrNothing)
{
	EXPECT_EQ(FetchUrl(String(Utf16ToUtf8(server->Url("/page.json")))), "{\"v\": 1}");
	EXPECT_EQ(FetchUrl(String(Utf16ToUtf8(server->Url("/missing")))), "");
	EXPECT_EQ(FetchUrl(String(Utf16ToUtf8(server->Url("/tofile")))), "");
	EXPECT_EQ(FetchUrl("file:///etc/passwd"), "");
	EXPECT_EQ(FetchUrl("/etc/hostname"), "");
	const std::string port = Port();
	server->Stop();
	EXPECT_EQ(FetchUrl(String("http://127.0.0.1:" + port + "/page.json")), "");
	EXPECT_FALSE(DownloadFile(u"/etc/hostname", Utf8ToUtf16((dir / "copy").string())));
	EXPECT_FALSE(fs::exists(dir / "copy"));
}

// Whole-file loads go through ReadFile, so a URL loads like a file on disk.
TEST_F(UrlTest, LoadStringAndLoadBufferReadUrls)
{
	EXPECT_EQ(LoadString(server->Url("/page.json")), "{\"v\": 1}");
	auto buffer = LoadBuffer(server->Url("/page.json"));
	ASSERT_TRUE(buffer);
	EXPECT_EQ(std::string(static_cast<const char*>(buffer->GetData()), buffer->GetSize()), "{\"v\": 1}");
	EXPECT_EQ(LoadString(server->Url("/missing")), "");
	EXPECT_FALSE(LoadBuffer(server->Url("/missing")));
}

TEST_F(UrlTest, ClearWebCacheRemovesTheFolder)
{
	// Clearing succeeds even when nothing has been cached yet.
	EXPECT_TRUE(ClearWebCache());
	ASSERT_TRUE(ReadFile(server->Url("/page.json")));
	ASSERT_TRUE(fs::exists(cache));
	EXPECT_TRUE(ClearWebCache());
	EXPECT_FALSE(fs::exists(cache));
	EXPECT_TRUE(fs::exists(dir / "data"));
}

TEST_F(UrlTest, LocalFilesOpenForReadingWritingAndBoth)
{
	const std::u16string path = Utf8ToUtf16((dir / "local.txt").string());
	EXPECT_FALSE(ReadFile(path));
	auto opened = OpenFile(path);
	// OpenFile creates the missing file that ReadFile has just declined.
	ASSERT_TRUE(opened);
	EXPECT_TRUE(opened->path().empty());
	EXPECT_TRUE(opened->CanRead());
	EXPECT_TRUE(opened->CanWrite());
	opened->WriteString("abc", false);
	// The stream is released before the file is read back, so the written bytes are on disk by
	// then.
	opened.reset();

	auto read = ReadFile(path, LOAD_NO_PACKAGES);
	ASSERT_TRUE(read);
	EXPECT_EQ(read->path(), path);
	EXPECT_FALSE(read->CanWrite());
	EXPECT_EQ(Content(read), "abc");

	auto written = WriteFile(path);
	ASSERT_TRUE(written);
	EXPECT_FALSE(written->CanRead());
	written.reset();
	// Opening for writing empties the file at once: "abc" is gone although nothing was written.
	EXPECT_EQ(FileBytes(dir / "local.txt"), "");
	// Neither call creates missing parent folders.
	EXPECT_FALSE(WriteFile(Utf8ToUtf16((dir / "no" / "such" / "file").string())));
	EXPECT_FALSE(OpenFile(Utf8ToUtf16((dir / "no" / "such" / "file").string())));
}

TEST_F(UrlTest, FileTypeAndCopyFileOfUrls)
{
	const std::u16string url = server->Url("/page.json");
	EXPECT_EQ(FileType(server->Url("/missing.json")), FILETYPE_NONE);
	// Asking for the type of an uncached URL downloads it; the next answer needs no server.
	EXPECT_EQ(FileType(url), FILETYPE_FILE);
	EXPECT_TRUE(fs::exists(CacheFile("page.json")));
	EXPECT_TRUE(CopyFile(url, Utf8ToUtf16((dir / "copy.json").string())));
	EXPECT_EQ(FileBytes(dir / "copy.json"), "{\"v\": 1}");
	// A URL can be the source of a copy but not its destination.
	EXPECT_FALSE(CopyFile(url, server->Url("/other.json")));
	server->Stop();
	EXPECT_EQ(FileType(url), FILETYPE_FILE);
	// A copy goes past the cache, so without the server it fails.
	EXPECT_FALSE(CopyFile(url, Utf8ToUtf16((dir / "copy2.json").string())));
}
