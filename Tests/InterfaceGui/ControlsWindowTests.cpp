/*
 * Checks the toolkit's controls on a real X window, in looks and in behaviour. One test fills a
 * form with controls in many states and compares a settled shot with a stored reference; the
 * others send pointer and key input through xdotool and read back widget events, field text and
 * the clipboard. Input travels through the X server, so each step is followed by Collect, which
 * processes what has arrived and returns the events since the last call. The clipboard is filled
 * and read by xclip, a separate process, so copying and pasting are tested between programs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <Orvex.h>
#include <Platform/EventPump.h>

#include "../Painting/PaintingTestSupport.h"
#include "WindowShot.h"
#include "XWindowTest.h"
#include "TestPaths.h"

using namespace Orvex;
using namespace std::chrono_literals;

namespace
{
	// Every kind of control on one real window of the X server, typed into and clicked by
	// xdotool as a user would.
	class ControlsWindowTest : public InterfaceGuiTest::XWindowTest
	{
	protected:
		ControlsWindowTest() : XWindowTest(u"Controls", 960, 600) {}

		// Takes x and y relative to the widget's own corner and converts them to screen
		// coordinates, which xdotool expects. The pointer move is collected before the press, so
		// the widget is already hovered when the button goes down. The click itself is left
		// uncollected: the caller's next Collect returns its events.
		void ClickAt(const std::shared_ptr<Widget>& widget, int32_t x, int32_t y)
		{
			const iVec2 at = widget->GetPosition(true);
			const iVec2 screen = TransformCoord(at.x + x, at.y + y, window, nullptr);
			Xdotool("mousemove " + std::to_string(screen.x) + " " + std::to_string(screen.y));
			Collect();
			Xdotool("click 1");
		}

		PaintingTest::Image Screenshot() { return InterfaceGuiTest::WindowShot(window); }

		// Handles waiting events first, so that changes made just before the call are processed
		// before shots are compared.
		PaintingTest::Image SettledScreenshot()
		{
			Collect();
			return InterfaceGuiTest::SettledWindowShot(window);
		}
	};

	// Returns the command's standard output byte for byte, with a trailing line end kept. The
	// result is empty when the shell can't be started, and the exit status is dropped, so a
	// failing command shows only through its output.
	std::string Run(const std::string& command)
	{
		std::string output;
		FILE* pipe = popen(command.c_str(), "r");
		if (pipe == nullptr) return output;
		char buffer[4096];
		std::size_t n = 0;
		while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) output.append(buffer, n);
		pclose(pipe);
		return output;
	}

	std::string ClipboardByXclip()
	{
		return Run("xclip -o -selection clipboard 2>/dev/null");
	}

	// xclip forks a server that takes the selection shortly after the command returns.
	bool PutByXclip(const std::string& text)
	{
		// The server xclip leaves behind inherits its output streams; sending them to /dev/null
		// keeps it from holding the test's own output open.
		FILE* pipe = popen("xclip -i -selection clipboard >/dev/null 2>&1", "w");
		if (pipe == nullptr) return false;
		fwrite(text.data(), 1, text.size(), pipe);
		// Closing the pipe ends xclip's input and waits for the command, so it has the whole text
		// before polling begins.
		pclose(pipe);
		// Reads back until the text matches, pausing 10 ms between tries: 200 tries sleep about
		// two seconds in total before giving up.
		for (int i = 0; i < 200; ++i)
		{
			if (ClipboardByXclip() == text) return true;
			std::this_thread::sleep_for(10ms);
		}
		return false;
	}

	// Keeps the order of arrival, so comparing the whole vector also catches a missing, doubled or
	// unexpected action.
	std::vector<int32_t> Actions(const std::vector<Event>& events, const std::shared_ptr<Widget>& source)
	{
		std::vector<int32_t> data;
		for (const Event& event : events)
		{
			if (event.id == EVENT_WIDGETACTION && event.source == source) data.push_back(event.data);
		}
		return data;
	}
}

TEST_F(ControlsWindowTest, FormOfEveryControlLooksAsBefore)
{
	auto form = CreatePanel(10, 10, 940, 580, ui->root, PANEL_BORDER);
	CreateButton(u"Push", 20, 20, 120, 32, form);
	CreateButton(u"OK", 150, 20, 120, 32, form, BUTTON_OK);
	CreateButton(u"Cancel", 280, 20, 120, 32, form, BUTTON_CANCEL);
	auto toggled = CreateButton(u"Toggle", 410, 20, 120, 32, form, BUTTON_TOGGLE);
	toggled->SetState(1);
	auto toolbar = CreateButton(u"T", 540, 20, 32, 32, form, BUTTON_TOOLBAR | BUTTON_TOGGLE);
	toolbar->SetState(1);
	CreateButton(u"Tool", 580, 20, 60, 32, form, BUTTON_TOOLBAR);
	auto disabled = CreateButton(u"Disabled", 650, 20, 120, 32, form);
	disabled->Disable();

	auto boxes = CreatePanel(20, 70, 200, 140, form, PANEL_GROUP);
	CreateButton(u"Unchecked", 10, 10, 180, 24, boxes, BUTTON_CHECKBOX);
	CreateButton(u"Checked", 10, 40, 180, 24, boxes, BUTTON_CHECKBOX)->SetState(1);
	CreateButton(u"Undecided", 10, 70, 180, 24, boxes, BUTTON_CHECKBOX)->SetState(-1);
	auto radios = CreatePanel(230, 70, 200, 140, form, PANEL_GROUP);
	CreateButton(u"First", 10, 10, 180, 24, radios, BUTTON_RADIO);
	CreateButton(u"Second", 10, 40, 180, 24, radios, BUTTON_RADIO)->SetState(1);
	CreateButton(u"Third", 10, 70, 180, 24, radios, BUTTON_RADIO);

	auto track = CreateSlider(450, 80, 200, 30, form);
	track->SetRange(0, 100);
	track->SetValue(30);
	auto upright = CreateSlider(670, 80, 30, 130, form, SLIDER_VERTICAL);
	upright->SetRange(0, 10);
	upright->SetValue(7);
	auto scroll = CreateSlider(450, 130, 200, 16, form, SLIDER_SCROLLBAR);
	scroll->SetRange(20, 100);
	scroll->SetValue(40);
	auto vscroll = CreateSlider(720, 80, 16, 130, form, SLIDER_SCROLLBAR | SLIDER_VERTICAL);
	vscroll->SetRange(5, 10);
	CreateSlider(450, 160, 40, 20, form, SLIDER_STEPPER);
	CreateSlider(500, 160, 20, 40, form, SLIDER_STEPPER | SLIDER_VERTICAL);

	auto name = CreateTextField(20, 230, 300, 28, form);
	name->SetText(u"Editable text");
	auto password = CreateTextField(20, 270, 300, 28, form, TEXTFIELD_PASSWORD);
	password->SetText(u"secret");
	auto fixed = CreateTextField(20, 310, 300, 28, form, TEXTFIELD_READONLY);
	fixed->SetText(u"Read-only, part selected");
	// Index 11 is the "p" of "part" and 15 the space behind it.
	fixed->SelectText(11, 15);
	auto longer = CreateTextField(20, 350, 160, 28, form);
	longer->SetText(u"A text longer than its field is cut at the edge");

	auto tabber = CreateTabber(350, 230, 400, 160, form);
	tabber->AddItem(u"General");
	tabber->AddItem(u"Graphics", true);
	tabber->AddItem(u"Sound");
	CreateLabel(u"Inside the open tab", 10, 10, 200, 20, tabber);
	CreateButton(u"Apply", 10, 40, 100, 28, tabber);

	auto plain = CreateTextArea(20, 400, 300, 160, form);
	WString lines;
	// Twelve numbered lines and the last one make thirteen; only the third is made too wide.
	for (int i = 1; i <= 12; ++i) lines += WString(String("Line " + std::to_string(i) + (i == 3 ? " is far wider than the area that shows it, so it scrolls" : ""))) + u"\n";
	plain->SetText(lines + u"Last line");
	plain->GetVerticalBar()->SetValue(2);
	auto wrapped = CreateTextArea(350, 400, 400, 160, form, TEXTAREA_WORDWRAP);
	wrapped->SetText(u"Word wrap breaks this paragraph between its words so that every line fits the width of the area.\r\n\r\nAnd_a_single_word_far_too_long_for_any_line_of_it_stays_whole.");

	const PaintingTest::Image shot = SettledScreenshot();
	// The size is asserted first, so a wrongly sized window fails here and not as a difference in
	// pixels.
	ASSERT_EQ(shot.width, 960);
	ASSERT_EQ(shot.height, 600);
	InterfaceGuiTest::ExpectShotLooksAsReference(shot, "window-controls", 80u);
}

TEST_F(ControlsWindowTest, ClicksOnButtonsAndSliders)
{
	if (!Have("xdotool")) GTEST_SKIP() << "xdotool missing";
	auto push = CreateButton(u"Push", 20, 20, 120, 32, ui->root);
	auto check = CreateButton(u"Check", 20, 70, 160, 24, ui->root, BUTTON_CHECKBOX);
	auto bar = CreateSlider(20, 120, 216, 16, ui->root, SLIDER_SCROLLBAR);
	bar->SetRange(10, 100);
	Collect();
	ClickAt(push, 60, 16);
	// The action's data differs by control: 0 for a plain button, the new state for the checkbox,
	// the new value for the slider.
	EXPECT_EQ(Actions(Collect(), push), std::vector<int32_t>{0});
	ClickAt(check, 10, 12);
	EXPECT_EQ(Actions(Collect(), check), std::vector<int32_t>{1});
	EXPECT_EQ(check->GetState(), 1);
	// The right arrow steps once; the track after the knob once more.
	ClickAt(bar, 210, 8);
	EXPECT_EQ(Actions(Collect(), bar), std::vector<int32_t>{1});
	ClickAt(bar, 150, 8);
	// The event of the first step was taken by the earlier Collect, so only the new value 2 is
	// left, not 1 and 2.
	EXPECT_EQ(Actions(Collect(), bar), std::vector<int32_t>{2});
}

TEST_F(ControlsWindowTest, TypingCopyingAndPastingInTextFields)
{
	if (!Have("xdotool") || !Have("xclip")) GTEST_SKIP() << "xdotool or xclip missing";
	auto field = CreateTextField(20, 20, 300, 28, ui->root, TEXTFIELD_ACTIONONCHANGE);
	auto secret = CreateTextField(20, 60, 300, 28, ui->root, TEXTFIELD_PASSWORD);
	Collect();

	// One action per typed character, each holding the text so far.
	ClickAt(field, 100, 14);
	Collect();
	// The click before this gave the field the focus, and collecting it made sure that the keys
	// arrive there.
	Xdotool("type --delay 30 'Hello'");
	std::vector<std::u16string> changes;
	for (const Event& event : Collect())
	{
		if (event.id != EVENT_WIDGETACTION || event.source != field) continue;
		auto text = std::dynamic_pointer_cast<WString>(event.extra);
		// An action without text is recorded as "?", which fails the comparison below instead of
		// dereferencing null.
		changes.push_back(text ? std::u16string(*text) : u"?");
	}
	EXPECT_EQ(changes, (std::vector<std::u16string>{u"H", u"He", u"Hel", u"Hell", u"Hello"}));
	EXPECT_EQ(field->GetText(), u"Hello");

	// Copying puts the selection where other programs read it.
	Xdotool("key ctrl+a ctrl+c");
	Collect();
	EXPECT_EQ(ClipboardByXclip(), "Hello");

	// Pasting what another program offers, without its line ends, replacing the selection.
	ASSERT_TRUE(PutByXclip("one\r\ntwo"));
	Xdotool("key ctrl+a ctrl+v");
	Collect();
	// The eight characters offered lose \r and \n, leaving six, and the caret ends up behind the
	// last. "Hello" is gone because ctrl+a had selected it.
	EXPECT_EQ(field->GetText(), u"onetwo");
	EXPECT_EQ(field->GetCaret(), 6);

	// A password field shows bullets and gives nothing to the clipboard.
	ClickAt(secret, 100, 14);
	Collect();
	Xdotool("type --delay 30 'hunter2'");
	Collect();
	EXPECT_EQ(secret->GetText(), u"hunter2");
	// A known text goes in first: had the password field copied or cut, "before" would have been
	// replaced.
	ASSERT_TRUE(PutByXclip("before"));
	Xdotool("key ctrl+a ctrl+c ctrl+x");
	Collect();
	EXPECT_EQ(ClipboardByXclip(), "before");
	EXPECT_EQ(secret->GetText(), u"hunter2");
	// Seven typed characters give seven bullets (U+2022) in the drawn block, while GetText still
	// returns the real text.
	EXPECT_EQ(secret->GetBlocks()[3].text, WString(std::u16string(7, 0x2022)));
}

TEST_F(ControlsWindowTest, PastingPassesFiltersAndSparesReadOnlyFields)
{
	if (!Have("xdotool") || !Have("xclip")) GTEST_SKIP() << "xdotool or xclip missing";
	auto digitless = CreateTextField(20, 20, 300, 28, ui->root);
	// Returning true lets a character in, so this filter refuses the digits 0 to 9 and "a1b2"
	// typed becomes "ab".
	digitless->SetInputFilter([](const WString& c, std::shared_ptr<Object>) { return !(c[0] >= u'0' && c[0] <= u'9'); });
	auto fixed = CreateTextField(20, 60, 300, 28, ui->root, TEXTFIELD_READONLY);
	fixed->SetText(u"read only");
	Collect();

	// The filter sees typing only.
	ClickAt(digitless, 100, 14);
	Collect();
	Xdotool("type --delay 30 'a1b2'");
	Collect();
	EXPECT_EQ(digitless->GetText(), u"ab");
	// Digits on purpose: a paste that went through the filter would leave "ab" unchanged.
	ASSERT_TRUE(PutByXclip("34"));
	Xdotool("key ctrl+v");
	Collect();
	EXPECT_EQ(digitless->GetText(), u"ab34");
	// An empty clipboard pastes nothing.
	ASSERT_TRUE(PutByXclip(""));
	Xdotool("key ctrl+v");
	Collect();
	EXPECT_EQ(digitless->GetText(), u"ab34");

	// A read-only field gives its text but takes none.
	ClickAt(fixed, 100, 14);
	Collect();
	Xdotool("key ctrl+a ctrl+c");
	Collect();
	EXPECT_EQ(ClipboardByXclip(), "read only");
	ASSERT_TRUE(PutByXclip("pasted"));
	// Paste, cut and delete follow one another with the text selected by the earlier ctrl+a, so
	// any one of them taking effect would change it.
	Xdotool("key ctrl+v ctrl+x BackSpace");
	Collect();
	EXPECT_EQ(fixed->GetText(), u"read only");
}
