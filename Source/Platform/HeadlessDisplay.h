#pragma once

#include <map>
#include <memory>
#include <vector>

#include "Display.h"

// A desktop without a screen: monitors, windows, focus and the clock are simulated, and input
// is injected as the messages a real desktop would send. Windows with a title bar get a frame
// (FrameTop above the client area, FrameSide on the other three sides), so outer and client
// rectangles differ as they do under a window manager.
namespace Orvex::Platform
{
	class HeadlessDisplayBackend : public DisplayBackend
	{
	public:
		struct WindowState
		{
			WindowSpec spec;
			Rect outer; // screen coordinates, or the parent's client coordinates for a child
			bool visible = false;
			bool minimized = false;
			bool maximized = false;
			bool enabled = true;
			int32_t cursor = 0;
			Rect restored;
			int32_t minwidth = 0;
			int32_t minheight = 0;
			std::string title;
			// The last image handed to Present, client-sized, one 0xAARRGGBB value per pixel.
			std::vector<uint32_t> presented;
			int32_t presentedwidth = 0;
			int32_t presentedheight = 0;
			int32_t presentcount = 0;
			bool darkframe = false;
		};

		int32_t frametop = 30;
		int32_t frameside = 4;
		uint32_t doubleclicktime = 500;
		// Counts of the pointer's actual hide and show changes.
		int32_t cursorhides = 0;
		int32_t cursorshows = 0;
		// Fails EnableRawMotion, as a system without a pointer device would.
		bool rawmotionfails = false;

		HeadlessDisplayBackend();
		~HeadlessDisplayBackend() override;

		// The simulated desktop. The default is one 1920x1080 primary monitor at 96 dpi.
		void SetMonitors(std::vector<Monitor> monitors);
		void SetDisplayModes(std::vector<DisplayMode> modes);
		// The mode each monitor currently has (its rectangle's size until a switch).
		DisplayMode GetCurrentMode(uint64_t monitor) const;

		void AdvanceTime(uint64_t milliseconds);

		// Queues a message as the desktop would send it, stamped with the clock when its time is 0.
		void Post(WindowMessage message);
		// Input helpers: a press becomes ButtonDown or DoubleClick as on a real desktop.
		void PressButton(WindowHandle window, int32_t button, int32_t x, int32_t y);
		void ReleaseButton(WindowHandle window, int32_t button, int32_t x, int32_t y);
		void Click(WindowHandle window, int32_t button, int32_t x, int32_t y);
		// A key press as the desktop delivers it: KeyDown, then Char when the key has a character.
		void PressKey(WindowHandle window, int32_t key, int32_t character = 0);
		void ReleaseKey(WindowHandle window, int32_t key);
		void MovePointer(WindowHandle window, int32_t x, int32_t y);
		// Moves a window as a user dragging it would, with the size-move messages around it.
		void DragWindow(WindowHandle window, const Rect& outer, bool repaint);

		const WindowState* GetWindow(WindowHandle window) const;
		std::size_t GetWindowCount() const { return windows.size(); }
		// The monitor currently switched to a mode, or 0.
		std::map<uint64_t, DisplayMode> switchedmodes;

		const char* GetName() const override;
		std::vector<Monitor> GetMonitors() override;
		std::vector<DisplayMode> GetDisplayModes() override;
		bool SetDisplayMode(uint64_t monitor, int32_t width, int32_t height, bool testonly) override;
		void RestoreDisplayMode(uint64_t monitor) override;
		WindowHandle CreateWindow(const WindowSpec& spec) override;
		void DestroyWindow(WindowHandle window) override;
		void SetTitle(WindowHandle window, const std::string& title) override;
		void SetShape(WindowHandle window, const Rect& outer) override;
		Rect GetWindowRect(WindowHandle window) override;
		Rect GetClientRect(WindowHandle window) override;
		void Show(WindowHandle window, ShowMode mode) override;
		void Activate(WindowHandle window) override;
		WindowHandle GetFocus() override;
		void SetEnabled(WindowHandle window, bool enabled) override;
		void SetParent(WindowHandle window, WindowHandle parent, bool child) override;
		void SetMinSize(WindowHandle window, int32_t width, int32_t height) override;
		void Invalidate(WindowHandle window, const Rect& rect) override;
		void Present(WindowHandle window, const uint32_t* pixels, int32_t width, int32_t height, int32_t stride, const Rect& part) override;
		bool ActivateWindowByTitle(const std::string& title) override;
		void SetDarkFrame(WindowHandle window, bool dark) override;
		void SetCursor(WindowHandle window, int32_t shape) override;
		void SetCursorVisible(bool visible) override;
		bool GetPointer(int32_t& x, int32_t& y) override;
		void SetPointer(int32_t x, int32_t y) override;
		bool EnableRawMotion() override;
		uint32_t GetDoubleClickTime() override;
		uint64_t Millisecs() override;
		int GetDescriptor() override;
		bool HasPending() override;
		bool Dispatch() override;

	private:
		struct Queue;
		std::unique_ptr<Queue> queue;
		std::vector<Monitor> monitors;
		std::vector<DisplayMode> modes;
		std::map<WindowHandle, WindowState> windows;
		WindowHandle nexthandle = 1;
		WindowHandle focus = 0;
		uint64_t clock = 0;
		int32_t pointerx = 0;
		int32_t pointery = 0;
		bool cursorvisible = true;
		ClickTracker clicks;

		WindowState* Find(WindowHandle window);
		// The client rectangle in screen coordinates.
		Rect ClientOf(WindowHandle window);
		// Where the window's client origin is on screen, following the parents of child windows.
		void ToScreen(WindowHandle window, int32_t& x, int32_t& y);
		void SendGeometry(WindowHandle window, int32_t sizekind);
		void ChangeFocus(WindowHandle to);
	};

	std::unique_ptr<HeadlessDisplayBackend> CreateHeadlessDisplayBackend();
}
