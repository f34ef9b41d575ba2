/*
 * Runs real shell commands and small scripts through the engine and checks what comes back: exit
 * values, captured bytes, the working folder and the descriptors a started program inherits.
 * Captures go into a buffer stream and end with one zero byte after the command's own output. The
 * later tests cover quoting and the choice between starting a program and handing a target to the
 * desktop's opener. There, stub programs put in the opener's place record their arguments, which
 * are then compared word for word.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <future>
#include <thread>

#include "Classes/Core/Unicode.h"
#include "Classes/Files/BufferStream.h"
#include "Classes/Files/FileSystem.h"
#include "Classes/Files/System.h"
#include "SystemTestSupport.h"

using namespace Orvex;
using SystemTest::ScopedEnv;
using SystemTest::StreamBytes;
using SystemTest::StubPrograms;
using SystemTest::TempDir;
using Args = std::vector<std::string>;

namespace
{
	class Commands : public ::testing::Test
	{
	protected:
		TempDir home;
		// Has to follow home, whose path its initializer uses. Commands run in a folder below this
		// one.
		ScopedEnv data{"XDG_DATA_HOME", home / "data"};
	};

	// What sh prints for a command line, read by popen as another program would see it.
	std::string ShellOutput(const std::string& command)
	{
		std::string output;
		FILE* pipe = popen(command.c_str(), "r");
		char buffer[4096];
		size_t n = 0;
		while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
		pclose(pipe);
		return output;
	}
}

TEST_F(Commands, CapturedOutputIsTheCommandsOwnFollowedByAZero)
{
	SystemTest::WriteFile(home.path / "b.txt", "x");
	SystemTest::WriteFile(home.path / "a ü.txt", "y");
	// -A leaves out "..", whose link count changes while other tests make folders beside it.
	const std::string listing = "ls -lA --time-style=+ '" + home.path.string() + "'";
	auto stream = CreateBufferStream();
	EXPECT_EQ(RunCommand(Utf8ToUtf16(listing), stream), 0);
	EXPECT_EQ(StreamBytes(stream), ShellOutput(listing) + std::string(1, '\0'));

	auto binary = CreateBufferStream();
	// The shell's printf turns \000 into a real zero byte, so the capture must not stop at the
	// first zero. The expected string needs its length for the same reason: a, zero, b, CR, LF, 4,
	// 2 and the closing zero make 8 bytes.
	EXPECT_EQ(RunCommand(u"printf 'a\\000b\\r\\n%s' \"$((6*7))\"", binary), 0);
	EXPECT_EQ(StreamBytes(binary), std::string("a\0b\r\n42\0", 8));
}

TEST_F(Commands, NothingIsWrittenWithoutOutputOrWithoutAStream)
{
	auto stream = CreateBufferStream();
	EXPECT_EQ(RunCommand(u"true", stream), 0);
	// A command that prints nothing leaves the stream empty, without even the closing zero.
	EXPECT_EQ(stream->GetSize(), 0u);
	EXPECT_EQ(RunCommand(u"echo 'uncaptured' >/dev/null; exit 3"), 3);
}

TEST_F(Commands, ExitValues)
{
	EXPECT_EQ(RunCommand(u"exit 7"), 7);
	EXPECT_EQ(RunCommand(u"exit 7", CreateBufferStream()), 7);
	// 127 is the shell's own value for a command it cannot find.
	EXPECT_EQ(RunCommand(u"no-such-command-orvex 2>/dev/null"), 127);
	// The shell ends itself by a signal here, which comes back as 128 plus the signal's number, as
	// shells report it: 143 for SIGTERM.
	EXPECT_EQ(RunCommand(u"kill -TERM $$"), 128 + 15);
}

TEST_F(Commands, RunsInTheEnginesPrivateDataFolder)
{
	auto stream = CreateBufferStream();
	EXPECT_EQ(RunCommand(u"pwd", stream), 0);
	const std::string folder = home / "data/Orvex";
	EXPECT_EQ(StreamBytes(stream), folder + "\n" + std::string(1, '\0'));
	struct stat st;
	ASSERT_EQ(stat(folder.c_str(), &st), 0);
	// The mask drops the file type bits. What is left must give the owner full access and everyone
	// else none.
	EXPECT_EQ(st.st_mode & 0777, 0700u);
	// No output file is left behind in it.
	EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(Commands, ConcurrentCapturesDoNotMix)
{
	const int lines = 2000;
	std::string outputs[2];
	std::thread workers[2];
	for (int i = 0; i < 2; ++i)
	{
		workers[i] = std::thread([i, &outputs] {
			auto stream = CreateBufferStream();
			const char16_t* letter = i == 0 ? u"A" : u"B";
			// The count in the shell loop has to match lines, from which the expected text is
			// built.
			RunCommand(WString(u"i=0; while [ $i -lt 2000 ]; do echo ") + letter + u"; i=$((i+1)); done", stream);
			outputs[i] = StreamBytes(stream);
		});
	}
	// Each worker writes only its own slot of outputs, and the slots are read after both joins, so
	// they need no lock.
	for (auto& worker : workers) worker.join();
	std::string expecteda;
	std::string expectedb;
	for (int n = 0; n < lines; ++n)
	{
		expecteda += "A\n";
		expectedb += "B\n";
	}
	EXPECT_EQ(outputs[0], expecteda + std::string(1, '\0'));
	EXPECT_EQ(outputs[1], expectedb + std::string(1, '\0'));
}

TEST_F(Commands, ProgramsGetNoDescriptorsButTheStandardThree)
{
	// Libraries open descriptors without close-on-exec (curl's sockets, for one); a program
	// started meanwhile must not keep them open.
	const int leaked = ::open("/dev/null", O_RDONLY);
	// A number below 3 would be one of the standard descriptors, and the checks below would prove
	// nothing.
	ASSERT_GE(leaked, 3);
	auto stream = CreateBufferStream();
	// The trailing true makes sh run ls as a child. If ls took over the shell's process, the
	// folder it opens to list would show up as one more descriptor.
	EXPECT_EQ(RunCommand(u"ls /proc/$$/fd; true", stream), 0);
	EXPECT_EQ(StreamBytes(stream), std::string("0\n1\n2\n") + '\0');

	StubPrograms stubs({"xdg-open"});
	const std::string program = home / "fds.sh";
	// sh keeps its script open on a high number of its own, so only the leaked one is looked for.
	SystemTest::WriteFile(program, "#!/bin/sh\n[ -e /proc/$$/fd/$1 ] && echo kept > \"$0.txt\" || echo closed > \"$0.txt\"\n",
		std::filesystem::perms::owner_all);
	ASSERT_TRUE(RunFile(Utf8ToUtf16(program), Utf8ToUtf16(std::to_string(leaked))));
	// The script writes its answer in its own time, so the file is polled for up to 500 times 10
	// ms, about 5 seconds.
	for (int i = 0; i < 500 && SystemTest::FileBytes(program + ".txt").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
	EXPECT_EQ(SystemTest::FileBytes(program + ".txt"), "closed\n");
	::close(leaked);
}

TEST_F(Commands, CaptureEndsWithTheCommandThoughABackgroundJobHoldsItsOutput)
{
	const std::string pidfile = home / "job.pid";
	auto stream = CreateBufferStream();
	// The background sleep inherits the captured output, so reading until end of file would take
	// 600 seconds. A future from std::async also waits in its destructor, which is why the job is
	// killed before the assertion that may leave the test.
	auto result = std::async(std::launch::async, [&] {
		return RunCommand(u"echo started; sleep 600 & echo $! > " + ShellQuote(Utf8ToUtf16(pidfile)), stream);
	});
	const bool ended = result.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
	// The job goes either way, so a failure here does not hang the suite.
	const std::string job = SystemTest::FileBytes(pidfile);
	if (!job.empty()) ::kill(std::stoi(job), SIGTERM);
	ASSERT_TRUE(ended);
	EXPECT_EQ(result.get(), 0);
	EXPECT_EQ(StreamBytes(stream), std::string("started\n") + '\0');
}

TEST(ShellQuoting, QuotedPathsStayOneWord)
{
	TempDir dir;
	// The quote, the spaces, the substitutions and the semicolon would each split the word or run
	// something if one of them escaped the quoting.
	const std::string name = "it's $(touch pwned) a `file`;.txt";
	SystemTest::WriteFile(dir.path / name, "content");
	auto stream = CreateBufferStream();
	const WString path = Utf8ToUtf16(dir / name);
	EXPECT_EQ(RunCommand(u"cat " + ShellQuote(path), stream), 0);
	EXPECT_EQ(StreamBytes(stream), std::string("content") + '\0');
	EXPECT_FALSE(std::filesystem::exists(dir.path / "pwned"));
	EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "pwned"));
}

TEST(RunFile, TargetsReachTheOpenerAsOneArgument)
{
	StubPrograms stubs({"xdg-open", "gdbus"});
	TempDir dir;
	const std::string odd = "$(touch pwned); rm -rf x.txt";
	SystemTest::WriteFile(dir.path / odd, "text");
	const std::filesystem::path previous = std::filesystem::current_path();
	// Relative targets are expected as full paths below this folder. That also turns "--help" into
	// a path the opener cannot take for an option.
	std::filesystem::current_path(dir.path);
	EXPECT_TRUE(RunFile(u"https://example.org/a b?q=1&r=2"));
	// The file is not executable, so it goes to the opener, and the parameters are dropped.
	EXPECT_TRUE(RunFile(Utf8ToUtf16(odd), u"--ignored"));
	EXPECT_TRUE(RunFile(u"--help"));
	// Not a scheme (those start with a letter): a relative path, never an option.
	EXPECT_TRUE(RunFile(u"-x:y"));
	std::filesystem::current_path(previous);
	EXPECT_TRUE(OpenDir(Utf8ToUtf16(dir.path.string())));
	// From here the opener fails with status 4, which RunFile has to pass on as false. The empty
	// target starts nothing, so six calls are recorded, not seven.
	stubs.Answer("", 4);
	EXPECT_FALSE(RunFile(u"mailto:someone@example.org"));
	EXPECT_FALSE(RunFile(u""));
	const auto calls = stubs.Calls();
	ASSERT_EQ(calls.size(), 6u);
	EXPECT_EQ(calls[0], (Args{"xdg-open", "https://example.org/a b?q=1&r=2"}));
	EXPECT_EQ(calls[1], (Args{"xdg-open", dir / odd}));
	EXPECT_EQ(calls[2], (Args{"xdg-open", dir / "--help"}));
	EXPECT_EQ(calls[3], (Args{"xdg-open", dir / "-x:y"}));
	EXPECT_EQ(calls[4], (Args{"xdg-open", dir.path.string()}));
	EXPECT_EQ(calls[5], (Args{"xdg-open", "mailto:someone@example.org"}));
	EXPECT_FALSE(std::filesystem::exists(dir.path / "pwned"));
}

TEST(RunFile, ProgramsGetTheirParametersAsWords)
{
	StubPrograms stubs({"xdg-open"});
	TempDir dir;
	const std::string program = dir / "tool.sh";
	SystemTest::WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n", std::filesystem::perms::owner_all);
	// Without the C++ escapes this reads -level "Big Map.map" $HOME;x \"q\", which makes four
	// words. Quotes group, a backslash keeps a quote as text, and $ and ; mean nothing because no
	// shell reads the line.
	ASSERT_TRUE(RunFile(Utf8ToUtf16(program), u"-level \"Big Map.map\" $HOME;x \\\"q\\\""));
	const std::string argsfile = dir / "args.txt";
	for (int i = 0; i < 500 && SystemTest::FileBytes(argsfile).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
	EXPECT_EQ(SystemTest::FileBytes(argsfile), "-level\nBig Map.map\n$HOME;x\n\"q\"\n");
	EXPECT_TRUE(stubs.Calls().empty());

	// Marked executable but no program: opened as a document.
	const std::string data = dir / "notes.txt";
	// The text has no "#!" line, so the system cannot start it in spite of its permission bits.
	SystemTest::WriteFile(data, "plain words\n", std::filesystem::perms::owner_all);
	EXPECT_TRUE(RunFile(Utf8ToUtf16(data)));
	EXPECT_EQ(stubs.Calls(), (std::vector<Args>{{"xdg-open", data}}));
}
