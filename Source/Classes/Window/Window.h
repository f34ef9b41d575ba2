#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "../Core/Object.h"
#include "../Core/String.h"
#include "../Core/WString.h"
#include "../Math/Vec2.h"
#include "../Math/iVec2.h"
#include "../Math/iVec3.h"
#include "../Math/iVec4.h"
#include "../../Platform/Display.h"

namespace Orvex
{
	class Display;
	class Font;
	class Framebuffer;
	class Interface;
	class Mutex;
	class Painter;
	class Widget;

	// Style flags of CreateWindow.
	enum WindowStyle : int32_t
	{
		WINDOW_TITLEBAR = 1, // caption; without it a frameless window with no task-bar entry
		WINDOW_RESIZABLE = 2,
		WINDOW_HIDDEN = 64, // neither shown nor activated at creation
		WINDOW_ACCEPTFILES = 128, // kept in the style, nothing more
		WINDOW_CENTER = 512, // centred on the display (not with WINDOW_FULLSCREEN)
		WINDOW_FULLSCREEN = 1024, // the display switches to the window's size, which covers it
		WINDOW_CHILD = 4096, // with a parent: inside the parent's client area
		WINDOW_CLIENTCOORDS = 32768, // width and height are the client area's (not with WINDOW_FULLSCREEN)
		WINDOW_DEFAULT = WINDOW_TITLEBAR | WINDOW_CENTER | WINDOW_CLIENTCOORDS
	};

	// A desktop window. Made by CreateWindow, alive while anyone holds it (its parent holds its
	// kids); closing it only raises the close request, dropping the last reference destroys it.
	// Everything runs on the main thread, except the geometry queries, which take the window's
	// lock so a render thread may ask for the client size.
	class Window : public Object
	{
	public:
		static constexpr int32_t KEYCOUNT = 256;
		static constexpr int32_t BUTTONCOUNT = 7;

		// Fullscreen keyboard capture wanted and in place. Linux grants no global keyboard hook,
		// so only the wish is kept.
		bool hookwanted = false;
		bool hookinstalled = false;
		// Set between the start and the end of a user move or resize.
		bool paintedduringdrag = false;
		iVec2 dragstartposition;
		iVec2 dragstartsize;
		bool moved = false;
		bool sized = false;
		bool firstsizeseen = false;
		bool insizemove = false;
		// Cached window rectangle (position on the screen, outer size).
		iVec2 position;
		iVec2 size;
		// Width and height given at creation or by SetShape; a fullscreen window's mode.
		iVec2 requestedsize;
		iVec2 creationposition;
		iVec2 minsize;
		std::shared_ptr<Display> display;
		float displayscale = 1;
		bool cursorvisible = true;
		int32_t cursor = 0;
		Platform::WindowHandle handle = 0;
		// Window rectangle (screen, or the parent's client coordinates for a child window) and
		// client rectangle (screen).
		Platform::Rect windowrect;
		Platform::Rect clientrect;
		std::shared_ptr<Mutex> lock;
		bool mousetracking = false;
		std::weak_ptr<Window> parent;
		std::vector<std::shared_ptr<Window>> kids;
		// The GUIs drawn on the window, in attachment order; they get its events after the queue.
		std::vector<std::shared_ptr<Interface>> interfaces;
		// The render target made for the window, if any; it holds the window, not the reverse.
		std::weak_ptr<Framebuffer> framebuffer;
		// Last double click per button: position and time (backend clock), for triple clicks.
		std::array<iVec2, BUTTONCOUNT> doubleclickposition{};
		std::array<uint64_t, BUTTONCOUNT> doubleclicktime{};
		// A recorded double click that a third press may still turn into a triple click.
		std::array<bool, BUTTONCOUNT> doubleclickarmed{};
		iVec2 lastpointer{-1, -1};
		Vec2 rawmotion;
		int32_t style = 0;
		bool hidden = false;
		bool closerequested = false;
		bool minimized = false;
		bool maximized = false;
		std::array<uint8_t, KEYCOUNT> keydown{};
		std::array<uint8_t, KEYCOUNT> keyhit{};
		std::array<uint8_t, BUTTONCOUNT> mousedown{};
		std::array<uint8_t, BUTTONCOUNT> mousehit{};
		int32_t wheel = 0;
		WString title;
		// Distances of a child window to its parent's client edges at creation.
		int32_t marginleft = 0;
		int32_t marginright = 0;
		int32_t margintop = 0;
		int32_t marginbottom = 0;

		Window();
		~Window() override;

		void debug(lua_State* L) const override;
		// "WindowClass", "CreateWindow", "ActiveWindow", the cast "Window" and the WINDOW_, KEY_
		// and MOUSE_ constants.
		static void BindClass(lua_State* L);

		virtual bool Initialize(std::shared_ptr<Display> display, const WString& title, int32_t x, int32_t y, int32_t width, int32_t height, int32_t style, std::shared_ptr<Window> parent);
		virtual void Enable();
		virtual void Disable();
		virtual void SetText(const WString& text);
		virtual WString GetText() const;
		virtual std::shared_ptr<Window> GetParent() const;
		// Refused (nothing happens) when the new parent is the window itself or one of its kids.
		virtual void SetParent(std::shared_ptr<Window> parent);
		// Raw pointer motion since the last FlushMouse, divided by divisor.
		virtual Vec2 GetMouseMotion(int32_t divisor);
		virtual void SetCursor(int32_t cursor);
		// Paints a client rectangle: the back buffer grows to the client size, drawing is held
		// inside the rectangle, EVENT_WINDOWPAINT goes to the listeners, the queue and then
		// whatever draws the window, and the rectangle of the back buffer is put on screen. A paint
		// asked for while one draws (something polled the messages meanwhile) runs once it is over.
		virtual void Paint(int32_t x, int32_t y, int32_t width, int32_t height);
		// Widths of invisible resize borders (left, top, right, bottom); none on this desktop.
		virtual iVec4 GetFrameMargins();
		virtual iVec2 GetSize();
		virtual iVec2 ClientSize();
		virtual iVec2 GetPosition();
		// Null when the window has none, or it has gone.
		virtual std::shared_ptr<Framebuffer> GetFramebuffer() const;
		// Pointer in client coordinates and the accumulated wheel.
		virtual iVec3 GetMousePosition();
		virtual void SetMousePosition(const iVec2& position);
		virtual void SetMousePosition(int32_t x, int32_t y);

		void Activate();
		void Show();
		void Hide();
		void SetHidden(bool hidden);
		bool GetHidden() const;
		// Whether a close was requested since the last call.
		bool Closed();
		void RequestClose();
		void SetShape(int32_t x, int32_t y, int32_t width, int32_t height);
		void SetShape(const iVec2& position, const iVec2& size);
		void SetSize(int32_t width, int32_t height);
		void SetMinSize(int32_t width, int32_t height);
		iVec2 GetMinSize() const;
		void Maximize();
		void Minimize();
		void Restore();
		bool GetMaximized() const;
		bool GetMinimized() const;
		void ShowMouse();
		void HideMouse();
		Platform::WindowHandle GetHandle() const;
		std::shared_ptr<Display> GetDisplay() const;

		// Polled input; each query first runs PollEvents.
		bool KeyDown(int32_t key);
		bool KeyHit(int32_t key);
		bool MouseDown(int32_t button);
		bool MouseHit(int32_t button);
		void FlushKeys();
		void FlushMouse();
		// Dispatches every waiting message, then polls the kids.
		void PollEvents();
		// Waits for the next message (or timer, or handed-over work) and dispatches it.
		void WaitWindowMessage();

		// Emits the event with this window as source (queued).
		void EmitWindowEvent(int32_t id, int32_t data, int32_t x, int32_t y, int32_t width, int32_t height);
		void UpdateRects();
		// The window procedure: one desktop message turned into events and input state.
		void ProcessMessage(const Platform::WindowMessage& message);

		// Drawing, for what paints the window (see Painter for the rules of each primitive).
		// Asks for a Paint of the rectangle, without erasing.
		void Invalidate(int32_t x, int32_t y, int32_t width, int32_t height);
		// The back buffer is made again on the next Paint when this changes.
		void SetDoubleBuffered(bool doublebuffered);
		bool GetDoubleBuffered() const;
		void SetClipping(bool clipping);
		bool GetClipping() const;
		void SetClipRect(int32_t x, int32_t y, int32_t width, int32_t height);
		void SetClipRect(const iVec4& rect);
		iVec4 GetClipRect() const;
		// which 0: colour 1 (alpha kept), 1: colour 2.
		void SetColor(int32_t red, int32_t green, int32_t blue, int32_t which = 0);
		void SetColor(int32_t grey, int32_t which = 0);
		void SetGradientFill(bool gradient);
		void Clear();
		void DrawRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t kind = 0, int32_t radius = 0);
		void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
		void DrawPolygon(const std::vector<Vec2>& points, bool outline = false);
		void DrawText(const WString& text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t alignment = 0);
		void DrawText(const String& text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t alignment = 0);
		int32_t GetTextHeight(const std::shared_ptr<Font>& font, float size, int32_t bold);
		int32_t GetLineHeight(const std::shared_ptr<Font>& font, float size, int32_t bold);
		int32_t GetTextWidth(const std::shared_ptr<Font>& font, const WString& text, float size, int32_t bold);
		// Draws the widget's blocks and then its shown kids, all held inside the area given and
		// the widget's rectangle (client coordinates); kids stay inside its client area.
		void DrawWidget(const std::shared_ptr<Widget>& widget, int32_t x, int32_t y, int32_t width, int32_t height);
		// The drawing state and back buffer, made on first use.
		Painter& GetPainter();

	private:
		std::unique_ptr<Painter> painter;
		bool doublebuffered = false;
		// A paint is drawing; paints asked for meanwhile gather in paintlater (x, y, width, height).
		bool painting = false;
		iVec4 paintlater;

		void PaintRect(int32_t x, int32_t y, int32_t width, int32_t height);
		// Raises the window message for a new size while the window has a framebuffer and the
		// renderer runs on threads of its own.
		void RefuseFramebufferResize(int32_t width, int32_t height);
		void ClearInputTables();
		void ClearKeys();
		void ClearMouse();
		void ForwardMouseMoveToKids(int32_t x, int32_t y);
	};

	// display null: the primary display; null when there is none or the window cannot be made.
	std::shared_ptr<Window> CreateWindow(const WString& title, int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Display> display = nullptr, int32_t style = WINDOW_DEFAULT);
	std::shared_ptr<Window> CreateWindow(const WString& title, int32_t x, int32_t y, int32_t width, int32_t height, std::shared_ptr<Window> parent, int32_t style = WINDOW_DEFAULT);
	bool RegisterWindowClasses();
	// The engine window holding the keyboard focus, or null.
	std::shared_ptr<Window> ActiveWindow();
	// From the client coordinates of one window to another's; null stands for the screen.
	iVec2 TransformCoord(const iVec2& point, const std::shared_ptr<Window>& from, const std::shared_ptr<Window>& to);
	iVec2 TransformCoord(int32_t x, int32_t y, const std::shared_ptr<Window>& from, const std::shared_ptr<Window>& to);
	// Hands a desktop message to the window it is for; messages of unknown windows are dropped.
	void DispatchWindowMessage(const Platform::WindowMessage& message);
	// The display backend (made on first use: X11 when a display opens, headless otherwise).
	Platform::DisplayBackend& GetDisplayBackend();
}
