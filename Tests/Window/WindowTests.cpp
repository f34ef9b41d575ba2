/*
 * Checks window creation, placement, hierarchy, input state and destruction against a simulated
 * desktop. Tests act through the window object and then look at the desktop's own record of the
 * same handle, or post desktop messages and look at the window. Messages and events are queued, so
 * tests drain them before reading state that depends on them or before dropping a last reference.
 */
#include "HeadlessDesktop.h"

using namespace Orvex;

namespace
{
	class WindowTest : public HeadlessDesktop
	{
	};

	constexpr int32_t LAUNCHERSTYLE = WINDOW_TITLEBAR | WINDOW_RESIZABLE | WINDOW_HIDDEN | WINDOW_CENTER;
}

TEST_F(WindowTest, HiddenCentredWindowIsMadeButNotShownOrActivated)
{
	// Pins the combined flag value, 512 + 64 + 2 + 1, so a changed constant shows up here first.
	ASSERT_EQ(LAUNCHERSTYLE, 579);
	auto window = CreateWindow(u"Launcher", 0, 0, 960, 600, std::shared_ptr<Display>(), LAUNCHERSTYLE);
	ASSERT_NE(window, nullptr);
	const auto* state = desktop->GetWindow(window->GetHandle());
	ASSERT_NE(state, nullptr);
	EXPECT_FALSE(state->visible);
	EXPECT_TRUE(window->GetHidden());
	EXPECT_EQ(desktop->GetFocus(), 0u);
	// Centred on the 1920x1080 display: (1920 - 960) / 2 = 480 and (1080 - 600) / 2 = 240. The 0,
	// 0 passed in adds nothing.
	EXPECT_EQ(window->GetPosition(), iVec2(480, 240));
	EXPECT_EQ(window->GetSize(), iVec2(960, 600));
	EXPECT_TRUE(state->spec.titlebar);
	EXPECT_TRUE(state->spec.resizable);
	EXPECT_FALSE(state->spec.toolwindow);
	EXPECT_EQ(state->spec.classname, "ORVEX_WINDOW_CLASS");
	EXPECT_EQ(state->title, "Launcher");
	EXPECT_EQ(window->GetText(), u"Launcher");
	EXPECT_EQ(window->GetDisplay(), GetDisplays().front());

	window->Show();
	EXPECT_TRUE(state->visible);
	EXPECT_FALSE(window->GetHidden());
	EXPECT_EQ(desktop->GetFocus(), 0u); // shown without activation
}

TEST_F(WindowTest, ClientCoordinatesGrowTheFrameAndKeepTheWindowCentred)
{
	auto window = CreateWindow(u"Launcher", 0, 0, 960, 600, std::shared_ptr<Display>(), LAUNCHERSTYLE | WINDOW_CLIENTCOORDS);
	ASSERT_NE(window, nullptr);
	EXPECT_EQ(window->ClientSize(), iVec2(960, 600));
	const iVec2 outer = window->GetSize();
	// With client coordinates the requested size is the inside. The frame adds a side border left
	// and right, and the top plus one side-sized border at the bottom.
	EXPECT_EQ(outer, iVec2(960 + 2 * desktop->frameside, 600 + desktop->frametop + desktop->frameside));
	// Centring uses the grown outer size, not the requested one.
	EXPECT_EQ(window->GetPosition(), iVec2((1920 - outer.x) / 2, (1080 - outer.y) / 2));
}

TEST_F(WindowTest, WindowOnASecondDisplayIsPlacedRelativeToIt)
{
	Platform::Monitor left{1, "L", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true, 96};
	Platform::Monitor right{2, "R", {1920, 0, 1280, 1024}, {1920, 0, 1280, 1024}, false, 96};
	desktop->SetMonitors({left, right});
	auto displays = GetDisplays();
	auto window = CreateWindow(u"W", 10, 20, 200, 100, displays[1], 0);
	ASSERT_NE(window, nullptr);
	// The position counts from the display's corner: 1920 + 10 = 1930, and 0 + 20 = 20.
	EXPECT_EQ(window->GetPosition(), iVec2(1930, 20));
	// Style 0 has no title bar and gives a tool window, unlike the launcher style above.
	EXPECT_TRUE(desktop->GetWindow(window->GetHandle())->spec.toolwindow);

	// A child window sits in its parent's client area, wherever the display is.
	auto kid = CreateWindow(u"Kid", 5, 6, 50, 40, window, WINDOW_CHILD);
	ASSERT_NE(kid, nullptr);
	EXPECT_EQ(desktop->GetWindow(kid->GetHandle())->spec.classname, "ORVEX_SUBWINDOW_CLASS");
	// The parent has no title bar or frame offset here, so the kid lands at 1930 + 5 and 20 + 6.
	EXPECT_EQ(kid->GetPosition(), iVec2(1935, 26));
	// The margins are what is left between the kid and the parent's client edge: 145 to the right
	// and 54 below.
	EXPECT_EQ(kid->marginright, 200 - 5 - 50);
	EXPECT_EQ(kid->marginbottom, 100 - 6 - 40);
	// A null window stands for the screen, so the same point gives the parent offset first and the
	// screen position next; null to null changes nothing.
	EXPECT_EQ(TransformCoord(iVec2(0, 0), kid, window), iVec2(5, 6));
	EXPECT_EQ(TransformCoord(iVec2(0, 0), kid, nullptr), iVec2(1935, 26));
	EXPECT_EQ(TransformCoord(iVec2(3, 4), nullptr, nullptr), iVec2(3, 4));
}

TEST_F(WindowTest, VisibleWindowIsShownAndActivated)
{
	auto window = MakeWindow();
	ASSERT_NE(window, nullptr);
	EXPECT_TRUE(desktop->GetWindow(window->GetHandle())->visible);
	EXPECT_EQ(desktop->GetFocus(), window->GetHandle());
	const auto ids = DrainIds(window);
	EXPECT_NE(std::find(ids.begin(), ids.end(), int32_t(EVENT_WINDOWACTIVATE)), ids.end());
	EXPECT_EQ(ActiveWindow(), window);
}

TEST_F(WindowTest, FullscreenNeedsAModeTheDisplayOffers)
{
	const uint64_t monitor = GetDisplays().front()->GetHandle();
	// A size the display does not offer yields null, and must leave neither a changed mode nor a
	// half-made window behind.
	EXPECT_EQ(CreateWindow(u"F", 0, 0, 1000, 700, std::shared_ptr<Display>(), WINDOW_FULLSCREEN), nullptr);
	EXPECT_EQ(desktop->GetCurrentMode(monitor).width, 1920);
	EXPECT_EQ(desktop->GetWindowCount(), 0u);
	{
		auto window = CreateWindow(u"F", 0, 0, 1280, 720, std::shared_ptr<Display>(), WINDOW_FULLSCREEN);
		ASSERT_NE(window, nullptr);
		EXPECT_EQ(desktop->GetCurrentMode(monitor).width, 1280);
		EXPECT_EQ(window->GetPosition(), iVec2(0, 0));
		EXPECT_EQ(window->ClientSize(), iVec2(1280, 720));
		EXPECT_EQ(GetGameEngine()->fullscreenwindow, window->GetHandle());
		// Queued events can hold the window as their source. Emptying the queue leaves the local
		// variable as the last owner, so the end of this block destroys the window and brings the
		// old mode back.
		Drain();
	}
	EXPECT_EQ(desktop->GetCurrentMode(monitor).width, 1920);
	EXPECT_EQ(GetGameEngine()->fullscreenwindow, 0u);
}

TEST_F(WindowTest, CursorIsHiddenAndShownOnceAndShowingFlushesInput)
{
	auto window = MakeWindow();
	window->SetCursor(0);
	window->SetCursor(0);
	window->HideMouse();
	// Three requests to hide reach the desktop as one, whichever of the two methods makes them.
	EXPECT_EQ(desktop->cursorhides, 1);
	desktop->PressKey(window->GetHandle(), KEY_SPACE);
	desktop->PressButton(window->GetHandle(), MOUSE_LEFT, 5, 5);
	// Polling takes the key and button presses into the window's state, so there is something for
	// ShowMouse to flush.
	window->PollEvents();
	window->ShowMouse();
	window->ShowMouse();
	EXPECT_EQ(desktop->cursorshows, 1);
	// Held state and pending hits are both cleared, although no release was ever sent.
	EXPECT_FALSE(window->KeyDown(KEY_SPACE));
	EXPECT_FALSE(window->KeyHit(KEY_SPACE));
	EXPECT_FALSE(window->MouseDown(MOUSE_LEFT));
	EXPECT_FALSE(window->MouseHit(MOUSE_LEFT));

	window->SetCursor(5);
	EXPECT_EQ(desktop->GetWindow(window->GetHandle())->cursor, 5);
	window->SetCursor(42); // unknown shapes keep the current one
	EXPECT_EQ(desktop->GetWindow(window->GetHandle())->cursor, 5);
}

TEST_F(WindowTest, SetTextTouchesTheDesktopOnlyOnAChange)
{
	auto window = MakeWindow();
	// Changes the native title without telling the window, so a later write by SetText can be told
	// from no write at all.
	desktop->SetTitle(window->GetHandle(), "changed behind our back");
	// Equal to the text the window already holds, so the desktop title stays as it was.
	window->SetText(u"Test");
	EXPECT_EQ(desktop->GetWindow(window->GetHandle())->title, "changed behind our back");
	// Covers a two-byte UTF-8 character and one beyond the 16-bit range, which is a surrogate pair
	// in UTF-16 and four bytes in UTF-8.
	window->SetText(u"Fen\u00eatre \U0001F600");
	EXPECT_EQ(desktop->GetWindow(window->GetHandle())->title, "Fen\xc3\xaatre \xf0\x9f\x98\x80");
}

TEST_F(WindowTest, SetParentMovesBetweenKidListsAndRefusesCycles)
{
	auto a = MakeWindow();
	auto b = MakeWindow();
	auto kid = CreateWindow(u"Kid", 0, 0, 10, 10, a, WINDOW_CHILD);
	auto grandkid = CreateWindow(u"Grandkid", 0, 0, 5, 5, kid, WINDOW_CHILD);
	ASSERT_EQ(a->kids.size(), 1u);

	// Setting the present parent again must not list the kid twice.
	kid->SetParent(a);
	EXPECT_EQ(a->kids.size(), 1u);

	kid->SetParent(b);
	EXPECT_TRUE(a->kids.empty());
	ASSERT_EQ(b->kids.size(), 1u);
	EXPECT_EQ(b->kids[0], kid);
	EXPECT_EQ(kid->GetParent(), b);

	// A window can be neither its own parent nor the kid of its descendant; both calls leave the
	// tree untouched.
	kid->SetParent(kid);
	kid->SetParent(grandkid);
	EXPECT_EQ(kid->GetParent(), b);
	EXPECT_TRUE(grandkid->kids.empty());

	// Null detaches the kid and takes it off the old parent's list too.
	kid->SetParent(nullptr);
	EXPECT_EQ(kid->GetParent(), nullptr);
	EXPECT_TRUE(b->kids.empty());
}

TEST_F(WindowTest, CloseRequestQueuesAnEventAndLeavesTheWindow)
{
	auto window = MakeWindow();
	Drain();
	desktop->Post({Platform::MessageKind::Close, window->GetHandle()});
	// One close message gives exactly one event; Closed then reports it once and resets. The
	// native window stays until its owner lets go.
	EXPECT_EQ(DrainIds(window), std::vector<int32_t>{EVENT_WINDOWCLOSE});
	EXPECT_TRUE(window->Closed());
	EXPECT_FALSE(window->Closed());
	EXPECT_NE(desktop->GetWindow(window->GetHandle()), nullptr);

	// A request from the program takes the same path as one from the desktop.
	window->RequestClose();
	EXPECT_EQ(DrainIds(window), std::vector<int32_t>{EVENT_WINDOWCLOSE});
	EXPECT_TRUE(window->Closed());
}

TEST_F(WindowTest, DroppingTheLastReferenceDestroysTheNativeWindowAndItsKids)
{
	auto window = MakeWindow();
	auto kid = CreateWindow(u"Kid", 0, 0, 10, 10, window, WINDOW_CHILD);
	// Handles are copied now because the objects are gone when the desktop is asked about them.
	const auto handle = window->GetHandle();
	const auto kidhandle = kid->GetHandle();
	// The parent's kid list still refers to the kid, so it goes down together with the parent.
	kid.reset();
	Drain();
	window.reset();
	EXPECT_EQ(desktop->GetWindow(handle), nullptr);
	EXPECT_EQ(desktop->GetWindow(kidhandle), nullptr);
	// A message still on its way for the gone window is dropped.
	desktop->Post({Platform::MessageKind::Close, handle});
	EXPECT_TRUE(Drain().empty());
}

TEST_F(WindowTest, ShapeSizeAndStates)
{
	auto window = MakeWindow(WINDOW_TITLEBAR | WINDOW_RESIZABLE);
	window->SetShape(100, 50, 640, 480);
	EXPECT_EQ(window->GetPosition(), iVec2(100, 50));
	EXPECT_EQ(window->GetSize(), iVec2(640, 480));
	window->SetSize(300, 200);
	EXPECT_EQ(window->GetPosition(), iVec2(100, 50));
	EXPECT_EQ(window->GetSize(), iVec2(300, 200));

	window->Maximize();
	EXPECT_TRUE(window->GetMaximized());
	// The new size arrives as a message; without draining, GetSize could still give the old one.
	Drain();
	// Maximized height is 1040, not the display's full 1080.
	EXPECT_EQ(window->GetSize(), iVec2(1920, 1040));
	window->Restore();
	EXPECT_FALSE(window->GetMaximized());
	Drain();
	// Restoring returns to the size set before maximizing.
	EXPECT_EQ(window->GetSize(), iVec2(300, 200));
	window->Minimize();
	EXPECT_TRUE(window->GetMinimized());

	window->SetMinSize(200, 100);
	EXPECT_EQ(window->GetMinSize(), iVec2(200, 100));
	// The minimum is given for the outer size, while the desktop keeps it for the client area,
	// less both side borders.
	EXPECT_EQ(desktop->GetWindow(window->GetHandle())->minwidth, 200 - 2 * desktop->frameside);
}

TEST_F(WindowTest, RawInputFailureIsPrintedAndTheWindowStillWorks)
{
	// Must be set before the window is made, since making it triggers the failing registration.
	desktop->rawmotionfails = true;
	// Listeners stay for the life of the engine: the record outlives the test.
	auto printed = std::make_shared<std::vector<std::u16string>>();
	// The lambda holds its own share of the record, so it stays valid when a later test prints
	// something.
	ListenEvent(EVENT_PRINT, nullptr, EventFunction([printed](const Event& event) { printed->push_back(event.text); return true; }));
	auto window = MakeWindow();
	ASSERT_NE(window, nullptr);
	Drain();
	EXPECT_NE(std::find(printed->begin(), printed->end(), u"Error: Failed to register raw input devices."), printed->end());
}
