/*
 * Creates native windows through the engine's display backend and keeps the input state of each.
 * Initialize makes the native window and enters its handle in the engine's windowmap, through
 * which DispatchWindowMessage finds the Window and passes a message to ProcessMessage. Queries
 * such as KeyDown, MouseHit and Closed first run PollEvents, which pumps waiting messages and then
 * polls the kids. A window owns its kids, while a kid refers to its parent weakly, as the engine's
 * lists do to windows. A Window must already be held by a shared pointer when Initialize runs,
 * since it registers itself with SharedFromThis.
 */
#include "Window.h"

#include <algorithm>
#include <cmath>

#include "../../Platform/EventPump.h"
#include "../Core/GameEngine.h"
#include "../Core/Mutex.h"
#include "../Core/Unicode.h"
#include "../Assets/Framebuffer.h"
#include "../Files/Print.h"
#include "Display.h"
#include "Event.h"
#include "Painter.h"
#include "WindowMessages.h"

namespace Orvex
{
	namespace
	{
		constexpr char TOPLEVELCLASS[] = "ORVEX_WINDOW_CLASS";
		constexpr char CHILDCLASS[] = "ORVEX_SUBWINDOW_CLASS";

		// Walks up from window, which must not be null, and compares candidate with each parent
		// and finally with window itself.
		bool IsAncestorOrSelf(const Window* candidate, const Window* window)
		{
			for (std::shared_ptr<Window> at = window->GetParent(); at; at = at->GetParent())
			{
				if (at.get() == candidate) return true;
			}
			return candidate == window;
		}
	}

	Platform::DisplayBackend& GetDisplayBackend()
	{
		return GetGameEngine()->GetDisplayBackend();
	}

	// No native window exists yet: handle stays 0 until Initialize succeeds in creating one. The
	// mutex must allow the same thread to take it again, as Show calls ClientSize while holding
	// it.
	Window::Window() : lock(CreateMutex())
	{
		classname = "Window";
	}

	Window::~Window()
	{
		// Initialize never ran or failed before a native window was made, so there is nothing to
		// undo.
		if (handle == 0) return;
		Core::GameEngine* engine = FindGameEngine();
		// A window can outlive the engine or its backend, so both are looked for before use.
		if (engine == nullptr || !engine->HasDisplayBackend()) return;
		Platform::DisplayBackend& backend = engine->GetDisplayBackend();
		if (engine->fullscreenwindow == handle)
		{
			// The display mode is put back only by the window that the engine records as the
			// fullscreen one.
			if (display) backend.RestoreDisplayMode(display->monitor);
			engine->fullscreenwindow = 0;
		}
		// Only the window's own entry: a new window may already have been given the same handle.
		auto entry = engine->windowmap.find(handle);
		// In the destructor this window's weak pointers have already expired. An entry that has
		// not belongs to another window and must stay.
		if (entry != engine->windowmap.end() && entry->second.expired()) engine->windowmap.erase(entry);
		std::erase_if(engine->windows, [](const std::weak_ptr<Window>& w) { return w.expired(); });
		// Comes last, when the handle no longer leads to this object.
		backend.DestroyWindow(handle);
	}

	bool Window::Initialize(std::shared_ptr<Display> display, const WString& title, int32_t x, int32_t y, int32_t width, int32_t height, int32_t style, std::shared_ptr<Window> parent)
	{
		if (!display) RuntimeError(WString(WindowMessages::DisplayRequired));
		Core::GameEngine* engine = GetGameEngine();
		if (engine == nullptr) return false;
		Platform::DisplayBackend& backend = engine->GetDisplayBackend();

		const bool fullscreen = (style & WINDOW_FULLSCREEN) != 0;
		// The child style without a parent counts as a top-level window.
		const bool child = (style & WINDOW_CHILD) != 0 && parent != nullptr;
		// A child window is placed in its parent's client area, which the display's origin has
		// nothing to do with.
		if (!child)
		{
			// Callers give positions relative to the display: x 100 on a display whose origin is
			// 1920 becomes 2020.
			x += display->position.x;
			y += display->position.y;
		}
		if (fullscreen)
		{
			// A fullscreen size must match one of the display's modes exactly. This is settled
			// before any state changes.
			const bool offered = std::any_of(display->graphicsmodes.begin(), display->graphicsmodes.end(), [&](const iVec3& mode) { return mode.x == width && mode.y == height; });
			if (!offered) return false;
		}
		RegisterWindowClasses();

		this->title = title;
		position = iVec2(x, y);
		requestedsize = iVec2(width, height);
		creationposition = iVec2(x, y);
		this->display = display;
		this->style = style;
		this->parent = parent;
		displayscale = display->scale;

		Platform::WindowSpec spec;
		spec.title = std::string(Utf16ToUtf8(title));
		// The class and the parent handle follow from having a parent at all, not from the child
		// style. A window with a parent but without that style gets the parent's handle while
		// spec.child stays false.
		spec.classname = parent ? CHILDCLASS : TOPLEVELCLASS;
		spec.parent = parent ? parent->handle : 0;
		spec.child = child && !fullscreen;
		spec.fullscreen = fullscreen;
		spec.titlebar = !fullscreen && !spec.child && (style & WINDOW_TITLEBAR) != 0;
		spec.resizable = !fullscreen && !spec.child && (style & WINDOW_RESIZABLE) != 0;
		// Applies to a window that is neither fullscreen nor a child and has no title bar, even if
		// it is resizable.
		spec.toolwindow = !fullscreen && !spec.child && !spec.titlebar;

		bool modeset = false;
		if (fullscreen)
		{
			if (!backend.SetDisplayMode(display->monitor, width, height, true)) return false;
			if (!backend.SetDisplayMode(display->monitor, width, height, false)) return false;
			// Noted so that a failure to create the window can put the display back.
			modeset = true;
			// The window covers the display in its new mode.
			x = display->position.x;
			y = display->position.y;
		}
		else if (child)
		{
			const iVec2 parentclient = parent->ClientSize();
			// Distances from the parent's client edges. A kid at 10, 20 of size 200 by 100 in a
			// client area of 800 by 600 gets a right margin of 590 and a bottom margin of 480.
			marginleft = x;
			marginright = parentclient.x - x - width;
			margintop = y;
			marginbottom = parentclient.y - y - height;
		}
		if ((style & WINDOW_CENTER) != 0 && !fullscreen)
		{
			// Replaces the position asked for: a window 800 wide on a display 1920 wide at origin
			// 0 starts at 560.
			x = display->position.x + (display->size.x - width) / 2;
			y = display->position.y + (display->size.y - height) / 2;
		}
		if ((style & WINDOW_HIDDEN) != 0) hidden = true;

		spec.x = x;
		spec.y = y;
		spec.width = width;
		spec.height = height;
		handle = backend.CreateWindow(spec);
		if (handle == 0)
		{
			// The destructor would not do this, as it returns at once when handle is 0.
			if (modeset) backend.RestoreDisplayMode(display->monitor);
			return false;
		}
		// Entered before the calls below, because SetCursor polls events and messages for this
		// handle must already find the window.
		engine->windowmap[handle] = std::static_pointer_cast<Window>(SharedFromThis());

		// Here width and height mean the client area, so the frame is added on top. If a window of
		// 800 by 600 has a client area of 784 by 561, it grows by 16 and 39 to 816 by 639.
		if ((style & WINDOW_CLIENTCOORDS) != 0 && !fullscreen)
		{
			const iVec2 at = GetPosition();
			const iVec2 outer = GetSize();
			const iVec2 client = ClientSize();
			if (client != outer)
			{
				const int32_t growx = outer.x - client.x;
				const int32_t growy = outer.y - client.y;
				iVec2 shapeat = child ? iVec2(windowrect.x, windowrect.y) : at;
				if ((style & WINDOW_CENTER) != 0)
				{
					// Moving back by half the growth keeps the window centred.
					shapeat.x -= growx / 2;
					shapeat.y -= growy / 2;
				}
				SetShape(shapeat.x, shapeat.y, width + growx, height + growy);
			}
		}
		// Set only once the window exists. The destructor and SetShape read it to decide whether
		// this window governs the display mode.
		if (fullscreen) engine->fullscreenwindow = handle;

		SetCursor(1);
		// From here on the parent keeps this window alive, even if the creator lets go of it.
		if (parent) parent->kids.push_back(std::static_pointer_cast<Window>(SharedFromThis()));
		// Not fatal: the window is made without raw motion.
		if (!backend.EnableRawMotion()) Print(WString(WindowMessages::RawInputFailed));
		if ((style & WINDOW_HIDDEN) == 0)
		{
			backend.Show(handle, Platform::ShowMode::Show);
			Activate();
		}
		UpdateRects();
		size = iVec2(windowrect.width, windowrect.height);
		firstsizeseen = true;
		// SetCursor also flushes the keys and the mouse, so input that arrived while the window
		// was being shown and activated is not taken for the user's first.
		SetCursor(1);
		// Added last, so ActiveWindow cannot find a half-made window.
		engine->windows.push_back(std::static_pointer_cast<Window>(SharedFromThis()));
		return true;
	}

	void Window::Enable()
	{
		GetDisplayBackend().SetEnabled(handle, true);
	}

	void Window::Disable()
	{
		GetDisplayBackend().SetEnabled(handle, false);
	}

	void Window::SetText(const WString& text)
	{
		if (text == title) return;
		title = text;
		GetDisplayBackend().SetTitle(handle, std::string(Utf16ToUtf8(title)));
	}

	WString Window::GetText() const
	{
		return title;
	}

	std::shared_ptr<Window> Window::GetParent() const
	{
		return parent.lock();
	}

	void Window::SetParent(std::shared_ptr<Window> newparent)
	{
		std::shared_ptr<Window> current = parent.lock();
		if (newparent == current) return;
		// A window inside itself would make every walk up or down the tree endless.
		if (newparent && IsAncestorOrSelf(this, newparent.get())) return;
		// Held across the move, since the old parent's list may be the only owner and erasing the
		// entry would destroy this window.
		std::shared_ptr<Window> self = std::static_pointer_cast<Window>(SharedFromThis());
		if (current)
		{
			auto found = std::find(current->kids.begin(), current->kids.end(), self);
			if (found != current->kids.end()) current->kids.erase(found);
		}
		if (newparent) newparent->kids.push_back(self);
		parent = newparent;
		GetDisplayBackend().SetParent(handle, newparent ? newparent->handle : 0, newparent && (style & WINDOW_CHILD) != 0);
		UpdateRects();
	}

	Vec2 Window::GetMouseMotion(int32_t divisor)
	{
		PollEvents();
		MutexLock guard(*lock);
		// A divisor of 0 would give infinities; the motion itself is the sensible answer.
		const float by = divisor == 0 ? 1.0f : float(divisor);
		// Reading does not clear the motion; ClearMouse does. A motion of 30 with divisor 3 gives
		// 10.
		return Vec2(rawmotion.x / by, rawmotion.y / by);
	}

	// 0 hides the cursor and returns without flushing input. A known shape is selected and shown,
	// while any other number only makes the cursor visible. Except for 0, the waiting input is
	// thrown away.
	void Window::SetCursor(int32_t cursor)
	{
		Platform::DisplayBackend& backend = GetDisplayBackend();
		if (cursor == 0)
		{
			if (cursorvisible)
			{
				backend.SetCursorVisible(false);
				cursorvisible = false;
			}
			return;
		}
		if (cursor >= 1 && cursor < Platform::CURSOR_COUNT)
		{
			this->cursor = cursor;
			backend.SetCursor(handle, cursor);
		}
		if (!cursorvisible)
		{
			backend.SetCursorVisible(true);
			cursorvisible = true;
		}
		FlushMouse();
		FlushKeys();
	}

	iVec4 Window::GetFrameMargins()
	{
		MutexLock guard(*lock);
		return iVec4(0, 0, 0, 0);
	}

	// One read refreshes position as well as size, so a value stored in either just before this
	// call is lost.
	iVec2 Window::GetSize()
	{
		MutexLock guard(*lock);
		const Platform::Rect rect = GetDisplayBackend().GetWindowRect(handle);
		position = iVec2(rect.x, rect.y);
		size = iVec2(rect.width, rect.height);
		return size;
	}

	iVec2 Window::ClientSize()
	{
		MutexLock guard(*lock);
		const Platform::Rect rect = GetDisplayBackend().GetClientRect(handle);
		return iVec2(rect.width, rect.height);
	}

	iVec2 Window::GetPosition()
	{
		MutexLock guard(*lock);
		const Platform::Rect rect = GetDisplayBackend().GetWindowRect(handle);
		position = iVec2(rect.x, rect.y);
		size = iVec2(rect.width, rect.height);
		return position;
	}

	std::shared_ptr<Framebuffer> Window::GetFramebuffer() const
	{
		return framebuffer.lock();
	}

	void Window::RefuseFramebufferResize(int32_t width, int32_t height)
	{
		// The render thread owns the swap chain: it cannot follow a size changed under it.
		Core::GameEngine* engine = FindGameEngine();
		// A resize is refused only while a framebuffer is alive in multithreaded mode.
		if (engine == nullptr || !engine->multithreaded || framebuffer.expired()) return;
		const iVec2 current = GetSize();
		// Moving the window without changing its size passes.
		if (width != current.x || height != current.y) RuntimeError(WString(WindowMessages::FramebufferResize));
	}

	iVec3 Window::GetMousePosition()
	{
		MutexLock guard(*lock);
		Platform::DisplayBackend& backend = GetDisplayBackend();
		int32_t x = 0;
		int32_t y = 0;
		if (backend.GetPointer(x, y))
		{
			// Desktop to client coordinates: a pointer at 500, 300 with the client area at 400,
			// 250 gives 100, 50. If the backend has no pointer to report, the last known position
			// is returned.
			const Platform::Rect client = backend.GetClientRect(handle);
			lastpointer = iVec2(x - client.x, y - client.y);
		}
		return iVec3(lastpointer.x, lastpointer.y, wheel);
	}

	void Window::SetMousePosition(const iVec2& position)
	{
		SetMousePosition(position.x, position.y);
	}

	// Takes client coordinates, the reverse of GetMousePosition.
	void Window::SetMousePosition(int32_t x, int32_t y)
	{
		Platform::DisplayBackend& backend = GetDisplayBackend();
		const Platform::Rect client = backend.GetClientRect(handle);
		backend.SetPointer(client.x + x, client.y + y);
	}

	void Window::Activate()
	{
		MutexLock guard(*lock);
		GetDisplayBackend().Activate(handle);
		if (Core::GameEngine* engine = GetGameEngine()) engine->activewindow = std::static_pointer_cast<Window>(SharedFromThis());
	}

	void Window::Show()
	{
		MutexLock guard(*lock);
		hidden = false;
		const iVec2 client = ClientSize();
		// Painted before the native window is shown, so it has its content when it appears.
		Paint(0, 0, client.x, client.y);
		GetDisplayBackend().Show(handle, Platform::ShowMode::Show);
	}

	void Window::Hide()
	{
		{
			MutexLock guard(*lock);
			hidden = true;
			GetDisplayBackend().Show(handle, Platform::ShowMode::Hide);
		}
		// A key or button held while the window goes away would otherwise remain down in the
		// tables.
		ClearInputTables();
	}

	void Window::SetHidden(bool hide)
	{
		if (hide)
			Hide();
		else
			Show();
	}

	bool Window::GetHidden() const
	{
		return hidden;
	}

	bool Window::Closed()
	{
		PollEvents();
		const bool requested = closerequested;
		// A request is reported once; the next call gives false unless another has come in.
		closerequested = false;
		return requested;
	}

	void Window::RequestClose()
	{
		// Set before the event goes out, so a listener that asks Closed sees the request.
		closerequested = true;
		EmitEvent(EVENT_WINDOWCLOSE, SharedFromThis());
	}

	void Window::SetShape(int32_t x, int32_t y, int32_t width, int32_t height)
	{
		// Refreshes position and size, and so must run before the new values are stored below.
		GetSize();
		RefuseFramebufferResize(width, height);
		Platform::DisplayBackend& backend = GetDisplayBackend();
		position = iVec2(x, y);
		size = iVec2(width, height);
		if ((style & WINDOW_FULLSCREEN) != 0)
		{
			// A fullscreen window takes only a mode the display accepts, and x and y are not used
			// for its placement.
			if (!display || !backend.SetDisplayMode(display->monitor, width, height, true)) return;
			requestedsize = iVec2(width, height);
			if (minimized || maximized) backend.Show(handle, Platform::ShowMode::Restore);
			minimized = false;
			maximized = false;
			const float scale = display->scale;
			// The size in display units times the scale: 1280 by 720 at scale 1.5 covers 1920 by
			// 1080.
			backend.SetShape(handle, {display->position.x, display->position.y, int32_t(std::lround(width * scale)), int32_t(std::lround(height * scale))});
			Core::GameEngine* engine = GetGameEngine();
			// Only the engine's current fullscreen window switches the mode.
			if (engine != nullptr && engine->fullscreenwindow == handle) backend.SetDisplayMode(display->monitor, width, height, false);
		}
		else
		{
			if (minimized || maximized)
			{
				backend.Show(handle, Platform::ShowMode::Restore);
				minimized = false;
				maximized = false;
			}
			backend.SetShape(handle, {x, y, width, height});
		}
		// Reads back what the backend made of the request, which may differ from what was asked.
		GetSize();
		UpdateRects();
		Paint(0, 0, width, height);
	}

	void Window::SetShape(const iVec2& position, const iVec2& size)
	{
		SetShape(position.x, position.y, size.x, size.y);
	}

	void Window::SetSize(int32_t width, int32_t height)
	{
		if ((style & WINDOW_FULLSCREEN) != 0)
		{
			// The zeros do not move the window, as the fullscreen branch of SetShape places it at
			// the display's origin.
			SetShape(0, 0, width, height);
			return;
		}
		RefuseFramebufferResize(width, height);
		{
			MutexLock guard(*lock);
			Platform::DisplayBackend& backend = GetDisplayBackend();
			Platform::Rect rect = backend.GetWindowRect(handle);
			if ((style & WINDOW_CHILD) != 0 && GetParent())
			{
				// A child is placed in its parent's client area, so its position comes from
				// windowrect and not from the rectangle just read.
				rect.x = windowrect.x;
				rect.y = windowrect.y;
			}
			backend.SetShape(handle, {rect.x, rect.y, width, height});
		}
		UpdateRects();
	}

	void Window::SetMinSize(int32_t width, int32_t height)
	{
		minsize = iVec2(width, height);
		// The desktop limits the client area; the minimum here is the outer size.
		const iVec2 outer = GetSize();
		const iVec2 client = ClientSize();
		// Takes the frame off: with an outer size of 816 by 639 around a client area of 800 by
		// 600, a minimum of 400 by 300 becomes 384 by 261. A minimum smaller than the frame
		// becomes 0, while minsize keeps the outer values as given.
		GetDisplayBackend().SetMinSize(handle, std::max(0, width - (outer.x - client.x)), std::max(0, height - (outer.y - client.y)));
	}

	iVec2 Window::GetMinSize() const
	{
		return minsize;
	}

	void Window::Maximize()
	{
		GetDisplayBackend().Show(handle, Platform::ShowMode::Maximize);
		// At most one of the two flags is set at a time, here and in Minimize, and Restore relies
		// on them to know whether there is anything to do.
		maximized = true;
		minimized = false;
	}

	void Window::Minimize()
	{
		GetDisplayBackend().Show(handle, Platform::ShowMode::Minimize);
		minimized = true;
		maximized = false;
	}

	void Window::Restore()
	{
		if (!minimized && !maximized) return;
		GetDisplayBackend().Show(handle, Platform::ShowMode::Restore);
		minimized = false;
		maximized = false;
	}

	bool Window::GetMaximized() const
	{
		return maximized;
	}

	bool Window::GetMinimized() const
	{
		return minimized;
	}

	void Window::ShowMouse()
	{
		if (!cursorvisible)
		{
			GetDisplayBackend().SetCursorVisible(true);
			cursorvisible = true;
		}
		// Input is flushed even when the cursor was visible already.
		FlushMouse();
		FlushKeys();
	}

	void Window::HideMouse()
	{
		if (!cursorvisible) return;
		GetDisplayBackend().SetCursorVisible(false);
		cursorvisible = false;
	}

	Platform::WindowHandle Window::GetHandle() const
	{
		return handle;
	}

	std::shared_ptr<Display> Window::GetDisplay() const
	{
		return display;
	}

	// Leaves the wheel and the raw motion alone, unlike ClearMouse.
	void Window::ClearInputTables()
	{
		keydown.fill(0);
		keyhit.fill(0);
		mousedown.fill(0);
		mousehit.fill(0);
	}

	bool Window::KeyDown(int32_t key)
	{
		PollEvents();
		// A key outside the table reads as not pressed instead of indexing past the array.
		return key >= 0 && key < KEYCOUNT && keydown[key] != 0;
	}

	bool Window::KeyHit(int32_t key)
	{
		PollEvents();
		if (key < 0 || key >= KEYCOUNT) return false;
		const bool hit = keyhit[key] != 0;
		// Reading uses up the hit, so of two callers asking for the same key only the first is
		// told.
		keyhit[key] = 0;
		return hit;
	}

	bool Window::MouseDown(int32_t button)
	{
		PollEvents();
		return button >= 0 && button < BUTTONCOUNT && mousedown[button] != 0;
	}

	bool Window::MouseHit(int32_t button)
	{
		PollEvents();
		if (button < 0 || button >= BUTTONCOUNT) return false;
		const bool hit = mousehit[button] != 0;
		mousehit[button] = 0;
		return hit;
	}

	void Window::ClearKeys()
	{
		keydown.fill(0);
		keyhit.fill(0);
	}

	void Window::ClearMouse()
	{
		MutexLock guard(*lock);
		rawmotion = Vec2();
		mousedown.fill(0);
		mousehit.fill(0);
		wheel = 0;
	}

	// Polls first so that waiting messages reach the tables and are wiped with them; cleared
	// without polling, old presses would turn up at the next query.
	void Window::FlushKeys()
	{
		PollEvents();
		ClearKeys();
	}

	void Window::FlushMouse()
	{
		PollEvents();
		ClearMouse();
	}

	void Window::PollEvents()
	{
		Core::GameEngine* engine = GetGameEngine();
		if (engine == nullptr) return;
		// Runs outside the lock, unlike the pump below.
		if (engine->pumphook) engine->pumphook();
		{
			MutexLock guard(*lock);
			// Timers and work handed over are messages of this thread too, as the display's are.
			engine->GetPump().Pump(0);
		}
		// A kid may be dropped by a listener while we go through them.
		const std::vector<std::shared_ptr<Window>> current = kids;
		// The lock is released by now, and the copied list keeps each kid alive until its turn is
		// over.
		for (const auto& kid : current) kid->PollEvents();
	}

	void Window::WaitWindowMessage()
	{
		Core::GameEngine* engine = GetGameEngine();
		if (engine == nullptr) return;
		// Takes no window lock, so other threads can use the window while the pump runs.
		engine->GetPump().Pump(-1);
	}

	std::shared_ptr<Window> CreateWindow(const WString& title, int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Display> display, int32_t style)
	{
		if (!display)
		{
			const auto displays = GetDisplays();
			if (displays.empty()) return nullptr;
			// Without a display given, the first one listed is used; with none at all no window is
			// made.
			display = displays.front();
		}
		// Shared from the start, because Initialize asks the object for its own shared pointer. If
		// it fails, the object is dropped on return.
		auto window = std::make_shared<Window>();
		if (!window->Initialize(display, title, x, y, width, height, style, nullptr)) return nullptr;
		return window;
	}

	std::shared_ptr<Window> CreateWindow(const WString& title, int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Window> parent, int32_t style)
	{
		// A window with a parent uses the parent's display, and only without one the first in the
		// list.
		std::shared_ptr<Display> display = parent ? parent->display : nullptr;
		if (!display)
		{
			const auto displays = GetDisplays();
			if (displays.empty()) return nullptr;
			display = displays.front();
		}
		auto window = std::make_shared<Window>();
		if (!window->Initialize(display, title, x, y, width, height, style, parent)) return nullptr;
		return window;
	}

	bool RegisterWindowClasses()
	{
		Core::GameEngine* engine = GetGameEngine();
		if (engine == nullptr) return false;
		// The desktop knows windows by the class names each native window carries; nothing to
		// register beyond making sure the backend is up.
		engine->GetDisplayBackend();
		engine->windowclassesregistered = true;
		return true;
	}

	std::shared_ptr<Window> ActiveWindow()
	{
		Core::GameEngine* engine = GetGameEngine();
		if (engine == nullptr) return nullptr;
		// Asks the backend who has the focus rather than reading the engine's activewindow. A
		// focus on a window that is not in the engine's list gives null.
		const Platform::WindowHandle focus = engine->GetDisplayBackend().GetFocus();
		if (focus == 0) return nullptr;
		for (const auto& entry : engine->windows)
		{
			std::shared_ptr<Window> window = entry.lock();
			if (window && window->handle == focus) return window;
		}
		return nullptr;
	}

	iVec2 TransformCoord(const iVec2& point, const std::shared_ptr<Window>& from, const std::shared_ptr<Window>& to)
	{
		return TransformCoord(point.x, point.y, from, to);
	}

	// Goes by way of desktop coordinates, which a null window stands for. From a client area at
	// 100, 100 to one at 300, 150, the point 250, 80 becomes 350, 180 and then 50, 30.
	iVec2 TransformCoord(int32_t x, int32_t y, const std::shared_ptr<Window>& from, const std::shared_ptr<Window>& to)
	{
		if (!from && !to) return iVec2(x, y);
		Platform::DisplayBackend& backend = GetDisplayBackend();
		if (from)
		{
			const Platform::Rect client = backend.GetClientRect(from->handle);
			x += client.x;
			y += client.y;
		}
		if (to)
		{
			const Platform::Rect client = backend.GetClientRect(to->handle);
			x -= client.x;
			y -= client.y;
		}
		return iVec2(x, y);
	}

	void DispatchWindowMessage(const Platform::WindowMessage& message)
	{
		Core::GameEngine* engine = FindGameEngine();
		if (engine == nullptr) return;
		auto found = engine->windowmap.find(message.window);
		if (found == engine->windowmap.end()) return;
		// Holding a shared pointer keeps the window alive through ProcessMessage, even if handling
		// the message drops its last other owner. Messages for unknown or expired windows are
		// ignored.
		std::shared_ptr<Window> window = found->second.lock();
		if (!window) return;
		window->ProcessMessage(message);
	}
}
