/*
 * Feeds window events straight into an interface and checks which widgets hear of them, in what
 * order and with which coordinates. Recording widgets append a line for each call to one shared
 * log, so the order between widgets shows as well. A test sends events, then takes the log, which
 * empties it, and compares it with the expected lines. Coordinates in the log are relative to the
 * widget: the pointer at 25,20 is 15,10 for a widget at 10,10.
 */
#include "GuiFixture.h"

#include <string>

using namespace Orvex;

namespace
{
	// Writes down every input operation the interface calls, in one log shared by the widgets.
	class Recorder : public Widget
	{
	public:
		// Must be set before any input arrives, as Note writes through it unchecked.
		std::shared_ptr<std::vector<std::string>> log;
		bool handlesenter = false;
		bool firesok = false;

		void Note(const std::string& what, int32_t x, int32_t y) { log->push_back(std::string(text.ToString()) + " " + what + " " + std::to_string(x) + "," + std::to_string(y)); }
		void Note(const std::string& what) { log->push_back(std::string(text.ToString()) + " " + what); }

		void MouseMove(int32_t x, int32_t y) override { Note("move", x, y); }
		void MouseEnter(int32_t x, int32_t y) override { Note("enter", x, y); }
		void MouseLeave(int32_t x, int32_t y) override { Note("leave", x, y); }
		void MouseDown(int32_t button, int32_t x, int32_t y) override { Note("down" + std::to_string(button), x, y); }
		void MouseUp(int32_t button, int32_t x, int32_t y) override { Note("up" + std::to_string(button), x, y); }
		void MouseWheel(int32_t delta, int32_t x, int32_t y) override { Note("wheel" + std::to_string(delta), x, y); }
		void DoubleClick(int32_t button, int32_t x, int32_t y) override { Note("double", x, y); }
		void KeyDown(int32_t key) override { Note("key" + std::to_string(key)); }
		void KeyChar(int32_t character) override { Note("char" + std::to_string(character)); }
		void Copy() override { Note("copy"); }
		void Paste() override { Note("paste"); }
		void ClosePopup() override { Note("close"); }
		// The question is logged whatever the answer. Returning false lets the interface go on to
		// the OK buttons and then to the plain key.
		bool HandleEnterKey() override
		{
			Note("enter?");
			return handlesenter;
		}
		bool FireOKButton() override
		{
			if (!firesok) return Widget::FireOKButton();
			Note("ok");
			return true;
		}
	};

	class InterfaceEventTest : public GuiFixture
	{
	protected:
		std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();

		// The class name and the log are set before Initialize. The name matters to the Tab test,
		// where widgets named TextField are stops and the default Recorder is not.
		std::shared_ptr<Recorder> Make(const std::shared_ptr<Widget>& parent, const char* name, int32_t x, int32_t y, int32_t width, int32_t height, const std::string& kind = "Recorder", int32_t style = 0)
		{
			auto widget = std::make_shared<Recorder>();
			widget->classname = kind;
			widget->log = log;
			EXPECT_TRUE(widget->Initialize(WString(String(name)), x, y, width, height, parent, style));
			return widget;
		}

		void Send(int32_t id, int32_t data, int32_t x = 0, int32_t y = 0)
		{
			ui->ProcessEvent(id, window, data, x, y, 0, 0);
		}

		// Swapping leaves the shared log empty but in place, so the widgets' pointers to it stay
		// valid and the next check sees new lines alone.
		std::vector<std::string> Take()
		{
			std::vector<std::string> out;
			out.swap(*log);
			return out;
		}
	};

	using Log = std::vector<std::string>;
}

TEST_F(InterfaceEventTest, MovesLeaveBeforeEnterAndThePressedWidgetKeepsThePointer)
{
	auto a = Make(Root(), "a", 10, 10, 100, 50);
	auto b = Make(Root(), "b", 200, 10, 100, 50);
	Send(EVENT_MOUSEMOVE, 0, 20, 20);
	Send(EVENT_MOUSEMOVE, 0, 25, 20);
	// The first move onto a widget arrives as an enter without a move; the second one is a plain
	// move.
	EXPECT_EQ(Take(), (Log{"a enter 10,10", "a move 15,10"}));
	EXPECT_EQ(ui->GetHoverWidget(), a);
	EXPECT_EQ(ui->GetMousePosition(), iVec3(25, 20, 0));

	// Pressed: a has the focus, and the release reaches a wherever the pointer is.
	Send(EVENT_MOUSEDOWN, MOUSE_LEFT, 25, 20);
	EXPECT_EQ(ui->GetFocus(), a);
	Send(EVENT_MOUSEMOVE, 0, 210, 20);
	Send(EVENT_MOUSEMOVE, 0, 212, 20);
	Send(EVENT_MOUSEUP, MOUSE_LEFT, 212, 20);
	// While a is held, both widgets follow the pointer: a gets the move as well as its leave, and
	// b is entered and moved over. The release goes to a, with 212 - 10 = 202.
	EXPECT_EQ(Take(), (Log{"a down1 15,10", "a move 200,10", "a leave 200,10", "b enter 10,10", "a move 202,10", "b move 12,10", "a up1 202,10"}));
	EXPECT_EQ(ui->GetHoverWidget(), b);

	// Outside every top-level widget: the hover widget is left, a press changes nothing.
	Send(EVENT_MOUSEMOVE, 0, 900, 700);
	// The button is up by now, but a still has the focus and so still gets the move, at 900 - 10 =
	// 890. For b there is a leave and no move.
	EXPECT_EQ(Take(), (Log{"a move 890,690", "b leave 700,690"}));
	EXPECT_EQ(ui->GetHoverWidget(), nullptr);
	Send(EVENT_MOUSEDOWN, MOUSE_LEFT, 900, 700);
	Send(EVENT_MOUSEUP, MOUSE_LEFT, 900, 700);
	EXPECT_EQ(Take(), (Log{"a up1 890,690"}));
	EXPECT_EQ(ui->GetFocus(), a);

	// Only events from a window reach the widgets.
	ui->ProcessEvent(EVENT_MOUSEDOWN, nullptr, MOUSE_LEFT, 220, 20, 0, 0);
	ui->ProcessEvent(EVENT_MOUSEDOWN, a, MOUSE_LEFT, 220, 20, 0, 0);
	EXPECT_TRUE(Take().empty());
	EXPECT_EQ(ui->GetFocus(), a);
}

TEST_F(InterfaceEventTest, DisabledWidgetsGetNoInput)
{
	auto panel = CreatePanel(0, 0, 400, 300, Root());
	auto kid = Make(panel, "kid", 10, 10, 50, 50);
	auto other = Make(Root(), "other", 500, 10, 50, 50);
	Send(EVENT_MOUSEDOWN, MOUSE_LEFT, 510, 20);
	EXPECT_EQ(ui->GetFocus(), other);
	panel->Disable();
	// Drops the line of the press that gave other the focus.
	Take();
	Send(EVENT_MOUSEMOVE, 0, 20, 20);
	Send(EVENT_MOUSEWHEEL, -1, 20, 20);
	Send(EVENT_DOUBLECLICK, MOUSE_LEFT, 20, 20);
	// The move reaches other because it has the focus: 20 - 500 = -480. The wheel and the double
	// click go neither to the disabled kid nor to the focus.
	EXPECT_EQ(Take(), (Log{"other move -480,10"}));
	// Disabled through an ancestor only: the press clears the focus.
	Send(EVENT_MOUSEDOWN, MOUSE_LEFT, 20, 20);
	EXPECT_EQ(ui->GetFocus(), nullptr);
	EXPECT_TRUE(Take().empty());
	// Disabled itself: the press changes nothing.
	panel->Enable();
	Send(EVENT_MOUSEDOWN, MOUSE_LEFT, 510, 20);
	kid->Disable();
	Send(EVENT_MOUSEDOWN, MOUSE_LEFT, 20, 20);
	EXPECT_EQ(ui->GetFocus(), other);
	Send(EVENT_MOUSEWHEEL, 2, 520, 30);
	// The first line is the press that gave the focus back to other; the press on the disabled kid
	// left none.
	EXPECT_EQ(Take(), (Log{"other down1 10,10", "other wheel2 20,20"}));
}

TEST_F(InterfaceEventTest, KeysGoToTheFocusWithTabEnterAndEscapeHandled)
{
	auto form = CreatePanel(0, 0, 400, 300, Root());
	auto first = Make(form, "first", 0, 0, 50, 20, "TextField");
	auto label = Make(form, "label", 0, 30, 50, 20);
	auto readonly = Make(form, "readonly", 0, 60, 50, 20, "TextField", 1);
	auto middle = Make(form, "middle", 0, 90, 50, 20, "TextField");
	auto last = Make(form, "last", 0, 120, 50, 20, "TextField");

	first->Activate();
	Send(EVENT_KEYDOWN, KEY_TAB);
	// Tab passes over label, which is no TextField, and over readonly, whose style is 1. From last
	// it wraps round to first.
	EXPECT_EQ(ui->GetFocus(), middle);
	Send(EVENT_KEYDOWN, KEY_TAB);
	EXPECT_EQ(ui->GetFocus(), last);
	Send(EVENT_KEYDOWN, KEY_TAB);
	EXPECT_EQ(ui->GetFocus(), first);
	// Starting from a widget that is no stop itself, Tab goes to the next stop after it in the
	// tree.
	label->Activate();
	Send(EVENT_KEYDOWN, KEY_TAB);
	EXPECT_EQ(ui->GetFocus(), middle);
	// A held Tab does not run on through the fields. The log stays empty too: Tab is used up by
	// the interface and not passed on as a key.
	Send(EVENT_KEYREPEAT, KEY_TAB);
	EXPECT_EQ(ui->GetFocus(), middle);
	EXPECT_TRUE(Take().empty());
	// The same widget under a second name, not a copy.
	auto locked = middle;

	// Enter: the focus's own handling, then the first OK button, then the key itself.
	Send(EVENT_KEYDOWN, KEY_ENTER);
	label->firesok = true;
	Send(EVENT_KEYDOWN, KEY_ENTER);
	locked->handlesenter = true;
	Send(EVENT_KEYDOWN, KEY_ENTER);
	// The first Enter finds no taker and arrives as key 13. The second stops at label's OK, the
	// third at middle's own handling, so neither gives a key line.
	EXPECT_EQ(Take(), (Log{"middle enter?", "middle key13", "middle enter?", "label ok", "middle enter?"}));

	// Editing shortcuts become calls, not characters; the filter may drop characters.
	Send(EVENT_KEYCHAR, 3);
	Send(EVENT_KEYCHAR, 22);
	Send(EVENT_KEYCHAR, 'x');
	locked->charfilter = [](int32_t character, std::shared_ptr<Object>) { return character != 'x'; };
	Send(EVENT_KEYCHAR, 'x');
	Send(EVENT_KEYCHAR, 'y');
	Send(EVENT_KEYREPEAT, 'A');
	Send(EVENT_WINDOWDRAGBEGIN, 0);
	// The x, 120, appears once, from before the filter was set. A repeated A does arrive as a key,
	// unlike a repeated Tab, and the start of a window drag asks the focus to close its popup.
	EXPECT_EQ(Take(), (Log{"middle copy", "middle paste", "middle char120", "middle char121", "middle key65", "middle close"}));

	// Losing the window clears the focus, so the keys that follow have no receiver.
	Send(EVENT_WINDOWDEACTIVATE, 0);
	EXPECT_EQ(ui->GetFocus(), nullptr);
	Send(EVENT_KEYDOWN, 'A');
	Send(EVENT_KEYCHAR, 'a');
	EXPECT_TRUE(Take().empty());
}
