/*
 * Checks what printing writes to standard output, which events it emits, and how warnings, errors
 * and asserts build on it. The fixture resets the print switch and the event queue before each
 * case, and the cases compare captured output with exact text. The threading check needs output
 * from a whole process, so RunChild starts this same program again with a filter that selects the
 * disabled test. ChildLine builds each line from its two numbers alone, which lets the parent work
 * out what the child must have written.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <Orvex.h>
#include <Platform/Dialogs.h>

using namespace Orvex;

namespace
{
	class PrintTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			Platform::SetInteractive(false);
			// The switch is shared by the whole process, so a test that stopped while it was off
			// would silence the ones after it.
			SetPrintEnabled(true);
			// Emptied of what earlier tests printed, and of events handed over by other threads.
			PeekEvent();
			FlushEvents();
		}

		// WaitEvent is called just after PeekEvent reported an event, so the loop does not wait on
		// an empty queue.
		static std::vector<Event> TakeEvents()
		{
			std::vector<Event> events;
			while (PeekEvent()) events.push_back(WaitEvent());
			return events;
		}

		// The action has to catch its own exceptions, because one that escaped would leave the
		// capture running.
		template <typename F>
		static std::string Captured(F action)
		{
			testing::internal::CaptureStdout();
			action();
			return testing::internal::GetCapturedStdout();
		}
	};

	// Written by the child process; every line must come out whole.
	constexpr int THREADS = 8;
	constexpr int LINES = 150;

	std::string ChildLine(int thread, int line)
	{
		// Some lines are longer than the output buffer, so they take several writes.
		const std::size_t length = line % 25 == 0 ? 20000 : 40 + (line * 37) % 300;
		return "line " + std::to_string(thread) + " " + std::to_string(line) + " " + std::string(length, char('a' + thread)) + " end";
	}

	// Returns everything the child wrote and puts its wait status in status. When the pipe cannot
	// be made, the result is empty and status keeps the caller's value.
	std::string RunChild(const char* filter, int& status)
	{
		int out[2];
		if (pipe(out) != 0) return {};
		const pid_t pid = fork();
		if (pid == 0)
		{
			// Standard output now leads into the pipe, so the original descriptors are no longer
			// needed in the child.
			dup2(out[1], 1);
			close(out[0]);
			close(out[1]);
			const std::string filterarg = std::string("--gtest_filter=") + filter;
			execl("/proc/self/exe", "PrintChild", filterarg.c_str(), "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
			// Reached when execl fails. _exit skips the exit handlers and buffered output that the
			// child copied from its parent.
			_exit(127);
		}
		// The parent must give up its own write end, or read would never report the end of the
		// output.
		close(out[1]);
		std::string output;
		char buffer[65536];
		ssize_t got;
		while ((got = read(out[0], buffer, sizeof(buffer))) > 0) output.append(buffer, std::size_t(got));
		close(out[0]);
		// Waiting comes after reading, since a child blocked on a full pipe would never exit.
		waitpid(pid, &status, 0);
		return output;
	}
}

TEST_F(PrintTest, WideLineEmitsOneEventNarrowNone)
{
	const std::string output = Captured([] {
		Print(WString(u"100%d done \u20ac"));
		Print(std::string("narrow %s"));
	});
	// The percent signs come out as they are, so the text is not used as a format, and the euro
	// sign becomes its three UTF-8 bytes.
	EXPECT_EQ(output, "100%d done \xE2\x82\xAC\nnarrow %s\n");
	const auto events = TakeEvents();
	ASSERT_EQ(events.size(), 1u);
	EXPECT_EQ(events[0].id, EVENT_PRINT);
	EXPECT_EQ(events[0].text, u"100%d done \u20ac");
	EXPECT_EQ(events[0].source, nullptr);
	EXPECT_EQ(events[0].data, 0);
}

TEST_F(PrintTest, ConvenienceForms)
{
	const std::string output = Captured([] {
		Print(true);
		Print(false);
		Print(int32_t(-7));
		// Too large for int32_t, so a conversion to the signed form would print a negative number.
		Print(uint32_t(4000000000u));
		Print(int64_t(-9000000000));
		Print(uint64_t(18000000000000000000u));
		Print(1.0f / 3.0f);
		Print(2.5);
		Print("chars");
		Print(u"wide chars");
		// Null strings print nothing, not even an empty line: "shared" directly follows "wide
		// chars" in the expected text.
		Print(std::shared_ptr<String>());
		Print(std::shared_ptr<WString>());
		Print(std::make_shared<String>("shared"));
		Print(std::make_shared<WString>(u"shared wide"));
	});
	EXPECT_EQ(output, "true\nfalse\n-7\n4000000000\n-9000000000\n18000000000000000000\n0.333333\n2.5\nchars\nwide chars\nshared\nshared wide\n");
}

TEST_F(PrintTest, DisabledPrintsNothingButWarnStillRemembers)
{
	// Warned texts are remembered for the life of the process: each run needs its own.
	static int run = 0;
	const std::string tag = " " + std::to_string(++run);
	const WString warned = WString("warned while disabled" + tag);
	SetPrintEnabled(false);
	const std::string silent = Captured([&] {
		Print(u"hidden");
		Print("hidden");
		Warn(warned);
	});
	SetPrintEnabled(true);
	EXPECT_EQ(silent, "");
	EXPECT_TRUE(TakeEvents().empty());

	const std::string output = Captured([&] {
		// Stays silent because the text was already remembered while printing was off.
		Warn(warned);
		Warn(WString("Twice" + tag));
		// The narrow text counts as a repeat of the wide one, but the lower-case text below is a
		// new warning.
		Warn(std::string("Twice" + tag));
		Warn(WString("twice" + tag));
	});
	EXPECT_EQ(output, "Twice" + tag + "\ntwice" + tag + "\n");
}

TEST_F(PrintTest, RuntimeErrorPrintsThenThrowsNarrowedText)
{
	std::string what;
	const std::string output = Captured([&] {
		try
		{
			RuntimeError(u"costs 5\u20ac");
		}
		catch (const std::runtime_error& e)
		{
			what = e.what();
		}
	});
	EXPECT_EQ(output, "costs 5\xE2\x82\xAC\n");
	// The output keeps the euro sign as UTF-8, while the exception text replaces it with a
	// question mark.
	EXPECT_EQ(what, "costs 5?");
}

TEST_F(PrintTest, Asserts)
{
	testing::internal::CaptureStdout();
	EXPECT_NO_THROW(Assert(true));
	EXPECT_NO_THROW(Assert(std::make_shared<Object>()));
	EXPECT_NO_THROW(Assert(std::make_shared<String>("x"), u"unused"));
	auto message = [](const std::function<void()>& action) -> std::string {
		try
		{
			action();
		}
		catch (const std::runtime_error& e)
		{
			return e.what();
		}
		// Makes an assert that failed to throw show up as a mismatch.
		return "no error";
	};
	EXPECT_EQ(message([] { Assert(false); }), "Assert failed.");
	EXPECT_EQ(message([] { Assert(nullptr); }), "Assert failed.");
	EXPECT_EQ(message([] { Assert(std::shared_ptr<String>()); }), "Assert failed.");
	EXPECT_EQ(message([] { Assert(false, u"Custom."); }), "Custom.");
	EXPECT_EQ(message([] { Assert(std::shared_ptr<Object>(), u"Missing."); }), "Missing.");
	// Five failing asserts print one line each, and the three that hold print nothing.
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "Assert failed.\nAssert failed.\nAssert failed.\nCustom.\nMissing.\n");
}

// Run in a child process by ManyThreadsKeepEveryLineWhole, whose output it checks.
TEST(PrintChild, DISABLED_ManyThreadsPrinting)
{
	struct Seen
	{
		int lines = 0;
		int offmain = 0;
	};
	// The listener holds a share of the counters, so they last as long as it does.
	auto seen = std::make_shared<Seen>();
	ListenEvent(EVENT_PRINT, nullptr, [seen](const Event& event) {
		if (event.text.rfind(u"line ", 0) == 0) ++seen->lines;
		if (!GetGameEngine()->IsMainThread()) ++seen->offmain;
		return true;
	});
	{
		// The threads are dropped at the end of this block, and the counts below rely on every
		// line having been printed by then.
		std::vector<std::shared_ptr<Thread>> threads;
		for (int t = 0; t < THREADS; ++t)
		{
			threads.push_back(CreateThread([t] {
				for (int n = 0; n < LINES; ++n)
				{
					if (n % 2)
						Print(WString(ChildLine(t, n)));
					else
						Print(ChildLine(t, n));
				}
			}));
		}
	}
	// Nothing reached the listeners while the main thread was not pumping.
	EXPECT_EQ(seen->lines, 0);
	PeekEvent();
	// Odd line numbers are printed as wide text, and wide text alone emits events: 75 of 150 lines
	// for each of 8 threads, 600 in total.
	EXPECT_EQ(seen->lines, THREADS * LINES / 2);
	EXPECT_EQ(seen->offmain, 0);
	FlushEvents();
}

TEST_F(PrintTest, ManyThreadsKeepEveryLineWhole)
{
	// If no child could be started this value stays, and WIFEXITED is false for it, so the test
	// stops at the next check.
	int status = -1;
	const std::string output = RunChild("PrintChild.DISABLED_ManyThreadsPrinting", status);
	ASSERT_TRUE(WIFEXITED(status)) << output.substr(0, 2000);
	EXPECT_EQ(WEXITSTATUS(status), 0) << output.substr(0, 2000);

	std::set<std::string> expected;
	for (int t = 0; t < THREADS; ++t)
		for (int n = 0; n < LINES; ++n) expected.insert(ChildLine(t, n));
	std::size_t found = 0;
	std::size_t start = 0;
	while (start < output.size())
	{
		std::size_t end = output.find('\n', start);
		if (end == std::string::npos) end = output.size();
		const std::string line = output.substr(start, end - start);
		start = end + 1;
		// Skips the test framework's own output. Searching the whole line and not just its start
		// still catches a printed line glued to other text.
		if (line.find("line ") == std::string::npos) continue;
		ASSERT_EQ(expected.count(line), 1u) << "broken or repeated line: " << line.substr(0, 200);
		// Removing each line as it is found makes a second copy fail the check above.
		expected.erase(line);
		++found;
	}
	EXPECT_EQ(found, std::size_t(THREADS * LINES));
	EXPECT_TRUE(expected.empty());
}
