#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The desktop as the engine sees it: monitors, native windows and the messages they receive.
// Two backends stand behind it: X11 when a display can be opened, and a headless one that
// simulates monitors, windows, focus and time (tests drive it through HeadlessDisplay.h).
//
// Native events become neutral WindowMessages handed to one handler (the engine's window
// procedure), so every input case can be produced without a display. Dispatch runs on the main
// thread only; the backend's descriptor is serviced by the main-thread pump (EventPump::Watch).
//
// Presenting pixels: a window shows whatever image was last handed to Present. A painter keeps a
// 32-bit image of the window's client size (one uint32_t per pixel, 0xAARRGGBB in native byte
// order, i.e. B, G, R, A in memory: cairo's CAIRO_FORMAT_ARGB32/RGB24 layout) and, when a Paint
// message arrives or it has drawn something, calls
//     backend.Present(handle, pixels, width, height, stride, x, y, w, h);
// with the part of the image that changed (the whole client area when w or h is 0). Alpha is
// ignored: windows are opaque. The X11 backend puts the rectangle on screen with XPutImage; the
// headless backend keeps a copy that tests read back with GetPresented.
namespace Orvex::Platform
{
	// A native window: the X window id, or the headless backend's counter. 0 is no window.
	using WindowHandle = uint64_t;

	struct Rect
	{
		int32_t x = 0;
		int32_t y = 0;
		int32_t width = 0;
		int32_t height = 0;

		bool operator==(const Rect& other) const = default;
		bool Contains(int32_t px, int32_t py) const { return px >= x && py >= y && px < x + width && py < y + height; }
	};

	struct Monitor
	{
		// Stable while the monitor stays connected (X11: the RandR monitor's name atom).
		uint64_t handle = 0;
		std::string name;
		Rect rect;
		// The desktop without panels and docks; the whole monitor when nothing reserves space.
		Rect workarea;
		bool primary = false;
		// Effective dots per inch; 96 is scale 1.
		uint32_t dpi = 96;
	};

	struct DisplayMode
	{
		int32_t width = 0;
		int32_t height = 0;
		int32_t refresh = 0;
		int32_t bitsperpixel = 32;
	};

	// What a window looks like and where it lives. Positions are screen coordinates, except for
	// child windows, which are placed in their parent's client coordinates.
	struct WindowSpec
	{
		std::string title; // UTF-8
		std::string classname;
		int32_t x = 0;
		int32_t y = 0;
		int32_t width = 0;
		int32_t height = 0;
		WindowHandle parent = 0;
		// Inside the parent's client area; otherwise a parent only owns the window (kept above it).
		bool child = false;
		bool titlebar = false;
		bool resizable = false;
		// Covers its monitor without decoration.
		bool fullscreen = false;
		// No task-bar entry (frameless windows).
		bool toolwindow = false;
	};

	enum class MessageKind : int32_t
	{
		Move, // position = new client-area origin (screen coordinates)
		Size, // data = SIZE_RESTORED, SIZE_MINIMIZED or SIZE_MAXIMIZED; size = client size
		Activate,
		SetFocus,
		KillFocus,
		Paint, // position, size = the client rectangle to repaint
		Close, // the user asked to close the window
		MouseMove, // position = pointer in client coordinates
		MouseLeave,
		ButtonDown, // data = button (1 left, 2 right, 4 middle, 6 first extra, 5 second extra)
		ButtonUp,
		DoubleClick, // the second press of a double click, in place of its ButtonDown
		Wheel, // data = delta in 1/120 notches, positive away from the user; position = screen
		KeyDown, // data = key code; sent again for auto-repeat, without KeyUp in between
		KeyUp,
		Char, // data = the character's code point (control characters included)
		RawMotion, // motion = relative pointer motion, unaccelerated
		NonClientButtonDown, // a button pressed on the frame
		EnterSizeMove, // the user started moving or sizing the window
		ExitSizeMove,
		DpiChanged // data = new dots per inch; position, size = suggested window rectangle
	};

	inline constexpr int32_t SIZE_RESTORED = 0;
	inline constexpr int32_t SIZE_MINIMIZED = 1;
	inline constexpr int32_t SIZE_MAXIMIZED = 2;

	struct WindowMessage
	{
		MessageKind kind = MessageKind::Move;
		WindowHandle window = 0;
		int32_t data = 0;
		int32_t x = 0;
		int32_t y = 0;
		int32_t width = 0;
		int32_t height = 0;
		float dx = 0;
		float dy = 0;
		// Milliseconds on the backend's clock (Millisecs), for click timing.
		uint64_t time = 0;
	};

	enum class ShowMode : int32_t
	{
		Hide,
		Show, // shown without activation
		Maximize,
		Minimize,
		Restore
	};

	// Cursor shapes, as Window::SetCursor numbers them (1 arrow ... 12); 0 is none.
	inline constexpr int32_t CURSOR_COUNT = 13;

	class DisplayBackend
	{
	public:
		using MessageHandler = std::function<void(const WindowMessage&)>;

		virtual ~DisplayBackend();

		// "x11" or "headless".
		virtual const char* GetName() const = 0;
		// The backend's own Xlib connection (a Display*) for the window-system calls of graphics
		// APIs; null for a backend without one.
		virtual void* GetNativeDisplay() { return nullptr; }

		// Monitors in the desktop's order; empty when there is none.
		virtual std::vector<Monitor> GetMonitors() = 0;
		// The modes the display device offers (the same list for every monitor).
		virtual std::vector<DisplayMode> GetDisplayModes() = 0;
		// Switches the monitor to a mode of the given size for fullscreen use; false when the
		// device refuses (test only: nothing changes).
		virtual bool SetDisplayMode(uint64_t monitor, int32_t width, int32_t height, bool testonly) = 0;
		// Back to the mode the monitor had before the first switch.
		virtual void RestoreDisplayMode(uint64_t monitor) = 0;

		virtual WindowHandle CreateWindow(const WindowSpec& spec) = 0;
		virtual void DestroyWindow(WindowHandle window) = 0;
		virtual void SetTitle(WindowHandle window, const std::string& title) = 0;
		// The outer rectangle (frame included) in screen coordinates, or in the parent's client
		// coordinates for a child window.
		virtual void SetShape(WindowHandle window, const Rect& outer) = 0;
		// The outer rectangle in screen coordinates.
		virtual Rect GetWindowRect(WindowHandle window) = 0;
		// The client area in screen coordinates.
		virtual Rect GetClientRect(WindowHandle window) = 0;
		virtual void Show(WindowHandle window, ShowMode mode) = 0;
		// Raises the window and gives it the keyboard focus.
		virtual void Activate(WindowHandle window) = 0;
		// The window holding the keyboard focus, 0 when none of ours does.
		virtual WindowHandle GetFocus() = 0;
		virtual void SetEnabled(WindowHandle window, bool enabled) = 0;
		// Moves a window under another parent (0: the desktop), keeping it where it is on screen.
		virtual void SetParent(WindowHandle window, WindowHandle parent, bool child) = 0;
		// The smallest client size the user can drag the window to.
		virtual void SetMinSize(WindowHandle window, int32_t width, int32_t height) = 0;
		// Requests Paint messages for a client rectangle.
		virtual void Invalidate(WindowHandle window, const Rect& rect) = 0;
		// Puts part of a client-sized image on screen (see the top of this file).
		virtual void Present(WindowHandle window, const uint32_t* pixels, int32_t width, int32_t height, int32_t stride, const Rect& part) = 0;

		// Finds a top-level window of any program on this desktop whose title is exactly title
		// (UTF-8), maps it again when it is iconified or unmapped, raises it and gives it the
		// keyboard focus. False when there is none.
		virtual bool ActivateWindowByTitle(const std::string& title) = 0;
		// Asks the desktop to draw the window's frame in its dark variant.
		virtual void SetDarkFrame(WindowHandle window, bool dark) = 0;

		// Shape 1 to 12 of Window::SetCursor for the pointer over the window.
		virtual void SetCursor(WindowHandle window, int32_t shape) = 0;
		// The pointer is hidden over every window of the process while hidden.
		virtual void SetCursorVisible(bool visible) = 0;
		// Pointer position in screen coordinates.
		virtual bool GetPointer(int32_t& x, int32_t& y) = 0;
		virtual void SetPointer(int32_t x, int32_t y) = 0;
		// Asks for RawMotion messages; false when the device cannot deliver them.
		virtual bool EnableRawMotion() = 0;
		// Longest time between the clicks of a double click, in milliseconds.
		virtual uint32_t GetDoubleClickTime() = 0;
		// The clock that stamps messages.
		virtual uint64_t Millisecs() = 0;

		// The descriptor the pump watches, -1 when there is none.
		virtual int GetDescriptor() = 0;
		// Whether messages wait that the descriptor may not show (already read from it).
		virtual bool HasPending() = 0;
		// Hands every waiting message to the handler, in order. Returns whether there was any.
		virtual bool Dispatch() = 0;

		void SetHandler(MessageHandler handler) { this->handler = std::move(handler); }

	protected:
		MessageHandler handler;
		void Deliver(const WindowMessage& message)
		{
			if (handler) handler(message);
		}
	};

	// Turns presses into presses and double clicks as the desktop does: a press of the same
	// button within the double-click time and a few pixels of the previous press that was not
	// itself the second click of a pair is a double click.
	class ClickTracker
	{
		WindowHandle window = 0;
		int32_t button = 0;
		int32_t x = 0;
		int32_t y = 0;
		uint64_t time = 0;
		bool armed = false;

	public:
		// The kind to deliver for a press: ButtonDown or DoubleClick.
		MessageKind Press(WindowHandle window, int32_t button, int32_t x, int32_t y, uint64_t time, uint32_t doubleclicktime);
	};

	// Xlib serves a connection to more than one thread (the render thread presents through the
	// backend's while the main thread pumps it) only when told so before its first connection.
	// Every connection the engine opens calls this first; later calls do nothing.
	void PrepareXlibThreads();
	// X11 when a display can be opened, else headless.
	std::unique_ptr<DisplayBackend> CreateDisplayBackend();
	// Null when no display can be opened.
	std::unique_ptr<DisplayBackend> CreateX11DisplayBackend(const char* name = nullptr);
}
