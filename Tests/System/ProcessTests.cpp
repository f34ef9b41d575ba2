/*
 * Starts small real programs, mostly /bin/sh scripts, and checks what a Process reports about
 * them: exit code, handle, collected output and error text, and how input is taken. A typical test
 * creates the child, calls Wait or polls IsFinished, and then compares stream contents, because
 * the reading streams hold what has arrived so far and do not wait for more. After Wait the handle
 * is 0, yet the collected text stays readable.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Classes/Core/Unicode.h"
#include "Classes/Files/Buffer.h"
#include "Classes/Files/Path.h"
#include "Classes/Files/PipeStream.h"
#include "Classes/Files/Process.h"
#include "Classes/Files/System.h"
#include "Platform/Dialogs.h"
#include "Platform/Process.h"
#include "SystemTestSupport.h"

using namespace Orvex;
using SystemTest::TempDir;

namespace
{
	class ProcessTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Platform::SetInteractive(false);
		}
	};

	// Hands the script to the shell as the one argument after -c. Scripts passed here keep
	// backslashes away from double quotes and from the end, because a backslash run in front of a
	// quote counts as escaping when the command line is split.
	std::shared_ptr<Process> Shell(const std::string& script)
	{
		// The script goes in double quotes; a double quote inside it is written \".
		std::string quoted;
		for (char c : script)
		{
			if (c == '"') quoted += '\\';
			quoted += c;
		}
		return CreateProcess(u"/bin/sh", Utf8ToUtf16("-c \"" + quoted + "\""));
	}

	// Rewinds first, so the result covers the whole stream even after earlier ReadLine calls. The
	// size is taken once, so call it after Wait when the full output matters.
	std::string Bytes(const std::shared_ptr<PipeStream>& stream)
	{
		const uint64_t size = stream->GetSize();
		std::string bytes(size, '\0');
		stream->Seek(0);
		stream->Read(bytes.data(), size);
		return bytes;
	}

	// An empty result means nothing was thrown. Exceptions not derived from std::runtime_error
	// pass through and fail the test.
	std::string ErrorOf(const std::function<void()>& call)
	{
		try
		{
			call();
		}
		catch (const std::runtime_error& error)
		{
			return error.what();
		}
		return "";
	}

	// Signal 0 delivers nothing and only checks that the pid exists; a refusal such as EPERM still
	// counts as existing. A child that ended but was not yet reaped also exists, so false means
	// ended and reaped.
	bool Alive(int pid)
	{
		return ::kill(pid, 0) == 0 || errno != ESRCH;
	}
}

TEST_F(ProcessTest, WaitGivesTheExitCodeAndTheOutputReadsLineByLine)
{
	// The three output lines end in a line feed, in CR LF and in nothing, and ReadLine must strip
	// each form.
	auto process = Shell("echo 'first line'; printf 'second\\r\\nthird'; echo oops >&2; exit 3");
	ASSERT_NE(process, nullptr);
	EXPECT_GT(process->GetHandle(), 0);
	EXPECT_EQ(process->Wait(), 3);
	EXPECT_EQ(process->GetHandle(), 0);
	EXPECT_TRUE(process->IsFinished());
	auto output = process->GetOutputStream();
	EXPECT_EQ(output->ReadLine(), "first line");
	EXPECT_EQ(output->ReadLine(), "second");
	EXPECT_EQ(output->ReadLine(), "third");
	EXPECT_TRUE(output->Eof());
	// Reading past the end gives the same text as a blank line, so only Eof tells them apart.
	EXPECT_EQ(output->ReadLine(), "");
	EXPECT_EQ(Bytes(process->GetErrorStream()), "oops\n");
	// Waiting again, or closing, finds no child.
	EXPECT_EQ(process->Wait(), 0);
	EXPECT_EQ(process->Close(), 0);
}

TEST_F(ProcessTest, AProgramThatCannotStartGivesNull)
{
	TempDir dir;
	SystemTest::WriteFile(dir / "not-a-program", "plain text\n");
	// Three ways to fail: no such file, a file without execute permission (the WriteFile default),
	// and a folder.
	EXPECT_EQ(CreateProcess(Utf8ToUtf16(dir / "missing")), nullptr);
	EXPECT_EQ(CreateProcess(Utf8ToUtf16(dir / "not-a-program")), nullptr);
	EXPECT_EQ(CreateProcess(Utf8ToUtf16(dir.path.string())), nullptr);
}

TEST_F(ProcessTest, ARelativePathIsTakenFromTheCurrentDirectoryNotFromPath)
{
	TempDir dir;
	SystemTest::WriteFile(dir / "tool", "#!/bin/sh\necho tool \"$@\"\n", std::filesystem::perms::owner_all);
	const WString before = CurrentDir();
	ASSERT_TRUE(ChangeDir(Utf8ToUtf16(dir.path.string())));
	auto process = CreateProcess(u"tool", u"a b");
	// "sh" is on PATH but not in this folder.
	auto searched = CreateProcess(u"sh", u"-c true");
	// Goes back before the assertions, since a failed ASSERT leaves the test at once and the
	// process would stay in a folder that TempDir deletes.
	ChangeDir(before);
	ASSERT_NE(process, nullptr);
	EXPECT_EQ(process->Wait(), 0);
	EXPECT_EQ(process->GetOutputStream()->ReadLine(), "tool a b");
	EXPECT_EQ(searched, nullptr);
}

TEST_F(ProcessTest, ArgumentsAreSplitByTheWindowsCommandLineRules)
{
	// Backslashes are literal unless a double quote follows the run; then each pair gives one
	// backslash and an odd one makes the quote literal. So a\\"b c" gives a\b c, the quote opening
	// a quoted part, while a\\\"b gives a\"b. Inside quotes a doubled quote stands for one, and an
	// empty pair of quotes is an empty argument.
	const std::pair<std::string, std::vector<std::string>> cases[] = {
		{"", {}},
		{"   \t ", {}},
		{"a  b\tc", {"a", "b", "c"}},
		{"\"a b\" c", {"a b", "c"}},
		{"x\"a b\"y", {"xa by"}},
		{"\"\" a \"\"", {"", "a", ""}},
		{"a\\b c\\\\d", {"a\\b", "c\\\\d"}},
		{"a\\\"b", {"a\"b"}},
		{"a\\\\\"b c\"", {"a\\b c"}},
		{"a\\\\\\\"b", {"a\\\"b"}},
		{"\"a\"\"b\" c", {"a\"b", "c"}},
		{"\"unterminated  quote", {"unterminated  quote"}},
		{"trailing\\", {"trailing\\"}},
		{"ü \"é è\"", {"ü", "é è"}},
	};
	for (const auto& [text, words] : cases) EXPECT_EQ(Platform::SplitCommandLine(text), words) << text;

	// The child receives them as its argument vector, with no shell in between.
	auto process = CreateProcess(u"/usr/bin/printf", u"\"[%s]\" a \"b c\" d\\\"e $HOME ';' *");
	ASSERT_NE(process, nullptr);
	EXPECT_EQ(process->Wait(), 0);
	EXPECT_EQ(Bytes(process->GetOutputStream()), "[a][b c][d\"e][$HOME][';'][*]");
}

TEST_F(ProcessTest, ALargeOutputOnBothPipesDoesNotStopTheChild)
{
	// Far more than a pipe holds, on output and error at once, with a known pattern to compare.
	auto process = Shell("i=0; while [ $i -lt 2048 ]; do printf '%0511d\\n' $i; printf 'e%0254d\\n' $i >&2; i=$((i+1)); done");
	ASSERT_NE(process, nullptr);
	// Both pipes have to be emptied while the child still runs, or it would block on a full one
	// and never exit.
	EXPECT_EQ(process->Wait(), 0);
	std::string expected;
	std::string expectederror;
	for (int i = 0; i < 2048; ++i)
	{
		// An output line is 511 digits and a line feed, 512 bytes, so 2048 of them make 1 MiB; an
		// error line is 256 bytes.
		char line[600];
		std::snprintf(line, sizeof(line), "%0511d\n", i);
		expected += line;
		std::snprintf(line, sizeof(line), "e%0254d\n", i);
		expectederror += line;
	}
	EXPECT_EQ(expected.size(), 1u << 20);
	EXPECT_EQ(Bytes(process->GetOutputStream()), expected);
	EXPECT_EQ(Bytes(process->GetErrorStream()), expectederror);
}

TEST_F(ProcessTest, CloseEndsARunningChildAndAnswersMinusOne)
{
	// exec turns the shell into sleep under the same pid, so ending that pid leaves no grandchild
	// behind.
	auto process = Shell("echo started; exec sleep 60");
	ASSERT_NE(process, nullptr);
	// Kept for the Alive check after Close. The 8 bytes awaited below are "started" and its line
	// feed.
	const int pid = process->GetHandle();
	// The line is there once the child has written it; reads never wait for more.
	while (process->GetOutputStream()->GetSize() < 8) Sleep(1);
	EXPECT_FALSE(process->IsFinished());
	EXPECT_EQ(process->Close(), -1);
	EXPECT_TRUE(process->IsFinished());
	EXPECT_FALSE(Alive(pid));
	// What was pulled stays readable after Close.
	EXPECT_EQ(process->GetOutputStream()->ReadLine(), "started");
}

TEST_F(ProcessTest, CloseOfAChildThatEndedGivesItsCode)
{
	auto process = Shell("exit 7");
	ASSERT_NE(process, nullptr);
	while (!process->IsFinished()) Sleep(1);
	// Polling IsFinished must not use up the exit code, which Close still has to return.
	EXPECT_EQ(process->Close(), 7);

	auto killed = Shell("kill -TERM $$");
	ASSERT_NE(killed, nullptr);
	// A child ended by a signal reports 128 plus the signal number, as shells do: SIGTERM is 15,
	// so 143.
	EXPECT_EQ(killed->Wait(), 128 + SIGTERM);
}

TEST_F(ProcessTest, DroppingAProcessEndsItsChild)
{
	int pid = 0;
	{
		// The inner scope holds the only reference, so leaving it destroys the Process; the pid is
		// copied out for the check.
		auto process = Shell("exec sleep 60");
		ASSERT_NE(process, nullptr);
		pid = process->GetHandle();
	}
	EXPECT_FALSE(Alive(pid));
}

TEST_F(ProcessTest, TheInputStreamFeedsTheChild)
{
	// Echoing the two lines in swapped order shows they were read separately. head stops after
	// exactly 300000 bytes, so the child ends without needing its input closed.
	auto process = Shell("read a; read b; echo \"got $b $a\"; head -c 300000 | wc -c >&2");
	ASSERT_NE(process, nullptr);
	auto input = process->GetInputStream();
	EXPECT_EQ(input->Write("one\ntwo\n", 8), 8u);
	// A write larger than the pipe blocks until the child has taken it all.
	const std::string bulk(300000, 'x');
	EXPECT_EQ(input->Write(bulk.data(), bulk.size()), bulk.size());
	EXPECT_EQ(process->Wait(), 0);
	EXPECT_EQ(process->GetOutputStream()->ReadLine(), "got two one");
	EXPECT_EQ(process->GetErrorStream()->ReadLine(), "300000");
	EXPECT_EQ(input->Write("late", 4), 0u);
}

TEST_F(ProcessTest, WritingToAChildThatStoppedReadingIsRefusedQuietly)
{
	auto process = Shell("exit 0");
	ASSERT_NE(process, nullptr);
	while (!process->IsFinished()) Sleep(1);
	// No SIGPIPE ends the test program; the pipe simply takes nothing.
	const std::string bytes(100000, 'y');
	// The child has already ended, so the pipe has no reader and not even a first part of the
	// bytes is accepted.
	EXPECT_EQ(process->GetInputStream()->Write(bytes.data(), bytes.size()), 0u);
	EXPECT_EQ(process->Wait(), 0);
}

TEST_F(ProcessTest, TheReadingStreamsRefuseWrites)
{
	auto process = Shell("exit 0");
	ASSERT_NE(process, nullptr);
	EXPECT_EQ(ErrorOf([&] { process->GetOutputStream()->WriteInt(1); }), "Stream does not have write permission.");
	EXPECT_EQ(ErrorOf([&] { process->GetErrorStream()->WriteLine("x"); }), "Stream does not have write permission.");
	// Before this call writing throws; afterwards Write on the same stream returns 0 without an
	// exception.
	process->Wait();
	// Detached, a stream has nothing to write to.
	EXPECT_EQ(ErrorOf([&] { EXPECT_EQ(process->GetOutputStream()->Write("x", 1), 0u); }), "");
}

TEST_F(ProcessTest, AProcessWithoutAChild)
{
	// Even without a child the stream getters return usable objects, not null.
	Process process;
	EXPECT_EQ(process.GetHandle(), 0);
	EXPECT_TRUE(process.IsFinished());
	EXPECT_EQ(process.Wait(), 0);
	EXPECT_EQ(process.Close(), 0);
	EXPECT_EQ(process.GetInputStream()->Write("x", 1), 0u);
	EXPECT_EQ(process.GetOutputStream()->GetSize(), 0u);
}

TEST_F(ProcessTest, TheChildGetsOnlyItsThreePipes)
{
	// A descriptor of ours without close-on-exec must not reach the child.
	TempDir dir;
	SystemTest::WriteFile(dir / "held", "x");
	// fopen without the "e" mode leaves close-on-exec unset, so a plain fork and exec would pass
	// this descriptor on. It is closed only after the child was created.
	FILE* held = std::fopen((dir / "held").c_str(), "r");
	ASSERT_NE(held, nullptr);
	auto process = CreateProcess(u"/bin/ls", u"/proc/self/fd");
	std::fclose(held);
	ASSERT_NE(process, nullptr);
	EXPECT_EQ(process->Wait(), 0);
	// 0-2 and the folder ls itself has open.
	auto output = process->GetOutputStream();
	std::vector<std::string> fds;
	while (!output->Eof()) fds.push_back(output->ReadLine());
	EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2", "3"}));
}
