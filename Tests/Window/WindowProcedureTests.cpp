/*
 * Checks how messages from the desktop become window events and input state. The tests press,
 * move, drag or post on the simulated desktop, then compare the drained events in order and query
 * the window's key and mouse tables. Events and tables are fed by the same messages but read
 * separately, so a hit can be used up while its event is still queued. Click timing depends on the
 * desktop's simulated clock, which the tests move on with AdvanceTime. The fixture drains the
 * creation events first, so each test starts with an empty queue.
 */
#include "HeadlessDesktop.h"

using namespace Orvex;
using Platform::MessageKind;

namespace
{
	class WindowProcedureTest : public HeadlessDesktop
	{
	protected:
		std::shared_ptr<Window> window;
		Platform::WindowHandle handle = 0;

		void SetUp() override
		{
			HeadlessDesktop::SetUp();
			window = MakeWindow(WINDOW_TITLEBAR | WINDOW_RESIZABLE);
			ASSERT_NE(window, nullptr);
			handle = window->GetHandle();
			Drain();
		}

		void TearDown() override
		{
			window.reset();
			HeadlessDesktop::TearDown();
		}

		std::vector<Event> DrainFrom()
		{
			std::vector<Event> mine;
			// A non-const reference, so that the matching events can be moved out of the temporary
			// list.
			for (Event& event : Drain())
			{
				// Events of other windows, and those without a source, are dropped here. Tests
				// that need them use Drain itself.
				if (event.source == window) mine.push_back(std::move(event));
			}
			return mine;
		}
	};

	std::vector<int32_t> Ids(const std::vector<Event>& events)
	{
		std::vector<int32_t> ids;
		for (const Event& event : events) ids.push_back(event.id);
		return ids;
	}
}

TEST_F(WindowProcedureTest, ThreeClicksGiveDoubleThenTripleClick)
{
	for (int i = 0; i < 3; ++i)
	{
		desktop->Click(handle, MOUSE_LEFT, 40, 30);
		// 100 ms keeps the next click within the double-click time; the pauses of 501 and 600 ms
		// used further on are too long.
		desktop->AdvanceTime(100);
	}
	const auto events = DrainFrom();
	// The double or triple click comes in addition to the press, between its down and up events,
	// and does not replace either.
	EXPECT_EQ(Ids(events), (std::vector<int32_t>{EVENT_MOUSEDOWN, EVENT_MOUSEUP, EVENT_MOUSEDOWN, EVENT_DOUBLECLICK, EVENT_MOUSEUP, EVENT_MOUSEDOWN, EVENT_TRIPLECLICK, EVENT_MOUSEUP}));
	for (const Event& event : events)
	{
		EXPECT_EQ(event.data, MOUSE_LEFT);
		EXPECT_EQ(event.position, iVec2(40, 30));
	}

	// The fourth click pairs with the third; clicks further apart in time are single clicks.
	desktop->Click(handle, MOUSE_LEFT, 40, 30);
	desktop->AdvanceTime(600);
	desktop->Click(handle, MOUSE_LEFT, 40, 30);
	EXPECT_EQ(Ids(DrainFrom()), (std::vector<int32_t>{EVENT_MOUSEDOWN, EVENT_DOUBLECLICK, EVENT_MOUSEUP, EVENT_MOUSEDOWN, EVENT_MOUSEUP}));
}

TEST_F(WindowProcedureTest, TripleClickNeedsTheSamePlaceAndTime)
{
	// A double click tolerates a small move, here from x 10 to 11, but a triple click does not.
	// The third press at 12 is one pixel away from the double click and counts as a single one.
	desktop->Click(handle, MOUSE_RIGHT, 10, 10);
	desktop->Click(handle, MOUSE_RIGHT, 11, 10); // double: within the double-click rectangle
	desktop->Click(handle, MOUSE_RIGHT, 12, 10); // not where the double click was
	EXPECT_EQ(Ids(DrainFrom()), (std::vector<int32_t>{EVENT_MOUSEDOWN, EVENT_MOUSEUP, EVENT_MOUSEDOWN, EVENT_DOUBLECLICK, EVENT_MOUSEUP, EVENT_MOUSEDOWN, EVENT_MOUSEUP}));

	desktop->Click(handle, MOUSE_RIGHT, 50, 50);
	desktop->Click(handle, MOUSE_RIGHT, 50, 50);
	// The place is the same this time, so the pause alone turns the third click into a single one.
	desktop->AdvanceTime(501);
	desktop->Click(handle, MOUSE_RIGHT, 50, 50);
	EXPECT_EQ(Ids(DrainFrom()), (std::vector<int32_t>{EVENT_MOUSEDOWN, EVENT_MOUSEUP, EVENT_MOUSEDOWN, EVENT_DOUBLECLICK, EVENT_MOUSEUP, EVENT_MOUSEDOWN, EVENT_MOUSEUP}));
}

TEST_F(WindowProcedureTest, HeldKeyGivesOneKeyDownThenRepeats)
{
	desktop->PressKey(handle, KEY_A, 'a');
	desktop->PressKey(handle, KEY_A, 'a');
	desktop->PressKey(handle, KEY_A, 'a');
	// Three presses without a release are one held key, so there is one hit to collect.
	EXPECT_TRUE(window->KeyHit(KEY_A));
	EXPECT_FALSE(window->KeyHit(KEY_A));
	EXPECT_TRUE(window->KeyDown(KEY_A));
	desktop->ReleaseKey(handle, KEY_A);
	EXPECT_FALSE(window->KeyDown(KEY_A));
	// The key queries above left the queue alone, so the whole sequence is still here.
	const auto events = DrainFrom();
	EXPECT_EQ(Ids(events), (std::vector<int32_t>{EVENT_KEYDOWN, EVENT_KEYCHAR, EVENT_KEYREPEAT, EVENT_KEYCHAR, EVENT_KEYREPEAT, EVENT_KEYCHAR, EVENT_KEYUP}));
	EXPECT_EQ(events[0].data, KEY_A);
	EXPECT_EQ(events[1].data, 'a');

	// The release ended the hold, so this press counts as new and gives a hit again.
	desktop->PressKey(handle, KEY_A, 'a');
	EXPECT_TRUE(window->KeyHit(KEY_A));
}

TEST_F(WindowProcedureTest, ControlKeysGiveNoCharacterExceptTheEditingOnes)
{
	struct Case
	{
		int32_t key;
		int32_t character;
		bool keychar;
	};
	// Characters 3, 22, 24 and 26 are what Ctrl with C, V, X and Z types, the letter's code minus
	// 64. They pass, as does backspace, while Ctrl+A, which types 1, is held back like tab, enter
	// and escape. From the space upwards characters pass normally.
	const Case cases[] = {
		{KEY_TAB, 9, false}, {KEY_ENTER, 13, false}, {KEY_ESCAPE, 27, false}, {KEY_BACKSPACE, 8, true},
		{'C', 3, true}, {'V', 22, true}, {'X', 24, true}, {'Z', 26, true}, {'A', 1, false}, {KEY_SPACE, ' ', true}, {'E', 0xE9, true}};
	for (const Case& c : cases)
	{
		desktop->PressKey(handle, c.key, c.character);
		desktop->ReleaseKey(handle, c.key);
		const auto ids = Ids(DrainFrom());
		const std::vector<int32_t> expected = c.keychar ? std::vector<int32_t>{EVENT_KEYDOWN, EVENT_KEYCHAR, EVENT_KEYUP} : std::vector<int32_t>{EVENT_KEYDOWN, EVENT_KEYUP};
		EXPECT_EQ(ids, expected) << "key " << c.key << " character " << c.character;
	}
}

TEST_F(WindowProcedureTest, WheelNotchesCountTowardsTheUser)
{
	struct Case
	{
		int32_t delta;
		int32_t notches;
	};
	// 120 is one notch, the sign is turned round and fractions are cut towards zero, so -240 gives
	// 2 and -119 gives 0. What is cut off is not saved up: carrying over 60 - 119 = -59 would make
	// the last case -2 and not -3.
	const Case cases[] = {{120, -1}, {-240, 2}, {60, 0}, {-119, 0}, {360, -3}};
	const Platform::Rect client = desktop->GetClientRect(handle);
	int32_t total = 0;
	for (const Case& c : cases)
	{
		// Wheel messages carry screen coordinates, so the client area's origin is added here and
		// must be gone again in the event, which reports (7, 9).
		desktop->Post({MessageKind::Wheel, handle, c.delta, client.x + 7, client.y + 9});
		const auto events = DrainFrom();
		// A turn of less than a notch still sends an event, with 0 as its data.
		ASSERT_EQ(events.size(), 1u);
		EXPECT_EQ(events[0].id, EVENT_MOUSEWHEEL);
		EXPECT_EQ(events[0].data, c.notches) << c.delta;
		EXPECT_EQ(events[0].position, iVec2(7, 9));
		total += c.notches;
		// The z part of the mouse position is the running sum of the notches: -1, 1, 1, 1, -2.
		EXPECT_EQ(window->GetMousePosition().z, total);
	}
}

TEST_F(WindowProcedureTest, MovesToTheSamePlaceAreDroppedAndLeavingReportsThePointer)
{
	desktop->MovePointer(handle, 20, 20);
	desktop->MovePointer(handle, 20, 20);
	desktop->MovePointer(handle, 21, 20);
	auto events = DrainFrom();
	// Three moves give two events, because the second one went to where the pointer already was.
	ASSERT_EQ(Ids(events), (std::vector<int32_t>{EVENT_MOUSEMOVE, EVENT_MOUSEMOVE}));
	EXPECT_EQ(events[1].position, iVec2(21, 20));

	desktop->Post({MessageKind::MouseLeave, handle});
	desktop->Post({MessageKind::MouseLeave, handle}); // not tracking any more: nothing
	events = DrainFrom();
	// The leave message is posted without a position, so the move that follows it repeats the last
	// one known.
	ASSERT_EQ(Ids(events), (std::vector<int32_t>{EVENT_MOUSELEAVE, EVENT_MOUSEMOVE}));
	EXPECT_EQ(events[1].position, iVec2(21, 20));
}

TEST_F(WindowProcedureTest, MouseMovesReachVisibleKidsInTheirCoordinates)
{
	// The kid's corner is at (100, 50) in its parent, so the pointer at (110, 70) is (10, 20) for
	// the kid.
	auto kid = CreateWindow(u"Kid", 100, 50, 40, 40, window, WINDOW_CHILD);
	auto hiddenkid = CreateWindow(u"Hidden", 0, 0, 40, 40, window, WINDOW_CHILD | WINDOW_HIDDEN);
	Drain();
	desktop->MovePointer(handle, 110, 70);
	std::vector<Event> kidevents;
	bool hiddenseen = false;
	// DrainFrom would keep only the parent's events, so the kids are sorted out by hand here.
	for (const Event& event : Drain())
	{
		if (event.source == kid) kidevents.push_back(event);
		if (event.source == hiddenkid) hiddenseen = true;
	}
	ASSERT_EQ(kidevents.size(), 1u);
	EXPECT_EQ(kidevents[0].id, EVENT_MOUSEMOVE);
	EXPECT_EQ(kidevents[0].position, iVec2(10, 20));
	EXPECT_FALSE(hiddenseen);
}

TEST_F(WindowProcedureTest, ClicksSetHitTablesAndDoubleClicksOnlyTheMouseOnes)
{
	desktop->PressButton(handle, MOUSE_LEFT, 5, 5);
	EXPECT_TRUE(window->MouseDown(MOUSE_LEFT));
	EXPECT_TRUE(window->MouseHit(MOUSE_LEFT));
	EXPECT_FALSE(window->MouseHit(MOUSE_LEFT));
	// The left button is noted in the key table too. Its hit is kept apart, so it is still there
	// after MouseHit has used up the mouse one.
	EXPECT_TRUE(window->KeyHit(KEY_LBUTTON));
	desktop->ReleaseButton(handle, MOUSE_LEFT, 5, 5);
	EXPECT_FALSE(window->MouseDown(MOUSE_LEFT));

	desktop->PressButton(handle, MOUSE_LEFT, 5, 5); // the second press: a double click
	EXPECT_TRUE(window->MouseHit(MOUSE_LEFT));
	// The first press's key hit was collected above, so a double click that set a new one would
	// show here.
	EXPECT_FALSE(window->KeyHit(KEY_LBUTTON));
	EXPECT_TRUE(window->MouseDown(MOUSE_LEFT));

	// Flushed while held: down again only after a new press.
	window->FlushMouse();
	EXPECT_FALSE(window->MouseDown(MOUSE_LEFT));
	desktop->ReleaseButton(handle, MOUSE_LEFT, 5, 5);
	// Long enough for the next press to be a plain one and not part of a double click.
	desktop->AdvanceTime(1000);
	desktop->PressButton(handle, MOUSE_LEFT, 5, 5);
	EXPECT_TRUE(window->MouseDown(MOUSE_LEFT));

	// Numbers outside the tables answer false instead of raising an error.
	EXPECT_FALSE(window->KeyDown(300));
	EXPECT_FALSE(window->KeyHit(-1));
	EXPECT_FALSE(window->MouseDown(7));

	// The extra buttons: the first is 6, the second 5.
	desktop->PressButton(handle, MOUSE_XBUTTON1, 1, 1);
	desktop->PressButton(handle, MOUSE_XBUTTON2, 1, 1);
	EXPECT_TRUE(window->MouseHit(6));
	EXPECT_TRUE(window->MouseHit(5));
}

TEST_F(WindowProcedureTest, RawMotionAddsUpUntilFlushed)
{
	Platform::WindowMessage motion{MessageKind::RawMotion, handle};
	motion.dx = 3.5f;
	motion.dy = -2;
	desktop->Post(motion);
	desktop->Post(motion);
	// Two messages of (3.5, -2) add up to (7, -4). The argument divides the sum, and reading does
	// not reset it, so the next call with 2 gives half of the same total.
	EXPECT_EQ(window->GetMouseMotion(1), Vec2(7, -4));
	EXPECT_EQ(window->GetMouseMotion(2), Vec2(3.5f, -2));
	window->FlushMouse();
	EXPECT_EQ(window->GetMouseMotion(1), Vec2(0, 0));
}

TEST_F(WindowProcedureTest, DraggingTheFrameReportsSizesToListenersAndQueuesTheEnd)
{
	auto during = std::make_shared<std::vector<int32_t>>();
	// The listener hears two sizes but the queue holds one, since the size reported in the middle
	// of the drag goes to listeners alone.
	ListenEvent(EVENT_WINDOWSIZE, window, EventFunction([during](const Event& event) { during->push_back(event.size.x); return true; }));
	const Platform::Rect before = desktop->GetWindowRect(handle);
	desktop->DragWindow(handle, {before.x + 30, before.y + 20, before.width + 100, before.height}, true);
	const auto events = DrainFrom();
	// The paint during the drag is queued as it happens; the one after the end says it happened.
	EXPECT_EQ(Ids(events), (std::vector<int32_t>{EVENT_WINDOWDRAGBEGIN, EVENT_WINDOWPAINT, EVENT_WINDOWDRAGEND, EVENT_WINDOWSIZE, EVENT_WINDOWMOVE, EVENT_WINDOWPAINT}));
	// The restored size reached the listener during the drag, and again with the end.
	ASSERT_EQ(during->size(), 2u);
	// The size reported during the drag is that of the client area, so the frame on both sides is
	// taken off. The queued one at the end covers the whole window, frame included.
	EXPECT_EQ((*during)[0], before.width + 100 - 2 * desktop->frameside);
	EXPECT_EQ(events[3].size, iVec2(before.width + 100, before.height));
	EXPECT_EQ(events[4].position, iVec2(before.x + 30, before.y + 20));

	// A drag that ends where it began reports only its bounds.
	desktop->DragWindow(handle, desktop->GetWindowRect(handle), false);
	// Neither place nor size changed, so no size, move or paint event comes between or after these
	// two.
	EXPECT_EQ(Ids(DrainFrom()), (std::vector<int32_t>{EVENT_WINDOWDRAGBEGIN, EVENT_WINDOWDRAGEND}));
}

TEST_F(WindowProcedureTest, DensityChangeGivesTheNewScale)
{
	Platform::Monitor monitor = desktop->GetMonitors().front();
	monitor.dpi = 144;
	// The monitor is changed along with the message, because the display asks its monitor for the
	// scale while the message only carries the window's new density and bounds.
	desktop->SetMonitors({monitor});
	desktop->Post({MessageKind::DpiChanged, handle, 144, 10, 20, 600, 450});
	const auto events = DrainFrom();
	ASSERT_EQ(events.size(), 1u);
	EXPECT_EQ(events[0].id, EVENT_WINDOWDPICHANGED);
	// The data is the scale in percent: 144 / 96 * 100 = 150.
	EXPECT_EQ(events[0].data, 150);
	EXPECT_EQ(events[0].position, iVec2(10, 20));
	EXPECT_EQ(events[0].size, iVec2(600, 450));
	EXPECT_FLOAT_EQ(window->GetDisplay()->GetScale(), 1.5f);
	// The getter and the stored field must agree after the change.
	EXPECT_FLOAT_EQ(window->GetDisplay()->scale, 1.5f);
}

TEST_F(WindowProcedureTest, FocusMovesBetweenWindowsAndLosingItFlushesInput)
{
	auto other = MakeWindow();
	std::vector<std::pair<int32_t, std::shared_ptr<Object>>> focus;
	for (const Event& event : Drain())
	{
		if (event.id == EVENT_WINDOWACTIVATE || event.id == EVENT_WINDOWDEACTIVATE) focus.emplace_back(event.id, event.source);
	}
	// The new window's focus: the old one loses it, the new one gains it.
	ASSERT_FALSE(focus.empty());
	// The casts give the pair the same type as the list's elements. Being last also means that the
	// new window's activation comes after the old one's loss of focus.
	EXPECT_EQ(focus.back(), std::make_pair(int32_t(EVENT_WINDOWACTIVATE), std::shared_ptr<Object>(other)));
	EXPECT_NE(std::find(focus.begin(), focus.end(), std::make_pair(int32_t(EVENT_WINDOWDEACTIVATE), std::shared_ptr<Object>(window))), focus.end());

	desktop->PressKey(other->GetHandle(), KEY_SPACE);
	// The next line reads the key table directly, so the pending messages have to be dispatched
	// first.
	other->PollEvents();
	EXPECT_TRUE(other->keydown[KEY_SPACE]);
	// Clicking the first window gives it the focus back; the other one forgets its keys.
	desktop->Click(handle, MOUSE_LEFT, 1, 1);
	window->PollEvents();
	EXPECT_EQ(ActiveWindow(), window);
	// No release was sent for the space key, so only the loss of focus can have cleared it.
	EXPECT_FALSE(other->KeyDown(KEY_SPACE));
	// Polling dispatched the messages but left their events in the queue, so the activation can
	// still be found here.
	const auto ids = DrainIds(window);
	EXPECT_NE(std::find(ids.begin(), ids.end(), int32_t(EVENT_WINDOWACTIVATE)), ids.end());
}

TEST_F(WindowProcedureTest, MaximisedAndRestoredSizesAreReported)
{
	window->Maximize();
	auto events = DrainFrom();
	// Other events may come with the change, so the size event is searched for and the list is not
	// compared as a whole.
	auto size = std::find_if(events.begin(), events.end(), [](const Event& e) { return e.id == EVENT_WINDOWSIZE; });
	ASSERT_NE(size, events.end());
	// The reported size is the client area's, and it has to be compared before Restore changes it
	// again.
	EXPECT_EQ(size->size, window->ClientSize());
	EXPECT_TRUE(window->GetMaximized());
	window->Restore();
	events = DrainFrom();
	EXPECT_NE(std::find_if(events.begin(), events.end(), [](const Event& e) { return e.id == EVENT_WINDOWSIZE; }), events.end());
	EXPECT_FALSE(window->GetMaximized());
}
