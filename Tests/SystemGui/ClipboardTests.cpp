#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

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
