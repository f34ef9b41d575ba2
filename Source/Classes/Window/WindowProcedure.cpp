/*
 * Turns platform window messages into changes of a window's state and into events. ProcessMessage
 * picks a case by message kind, updates the fields for size, focus, buttons and keys, then reports
 * through EmitEvent or, where interfaces must react too, through EmitWindowEvent. Mouse moves also
 * go to child windows, and UpdateRects keeps the cached rectangles that layout depends on. The
 * size and move cases leave flags that the end of a drag reads, so the drag cases work as a pair.
 */
#include <cmath>

#include "../Assets/Framebuffer.h"
#include "../Core/GameEngine.h"
#include "../Core/Mutex.h"
#include "../GUI/Interface.h"
#include "Display.h"
#include "Event.h"
#include "Painter.h"
#include "Window.h"

// The window procedure: what each desktop message does to a window, its input state and the
// event queue. Listeners and the queue see a window event before anything painted on the window.

namespace Orvex
{
	namespace
	{
		// One part in 96: a density of 96 gives scale 1.0 and 144 gives 1.5.
		constexpr float PROCEDURE_DPISCALE = 0.010416667f;

		// Button numbers index the mouse arrays directly, so the button cases test them here
		// before touching any. Slot 0 is refused as well.
		bool ValidButton(int32_t button)
		{
			return button >= 1 && button < Window::BUTTONCOUNT;
		}

		using Platform::MessageKind;
	}

	void Window::EmitWindowEvent(int32_t id, int32_t data, int32_t x, int32_t y, int32_t width, int32_t height)
	{
		// This reference keeps the window alive until the last handler has returned, even if one
		// of them drops it.
		std::shared_ptr<Object> self = SharedFromThis();
		EmitEvent(id, self, data, x, y, width, height);
		// A copy: a widget's handler may attach or drop interfaces.
		const std::vector<std::shared_ptr<Interface>> current = interfaces;
		for (const auto& ui : current)
		{
			// Visibility is read at the moment of delivery, so an interface hidden by an earlier
			// handler in this loop gets nothing.
			if (!ui->GetHidden()) ui->ProcessEvent(id, self, data, x, y, width, height);
		}
		const std::shared_ptr<Framebuffer> target = framebuffer.lock();
		if (!target) return;
		// The entries are weak, so an interface destroyed by a handler during the loop fails to
		// lock and is skipped.
		const std::vector<std::weak_ptr<Interface>> drawn = target->interfaces;
		for (const auto& entry : drawn)
		{
			const auto ui = entry.lock();
			if (ui && !ui->GetHidden()) ui->ProcessEvent(id, self, data, x, y, width, height);
		}
	}

	void Window::UpdateRects()
	{
		// Held to the end of the function, so the UpdateLayout calls below run under the lock too.
		MutexLock guard(*lock);
		Platform::DisplayBackend& backend = GetDisplayBackend();
		windowrect = backend.GetWindowRect(handle);
		std::shared_ptr<Window> owner = GetParent();
		// A child's position is kept relative to its parent's client area: outer x 250 with the
		// parent's client at 200 is stored as 50.
		if ((style & WINDOW_CHILD) != 0 && owner)
		{
			const Platform::Rect parentclient = backend.GetClientRect(owner->handle);
			windowrect.x -= parentclient.x;
			windowrect.y -= parentclient.y;
		}
		const Platform::Rect oldclient = clientrect;
		clientrect = backend.GetClientRect(handle);
		// The new rectangle is already stored here. A pure move ends at this point, since layout
		// is redone only for a new client size.
		if (clientrect.width == oldclient.width && clientrect.height == oldclient.height) return;
		// A copy: laying out may attach or drop interfaces.
		const std::vector<std::shared_ptr<Interface>> current = interfaces;
		for (const auto& ui : current)
		{
			if (!ui->GetHidden()) ui->UpdateLayout();
		}
	}

	// Each visible kid gets the move in its own coordinates. It is sent through EmitWindowEvent,
	// not ProcessMessage, so it goes down one level only and leaves the kid's lastpointer alone.
	void Window::ForwardMouseMoveToKids(int32_t x, int32_t y)
	{
		std::shared_ptr<Window> self = std::static_pointer_cast<Window>(SharedFromThis());
		const std::vector<std::shared_ptr<Window>> current = kids;
		for (const auto& kid : current)
		{
			if (kid->hidden) continue;
			const iVec2 at = TransformCoord(x, y, self, kid);
			kid->EmitWindowEvent(EVENT_MOUSEMOVE, 0, at.x, at.y, 0, 0);
		}
	}

	void Window::ProcessMessage(const Platform::WindowMessage& message)
	{
		Core::GameEngine* engine = GetGameEngine();
		if (engine == nullptr) return;
		Platform::DisplayBackend& backend = engine->GetDisplayBackend();
		std::shared_ptr<Window> self = std::static_pointer_cast<Window>(SharedFromThis());
		const bool fullscreen = (style & WINDOW_FULLSCREEN) != 0;

		// Linux has no desktop-wide keyboard hook to install: only the wish is tracked.
		hookinstalled = hookwanted;

		switch (message.kind)
		{
		case MessageKind::Move:
			// While minimized, the window keeps the rectangles it had before.
			if (!minimized) UpdateRects();
			moved = true;
			// The false holds this back from the queue. The moved flag makes ExitSizeMove send a
			// further move event once the drag ends.
			EmitEvent(Event(EVENT_WINDOWMOVE, self, 0, iVec2(message.x, message.y), iVec2(0, 0), nullptr, WString()), false);
			break;

		case MessageKind::Size:
			UpdateRects();
			// Minimizing leaves size unchanged and sends no size event, so the last real size
			// survives until the window returns.
			if (message.data == Platform::SIZE_MINIMIZED)
			{
				minimized = true;
				maximized = false;
			}
			else if (message.data == Platform::SIZE_MAXIMIZED)
			{
				maximized = true;
				minimized = false;
				size = iVec2(message.width, message.height);
				EmitEvent(EVENT_WINDOWSIZE, self, 0, 0, 0, message.width, message.height);
			}
			else
			{
				minimized = false;
				maximized = false;
				const iVec2 client(message.width, message.height);
				// The first plain size report only records the size; there is no earlier one to
				// compare it with, so no event goes out.
				if (!firstsizeseen)
					firstsizeseen = true;
				else if (client != size)
				{
					size = client;
					// Remembers a change even if it is undone: dragging from 800 to 900 and back
					// to 800 still makes ExitSizeMove report a size.
					sized = true;
					// During a user move or resize only listeners follow the size.
					EmitEvent(Event(EVENT_WINDOWSIZE, self, 0, iVec2(0, 0), client, nullptr, WString()), !insizemove);
				}
				size = client;
			}
			break;

		case MessageKind::Activate:
			// hookinstalled was copied before the switch, so it follows this wish only at the next
			// message.
			if (fullscreen) hookwanted = true;
			break;

		case MessageKind::SetFocus:
		{
			if (fullscreen)
			{
				hookwanted = true;
				if (engine->fullscreenwindow != handle && display)
				{
					// The second call runs only if the first succeeds, and the engine records this
					// window as the fullscreen one only after both. KillFocus relies on that
					// record to decide whether a mode must be restored.
					if (backend.SetDisplayMode(display->monitor, requestedsize.x, requestedsize.y, true) && backend.SetDisplayMode(display->monitor, requestedsize.x, requestedsize.y, false)) engine->fullscreenwindow = handle;
				}
			}
			std::shared_ptr<Window> previous = engine->focuswindow.lock();
			// Focus arriving at the window that already has it sends nothing. Otherwise both
			// engine pointers change first, so handlers of either event already find the new
			// window there.
			if (previous != self)
			{
				engine->focuswindow = self;
				engine->activewindow = self;
				// Empty when KillFocus has already reset the pointer, which spares the old window
				// a second deactivation.
				if (previous) EmitEvent(EVENT_WINDOWDEACTIVATE, previous);
				EmitEvent(EVENT_WINDOWACTIVATE, self);
			}
			break;
		}

		case MessageKind::KillFocus:
			if (fullscreen)
			{
				hookwanted = false;
				if (engine->fullscreenwindow == handle)
				{
					engine->fullscreenwindow = 0;
					if (display) backend.RestoreDisplayMode(display->monitor);
				}
				// A fullscreen window steps out of the way when it loses focus, whether or not it
				// had changed the display mode.
				backend.Show(handle, Platform::ShowMode::Minimize);
				minimized = true;
			}
			// Coming back later is a new activation.
			if (engine->focuswindow.lock() == self) engine->focuswindow.reset();
			EmitWindowEvent(EVENT_WINDOWDEACTIVATE, 0, 0, 0, 0, 0);
			// A key or button released while another window has focus is not reported here, so
			// held state must not outlive the focus. Clearing after the event lets its handlers
			// still see the old state.
			ClearKeys();
			ClearMouse();
			break;

		case MessageKind::Paint:
			// The render thread presents into a framebuffer's window: nothing is painted over it.
			if (!framebuffer.expired()) break;
			UpdateRects();
			paintedduringdrag = true;
			if (message.width > 0 && message.height > 0) Paint(message.x, message.y, message.width, message.height);
			break;

		case MessageKind::Close:
			// Nothing is destroyed here; the request is only noted and announced.
			closerequested = true;
			EmitEvent(EVENT_WINDOWCLOSE, self);
			break;

		case MessageKind::MouseMove:
			// A message that repeats the last position is dropped before any event or tracking
			// change.
			if (iVec2(message.x, message.y) == lastpointer) break;
			lastpointer = iVec2(message.x, message.y);
			EmitWindowEvent(EVENT_MOUSEMOVE, 0, message.x, message.y, 0, 0);
			ForwardMouseMoveToKids(message.x, message.y);
			mousetracking = true;
			break;

		case MessageKind::MouseLeave:
		{
			// Only a window the pointer was seen in can be left.
			if (!mousetracking) break;
			EmitWindowEvent(EVENT_MOUSELEAVE, 0, message.x, message.y, 0, 0);
			// After the leave comes one more move at the current pointer position. Kids get only
			// this move, not the leave itself.
			const iVec3 pointer = GetMousePosition();
			EmitWindowEvent(EVENT_MOUSEMOVE, 0, pointer.x, pointer.y, 0, 0);
			ForwardMouseMoveToKids(pointer.x, pointer.y);
			mousetracking = false;
			break;
		}

		case MessageKind::ButtonDown:
		{
			const int32_t button = message.data;
			if (!ValidButton(button)) break;
			// A window with a parent and no title bar does not take activation on a click, so
			// focus stays where it was.
			const bool popupkid = GetParent() != nullptr && (style & WINDOW_TITLEBAR) == 0;
			if (!popupkid && backend.GetFocus() != handle) backend.Activate(handle);
			mousedown[button] = 1;
			EmitWindowEvent(EVENT_MOUSEDOWN, button, message.x, message.y, 0, 0);
			mousehit[button] = 1;
			keyhit[button] = 1;
			// A DoubleClick message arms this. With a limit of 500 and a double click at time
			// 1000, a press on the same pixel at 1400 is a triple click and one at 1600 is not.
			// Disarming makes a fourth press an ordinary one.
			if (doubleclickarmed[button] && doubleclickposition[button] == iVec2(message.x, message.y) && message.time - doubleclicktime[button] <= backend.GetDoubleClickTime())
			{
				doubleclickarmed[button] = false;
				doubleclicktime[button] = 0;
				EmitWindowEvent(EVENT_TRIPLECLICK, button, message.x, message.y, 0, 0);
			}
			break;
		}

		case MessageKind::ButtonUp:
		{
			const int32_t button = message.data;
			if (!ValidButton(button)) break;
			mousedown[button] = 0;
			EmitWindowEvent(EVENT_MOUSEUP, button, message.x, message.y, 0, 0);
			break;
		}

		case MessageKind::DoubleClick:
		{
			const int32_t button = message.data;
			if (!ValidButton(button)) break;
			doubleclickposition[button] = iVec2(message.x, message.y);
			doubleclicktime[button] = message.time;
			doubleclickarmed[button] = true;
			// A double click is a press as well, so listeners get the plain press first.
			EmitWindowEvent(EVENT_MOUSEDOWN, button, message.x, message.y, 0, 0);
			EmitWindowEvent(EVENT_DOUBLECLICK, button, message.x, message.y, 0, 0);
			mousedown[button] = 1;
			mousehit[button] = 1;
			break;
		}

		case MessageKind::Wheel:
		{
			// Notches towards the user count up; parts of a notch are dropped.
			const int32_t notches = -(message.data / 120);
			// Data of -250 gives 2 notches. Data of 100 gives 0, and the event is still sent.
			wheel += notches;
			// The wheel position shares the origin of this rectangle, so subtracting its corner
			// gives client coordinates.
			const Platform::Rect client = backend.GetClientRect(handle);
			EmitWindowEvent(EVENT_MOUSEWHEEL, notches, message.x - client.x, message.y - client.y, 0, 0);
			break;
		}

		case MessageKind::KeyDown:
		{
			const int32_t key = message.data;
			// A key outside the array has no stored state, so each of its messages counts as a
			// fresh press and never as a repeat.
			const bool known = key >= 0 && key < KEYCOUNT;
			if (!known || keydown[key] == 0)
			{
				if (known)
				{
					keydown[key] = 1;
					keyhit[key] = 1;
				}
				EmitWindowEvent(EVENT_KEYDOWN, key, 0, 0, 0, 0);
			}
			else
			{
				EmitWindowEvent(EVENT_KEYREPEAT, key, 0, 0, 0, 0);
			}
			break;
		}

		case MessageKind::KeyUp:
		{
			const int32_t key = message.data;
			if (key >= 0 && key < KEYCOUNT) keydown[key] = 0;
			EmitWindowEvent(EVENT_KEYUP, key, 0, 0, 0, 0);
			break;
		}

		case MessageKind::Char:
		{
			// Printable characters, and the control characters that edit text: copy, backspace,
			// paste, cut, undo. Tab, Enter and Escape come as keys only.
			const int32_t code = message.data;
			if (code >= 32 || code == 3 || code == 8 || code == 22 || code == 24 || code == 26) EmitWindowEvent(EVENT_KEYCHAR, code, 0, 0, 0, 0);
			break;
		}

		case MessageKind::RawMotion:
		{
			// Motion adds up under the lock until it is read elsewhere; no event is sent for it.
			MutexLock guard(*lock);
			rawmotion.x += message.dx;
			rawmotion.y += message.dy;
			break;
		}

		case MessageKind::NonClientButtonDown:
			EmitWindowEvent(EVENT_WINDOWDRAGBEGIN, 0, 0, 0, 0, 0);
			break;

		case MessageKind::EnterSizeMove:
			// The start values and cleared flags belong to this drag alone; ExitSizeMove compares
			// against them.
			dragstartsize = GetSize();
			dragstartposition = GetPosition();
			insizemove = true;
			paintedduringdrag = false;
			moved = false;
			sized = false;
			EmitWindowEvent(EVENT_WINDOWDRAGBEGIN, 0, 0, 0, 0, 0);
			break;

		case MessageKind::ExitSizeMove:
		{
			insizemove = false;
			EmitWindowEvent(EVENT_WINDOWDRAGEND, 0, 0, 0, 0, 0);
			const iVec2 nowsize = GetSize();
			const iVec2 nowposition = GetPosition();
			if (nowsize != dragstartsize || sized)
			{
				size = nowsize;
				EmitEvent(EVENT_WINDOWSIZE, self, 0, nowposition.x, nowposition.y, nowsize.x, nowsize.y);
			}
			if (nowposition != dragstartposition || moved)
			{
				position = nowposition;
				EmitEvent(EVENT_WINDOWMOVE, self, 0, nowposition.x, nowposition.y);
			}
			// However many paints came during the drag, one event covering the whole client area
			// stands for them.
			if (paintedduringdrag)
			{
				const iVec2 client = ClientSize();
				EmitEvent(EVENT_WINDOWPAINT, self, 0, 0, 0, client.x, client.y);
			}
			break;
		}

		case MessageKind::DpiChanged:
		{
			// The display the window now mostly lies on takes the new density.
			const Platform::Rect outer = backend.GetWindowRect(handle);
			const auto displays = GetDisplays();
			// The centre decides: an outer rectangle at x 100 and 800 wide is looked up at x 500.
			// If no display holds that point, the first one serves.
			std::shared_ptr<Display> nearest = GetDisplayAtPoint(outer.x + outer.width / 2, outer.y + outer.height / 2);
			if (!nearest && !displays.empty()) nearest = displays.front();
			const float scale = float(message.data) * PROCEDURE_DPISCALE;
			if (nearest)
			{
				nearest->dpi = uint32_t(message.data);
				nearest->scale = scale;
				display = nearest;
			}
			// Default fonts and measured text widths belong to the old scale.
			if (painter != nullptr) painter->ScaleChanged();
			// The event carries the scale as a rounded percentage, so 144 arrives as 150.
			EmitEvent(EVENT_WINDOWDPICHANGED, self, int32_t(std::lround(scale * 100.0f)), message.x, message.y, message.width, message.height);
			break;
		}
		}
	}
}
