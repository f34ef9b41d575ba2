#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Classes/Core/Unicode.h"
#include "Classes/Files/System.h"

using namespace Orvex;

namespace
{
	class X11Clipboard : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			const char* display = std::getenv("DISPLAY");
			if (display == nullptr || display[0] == 0) GTEST_SKIP() << "no DISPLAY";
			if (std::system("command -v xclip >/dev/null 2>&1") != 0) GTEST_SKIP() << "xclip missing";
		}
	};

	std::string XclipOutput()
	{
		std::string output;
		FILE* pipe = popen("xclip -o -selection clipboard", "r");
		char buffer[65536];
		size_t n = 0;
		while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
		pclose(pipe);
		return output;
	}

	// xclip forks to serve the selection once it has read its input.
	void XclipInput(const std::string& utf8)
	{
		FILE* pipe = popen("xclip -i -selection clipboard", "w");
		fwrite(utf8.data(), 1, utf8.size(), pipe);
		pclose(pipe);
	}

	// The forked xclip takes the selection shortly after its parent ends.
	WString ReadUntil(const WString& expected)
	{
		WString text;
		for (int i = 0; i < 300; ++i)
		{
			text = GetClipboardText();
			if (text == expected) break;
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		return text;
	}
}

TEST_F(X11Clipboard, OtherProgramsReadWhatWeSet)
{
	const WString text(u"Grüße – € 𝄞 テスト\nline two\t");
	SetClipboardText(text);
	EXPECT_EQ(XclipOutput(), Utf16ToUtf8(text));
	// Read back while we own it, without asking ourselves through the server.
	EXPECT_EQ(GetClipboardText(), text);
	EXPECT_TRUE(SetClipboardText(String("caf\xc3\xa9 narrow")));
	EXPECT_EQ(XclipOutput(), "caf\xc3\xa9 narrow");
}

TEST_F(X11Clipboard, WeReadWhatOtherProgramsSet)
{
	const std::string text = "Ünïcödé ✓ 𝄞 from xclip";
	XclipInput(text);
	EXPECT_EQ(ReadUntil(Utf8ToUtf16(text)), Utf8ToUtf16(text));
	// Taking it back ends the xclip that served it.
	SetClipboardText(WString(u"ours again"));
	EXPECT_EQ(XclipOutput(), "ours again");
}

TEST_F(X11Clipboard, LargeTextsBothWays)
{
	// Larger than one property of most servers, so xclip sends it in pieces.
	std::string big;
	for (int i = 0; big.size() < (3u << 20); ++i) big += "line " + std::to_string(i) + " – ü\n";
	const WString wide = Utf8ToUtf16(big);
	XclipInput(big);
	EXPECT_TRUE(ReadUntil(wide) == wide);
	SetClipboardText(wide);
	EXPECT_TRUE(XclipOutput() == big);
}

namespace
{
	// A display of our own that the test can take away; its number, or -1.
	int StartPrivateServer(pid_t& server)
	{
		int fds[2];
		if (pipe(fds) != 0) return -1;
		const std::string number = std::to_string(fds[1]);
		const char* argv[] = {"Xvfb", "-displayfd", number.c_str(), "-nolisten", "tcp", "-screen", "0", "64x64x24", nullptr};
		if (posix_spawnp(&server, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
		close(fds[1]);
		std::string text;
		char c = 0;
		while (read(fds[0], &c, 1) == 1 && c != '\n') text += c;
		close(fds[0]);
		return text.empty() ? -1 : std::stoi(text);
	}
}

TEST(X11ClipboardServer, ALostServerEndsServingNotTheProcess)
{
	if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "Xvfb missing";
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// In a fresh process, so the clipboard is first used with the private server.
	EXPECT_EXIT(
		{
			pid_t server = 0;
			const int number = StartPrivateServer(server);
			if (number < 0) std::exit(3);
			setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
			if (!SetClipboardText(String("held"))) std::exit(4);
			kill(server, SIGTERM);
			waitpid(server, nullptr, 0);
			// The serving thread sees the connection close; taking the clipboard now fails.
			for (int i = 0; i < 200 && SetClipboardText(String("again")); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
			std::exit(SetClipboardText(String("again")) ? 5 : 0);
		},
		::testing::ExitedWithCode(0), "");
}
