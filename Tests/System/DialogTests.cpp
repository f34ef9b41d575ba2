/*
 * Checks the engine's dialogs against a stub zenity, so no window opens. Each test sets what the
 * stub prints and the status it ends with, calls the dialog function, and compares both the answer
 * and the recorded command line. The fixture turns interactive mode on for each test and off again
 * afterwards. The first two tests check when dialogs are held back, the others how arguments are
 * built and how printed text and status become a result.
 */
#include <gtest/gtest.h>

#include "Classes/Files/Print.h"
#include "Classes/Files/System.h"
#include "Platform/Dialogs.h"
#include "SystemTestSupport.h"

using namespace Orvex;
using SystemTest::ScopedEnv;
using SystemTest::StubPrograms;
using Args = std::vector<std::string>;

namespace
{
	// zenity on PATH and a display named, so only the switch keeps dialogs from running.
	class Dialogs : public ::testing::Test
	{
	protected:
		StubPrograms stubs{{"zenity"}};
		ScopedEnv display{"DISPLAY", ":97"};
		ScopedEnv allowed{"ORVEX_NONINTERACTIVE", std::nullopt};

		void SetUp() override { Platform::SetInteractive(true); }
		// The mode outlives the fixture, so it is left off for whatever test runs next in this
		// process.
		void TearDown() override { Platform::SetInteractive(false); }
	};
}

TEST_F(Dialogs, NonInteractiveGivesTheNeutralAnswerWithoutRunningAnything)
{
	Platform::SetInteractive(false);
	// This output would count as a choice if a dialog did run, so the neutral answers below cannot
	// come from the stub.
	stubs.Answer("Yes\n/tmp/chosen\nrgb(1,2,3)\n", 0);
	testing::internal::CaptureStderr();
	Notify(u"Level saved", u"Editor");
	EXPECT_FALSE(Confirm(u"Overwrite?", u"Editor", true));
	EXPECT_EQ(Ask(u"Save changes?", u"Editor"), 0);
	// The capture ends before the file, folder and colour requests, so the expected text covers
	// the three message boxes only.
	const std::string shown = testing::internal::GetCapturedStderr();
	EXPECT_EQ(RequestFile(u"Open", u"", u"Text:txt", 0, false), WString());
	EXPECT_EQ(RequestDir(u"Folder", u"/tmp"), WString());
	EXPECT_EQ(RequestColor(1, 2, 3), -1);
	EXPECT_TRUE(stubs.Calls().empty());
	EXPECT_EQ(shown, "Editor: Level saved\nEditor: Overwrite?\nEditor: Save changes?\n");
}

TEST_F(Dialogs, EnvironmentSwitchOverridesTheProgram)
{
	ScopedEnv off{"ORVEX_NONINTERACTIVE", "1"};
	Platform::SetInteractive(true);
	EXPECT_FALSE(Platform::IsInteractive());
	ScopedEnv nodisplay{"DISPLAY", std::nullopt};
	// With the switch cleared again, the missing display is what must keep the mode off.
	ScopedEnv on{"ORVEX_NONINTERACTIVE", std::nullopt};
	Platform::SetInteractive(true);
	EXPECT_FALSE(Platform::IsInteractive());
}

TEST_F(Dialogs, MessageBoxArgumentsAndAnswers)
{
	stubs.Answer("", 0);
	// The title starts with a dash and the text looks like markup. Both must arrive unchanged, the
	// title in one word with its option so that it is not read as an option itself.
	Notify(u"<b>50%</b> done", u"-Build");
	Notify(u"Disk full", u"Editor", true);
	EXPECT_TRUE(Confirm(u"Overwrite?", u"Editor", true));
	stubs.Answer("", 1);
	EXPECT_FALSE(Confirm(u"Overwrite?", u"Editor"));
	const auto calls = stubs.Calls();
	ASSERT_EQ(calls.size(), 4u);
	EXPECT_EQ(calls[0], (Args{"zenity", "--info", "--title=-Build", "--text=<b>50%</b> done", "--no-markup"}));
	EXPECT_EQ(calls[1], (Args{"zenity", "--warning", "--title=Editor", "--text=Disk full", "--no-markup"}));
	EXPECT_EQ(calls[2], (Args{"zenity", "--question", "--title=Editor", "--text=Overwrite?", "--no-markup",
							"--icon-name=dialog-warning", "--ok-label=OK", "--cancel-label=Cancel"}));
	EXPECT_EQ(calls[3], (Args{"zenity", "--question", "--title=Editor", "--text=Overwrite?", "--no-markup",
							"--ok-label=OK", "--cancel-label=Cancel"}));
}

TEST_F(Dialogs, AskTellsNoFromAClosedBox)
{
	struct Case
	{
		const char* printed;
		int status;
		int32_t answer;
	};
	// The three buttons all end with status 1, so the printed label decides: Yes is 1, No is -1,
	// Cancel is 0. No output means a closed box and gives 0 as well, whatever the status.
	for (const Case& c : {Case{"Yes\n", 1, 1}, Case{"No\n", 1, -1}, Case{"Cancel\n", 1, 0}, Case{"", 1, 0}, Case{"", 5, 0}})
	{
		stubs.Answer(c.printed, c.status);
		EXPECT_EQ(Ask(u"Save changes to “Level 1”?", u"Editor"), c.answer) << c.printed;
	}
	// An empty title leaves the --title argument out.
	Ask(u"Quit?", u"", true);
	const auto calls = stubs.Calls();
	ASSERT_EQ(calls.size(), 6u);
	EXPECT_EQ(calls[0], (Args{"zenity", "--question", "--title=Editor", "--text=Save changes to “Level 1”?", "--no-markup",
							"--switch", "--extra-button=Yes", "--extra-button=No", "--extra-button=Cancel"}));
	EXPECT_EQ(calls[5], (Args{"zenity", "--question", "--text=Quit?", "--no-markup", "--icon-name=dialog-warning",
							"--switch", "--extra-button=Yes", "--extra-button=No", "--extra-button=Cancel"}));
}

TEST_F(Dialogs, SaveDialogStartsAtTheChosenFilterAndCompletesTheName)
{
	const WString filters = u"Text:txt;Images:png,jpg";
	struct Case
	{
		const char* chosen;
		const char16_t* result;
	};
	// Filter 1, counted from 0, is Images, and its first pattern supplies a missing extension:
	// "picture" becomes "picture.png". A name that has one keeps it, even if the filter does not
	// list it, and the dot in the folder "my.maps" does not count as one.
	for (const Case& c : {Case{"/home/u/picture\n", u"/home/u/picture.png"}, Case{"/home/u/picture.jpeg\n", u"/home/u/picture.jpeg"},
			 Case{"/home/u/my.maps/picture\n", u"/home/u/my.maps/picture.png"}})
	{
		stubs.Answer(c.chosen);
		EXPECT_EQ(RequestFile(u"Save Image", u"Maps\\start.map", filters, 1, true), WString(c.result)) << c.chosen;
	}
	const auto calls = stubs.Calls();
	ASSERT_EQ(calls.size(), 3u);
	EXPECT_EQ(calls[0], (Args{"zenity", "--file-selection", "--title=Save Image", "--save", "--confirm-overwrite",
							"--filename=Maps/start.map", "--file-filter=Images | *.png *.jpg", "--file-filter=Text | *.txt"}));
}

TEST_F(Dialogs, OpenDialogKeepsTheChosenPath)
{
	// Unlike saving, opening adds no extension: the file already exists under the name chosen.
	stubs.Answer("/data/Makefile\n");
	EXPECT_EQ(RequestFile(u"Open", u"", u"Text:txt;All files:*", 0, false), WString(u"/data/Makefile"));
	stubs.Answer("/data/notes\n");
	EXPECT_EQ(RequestFile(u"Open", u"readme", u"", 0, false), WString(u"/data/notes"));
	stubs.Answer("", 1);
	EXPECT_EQ(RequestFile(u"Open", u"", u"Text:txt", 5, true), WString());
	const auto calls = stubs.Calls();
	ASSERT_EQ(calls.size(), 3u);
	EXPECT_EQ(calls[0], (Args{"zenity", "--file-selection", "--title=Open", "--file-filter=Text | *.txt", "--file-filter=All files | *"}));
	EXPECT_EQ(calls[1], (Args{"zenity", "--file-selection", "--title=Open", "--filename=readme"}));
	// An index past the list keeps the order.
	EXPECT_EQ(calls[2], (Args{"zenity", "--file-selection", "--title=Open", "--save", "--confirm-overwrite", "--file-filter=Text | *.txt"}));
}

TEST_F(Dialogs, FolderAndColourDialogs)
{
	stubs.Answer("/home/u/Games/Orvex Demo\n");
	EXPECT_EQ(RequestDir(u"Project folder", u"C:\\Games\\Demo"), WString(u"/home/u/Games/Orvex Demo"));
	stubs.Answer("rgba(10,20,30,0.5)\n");
	// Red is in the lowest byte, then green, then blue: 10 + 20 * 256 + 30 * 65536 = 1971210. The
	// alpha of 0.5 is dropped. The starting red of 300 is cut to its low byte, 300 - 256 = 44, as
	// the recorded call shows.
	EXPECT_EQ(RequestColor(300, 128, 0), 10 | 20 << 8 | 30 << 16);
	stubs.Answer("rgb(255,0,1)\n");
	EXPECT_EQ(RequestColor(0, 0, 0), 255 | 1 << 16);
	stubs.Answer("", 1);
	// -1 cannot be mistaken for a colour, since packed colours are never negative; black is 0.
	EXPECT_EQ(RequestColor(1, 2, 3), -1);
	EXPECT_EQ(RequestDir(u"Project folder"), WString());
	const auto calls = stubs.Calls();
	ASSERT_EQ(calls.size(), 5u);
	EXPECT_EQ(calls[0], (Args{"zenity", "--file-selection", "--directory", "--title=Project folder", "--filename=C:/Games/Demo"}));
	EXPECT_EQ(calls[1], (Args{"zenity", "--color-selection", "--color=rgb(44,128,0)", "--show-palette"}));
	EXPECT_EQ(calls[4], (Args{"zenity", "--file-selection", "--directory", "--title=Project folder"}));
}

TEST_F(Dialogs, RuntimeErrorShowsItsBoxThenThrows)
{
	stubs.Answer("", 0);
	// Printing is switched off only around the error. EXPECT_THROW catches the exception, so the
	// line that switches it back on is reached.
	SetPrintEnabled(false);
	EXPECT_THROW(RuntimeError(u"Shader “sky” failed."), std::runtime_error);
	SetPrintEnabled(true);
	const auto calls = stubs.Calls();
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_EQ(calls[0], (Args{"zenity", "--warning", "--title=Runtime Error", "--text=Shader “sky” failed.", "--no-markup"}));
}
