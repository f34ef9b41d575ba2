/*
 * Simulates a desktop in memory: window calls change stored state and queue the messages a real
 * desktop would send, and injected input joins the same queue. Nothing reaches a handler until
 * Dispatch empties that queue in order. An eventfd is signalled on each post so that an event loop
 * can wait on it as on a real connection. Rectangles are derived on demand from each window's
 * stored outer rectangle, its frame and its chain of parents. Time moves only when the caller
 * advances it, which keeps timing repeatable.
 */
#include "HeadlessDisplay.h"

#include <algorithm>
#include <deque>

#include <sys/eventfd.h>
#include <unistd.h>

namespace Orvex::Platform
{
	// Pairs the message list with a descriptor that becomes readable when something is posted. The
	// list decides whether messages are pending; the descriptor just wakes a waiting loop.
	struct HeadlessDisplayBackend::Queue
	{
		int wakefd = -1;
		std::deque<WindowMessage> messages;

		// Non-blocking, so that Drain returns at once when nothing has been signalled.
		Queue() { wakefd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }
		~Queue()
		{
			if (wakefd >= 0) close(wakefd);
		}

		void Push(const WindowMessage& message)
		{
			messages.push_back(message);
			const uint64_t one = 1;
			[[maybe_unused]] const ssize_t written = write(wakefd, &one, sizeof(one));
		}

		void Drain()
		{
			// One read resets the eventfd counter to zero, however many posts were added to it.
			uint64_t count;
			[[maybe_unused]] const ssize_t got = read(wakefd, &count, sizeof(count));
		}
	};

	HeadlessDisplayBackend::HeadlessDisplayBackend() : queue(std::make_unique<Queue>())
	{
		Monitor primary;
		primary.handle = 1;
		primary.name = "HEADLESS-1";
		primary.rect = {0, 0, 1920, 1080};
		// The work area leaves out a 40-pixel strip at the bottom, so maximized and full monitor
		// sizes differ.
		primary.workarea = {0, 0, 1920, 1040};
		primary.primary = true;
		monitors.push_back(primary);
		modes = {{1280, 720, 60, 32}, {1920, 1080, 60, 32}};
	}

	HeadlessDisplayBackend::~HeadlessDisplayBackend() = default;

	std::unique_ptr<HeadlessDisplayBackend> CreateHeadlessDisplayBackend()
	{
		return std::make_unique<HeadlessDisplayBackend>();
	}

	const char* HeadlessDisplayBackend::GetName() const
	{
		return "headless";
	}

	void HeadlessDisplayBackend::SetMonitors(std::vector<Monitor> monitors)
	{
		this->monitors = std::move(monitors);
	}

	void HeadlessDisplayBackend::SetDisplayModes(std::vector<DisplayMode> modes)
	{
		this->modes = std::move(modes);
	}

	// A switched mode wins over the monitor's own rectangle. An unknown monitor gives a
	// default-constructed mode.
	DisplayMode HeadlessDisplayBackend::GetCurrentMode(uint64_t monitor) const
	{
		auto switched = switchedmodes.find(monitor);
		if (switched != switchedmodes.end()) return switched->second;
		for (const Monitor& m : monitors)
		{
			if (m.handle == monitor) return {m.rect.width, m.rect.height, 60, 32};
		}
		return {};
	}

	void HeadlessDisplayBackend::AdvanceTime(uint64_t milliseconds)
	{
		// The clock starts at 0 and stands still between calls. Presses made without advancing it
		// share one time, which matters for double clicks.
		clock += milliseconds;
	}

	void HeadlessDisplayBackend::Post(WindowMessage message)
	{
		if (message.time == 0) message.time = clock;
		queue->Push(message);
	}

	void HeadlessDisplayBackend::PressButton(WindowHandle window, int32_t button, int32_t x, int32_t y)
	{
		WindowMessage message;
		// The tracker picks the message kind from the position, the simulated clock and the
		// double-click time, so advance the clock between presses that must count as separate
		// clicks.
		message.kind = clicks.Press(window, button, x, y, clock, doubleclicktime);
		message.window = window;
		message.data = button;
		message.x = x;
		message.y = y;
		Post(message);
	}

	void HeadlessDisplayBackend::ReleaseButton(WindowHandle window, int32_t button, int32_t x, int32_t y)
	{
		Post({MessageKind::ButtonUp, window, button, x, y});
	}

	void HeadlessDisplayBackend::Click(WindowHandle window, int32_t button, int32_t x, int32_t y)
	{
		PressButton(window, button, x, y);
		ReleaseButton(window, button, x, y);
	}

	void HeadlessDisplayBackend::PressKey(WindowHandle window, int32_t key, int32_t character)
	{
		Post({MessageKind::KeyDown, window, key});
		if (character != 0) Post({MessageKind::Char, window, character});
	}

	void HeadlessDisplayBackend::ReleaseKey(WindowHandle window, int32_t key)
	{
		Post({MessageKind::KeyUp, window, key});
	}

	void HeadlessDisplayBackend::MovePointer(WindowHandle window, int32_t x, int32_t y)
	{
		int32_t sx = x;
		int32_t sy = y;
		// The message carries client coordinates while GetPointer reports screen ones. For a
		// titled window at 100,100 with the default frame, moving to 10,10 puts the pointer at
		// 114,140.
		ToScreen(window, sx, sy);
		pointerx = sx;
		pointery = sy;
		Post({MessageKind::MouseMove, window, 0, x, y});
	}

	void HeadlessDisplayBackend::DragWindow(WindowHandle window, const Rect& outer, bool repaint)
	{
		Post({MessageKind::EnterSizeMove, window});
		SetShape(window, outer);
		if (repaint)
		{
			// Read after SetShape so that the paint covers the new client size.
			const Rect client = ClientOf(window);
			Post({MessageKind::Paint, window, 0, 0, 0, client.width, client.height});
		}
		Post({MessageKind::ExitSizeMove, window});
	}

	// The pointer refers into the window map, so it stays valid while other windows come and go,
	// until this window is destroyed.
	const HeadlessDisplayBackend::WindowState* HeadlessDisplayBackend::GetWindow(WindowHandle window) const
	{
		auto found = windows.find(window);
		return found == windows.end() ? nullptr : &found->second;
	}

	HeadlessDisplayBackend::WindowState* HeadlessDisplayBackend::Find(WindowHandle window)
	{
		auto found = windows.find(window);
		return found == windows.end() ? nullptr : &found->second;
	}

	std::vector<Monitor> HeadlessDisplayBackend::GetMonitors()
	{
		return monitors;
	}

	std::vector<DisplayMode> HeadlessDisplayBackend::GetDisplayModes()
	{
		return modes;
	}

	bool HeadlessDisplayBackend::SetDisplayMode(uint64_t monitor, int32_t width, int32_t height, bool testonly)
	{
		// The size must match a listed 32-bit mode and the monitor must exist, also when the mode
		// is actually being set. A test gives the same answer but records nothing.
		const bool known = std::any_of(modes.begin(), modes.end(), [&](const DisplayMode& m) { return m.width == width && m.height == height && m.bitsperpixel == 32; });
		const bool exists = std::any_of(monitors.begin(), monitors.end(), [&](const Monitor& m) { return m.handle == monitor; });
		if (!known || !exists) return false;
		if (!testonly) switchedmodes[monitor] = {width, height, 60, 32};
		return true;
	}

	void HeadlessDisplayBackend::RestoreDisplayMode(uint64_t monitor)
	{
		switchedmodes.erase(monitor);
	}

	WindowHandle HeadlessDisplayBackend::CreateWindow(const WindowSpec& spec)
	{
		// A parent that is named must exist; 0 as the result means no window was made.
		if (spec.parent != 0 && Find(spec.parent) == nullptr) return 0;
		// Handles count up from 1 and are not reused, so an old handle cannot come to mean a newer
		// window.
		const WindowHandle handle = nexthandle++;
		WindowState& state = windows[handle];
		state.spec = spec;
		state.title = spec.title;
		state.outer = {spec.x, spec.y, spec.width, spec.height};
		// Gives Restore a valid rectangle from the start. The window begins hidden and unfocused,
		// and no message is queued for it.
		state.restored = state.outer;
		return handle;
	}

	void HeadlessDisplayBackend::DestroyWindow(WindowHandle window)
	{
		if (Find(window) == nullptr) return;
		// Kids go with their parent, as native child windows do.
		std::vector<WindowHandle> kids;
		// Collected first because the recursive calls erase from this map, which would break the
		// loop. Windows that merely have this one as parent, without being child windows, are left
		// alone.
		for (const auto& [handle, state] : windows)
		{
			if (state.spec.parent == window && state.spec.child) kids.push_back(handle);
		}
		for (WindowHandle kid : kids) DestroyWindow(kid);
		if (focus == window) focus = 0;
		windows.erase(window);
		// Messages still queued for the window go too, so Dispatch does not deliver to a handle
		// that is gone.
		std::erase_if(queue->messages, [window](const WindowMessage& m) { return m.window == window; });
	}

	void HeadlessDisplayBackend::SetTitle(WindowHandle window, const std::string& title)
	{
		if (WindowState* state = Find(window)) state->title = title;
	}

	// Takes the frame off the outer rectangle. With the default frame, an outer rectangle of
	// 800x600 at 100,100 has a client area of 792x566 at 104,130. Windows without a title bar,
	// child windows and fullscreen ones have no frame, and sizes stop at zero for windows smaller
	// than their frame.
	Rect HeadlessDisplayBackend::ClientOf(WindowHandle window)
	{
		WindowState* state = Find(window);
		if (state == nullptr) return {};
		Rect outer = GetWindowRect(window);
		if (!state->spec.titlebar || state->spec.child || state->spec.fullscreen) return outer;
		return {outer.x + frameside, outer.y + frametop, std::max(0, outer.width - 2 * frameside), std::max(0, outer.height - frametop - frameside)};
	}

	void HeadlessDisplayBackend::ToScreen(WindowHandle window, int32_t& x, int32_t& y)
	{
		const Rect client = ClientOf(window);
		x += client.x;
		y += client.y;
	}

	// Posts both messages even if nothing changed, unlike SetShape, because the size kind itself
	// is news when a window is maximized or restored.
	void HeadlessDisplayBackend::SendGeometry(WindowHandle window, int32_t sizekind)
	{
		const Rect client = ClientOf(window);
		Post({MessageKind::Move, window, 0, client.x, client.y});
		Post({MessageKind::Size, window, sizekind, 0, 0, client.width, client.height});
	}

	void HeadlessDisplayBackend::SetShape(WindowHandle window, const Rect& outer)
	{
		WindowState* state = Find(window);
		if (state == nullptr) return;
		// The client rectangle is compared before and after, so a pure move sends no Size and
		// setting the same shape sends nothing.
		const Rect before = ClientOf(window);
		state->outer = outer;
		const Rect after = ClientOf(window);
		if (after.x != before.x || after.y != before.y) Post({MessageKind::Move, window, 0, after.x, after.y});
		if (after.width != before.width || after.height != before.height) Post({MessageKind::Size, window, SIZE_RESTORED, 0, 0, after.width, after.height});
	}

	// A child's stored position is relative to its parent's client area. This and ClientOf call
	// each other up the chain until they reach a window that is not a child.
	Rect HeadlessDisplayBackend::GetWindowRect(WindowHandle window)
	{
		WindowState* state = Find(window);
		if (state == nullptr) return {};
		Rect rect = state->outer;
		if (state->spec.child && state->spec.parent != 0)
		{
			const Rect parent = ClientOf(state->spec.parent);
			rect.x += parent.x;
			rect.y += parent.y;
		}
		return rect;
	}

	Rect HeadlessDisplayBackend::GetClientRect(WindowHandle window)
	{
		return ClientOf(window);
	}

	void HeadlessDisplayBackend::ChangeFocus(WindowHandle to)
	{
		if (to == focus) return;
		const WindowHandle from = focus;
		// Focus changes before the messages are queued, so GetFocus already gives the new window
		// while they wait. The loser hears before the winner, and 0 on either side gets no
		// message.
		focus = to;
		if (from != 0) Post({MessageKind::KillFocus, from});
		if (to != 0) Post({MessageKind::SetFocus, to});
	}

	void HeadlessDisplayBackend::Show(WindowHandle window, ShowMode mode)
	{
		WindowState* state = Find(window);
		if (state == nullptr) return;
		switch (mode)
		{
		case ShowMode::Hide:
			state->visible = false;
			if (focus == window) ChangeFocus(0);
			return;
		case ShowMode::Show:
		{
			const bool was = state->visible;
			state->visible = true;
			// Painting is requested just on the change from hidden to visible; showing a visible
			// window again queues nothing.
			if (!was)
			{
				const Rect client = ClientOf(window);
				Post({MessageKind::Paint, window, 0, 0, 0, client.width, client.height});
			}
			return;
		}
		case ShowMode::Minimize:
			state->visible = true;
			state->minimized = true;
			state->maximized = false;
			Post({MessageKind::Size, window, SIZE_MINIMIZED});
			if (focus == window) ChangeFocus(0);
			return;
		case ShowMode::Maximize:
		{
			// Saved only from the normal state. Maximizing twice would otherwise store the
			// maximized rectangle and lose the size to go back to.
			if (!state->maximized && !state->minimized) state->restored = state->outer;
			state->visible = true;
			state->minimized = false;
			state->maximized = true;
			// Uses the monitor under the window's centre, or the first one if the centre is off
			// every monitor. An 800x600 window at 1800,100 has its centre at 2200,400, so it goes
			// to a monitor on the right that covers that point.
			Rect area = monitors.empty() ? Rect{0, 0, 0, 0} : monitors.front().workarea;
			for (const Monitor& m : monitors)
			{
				if (m.rect.Contains(state->outer.x + state->outer.width / 2, state->outer.y + state->outer.height / 2)) area = m.workarea;
			}
			state->outer = area;
			SendGeometry(window, SIZE_MAXIMIZED);
			return;
		}
		case ShowMode::Restore:
			if (state->maximized) state->outer = state->restored;
			state->visible = true;
			state->minimized = false;
			state->maximized = false;
			SendGeometry(window, SIZE_RESTORED);
			return;
		}
	}

	void HeadlessDisplayBackend::Activate(WindowHandle window)
	{
		WindowState* state = Find(window);
		// Hidden and disabled windows are refused and focus stays where it was.
		if (state == nullptr || !state->visible || !state->enabled) return;
		ChangeFocus(window);
	}

	WindowHandle HeadlessDisplayBackend::GetFocus()
	{
		return focus;
	}

	void HeadlessDisplayBackend::SetEnabled(WindowHandle window, bool enabled)
	{
		if (WindowState* state = Find(window)) state->enabled = enabled;
	}

	void HeadlessDisplayBackend::SetParent(WindowHandle window, WindowHandle parent, bool child)
	{
		WindowState* state = Find(window);
		if (state == nullptr) return;
		// Taken before the parent changes, since the stored position may be relative to the old
		// one. The window thus keeps its place on screen: at 204,230 under a parent whose client
		// area starts at 104,130 it is stored as 100,100.
		const Rect screen = GetWindowRect(window);
		state->spec.parent = parent;
		// Without a parent there is nothing to be relative to, so the window becomes top-level
		// whatever the flag says.
		state->spec.child = child && parent != 0;
		state->outer = screen;
		if (state->spec.child)
		{
			const Rect origin = ClientOf(parent);
			state->outer.x -= origin.x;
			state->outer.y -= origin.y;
		}
	}

	void HeadlessDisplayBackend::SetMinSize(WindowHandle window, int32_t width, int32_t height)
	{
		if (WindowState* state = Find(window))
		{
			state->minwidth = width;
			state->minheight = height;
		}
	}

	void HeadlessDisplayBackend::Invalidate(WindowHandle window, const Rect& rect)
	{
		if (Find(window) == nullptr) return;
		// Requests are not merged; two calls queue two Paint messages.
		Post({MessageKind::Paint, window, 0, rect.x, rect.y, rect.width, rect.height});
	}

	// Copies part of a full client image into the stored one. The pixel pointer refers to the
	// image's top left corner, not the part's, and the stride is in bytes.
	void HeadlessDisplayBackend::Present(WindowHandle window, const uint32_t* pixels, int32_t width, int32_t height, int32_t stride, const Rect& part)
	{
		WindowState* state = Find(window);
		if (state == nullptr || pixels == nullptr || width <= 0 || height <= 0) return;
		if (state->presentedwidth != width || state->presentedheight != height)
		{
			// A new size starts from zeros, so pixels outside the part stay zero until they are
			// presented.
			state->presented.assign(std::size_t(width) * std::size_t(height), 0);
			state->presentedwidth = width;
			state->presentedheight = height;
		}
		// An empty part means the whole image. Others are clipped to it: x -5 with width 20 copies
		// columns 0 to 14.
		Rect area = part.width > 0 && part.height > 0 ? part : Rect{0, 0, width, height};
		const int32_t left = std::max(0, area.x);
		const int32_t top = std::max(0, area.y);
		const int32_t right = std::min(width, area.x + area.width);
		const int32_t bottom = std::min(height, area.y + area.height);
		for (int32_t y = top; y < bottom; ++y)
		{
			const uint32_t* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) + std::size_t(y) * std::size_t(stride));
			std::copy(row + left, row + std::max(left, right), state->presented.begin() + std::size_t(y) * std::size_t(width) + left);
		}
		++state->presentcount;
	}

	bool HeadlessDisplayBackend::ActivateWindowByTitle(const std::string& title)
	{
		for (auto& [handle, state] : windows)
		{
			// Skips child windows, and parented windows that have no title bar. Among equal titles
			// the lowest handle, the one created first, is taken.
			if (state.title != title || state.spec.child || (state.spec.parent != 0 && !state.spec.titlebar)) continue;
			// Must come before Activate, which refuses a hidden window. The result tells that a
			// match was found, even if it was disabled and did not get the focus.
			if (state.minimized || !state.visible) Show(handle, ShowMode::Restore);
			Activate(handle);
			return true;
		}
		return false;
	}

	void HeadlessDisplayBackend::SetDarkFrame(WindowHandle window, bool dark)
	{
		if (WindowState* state = Find(window)) state->darkframe = dark;
	}

	void HeadlessDisplayBackend::SetCursor(WindowHandle window, int32_t shape)
	{
		if (WindowState* state = Find(window)) state->cursor = shape;
	}

	void HeadlessDisplayBackend::SetCursorVisible(bool visible)
	{
		if (visible == cursorvisible) return;
		cursorvisible = visible;
		++(visible ? cursorshows : cursorhides);
	}

	bool HeadlessDisplayBackend::GetPointer(int32_t& x, int32_t& y)
	{
		x = pointerx;
		y = pointery;
		return true;
	}

	// Places the pointer in screen coordinates without queuing a MouseMove, unlike MovePointer.
	void HeadlessDisplayBackend::SetPointer(int32_t x, int32_t y)
	{
		pointerx = x;
		pointery = y;
	}

	bool HeadlessDisplayBackend::EnableRawMotion()
	{
		return !rawmotionfails;
	}

	uint32_t HeadlessDisplayBackend::GetDoubleClickTime()
	{
		return doubleclicktime;
	}

	uint64_t HeadlessDisplayBackend::Millisecs()
	{
		return clock;
	}

	// Meant for waiting until it is readable and then calling Dispatch, which clears the signal.
	int HeadlessDisplayBackend::GetDescriptor()
	{
		return queue->wakefd;
	}

	bool HeadlessDisplayBackend::HasPending()
	{
		return !queue->messages.empty();
	}

	bool HeadlessDisplayBackend::Dispatch()
	{
		// Cleared before delivery, so a post made while messages are being delivered signals
		// again. At worst that causes one extra wake-up with an empty queue.
		queue->Drain();
		bool any = false;
		while (!queue->messages.empty())
		{
			// Copied and removed before delivery, because a handler may post messages or destroy
			// windows and so change the queue. Messages posted meanwhile are delivered in this
			// same loop, so a handler that posts on every message would keep it from ending.
			const WindowMessage message = queue->messages.front();
			queue->messages.pop_front();
			any = true;
			Deliver(message);
		}
		return any;
	}
}
