/*
 * Implements the X11 display backend, mapping neutral window calls to Xlib requests and X events
 * to WindowMessages. Dispatch reads events, Translate turns them into messages, and Deliver passes
 * those to the handler; messages the backend makes itself wait in a queue that Dispatch drains as
 * well. Window geometry is cached under a mutex and refreshed from events, and the code lets go of
 * that mutex before it calls the handler, which may call straight back in. A process-wide filter
 * registers open connections, so that protocol errors on them are ignored and a lost server turns
 * later calls into no-ops.
 */
#include "Display.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>

#include "KeyMap.h"
#include "Numbers.h"
#include "XConnection.h"

namespace Orvex::Platform
{
	namespace
	{
		// In milliseconds. Button translation and GetDoubleClickTime both use this value, so what
		// callers are told matches what the click tracker applies.
		constexpr uint32_t DOUBLECLICKTIME = 500;

		// Xlib reports protocol errors through one process-wide handler and ends the process by
		// default. A request about a window another client just destroyed is no reason to stop
		// the engine: errors on the connections registered here are ignored, others go to the
		// handler that was there before.
		struct ErrorFilter
		{
			// Guards displays, lost, previous and installed. It is held for short list operations
			// and released before foreign code such as the previous handler runs.
			std::mutex lock;
			// Taken by XConnectionGuard.
			std::mutex connecting;
			// Connections whose protocol errors are swallowed. A backend adds its own in Open and
			// takes it out in its destructor, after a final XSync.
			std::vector<::Display*> displays;
			// Connections whose server went away. Entries are removed when the backend closes,
			// because a later connection could be allocated at the same address and would then
			// count as lost from the start.
			std::vector<::Display*> lost;
			// The handler that was active before ours. It receives errors from connections that
			// are not registered here, such as those other libraries open.
			XErrorHandler previous = nullptr;
			// Set once for the process. Installing a second time would store our own handler as
			// previous, and an error on an unregistered connection would then call itself without
			// end.
			bool installed = false;
		};

		// Created on first use, so it works whichever caller comes first, including the connection
		// guard at the bottom.
		ErrorFilter& Filter()
		{
			// Never destroyed: connections may still close while statics go away at exit.
			static ErrorFilter* filter = new ErrorFilter();
			return *filter;
		}

		// Decides by connection alone: an error on a registered display is dropped whatever its
		// code, so requests in this backend do not report failure through it. Code that needs to
		// know whether a request worked has to check a reply.
		int DisplayErrorHandler(::Display* display, XErrorEvent* error)
		{
			ErrorFilter& filter = Filter();
			// Copied out under the lock and called after the lock is released, so the other
			// handler may itself cause calls that need the filter.
			XErrorHandler previous = nullptr;
			{
				std::lock_guard<std::mutex> guard(filter.lock);
				if (std::find(filter.displays.begin(), filter.displays.end(), display) != filter.displays.end()) return 0;
				previous = filter.previous;
			}
			return previous != nullptr ? previous(display, error) : 0;
		}

		// A lost server leaves the connection unusable; the backend stops touching it instead of
		// letting Xlib end the process.
		void MarkLost(::Display* display, void*)
		{
			ErrorFilter& filter = Filter();
			std::lock_guard<std::mutex> guard(filter.lock);
			filter.lost.push_back(display);
		}

		// Callable from any thread. The answer can change right after it is given, so loops that
		// read from the connection ask again on every round.
		bool IsLost(::Display* display)
		{
			ErrorFilter& filter = Filter();
			std::lock_guard<std::mutex> guard(filter.lock);
			return std::find(filter.lost.begin(), filter.lost.end(), display) != filter.lost.end();
		}

		// Names of the cursor theme's shapes for Window::SetCursor 1 to 12, and the core font
		// cursor used when the theme lacks one.
		struct CursorName
		{
			const char* theme;
			unsigned int font;
		};
		// Indexed directly by shape number. Entry 0 is a placeholder without a theme name, and
		// LoadCursor replaces out-of-range shapes with 1 so that the null name does not reach
		// Xcursor.
		constexpr CursorName CURSORS[CURSOR_COUNT] = {
			{nullptr, 0}, {"left_ptr", XC_left_ptr}, {"hand2", XC_hand2}, {"crosshair", XC_crosshair}, {"xterm", XC_xterm},
			{"sb_v_double_arrow", XC_sb_v_double_arrow}, {"sb_h_double_arrow", XC_sb_h_double_arrow},
			{"size_bdiag", XC_bottom_left_corner}, {"size_fdiag", XC_bottom_right_corner}, {"fleur", XC_fleur},
			{"dnd-move", XC_fleur}, {"dnd-copy", XC_plus}, {"dnd-no-drop", XC_X_cursor}};

		// The overlap of two rectangles, computed from their edges. For {0, 0, 100, 100} and {60,
		// 80, 100, 100} the edges are 60, 80, 100 and 100, giving {60, 80, 40, 20}. Rectangles
		// that merely touch or lie apart give an all-zero rectangle, so callers can test the width
		// alone.
		Rect Intersect(const Rect& a, const Rect& b)
		{
			const int32_t left = std::max(a.x, b.x);
			const int32_t top = std::max(a.y, b.y);
			const int32_t right = std::min(a.x + a.width, b.x + b.width);
			const int32_t bottom = std::min(a.y + a.height, b.y + b.height);
			if (right <= left || bottom <= top) return {};
			return {left, top, right - left, bottom - top};
		}

		// The window cache has its own lock, but the focus, the clock, the click tracker, the
		// queue and the cursor state do not: code that touches those belongs on the thread that
		// calls Dispatch.
		class X11DisplayBackend : public DisplayBackend
		{
			// What the backend remembers about one window. The entry lives from CreateWindow to
			// DestroyWindow and is read and written under geometrylock.
			struct XWin
			{
				// Parent or owner, depending on child: a child is positioned inside it and
				// destroyed with it, while an owned window keeps screen coordinates and its own
				// entry.
				WindowHandle parent = 0;
				bool child = false;
				// Set for pop-ups that bypass the window manager. Show then maps them raised and
				// handles their maximize, minimize and restore itself.
				bool overrideredirect = false;
				bool titlebar = false;
				bool resizable = false;
				bool fullscreen = false;
				// Client area: screen coordinates, or the parent's client coordinates for a child.
				Rect client;
				// Frame added by a window manager: left, right, top, bottom.
				int32_t frameleft = 0;
				int32_t frameright = 0;
				int32_t frametop = 0;
				int32_t framebottom = 0;
				// Follows MapNotify and UnmapNotify rather than Show, since mapping is a request
				// that takes effect later. Activate and Invalidate depend on it.
				bool mapped = false;
				// Remembers an Activate that came before the window was mapped. MapNotify carries
				// it out once, and hiding the window cancels it.
				bool focuswhenmapped = false;
				bool enabled = true;
				// Without a window manager this is set by Show; with one it mirrors the
				// _NET_WM_STATE property, so it changes when the manager has acted and not when
				// the request is sent.
				bool maximized = false;
				bool minimized = false;
				// The client area to go back to after maximizing without a window manager. With a
				// manager, the manager keeps this itself.
				Rect restored;
				int32_t minwidth = 0;
				int32_t minheight = 0;
				// The shape last asked for. It is kept up to date while the pointer is hidden, so
				// showing the pointer again brings back the right one.
				int32_t cursor = 1;
				// What the last Move and Size messages said, so only changes are sent.
				Rect reported;
				// False until the first report, which therefore sends both Move and Size even if
				// the window sits at 0, 0 and matches the empty reported rectangle.
				bool hasreported = false;
				// Exposed area gathered until the last Expose of a series.
				Rect exposed;
			};

			::Display* display = nullptr;
			int screen = 0;
			::Window root = 0;
			Visual* visual = nullptr;
			int depth = 0;
			GC gc = nullptr;
			// Whether the visual's pixel layout equals that of the images handed in. If not,
			// Present draws nothing, since no conversion is done here.
			bool presentable = false;
			// Major opcode of the XInput extension, which marks its events in Translate. -1 means
			// the extension cannot be used.
			int xinputopcode = -1;
			bool rawmotion = false;
			bool cursorvisible = true;
			::Cursor blankcursor = None;
			::Cursor cursors[CURSOR_COUNT] = {};
			uint32_t dpi = 96;
			// Our window with the keyboard focus as told by focus events, 0 for none. Raw motion
			// is sent to this window.
			WindowHandle focus = 0;
			// Server time in milliseconds from the latest pointer, button or key event. It stamps
			// messages that have no time of their own.
			uint64_t lasttime = 0;
			ClickTracker clicks;
			// Messages made by the backend without an X event, such as Paint from Invalidate. The
			// connection's descriptor does not become readable for them, so HasPending looks here
			// first.
			std::deque<WindowMessage> synthesized;

			// The geometry cache answers queries from any thread without touching the connection.
			mutable std::mutex geometrylock;
			std::map<WindowHandle, XWin> windows;

			// Modes switched for fullscreen use: crtc to the mode it had before.
			std::map<RRCrtc, RRMode> savedmodes;

			// Property and message names interned once by LoadAtoms, which has to run before the
			// first property is read.
			struct
			{
				Atom protocols, deletewindow, netwmname, utf8string, netwmstate, statefullscreen, statemaxvert, statemaxhorz,
					statehidden, skiptaskbar, motifhints, frameextents, workarea, activewindow, wmstate, resourcemanager,
					supportingcheck, netwmusertime, clientlist, gtkthemevariant;
			} atoms{};

		public:
			// Connects and sets up shared state; false when the display cannot be opened. In that
			// case display stays null, which the destructor and Lost both accept.
			bool Open(const char* name)
			{
				PrepareXlibThreads();
				{
					// Held just for the connecting call, so guarded connection attempts in the
					// process take turns.
					XConnectionGuard guard;
					display = XOpenDisplay(name);
				}
				if (display == nullptr) return false;
				// Registered right after opening, so a server that dies during the remaining setup
				// already marks the connection lost instead of ending the process.
				XSetIOErrorExitHandler(display, MarkLost, nullptr);
				{
					ErrorFilter& filter = Filter();
					std::lock_guard<std::mutex> guard(filter.lock);
					if (!filter.installed)
					{
						filter.installed = true;
						// The handler is process-wide and stays in place after this backend
						// closes; from then on it passes errors for unregistered displays along.
						filter.previous = XSetErrorHandler(DisplayErrorHandler);
					}
					filter.displays.push_back(display);
				}
				screen = DefaultScreen(display);
				root = RootWindow(display, screen);
				visual = DefaultVisual(display, screen);
				depth = DefaultDepth(display, screen);
				// Images are presented as they are: 8 bits per channel, red highest.
				presentable = (depth == 24 || depth == 32) && visual->red_mask == 0xff0000 && visual->green_mask == 0x00ff00 && visual->blue_mask == 0x0000ff;
				gc = XCreateGC(display, root, 0, nullptr);
				LoadAtoms();
				Bool supported = False;
				// Held keys repeat as presses alone, so a repeat is told apart from a new press.
				XkbSetDetectableAutoRepeat(display, True, &supported);
				// Selected before the density is first read, so a change that comes in between
				// still arrives as a PropertyNotify and is not missed.
				XSelectInput(display, root, PropertyChangeMask);
				dpi = ReadDpi();
				int event = 0;
				int error = 0;
				// Raw motion needs XInput 2. With the extension missing or older, the opcode goes
				// back to -1, which makes EnableRawMotion refuse and keeps Translate from matching
				// generic events by mistake.
				if (XQueryExtension(display, "XInputExtension", &xinputopcode, &event, &error))
				{
					int major = 2;
					int minor = 0;
					if (XIQueryVersion(display, &major, &minor) != Success) xinputopcode = -1;
				}
				else
					xinputopcode = -1;
				return true;
			}

			// Undoes what would outlast the connection and then closes it. With a lost server the
			// requests are skipped, and just the bookkeeping and the close remain.
			~X11DisplayBackend() override
			{
				if (display == nullptr) return;
				if (!IsLost(display))
				{
					// A mode set on a crtc stays after its client disconnects, so the desktop
					// would keep the fullscreen resolution without this.
					for (const auto& [crtc, mode] : savedmodes) RestoreCrtc(crtc, mode);
					// Destroying a parent takes its children along, so a later call in this loop
					// can name a window that is already gone. The resulting error is ignored
					// because the display is still registered.
					for (const auto& [handle, win] : windows) XDestroyWindow(display, ::Window(handle));
					if (gc != nullptr) XFreeGC(display, gc);
					// Waits until the server has handled the requests above, so their errors
					// arrive before the display leaves the filter.
					XSync(display, False);
				}
				{
					ErrorFilter& filter = Filter();
					std::lock_guard<std::mutex> guard(filter.lock);
					std::erase(filter.displays, display);
					std::erase(filter.lost, display);
				}
				XCloseDisplay(display);
			}

			void* GetNativeDisplay() override
			{
				return display;
			}

			const char* GetName() const override
			{
				return "x11";
			}

			// Must not take geometrylock: Show gets here through WorkAreaAround while holding it,
			// and a std::mutex cannot be locked twice by one thread.
			std::vector<Monitor> GetMonitors() override
			{
				std::vector<Monitor> monitors;
				if (Lost()) return monitors;
				const Rect work = ReadWorkArea();
				int count = 0;
				XRRMonitorInfo* list = XRRGetMonitors(display, root, True, &count);
				for (int i = 0; list != nullptr && i < count; ++i)
				{
					Monitor monitor;
					monitor.handle = list[i].name;
					char* name = XGetAtomName(display, list[i].name);
					if (name != nullptr)
					{
						monitor.name = name;
						XFree(name);
					}
					monitor.rect = {list[i].x, list[i].y, list[i].width, list[i].height};
					monitor.primary = list[i].primary != 0;
					monitor.dpi = dpi;
					// The work area spans the whole desktop and is cut down to each monitor. With
					// two 1920x1080 monitors side by side and a work area of {0, 0, 3840, 1040},
					// the second gets {1920, 0, 1920, 1040}. If nothing overlaps, the monitor's
					// full rectangle is used.
					const Rect usable = work.width > 0 ? Intersect(work, monitor.rect) : Rect{};
					monitor.workarea = usable.width > 0 ? usable : monitor.rect;
					monitors.push_back(monitor);
				}
				if (list != nullptr) XRRFreeMonitors(list);
				if (monitors.empty())
				{
					// A server without monitor information: the whole screen is one.
					Monitor whole;
					// Stands in for a name atom. FindMonitorCrtc knows this value and maps it to
					// the sole monitor if the server lists exactly one.
					whole.handle = 1;
					whole.name = "SCREEN";
					whole.rect = {0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
					whole.workarea = work.width > 0 ? Intersect(work, whole.rect) : whole.rect;
					whole.primary = true;
					whole.dpi = dpi;
					monitors.push_back(whole);
				}
				return monitors;
			}

			std::vector<DisplayMode> GetDisplayModes() override
			{
				std::vector<DisplayMode> modes;
				if (Lost()) return modes;
				XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
				if (resources == nullptr) return modes;
				// Pixels of depth 24 are stored in 32 bits, so both 24 and 32 are listed as 32;
				// lower depths are passed through.
				const int32_t bits = depth >= 24 ? 32 : depth;
				for (int i = 0; i < resources->nmode; ++i)
				{
					const XRRModeInfo& info = resources->modes[i];
					// The refresh rate is the pixel clock divided by the pixels of a full frame,
					// blanking included: 148500000 / (2200 * 1125) = 60. A mode with zero totals
					// gets 0 instead of a division by zero.
					const double dots = double(info.hTotal) * double(info.vTotal);
					const int32_t refresh = dots > 0 ? int32_t(std::lround(double(info.dotClock) / dots)) : 0;
					modes.push_back({int32_t(info.width), int32_t(info.height), refresh, bits});
				}
				XRRFreeScreenResources(resources);
				return modes;
			}

			// Finds the crtc that drives the monitor, then a mode of exactly the requested size on
			// its output. It returns false when either is missing or the server refuses the
			// change. The refresh rate plays no part in the choice.
			bool SetDisplayMode(uint64_t monitor, int32_t width, int32_t height, bool testonly) override
			{
				if (Lost()) return false;
				XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
				if (resources == nullptr) return false;
				bool done = false;
				RRCrtc crtc = None;
				RROutput output = None;
				FindMonitorCrtc(resources, Atom(monitor), crtc, output);
				XRRCrtcInfo* current = crtc != None ? XRRGetCrtcInfo(display, resources, crtc) : nullptr;
				if (current != nullptr)
				{
					if (int32_t(current->width) == width && int32_t(current->height) == height)
						done = true; // already there
					else
					{
						RRMode mode = FindOutputMode(resources, output, width, height);
						// A test succeeds once a fitting mode is found; neither the crtc nor
						// savedmodes is touched.
						if (mode != None && testonly)
							done = true;
						else if (mode != None)
						{
							// Saved on the first switch alone. Going from 2560x1440 to 1920x1080
							// and on to 1280x720 still leaves the 2560x1440 mode to restore.
							if (savedmodes.find(crtc) == savedmodes.end()) savedmodes[crtc] = current->mode;
							// Position, rotation and outputs are passed on as they were, so the
							// size is the one thing that changes.
							done = XRRSetCrtcConfig(display, resources, crtc, CurrentTime, current->x, current->y, mode, current->rotation, current->outputs, current->noutput) == RRSetConfigSuccess;
						}
					}
					XRRFreeCrtcInfo(current);
				}
				XRRFreeScreenResources(resources);
				return done;
			}

			void RestoreDisplayMode(uint64_t monitor) override
			{
				if (Lost()) return;
				XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
				if (resources == nullptr) return;
				RRCrtc crtc = None;
				RROutput output = None;
				FindMonitorCrtc(resources, Atom(monitor), crtc, output);
				XRRFreeScreenResources(resources);
				// If no crtc was found, or this one was not switched, there is no entry and
				// nothing happens, so calling this twice does no harm.
				auto saved = savedmodes.find(crtc);
				if (saved == savedmodes.end()) return;
				RestoreCrtc(saved->first, saved->second);
				savedmodes.erase(saved);
			}

			// Creates the window unmapped, sets the properties a window manager reads, and enters
			// it in the cache. Returns 0 when the connection is lost or the parent is not one of
			// ours. Nothing appears until Show.
			WindowHandle CreateWindow(const WindowSpec& spec) override
			{
				if (Lost()) return 0;
				::Window parentwindow = root;
				{
					std::lock_guard<std::mutex> guard(geometrylock);
					if (spec.parent != 0 && windows.find(spec.parent) == windows.end()) return 0;
				}
				if (spec.child) parentwindow = ::Window(spec.parent);
				XSetWindowAttributes attributes{};
				// Without a background the server does not clear exposed areas, and the north-west
				// bit gravity keeps the old pixels in place on a resize. Both avoid flashing
				// before the next Present.
				attributes.background_pixmap = None;
				attributes.bit_gravity = NorthWestGravity;
				attributes.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask | PropertyChangeMask;
				// Frameless windows owned by another (drop-down lists, menus) are placed exactly
				// where asked, without the window manager.
				const bool popup = !spec.child && !spec.titlebar && !spec.fullscreen && spec.parent != 0;
				attributes.override_redirect = popup ? True : False;
				const unsigned long mask = CWBackPixmap | CWBitGravity | CWEventMask | CWOverrideRedirect;
				// X refuses windows of zero width or height, so both are raised to at least 1.
				const ::Window window = XCreateWindow(display, parentwindow, spec.x, spec.y, unsigned(std::max(1, spec.width)), unsigned(std::max(1, spec.height)), 0, CopyFromParent, InputOutput, CopyFromParent, mask, &attributes);
				if (window == None) return 0;

				XClassHint classhint;
				std::string classname = spec.classname;
				// Both class hint fields point into the local string, which has to live until
				// XSetClassHint has sent them.
				classhint.res_name = classname.data();
				classhint.res_class = classname.data();
				XSetClassHint(display, window, &classhint);
				SetTitle(WindowHandle(window), spec.title);
				// Announcing WM_DELETE_WINDOW makes a close request arrive as a message. Without
				// it a window manager would typically cut the whole connection.
				XSetWMProtocols(display, window, &atoms.deletewindow, 1);
				XWMHints hints{};
				hints.flags = InputHint | StateHint;
				hints.input = True;
				hints.initial_state = NormalState;
				XSetWMHints(display, window, &hints);
				if (spec.parent != 0 && !spec.child) XSetTransientForHint(display, window, ::Window(spec.parent));
				if (!spec.child && !popup && !spec.titlebar)
				{
					// Motif hints: flags 2 (decorations given), decorations 0 (none).
					const long motif[5] = {2, 0, 0, 0, 0};
					XChangeProperty(display, window, atoms.motifhints, atoms.motifhints, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(motif), 5);
				}
				// Written straight into the property because the window is not mapped yet; a
				// window manager reads it when the window is mapped. Later changes have to go
				// through SendState.
				std::vector<Atom> states;
				if (spec.toolwindow) states.push_back(atoms.skiptaskbar);
				if (spec.fullscreen) states.push_back(atoms.statefullscreen);
				if (!states.empty()) XChangeProperty(display, window, atoms.netwmstate, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(states.data()), int(states.size()));

				XWin win;
				win.parent = spec.parent;
				win.child = spec.child;
				win.overrideredirect = popup;
				win.titlebar = spec.titlebar;
				win.resizable = spec.resizable;
				win.fullscreen = spec.fullscreen;
				win.client = {spec.x, spec.y, spec.width, spec.height};
				win.restored = win.client;
				{
					std::lock_guard<std::mutex> guard(geometrylock);
					windows[WindowHandle(window)] = win;
				}
				// Comes after the insertion and outside its lock, since WriteSizeHints looks the
				// window up in the cache and locks the mutex itself.
				WriteSizeHints(WindowHandle(window));
				if (rawmotion) SelectRawMotion();
				XFlush(display);
				return WindowHandle(window);
			}

			// Forgets the window and its children before asking the server to destroy them, so
			// events still on their way are dropped by the Known check in Translate.
			void DestroyWindow(WindowHandle window) override
			{
				std::vector<WindowHandle> gone;
				{
					std::lock_guard<std::mutex> guard(geometrylock);
					if (windows.find(window) == windows.end()) return;
					// Native child windows go with their parent.
					CollectTree(window, gone);
					for (WindowHandle handle : gone) windows.erase(handle);
				}
				for (WindowHandle handle : gone)
				{
					// Cleared without a KillFocus message: the window is no longer known to the
					// backend, and its pending FocusOut will be ignored.
					if (focus == handle) focus = 0;
				}
				// Dispatch delivers queued messages without looking the window up, so leftovers
				// for destroyed windows have to be taken out here.
				std::erase_if(synthesized, [&gone](const WindowMessage& m) { return std::find(gone.begin(), gone.end(), m.window) != gone.end(); });
				if (Lost()) return;
				// One call is enough, since the server destroys the subwindows together with their
				// parent.
				XDestroyWindow(display, ::Window(window));
				XFlush(display);
			}

			void SetTitle(WindowHandle window, const std::string& title) override
			{
				if (Lost()) return;
				XChangeProperty(display, ::Window(window), atoms.netwmname, atoms.utf8string, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
				// The legacy name for tools that read only it: Latin-1 is all it can hold.
				std::string latin1;
				for (std::size_t i = 0; i < title.size(); ++i)
				{
					const unsigned char c = static_cast<unsigned char>(title[i]);
					// ASCII is copied. Lead bytes C2 and C3 cover U+0080 to U+00FF, which fit one
					// byte: C3 A9 gives (3 << 6) | 0x29 = E9.
					if (c < 0x80)
						latin1 += char(c);
					else if ((c == 0xC2 || c == 0xC3) && i + 1 < title.size())
						latin1 += char(((c & 0x1F) << 6) | (static_cast<unsigned char>(title[++i]) & 0x3F));
					else
					{
						// One question mark stands for a whole character, so the continuation
						// bytes that follow are skipped: the three bytes of a euro sign become a
						// single '?'.
						latin1 += '?';
						while (i + 1 < title.size() && (static_cast<unsigned char>(title[i + 1]) & 0xC0) == 0x80) ++i;
					}
				}
				XChangeProperty(display, ::Window(window), XA_WM_NAME, XA_STRING, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(latin1.data()), int(latin1.size()));
				XFlush(display);
			}

			void SetShape(WindowHandle window, const Rect& outer) override
			{
				XWin copy;
				{
					std::lock_guard<std::mutex> guard(geometrylock);
					auto found = windows.find(window);
					if (found == windows.end()) return;
					XWin& win = found->second;
					// The frame is taken off to get the client area, with 1 as the minimum. An
					// outer {100, 100, 800, 600} with a frame of 4 left, 4 right, 30 top and 4
					// bottom gives a client area of {104, 130, 792, 566}. The cache holds this at
					// once; ConfigureNotify later replaces it with what the server really did.
					const int32_t width = std::max(1, outer.width - win.frameleft - win.frameright);
					const int32_t height = std::max(1, outer.height - win.frametop - win.framebottom);
					win.client = {outer.x + win.frameleft, outer.y + win.frametop, width, height};
					copy = win;
				}
				if (Lost()) return;
				// With the default gravity a window manager places the frame's corner at (x, y).
				XMoveResizeWindow(display, ::Window(window), outer.x, outer.y, unsigned(copy.client.width), unsigned(copy.client.height));
				XFlush(display);
			}

			// Adds the frame back around the client area, the reverse of SetShape: a client area
			// of {104, 130, 792, 566} with that frame gives {100, 100, 800, 600}. An unknown
			// window gives an empty rectangle.
			Rect GetWindowRect(WindowHandle window) override
			{
				std::lock_guard<std::mutex> guard(geometrylock);
				auto found = windows.find(window);
				if (found == windows.end()) return {};
				const XWin& win = found->second;
				const Rect client = ScreenClient(window);
				return {client.x - win.frameleft, client.y - win.frametop, client.width + win.frameleft + win.frameright, client.height + win.frametop + win.framebottom};
			}

			Rect GetClientRect(WindowHandle window) override
			{
				std::lock_guard<std::mutex> guard(geometrylock);
				if (windows.find(window) == windows.end()) return {};
				return ScreenClient(window);
			}

			// Two paths for each state change: with a window manager the change is requested and
			// the cache follows from events, without one the backend moves the window and updates
			// the cache itself. Every branch unlocks before it sends requests that act on the
			// window.
			void Show(WindowHandle window, ShowMode mode) override
			{
				if (Lost()) return;
				const ::Window xwindow = ::Window(window);
				std::unique_lock<std::mutex> guard(geometrylock);
				auto found = windows.find(window);
				if (found == windows.end()) return;
				XWin& win = found->second;
				// Asked on each call, so a window manager that starts or stops while the program
				// runs is taken into account. Children and pop-ups are outside its control in
				// either case.
				const bool managed = HasWindowManager() && !win.child && !win.overrideredirect;
				switch (mode)
				{
				case ShowMode::Hide:
					win.focuswhenmapped = false;
					guard.unlock();
					// A managed window is withdrawn instead of just unmapped, which also tells the
					// manager to drop it when it is iconified and so already unmapped.
					if (managed)
						XWithdrawWindow(display, xwindow, screen);
					else
						XUnmapWindow(display, xwindow);
					break;
				case ShowMode::Show:
				{
					const bool popup = win.overrideredirect;
					guard.unlock();
					// Mapping keeps a window's place in the stack, and a drop-down made before its
					// owner was raised would open under it: a pop-up always comes up on top.
					if (popup)
						XMapRaised(display, xwindow);
					else
						XMapWindow(display, xwindow);
					break;
				}
				case ShowMode::Maximize:
					if (managed)
					{
						guard.unlock();
						// Mapped first because a window manager takes state requests for mapped
						// windows; for an unmapped one it reads the property instead.
						XMapWindow(display, xwindow);
						SendState(window, 1, atoms.statemaxvert, atoms.statemaxhorz);
					}
					else
					{
						// Without a window manager the window takes its monitor's work area itself.
						if (!win.maximized && !win.minimized) win.restored = win.client;
						win.maximized = true;
						win.minimized = false;
						const Rect area = WorkAreaAround(win.client);
						win.client = area;
						guard.unlock();
						XMapWindow(display, xwindow);
						XMoveResizeWindow(display, xwindow, area.x, area.y, unsigned(area.width), unsigned(area.height));
					}
					break;
				case ShowMode::Minimize:
					if (managed)
					{
						guard.unlock();
						XIconifyWindow(display, xwindow, screen);
					}
					else
					{
						win.minimized = true;
						win.maximized = false;
						guard.unlock();
						XUnmapWindow(display, xwindow);
						// No state property changes without a manager, so the Size message that
						// ReadWindowState would otherwise send is queued here.
						synthesized.push_back({MessageKind::Size, window, SIZE_MINIMIZED});
					}
					break;
				case ShowMode::Restore:
					if (managed)
					{
						guard.unlock();
						XMapWindow(display, xwindow);
						SendState(window, 0, atoms.statemaxvert, atoms.statemaxhorz);
					}
					else
					{
						const bool wasmaximized = win.maximized;
						win.maximized = false;
						win.minimized = false;
						const Rect restored = win.restored;
						// The old geometry is needed only after a maximize; a window that was just
						// unmapped still has its place.
						if (wasmaximized) win.client = restored;
						guard.unlock();
						XMapWindow(display, xwindow);
						if (wasmaximized) XMoveResizeWindow(display, xwindow, restored.x, restored.y, unsigned(restored.width), unsigned(restored.height));
						synthesized.push_back({MessageKind::Size, window, SIZE_RESTORED, 0, 0, restored.width, restored.height});
					}
					break;
				}
				XFlush(display);
			}

			// Raises and focuses a mapped window, or notes the wish for MapNotify to fulfil.
			// Success is not reported; the focus messages tell when it has arrived.
			void Activate(WindowHandle window) override
			{
				if (Lost()) return;
				{
					std::lock_guard<std::mutex> guard(geometrylock);
					auto found = windows.find(window);
					if (found == windows.end()) return;
					if (!found->second.mapped)
					{
						// Only a visible window can take the focus: it does once it is mapped.
						found->second.focuswhenmapped = true;
						return;
					}
				}
				XRaiseWindow(display, ::Window(window));
				// The manager is asked through _NET_ACTIVE_WINDOW, since it may control stacking
				// and focus itself. The time of the last input goes along so it can tell a user's
				// action from an unprompted one.
				if (HasWindowManager())
				{
					XEvent event{};
					event.xclient.type = ClientMessage;
					event.xclient.window = ::Window(window);
					event.xclient.message_type = atoms.activewindow;
					event.xclient.format = 32;
					event.xclient.data.l[0] = 1; // from an application
					event.xclient.data.l[1] = long(lasttime);
					XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
				}
				XSetInputFocus(display, ::Window(window), RevertToParent, CurrentTime);
				XFlush(display);
			}

			WindowHandle GetFocus() override
			{
				return focus;
			}

			void SetEnabled(WindowHandle window, bool enabled) override
			{
				std::lock_guard<std::mutex> guard(geometrylock);
				auto found = windows.find(window);
				if (found != windows.end()) found->second.enabled = enabled;
			}

			// Changes the parent while keeping the screen position. A window at screen (500, 400)
			// that becomes a child of one whose client area starts at (300, 250) gets the client
			// position (200, 150). For the desktop or a mere owner the parent origin stays 0, 0.
			void SetParent(WindowHandle window, WindowHandle parent, bool child) override
			{
				if (Lost()) return;
				Rect screenclient;
				Rect parentclient;
				{
					std::lock_guard<std::mutex> guard(geometrylock);
					auto found = windows.find(window);
					if (found == windows.end()) return;
					// Taken before parent and child are overwritten, because ScreenClient follows
					// exactly those two fields.
					screenclient = ScreenClient(window);
					if (parent != 0 && windows.find(parent) == windows.end()) return;
					found->second.parent = parent;
					found->second.child = child && parent != 0;
					if (found->second.child) parentclient = ScreenClient(parent);
					found->second.client = {screenclient.x - parentclient.x, screenclient.y - parentclient.y, screenclient.width, screenclient.height};
				}
				const ::Window newparent = child && parent != 0 ? ::Window(parent) : root;
				XReparentWindow(display, ::Window(window), newparent, screenclient.x - parentclient.x, screenclient.y - parentclient.y);
				if (parent != 0 && !child)
					XSetTransientForHint(display, ::Window(window), ::Window(parent));
				else if (parent == 0)
					XDeleteProperty(display, ::Window(window), XA_WM_TRANSIENT_FOR);
				XFlush(display);
			}

			void SetMinSize(WindowHandle window, int32_t width, int32_t height) override
			{
				{
					std::lock_guard<std::mutex> guard(geometrylock);
					auto found = windows.find(window);
					if (found == windows.end()) return;
					found->second.minwidth = width;
					found->second.minheight = height;
				}
				WriteSizeHints(window);
				XFlush(display);
			}

			// Queues the Paint message instead of asking the server for an Expose. Dispatch runs
			// until this queue is empty, so a Paint handler that invalidates on every call would
			// keep it from returning.
			void Invalidate(WindowHandle window, const Rect& rect) override
			{
				if (Lost() || rect.width <= 0 || rect.height <= 0) return;
				{
					std::lock_guard<std::mutex> guard(geometrylock);
					auto found = windows.find(window);
					if (found == windows.end()) return;
					if (!found->second.mapped) return; // mapping exposes it all
				}
				synthesized.push_back({MessageKind::Paint, window, 0, rect.x, rect.y, rect.width, rect.height});
			}

			// Copies part of the caller's image to the window. The stride is in bytes and must
			// cover at least width * 4; invalid arguments and unknown windows are silently
			// skipped.
			void Present(WindowHandle window, const uint32_t* pixels, int32_t width, int32_t height, int32_t stride, const Rect& part) override
			{
				if (Lost() || !presentable || pixels == nullptr || width <= 0 || height <= 0 || stride < width * 4) return;
				{
					std::lock_guard<std::mutex> guard(geometrylock);
					if (windows.find(window) == windows.end()) return;
				}
				// An empty part means the whole image. Otherwise the part is clipped to the image,
				// so XPutImage does not read outside the caller's buffer.
				Rect area = part.width > 0 && part.height > 0 ? Intersect(part, {0, 0, width, height}) : Rect{0, 0, width, height};
				if (area.width <= 0) return;
				// Creating the image wraps the caller's memory without copying it, so the pixels
				// must stay valid until XPutImage returns.
				XImage* image = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0, reinterpret_cast<char*>(const_cast<uint32_t*>(pixels)), unsigned(width), unsigned(height), 32, stride);
				if (image == nullptr) return;
				XPutImage(display, ::Window(window), gc, image, area.x, area.y, area.x, area.y, unsigned(area.width), unsigned(area.height));
				// The pixels belong to the caller.
				image->data = nullptr;
				XDestroyImage(image);
				XFlush(display);
			}

			// Works on windows of any program, so it does not consult the window cache. True means
			// a window was found and asked to come forward, not that it already holds the focus.
			bool ActivateWindowByTitle(const std::string& title) override
			{
				if (Lost()) return false;
				const ::Window found = FindTopLevel(title);
				if (found == None) return false;
				XWindowAttributes attributes{};
				const bool viewable = XGetWindowAttributes(display, found, &attributes) != 0 && attributes.map_state == IsViewable;
				// Iconified by a window manager (WM_STATE 3), or unmapped where there is none.
				if (!viewable || ReadWmState(found) == IconicState) XMapRaised(display, found);
				else
					XRaiseWindow(display, found);
				if (HasWindowManager())
				{
					XEvent event{};
					event.xclient.type = ClientMessage;
					event.xclient.window = found;
					event.xclient.message_type = atoms.activewindow;
					event.xclient.format = 32;
					event.xclient.data.l[0] = 1;
					event.xclient.data.l[1] = CurrentTime;
					XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
				}
				// The map must have reached the server before the focus can go to the window; under
				// a window manager the map may still be pending, and the request above covers it.
				XSync(display, False);
				// Focusing a window that is not viewable is a protocol error, so the state is read
				// again after the sync.
				if (XGetWindowAttributes(display, found, &attributes) != 0 && attributes.map_state == IsViewable) XSetInputFocus(display, found, RevertToParent, CurrentTime);
				XSync(display, False);
				return true;
			}

			void SetDarkFrame(WindowHandle window, bool dark) override
			{
				if (Lost()) return;
				{
					std::lock_guard<std::mutex> guard(geometrylock);
					if (windows.find(window) == windows.end()) return;
				}
				static constexpr char variant[] = "dark";
				if (dark)
					XChangeProperty(display, ::Window(window), atoms.gtkthemevariant, atoms.utf8string, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(variant), int(sizeof(variant) - 1));
				else
					XDeleteProperty(display, ::Window(window), atoms.gtkthemevariant);
				XFlush(display);
			}

			void SetCursor(WindowHandle window, int32_t shape) override
			{
				// Shape 0 and out-of-range numbers are ignored and leave the current cursor in
				// place.
				if (Lost() || shape < 1 || shape >= CURSOR_COUNT) return;
				{
					std::lock_guard<std::mutex> guard(geometrylock);
					auto found = windows.find(window);
					if (found == windows.end()) return;
					found->second.cursor = shape;
				}
				// While the pointer is hidden the shape is only stored; SetCursorVisible applies
				// it later.
				if (cursorvisible) XDefineCursor(display, ::Window(window), LoadCursor(shape));
				XFlush(display);
			}

			void SetCursorVisible(bool visible) override
			{
				if (Lost() || visible == cursorvisible) return;
				cursorvisible = visible;
				std::vector<std::pair<WindowHandle, int32_t>> shapes;
				{
					std::lock_guard<std::mutex> guard(geometrylock);
					// The shapes are copied out first so that the lock is not held while cursors
					// are loaded from the theme.
					for (const auto& [handle, win] : windows) shapes.emplace_back(handle, win.cursor);
				}
				for (const auto& [handle, shape] : shapes) XDefineCursor(display, ::Window(handle), visible ? LoadCursor(shape) : BlankCursor());
				XFlush(display);
			}

			bool GetPointer(int32_t& x, int32_t& y) override
			{
				if (Lost()) return false;
				::Window rootreturn;
				::Window childreturn;
				int rootx = 0;
				int rooty = 0;
				int winx = 0;
				int winy = 0;
				unsigned int buttons = 0;
				// Fails when the pointer is on another screen of the display; x and y are then
				// left as they were.
				if (!XQueryPointer(display, root, &rootreturn, &childreturn, &rootx, &rooty, &winx, &winy, &buttons)) return false;
				x = rootx;
				y = rooty;
				return true;
			}

			void SetPointer(int32_t x, int32_t y) override
			{
				if (Lost()) return;
				// No source window and the root as destination make this an absolute move in
				// screen coordinates.
				XWarpPointer(display, None, root, 0, 0, 0, 0, x, y);
				XFlush(display);
			}

			bool EnableRawMotion() override
			{
				if (Lost() || xinputopcode < 0) return false;
				// The selection is made once on the root window and covers the whole connection; a
				// failed attempt is tried again on the next call.
				if (!rawmotion) rawmotion = SelectRawMotion();
				return rawmotion;
			}

			uint32_t GetDoubleClickTime() override
			{
				return DOUBLECLICKTIME;
			}

			uint64_t Millisecs() override
			{
				// Stands still between input events and is 0 before the first one, so use it to
				// compare message times and not to measure elapsed time.
				return lasttime;
			}

			int GetDescriptor() override
			{
				return display != nullptr ? ConnectionNumber(display) : -1;
			}

			// To be asked before sleeping on the descriptor: events Xlib has already read into its
			// own queue, and messages made here, do not make it readable.
			bool HasPending() override
			{
				if (!synthesized.empty()) return true;
				if (Lost()) return false;
				// Flushes requests and reads what has arrived without waiting.
				return XPending(display) > 0;
			}

			// Delivers the backend's own messages first, then translates X events one at a time.
			// The result is true also when an event led to no message.
			bool Dispatch() override
			{
				bool any = false;
				while (!synthesized.empty())
				{
					// Copied and removed before delivery, because the handler may queue further
					// messages or destroy a window, which erases entries from this queue.
					const WindowMessage message = synthesized.front();
					synthesized.pop_front();
					Deliver(message);
					any = true;
				}
				while (!Lost() && XPending(display) > 0)
				{
					XEvent event;
					XNextEvent(display, &event);
					Translate(event);
					any = true;
					// Emptied after each event, so messages caused by handling one event go out
					// before the next event is read.
					while (!synthesized.empty())
					{
						const WindowMessage message = synthesized.front();
						synthesized.pop_front();
						Deliver(message);
					}
				}
				return any;
			}

		private:
			bool Lost() const
			{
				return display == nullptr || IsLost(display);
			}

			void LoadAtoms()
			{
				auto atom = [this](const char* name) { return XInternAtom(display, name, False); };
				atoms.protocols = atom("WM_PROTOCOLS");
				atoms.deletewindow = atom("WM_DELETE_WINDOW");
				atoms.netwmname = atom("_NET_WM_NAME");
				atoms.utf8string = atom("UTF8_STRING");
				atoms.netwmstate = atom("_NET_WM_STATE");
				atoms.statefullscreen = atom("_NET_WM_STATE_FULLSCREEN");
				atoms.statemaxvert = atom("_NET_WM_STATE_MAXIMIZED_VERT");
				atoms.statemaxhorz = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
				atoms.statehidden = atom("_NET_WM_STATE_HIDDEN");
				atoms.skiptaskbar = atom("_NET_WM_STATE_SKIP_TASKBAR");
				atoms.motifhints = atom("_MOTIF_WM_HINTS");
				atoms.frameextents = atom("_NET_FRAME_EXTENTS");
				atoms.workarea = atom("_NET_WORKAREA");
				atoms.activewindow = atom("_NET_ACTIVE_WINDOW");
				atoms.wmstate = atom("WM_STATE");
				atoms.resourcemanager = atom("RESOURCE_MANAGER");
				atoms.supportingcheck = atom("_NET_SUPPORTING_WM_CHECK");
				atoms.netwmusertime = atom("_NET_WM_USER_TIME");
				atoms.clientlist = atom("_NET_CLIENT_LIST");
				atoms.gtkthemevariant = atom("_GTK_THEME_VARIANT");
			}

			// Asks for raw motion on the root window, from master devices alone: selecting the
			// physical devices as well would deliver the same movement twice. The mask is a local
			// array, needed just for the length of the call.
			bool SelectRawMotion()
			{
				unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
				XISetMask(bits, XI_RawMotion);
				XIEventMask mask;
				mask.deviceid = XIAllMasterDevices;
				mask.mask_len = sizeof(bits);
				mask.mask = bits;
				return XISelectEvents(display, root, &mask, 1) == Success;
			}

			// The density desktops publish as the Xft.dpi resource; 96 when none is set. Read from
			// the root window each time: Xlib's own copy is the one from the connection's start.
			uint32_t ReadDpi()
			{
				Atom type = None;
				int format = 0;
				unsigned long count = 0;
				unsigned long after = 0;
				unsigned char* data = nullptr;
				// The length counts 32-bit units, so this covers up to 4 MiB of resources in one
				// request.
				if (XGetWindowProperty(display, root, atoms.resourcemanager, 0, 1 << 20, False, XA_STRING, &type, &format, &count, &after, &data) != Success || data == nullptr) return 96;
				const std::string resources(reinterpret_cast<const char*>(data), count);
				XFree(data);
				std::size_t at = 0;
				// The name must start a line, so a resource that merely ends in it is not taken.
				while ((at = resources.find("Xft.dpi:", at)) != std::string::npos && at > 0 && resources[at - 1] != '\n') at += 8;
				if (at == std::string::npos) return 96;
				// The name is 8 characters long, so the number starts at at + 8: the line
				// "Xft.dpi: 144" gives 144.
				const double value = ParseDouble(resources.c_str() + at + 8);
				// Written as a negated range so that a NaN is refused too, as every comparison
				// with it is false.
				if (!(value >= 24 && value <= 960)) return 96;
				return uint32_t(std::lround(value));
			}

			// The first desktop's work area, or an empty rectangle without a window manager.
			Rect ReadWorkArea()
			{
				Atom type = None;
				int format = 0;
				unsigned long count = 0;
				unsigned long after = 0;
				unsigned char* data = nullptr;
				Rect area;
				if (XGetWindowProperty(display, root, atoms.workarea, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success && data != nullptr)
				{
					if (format == 32 && count >= 4)
					{
						// Xlib returns properties of format 32 as an array of long, which is 8
						// bytes per value on 64-bit Linux. Reading them as int32_t would pick up
						// halves of the values.
						const long* values = reinterpret_cast<const long*>(data);
						area = {int32_t(values[0]), int32_t(values[1]), int32_t(values[2]), int32_t(values[3])};
					}
					XFree(data);
				}
				return area;
			}

			// The window's title as _NET_WM_NAME (UTF-8), else WM_NAME; false when it has none.
			bool ReadTitle(::Window window, std::string& title)
			{
				for (const auto& [name, kind] : {std::pair<Atom, Atom>{atoms.netwmname, atoms.utf8string}, std::pair<Atom, Atom>{XA_WM_NAME, XA_STRING}})
				{
					Atom type = None;
					int format = 0;
					unsigned long count = 0;
					unsigned long after = 0;
					unsigned char* data = nullptr;
					if (XGetWindowProperty(display, window, name, 0, 1024, False, kind, &type, &format, &count, &after, &data) == Success && data != nullptr)
					{
						// When the property has another type, the request still succeeds but
						// returns no contents, so the type is checked before the text is used.
						const bool usable = type == kind && format == 8;
						if (usable) title.assign(reinterpret_cast<const char*>(data), count);
						XFree(data);
						if (usable) return true;
					}
				}
				return false;
			}

			// The WM_STATE a window manager keeps on its clients. A window without the property
			// counts as withdrawn, which is what a window no manager has handled looks like.
			long ReadWmState(::Window window)
			{
				Atom type = None;
				int format = 0;
				unsigned long count = 0;
				unsigned long after = 0;
				unsigned char* data = nullptr;
				long state = WithdrawnState;
				if (XGetWindowProperty(display, window, atoms.wmstate, 0, 2, False, atoms.wmstate, &type, &format, &count, &after, &data) == Success && data != nullptr)
				{
					if (format == 32 && count >= 1) state = reinterpret_cast<const long*>(data)[0];
					XFree(data);
				}
				return state;
			}

			// The application windows of the desktop: the window manager's list when it keeps one,
			// else the root's children and, for frames a manager put around them, their children.
			::Window FindTopLevel(const std::string& title)
			{
				std::vector<::Window> candidates;
				Atom type = None;
				int format = 0;
				unsigned long count = 0;
				unsigned long after = 0;
				unsigned char* data = nullptr;
				// The manager's own list names the application windows directly, without the
				// frames around them.
				if (XGetWindowProperty(display, root, atoms.clientlist, 0, 1 << 16, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success && data != nullptr)
				{
					if (format == 32)
					{
						const long* list = reinterpret_cast<const long*>(data);
						for (unsigned long i = 0; i < count; ++i) candidates.push_back(::Window(list[i]));
					}
					XFree(data);
				}
				if (candidates.empty())
				{
					::Window rootreturn = None;
					::Window parentreturn = None;
					::Window* kids = nullptr;
					unsigned int kidcount = 0;
					if (XQueryTree(display, root, &rootreturn, &parentreturn, &kids, &kidcount) != 0 && kids != nullptr)
					{
						for (unsigned int i = 0; i < kidcount; ++i)
						{
							candidates.push_back(kids[i]);
							::Window* inner = nullptr;
							unsigned int innercount = 0;
							if (XQueryTree(display, kids[i], &rootreturn, &parentreturn, &inner, &innercount) != 0 && inner != nullptr)
							{
								for (unsigned int j = 0; j < innercount; ++j) candidates.push_back(inner[j]);
								XFree(inner);
							}
						}
						XFree(kids);
					}
				}
				for (const ::Window candidate : candidates)
				{
					// Drop-down lists and menus carry no title worth matching and are never raised.
					XWindowAttributes attributes{};
					// A window may disappear between being listed and being examined; the call
					// then returns 0 and the candidate is passed over.
					if (XGetWindowAttributes(display, candidate, &attributes) == 0 || attributes.override_redirect || attributes.c_class != InputOutput) continue;
					std::string name;
					if (ReadTitle(candidate, name) && name == title) return candidate;
				}
				return None;
			}

			// Looks for the property a manager following the desktop conventions puts on the root
			// window. This is a round trip to the server on every call.
			bool HasWindowManager()
			{
				Atom type = None;
				int format = 0;
				unsigned long count = 0;
				unsigned long after = 0;
				unsigned char* data = nullptr;
				bool present = false;
				if (XGetWindowProperty(display, root, atoms.supportingcheck, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) == Success && data != nullptr)
				{
					present = count == 1;
					XFree(data);
				}
				return present;
			}

			// Picks the monitor that contains the window's centre. A window {1800, 0, 400, 300}
			// has its centre at x = 2000 and so belongs to a monitor starting at 1920. If the
			// centre is off every monitor the first one is used, and without monitors the window
			// keeps its area.
			Rect WorkAreaAround(const Rect& client)
			{
				const int32_t cx = client.x + client.width / 2;
				const int32_t cy = client.y + client.height / 2;
				const std::vector<Monitor> monitors = GetMonitorsUnlocked();
				for (const Monitor& monitor : monitors)
				{
					if (monitor.rect.Contains(cx, cy)) return monitor.workarea;
				}
				return monitors.empty() ? client : monitors.front().workarea;
			}

			// GetMonitors without touching the geometry cache, for callers that hold its lock.
			std::vector<Monitor> GetMonitorsUnlocked()
			{
				return GetMonitors();
			}

			// Sends a state request to the window manager, which listens on the root window:
			// action 1 adds and 0 removes. Both atoms travel in one message, so the two maximize
			// directions change together. The final 1 marks the request as coming from an
			// application.
			void SendState(WindowHandle window, long action, Atom first, Atom second)
			{
				XEvent event{};
				event.xclient.type = ClientMessage;
				event.xclient.window = ::Window(window);
				event.xclient.message_type = atoms.netwmstate;
				event.xclient.format = 32;
				event.xclient.data.l[0] = action;
				event.xclient.data.l[1] = long(first);
				event.xclient.data.l[2] = long(second);
				event.xclient.data.l[3] = 1;
				XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
			}

			// Tells the window manager the position, the size and the limits for resizing. It
			// locks geometrylock itself, so callers must not hold it.
			void WriteSizeHints(WindowHandle window)
			{
				if (Lost()) return;
				XWin win;
				{
					std::lock_guard<std::mutex> guard(geometrylock);
					auto found = windows.find(window);
					if (found == windows.end()) return;
					// Works on a copy so that the lock is free before the requests go out.
					win = found->second;
				}
				XSizeHints* hints = XAllocSizeHints();
				if (hints == nullptr) return;
				hints->flags = PPosition | USPosition | PSize | PWinGravity;
				hints->x = win.client.x;
				hints->y = win.client.y;
				hints->width = win.client.width;
				hints->height = win.client.height;
				hints->win_gravity = NorthWestGravity;
				// Equal minimum and maximum sizes are how a fixed-size window is expressed. The
				// smallest size from SetMinSize is used just for windows that can be resized.
				if (!win.resizable && !win.child)
				{
					hints->flags |= PMinSize | PMaxSize;
					hints->min_width = hints->max_width = win.client.width;
					hints->min_height = hints->max_height = win.client.height;
				}
				else if (win.minwidth > 0 || win.minheight > 0)
				{
					hints->flags |= PMinSize;
					hints->min_width = win.minwidth;
					hints->min_height = win.minheight;
				}
				XSetWMNormalHints(display, ::Window(window), hints);
				XFree(hints);
			}

			// Goes from the monitor to its first output that is attached to a crtc. Both results
			// keep the None that callers start them with when nothing fits.
			void FindMonitorCrtc(XRRScreenResources* resources, Atom monitor, RRCrtc& crtc, RROutput& output)
			{
				int count = 0;
				XRRMonitorInfo* list = XRRGetMonitors(display, root, True, &count);
				for (int i = 0; list != nullptr && i < count && crtc == None; ++i)
				{
					// 1 is the handle GetMonitors gives the whole screen; it matches the sole
					// monitor if the server now reports one.
					if (list[i].name != monitor && !(monitor == 1 && count == 1)) continue;
					for (int o = 0; o < list[i].noutput && crtc == None; ++o)
					{
						XRROutputInfo* info = XRRGetOutputInfo(display, resources, list[i].outputs[o]);
						if (info == nullptr) continue;
						if (info->crtc != None)
						{
							crtc = info->crtc;
							output = list[i].outputs[o];
						}
						XRRFreeOutputInfo(info);
					}
				}
				if (list != nullptr) XRRFreeMonitors(list);
			}

			// The output lists mode ids and the screen resources hold their sizes, so the two are
			// matched by id. The output's own order decides between several modes of one size.
			RRMode FindOutputMode(XRRScreenResources* resources, RROutput output, int32_t width, int32_t height)
			{
				XRROutputInfo* info = XRRGetOutputInfo(display, resources, output);
				if (info == nullptr) return None;
				RRMode found = None;
				for (int m = 0; m < info->nmode && found == None; ++m)
				{
					for (int i = 0; i < resources->nmode; ++i)
					{
						if (resources->modes[i].id == info->modes[m] && int32_t(resources->modes[i].width) == width && int32_t(resources->modes[i].height) == height)
						{
							found = info->modes[m];
							break;
						}
					}
				}
				XRRFreeOutputInfo(info);
				return found;
			}

			// Reads the crtc again instead of reusing old data, since position, rotation and
			// outputs may have changed since the switch; only the mode is put back.
			void RestoreCrtc(RRCrtc crtc, RRMode mode)
			{
				XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
				if (resources == nullptr) return;
				XRRCrtcInfo* current = XRRGetCrtcInfo(display, resources, crtc);
				if (current != nullptr)
				{
					XRRSetCrtcConfig(display, resources, crtc, CurrentTime, current->x, current->y, mode, current->rotation, current->outputs, current->noutput);
					XRRFreeCrtcInfo(current);
				}
				XRRFreeScreenResources(resources);
			}

			::Cursor LoadCursor(int32_t shape)
			{
				if (shape < 1 || shape >= CURSOR_COUNT) shape = 1;
				if (cursors[shape] == None)
				{
					// Loaded on first use and kept for the life of the connection. The theme comes
					// first, and the core cursor font fills in shapes the theme lacks.
					cursors[shape] = XcursorLibraryLoadCursor(display, CURSORS[shape].theme);
					if (cursors[shape] == None) cursors[shape] = XCreateFontCursor(display, CURSORS[shape].font);
				}
				return cursors[shape];
			}

			::Cursor BlankCursor()
			{
				if (blankcursor != None) return blankcursor;
				// A single zero bit serves as both image and mask. A zero mask bit draws nothing,
				// so the pointer is there but invisible.
				const char nothing[1] = {0};
				Pixmap pixmap = XCreateBitmapFromData(display, root, nothing, 1, 1);
				XColor black{};
				blankcursor = XCreatePixmapCursor(display, pixmap, pixmap, &black, &black, 0, 0);
				// The cursor does not need its pixmap once created, so it can be freed right away.
				XFreePixmap(display, pixmap);
				return blankcursor;
			}

			// Under the geometry lock.
			Rect ScreenClient(WindowHandle window) const
			{
				auto found = windows.find(window);
				if (found == windows.end()) return {};
				Rect rect = found->second.client;
				if (found->second.child && found->second.parent != 0)
				{
					// Adds the parents' origins on the way up. A child at (10, 20) in a parent
					// whose client area is at (104, 130) lies at (114, 150). An owned window is
					// already in screen coordinates and ends the walk.
					const Rect parent = ScreenClient(found->second.parent);
					rect.x += parent.x;
					rect.y += parent.y;
				}
				return rect;
			}

			// Under the geometry lock.
			void CollectTree(WindowHandle window, std::vector<WindowHandle>& out) const
			{
				out.push_back(window);
				for (const auto& [handle, win] : windows)
				{
					// Follows child windows and leaves owned ones out, which matches what the
					// server removes along with a window.
					if (win.child && win.parent == window) CollectTree(handle, out);
				}
			}

			// An unknown window counts as disabled, so input for it is dropped.
			bool IsEnabled(WindowHandle window)
			{
				std::lock_guard<std::mutex> guard(geometrylock);
				auto found = windows.find(window);
				return found != windows.end() && found->second.enabled;
			}

			bool Known(WindowHandle window)
			{
				std::lock_guard<std::mutex> guard(geometrylock);
				return windows.find(window) != windows.end();
			}

			// Compares the current screen rectangle with the one last reported and sends Move,
			// Size, both or neither. The new rectangle is stored before delivery, so a handler
			// that gets back here does not receive the same change twice.
			void ReportGeometry(WindowHandle window)
			{
				Rect client;
				int32_t kind = SIZE_RESTORED;
				Rect before;
				bool first;
				{
					std::lock_guard<std::mutex> guard(geometrylock);
					auto found = windows.find(window);
					if (found == windows.end()) return;
					XWin& win = found->second;
					client = ScreenClient(window);
					before = win.reported;
					first = !win.hasreported;
					win.reported = client;
					win.hasreported = true;
					if (win.maximized) kind = SIZE_MAXIMIZED;
				}
				// The lock is released by now: handlers typically ask for GetClientRect, which
				// takes it. The values follow the field order of WindowMessage, so adding a field
				// in the middle would shift them.
				if (first || client.x != before.x || client.y != before.y) Deliver({MessageKind::Move, window, 0, client.x, client.y, 0, 0, 0, 0, lasttime});
				if (first || client.width != before.width || client.height != before.height) Deliver({MessageKind::Size, window, kind, 0, 0, client.width, client.height, 0, 0, lasttime});
			}

			void ReadFrameExtents(WindowHandle window)
			{
				Atom type = None;
				int format = 0;
				unsigned long count = 0;
				unsigned long after = 0;
				unsigned char* data = nullptr;
				if (XGetWindowProperty(display, ::Window(window), atoms.frameextents, 0, 4, False, XA_CARDINAL, &type, &format, &count, &after, &data) != Success || data == nullptr) return;
				// Left, right, top, bottom: the order differs from that of a rectangle. A property
				// of another shape is ignored and the old frame sizes stay.
				if (format == 32 && count == 4)
				{
					const long* values = reinterpret_cast<const long*>(data);
					std::lock_guard<std::mutex> guard(geometrylock);
					auto found = windows.find(window);
					if (found != windows.end())
					{
						found->second.frameleft = int32_t(values[0]);
						found->second.frameright = int32_t(values[1]);
						found->second.frametop = int32_t(values[2]);
						found->second.framebottom = int32_t(values[3]);
					}
				}
				XFree(data);
			}

			// Turns the state atoms set by a window manager into a Size message. The atoms are
			// gathered first and then compared with the cache, so a property change that concerns
			// other states sends nothing.
			void ReadWindowState(WindowHandle window)
			{
				Atom type = None;
				int format = 0;
				unsigned long count = 0;
				unsigned long after = 0;
				unsigned char* data = nullptr;
				bool maxvert = false;
				bool maxhorz = false;
				bool hiddenstate = false;
				if (XGetWindowProperty(display, ::Window(window), atoms.netwmstate, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) == Success && data != nullptr)
				{
					const Atom* list = reinterpret_cast<const Atom*>(data);
					for (unsigned long i = 0; format == 32 && i < count; ++i)
					{
						maxvert |= list[i] == atoms.statemaxvert;
						maxhorz |= list[i] == atoms.statemaxhorz;
						hiddenstate |= list[i] == atoms.statehidden;
					}
					XFree(data);
				}
				int32_t sizekind = -1;
				Rect client;
				{
					std::lock_guard<std::mutex> guard(geometrylock);
					auto found = windows.find(window);
					if (found == windows.end()) return;
					XWin& win = found->second;
					// A window maximized in one direction alone counts as restored.
					const bool maximized = maxvert && maxhorz;
					if (hiddenstate != win.minimized)
					{
						win.minimized = hiddenstate;
						// Leaving the minimized state goes back to whichever state the window had:
						// a window that is still maximized reports SIZE_MAXIMIZED, not
						// SIZE_RESTORED.
						sizekind = hiddenstate ? SIZE_MINIMIZED : (maximized ? SIZE_MAXIMIZED : SIZE_RESTORED);
					}
					else if (maximized != win.maximized)
						sizekind = maximized ? SIZE_MAXIMIZED : SIZE_RESTORED;
					win.maximized = maximized;
					client = ScreenClient(window);
				}
				if (sizekind >= 0) Deliver({MessageKind::Size, window, sizekind, 0, 0, client.width, client.height, 0, 0, lasttime});
			}

			// Sorts one event: generic events first, then those of the root, then those of our
			// windows. The last part relies on the Known check, since windows[window] would create
			// an entry for a missing handle.
			void Translate(XEvent& event)
			{
				if (event.type == GenericEvent && event.xcookie.extension == xinputopcode)
				{
					// The data of a generic event has to be fetched separately and given back with
					// XFreeEventData, also when the event is not used.
					if (XGetEventData(display, &event.xcookie))
					{
						if (event.xcookie.evtype == XI_RawMotion && focus != 0)
						{
							const XIRawEvent* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
							float delta[2] = {0, 0};
							const double* values = raw->raw_values;
							for (int axis = 0; axis < 2 && axis < raw->valuators.mask_len * 8; ++axis)
							{
								// The values are packed and hold just the axes whose bit is set,
								// so the pointer advances for those alone. With only axis 1 set
								// and one value of 3.5, the motion is (0, 3.5).
								if (XIMaskIsSet(raw->valuators.mask, axis)) delta[axis] = float(*values++);
							}
							WindowMessage message{MessageKind::RawMotion, focus};
							message.dx = delta[0];
							message.dy = delta[1];
							message.time = lasttime;
							Deliver(message);
						}
						XFreeEventData(display, &event.xcookie);
					}
					return;
				}
				// The root is watched for property changes only, and of these just the resource
				// string matters, as it carries the density.
				if (event.xany.window == root)
				{
					if (event.type == PropertyNotify && event.xproperty.atom == atoms.resourcemanager) DensityMayHaveChanged();
					return;
				}
				const WindowHandle window = WindowHandle(event.xany.window);
				if (!Known(window)) return;
				switch (event.type)
				{
				case Expose:
				{
					Rect area{event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height};
					bool last = event.xexpose.count == 0;
					{
						std::lock_guard<std::mutex> guard(geometrylock);
						XWin& win = windows[window];
						// Grows to a rectangle around everything exposed so far. {0, 0, 50, 20}
						// followed by {40, 10, 30, 30} becomes {0, 0, 70, 40}, and one Paint goes
						// out when count reaches 0.
						if (win.exposed.width > 0)
						{
							const int32_t left = std::min(win.exposed.x, area.x);
							const int32_t top = std::min(win.exposed.y, area.y);
							const int32_t right = std::max(win.exposed.x + win.exposed.width, area.x + area.width);
							const int32_t bottom = std::max(win.exposed.y + win.exposed.height, area.y + area.height);
							area = {left, top, right - left, bottom - top};
						}
						win.exposed = last ? Rect{} : area;
					}
					if (last) Deliver({MessageKind::Paint, window, 0, area.x, area.y, area.width, area.height, 0, 0, lasttime});
					break;
				}
				case ConfigureNotify:
				{
					const XConfigureEvent& configure = event.xconfigure;
					bool child = false;
					{
						std::lock_guard<std::mutex> guard(geometrylock);
						child = windows[window].child;
					}
					int32_t x = configure.x;
					int32_t y = configure.y;
					// An event sent by a window manager already carries screen coordinates, and a
					// child's position is meant relative to its parent, so neither is translated.
					// In a frame, a real event may say (4, 30) where the screen position is (104,
					// 130).
					if (!child && !configure.send_event)
					{
						// A real event is relative to the parent, which a window manager's frame may be.
						::Window unused;
						int rx = 0;
						int ry = 0;
						if (XTranslateCoordinates(display, ::Window(window), root, 0, 0, &rx, &ry, &unused))
						{
							x = rx;
							y = ry;
						}
					}
					{
						std::lock_guard<std::mutex> guard(geometrylock);
						XWin& win = windows[window];
						win.client = {x, y, configure.width, configure.height};
					}
					ReportGeometry(window);
					break;
				}
				case MapNotify:
				{
					bool focusnow = false;
					{
						std::lock_guard<std::mutex> guard(geometrylock);
						XWin& win = windows[window];
						// Has to be set before Activate is called below, which would otherwise
						// just note the wish again and return.
						win.mapped = true;
						focusnow = win.focuswhenmapped;
						win.focuswhenmapped = false;
					}
					if (focusnow) Activate(window);
					break;
				}
				case UnmapNotify:
				{
					std::lock_guard<std::mutex> guard(geometrylock);
					windows[window].mapped = false;
					break;
				}
				case PropertyNotify:
					if (event.xproperty.atom == atoms.frameextents)
					{
						ReadFrameExtents(window);
						ReportGeometry(window);
					}
					else if (event.xproperty.atom == atoms.netwmstate)
						ReadWindowState(window);
					break;
				case FocusIn:
					// Grabs, such as those of menus or shortcuts, shift the focus for a moment
					// only, and NotifyPointer concerns the window under the pointer. Neither is a
					// real change of focus.
					if (event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab || event.xfocus.detail == NotifyPointer) break;
					if (focus != window)
					{
						// The focus is updated before the messages go out, so a handler that calls
						// GetFocus already sees the new window.
						const WindowHandle previous = focus;
						focus = window;
						if (previous != 0) Deliver({MessageKind::KillFocus, previous, 0, 0, 0, 0, 0, 0, 0, lasttime});
						Deliver({MessageKind::Activate, window, 0, 0, 0, 0, 0, 0, 0, lasttime});
						Deliver({MessageKind::SetFocus, window, 0, 0, 0, 0, 0, 0, 0, lasttime});
					}
					break;
				case FocusOut:
					// NotifyInferior means the focus went to a child window. That window's FocusIn
					// then sends the KillFocus, so sending one here would double it.
					if (event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab || event.xfocus.detail == NotifyPointer || event.xfocus.detail == NotifyInferior) break;
					if (focus == window)
					{
						focus = 0;
						Deliver({MessageKind::KillFocus, window, 0, 0, 0, 0, 0, 0, 0, lasttime});
					}
					break;
				case ClientMessage:
					// Passes the request on without closing anything; the handler decides whether
					// to call DestroyWindow.
					if (event.xclient.message_type == atoms.protocols && Atom(event.xclient.data.l[0]) == atoms.deletewindow) Deliver({MessageKind::Close, window});
					break;
				case MotionNotify:
					lasttime = event.xmotion.time;
					if (IsEnabled(window)) Deliver({MessageKind::MouseMove, window, 0, event.xmotion.x, event.xmotion.y, 0, 0, 0, 0, lasttime});
					break;
				case EnterNotify:
					lasttime = event.xcrossing.time;
					// Entering is reported as a move, so the position under the pointer is known
					// even if the pointer then rests.
					if (IsEnabled(window) && event.xcrossing.mode == NotifyNormal) Deliver({MessageKind::MouseMove, window, 0, event.xcrossing.x, event.xcrossing.y, 0, 0, 0, 0, lasttime});
					break;
				case LeaveNotify:
					lasttime = event.xcrossing.time;
					// Moving onto a child window is not leaving, and a grab produces crossings
					// without the pointer moving. Unlike the moves, this is also sent for disabled
					// windows.
					if (event.xcrossing.mode == NotifyNormal && event.xcrossing.detail != NotifyInferior) Deliver({MessageKind::MouseLeave, window, 0, event.xcrossing.x, event.xcrossing.y, 0, 0, 0, 0, lasttime});
					break;
				case ButtonPress:
				case ButtonRelease:
					TranslateButton(window, event.xbutton);
					break;
				case KeyPress:
				case KeyRelease:
					TranslateKey(window, event.xkey);
					break;
				default:
					break;
				}
			}

			void TranslateButton(WindowHandle window, XButtonEvent& event)
			{
				// The clock advances before the enabled check, so input for a disabled window
				// still moves it forward.
				lasttime = event.time;
				if (!IsEnabled(window)) return;
				const bool press = event.type == ButtonPress;
				if (event.button == Button4 || event.button == Button5)
				{
					// Wheel notches arrive as presses: up (away from the user) is 4.
					if (press) Deliver({MessageKind::Wheel, window, event.button == Button4 ? 120 : -120, event.x_root, event.y_root, 0, 0, 0, 0, lasttime});
					return;
				}
				int32_t button = 0;
				// X numbers the buttons left, middle, right as 1, 2, 3, while messages use 1, 4,
				// 2.
				switch (event.button)
				{
				case Button1: button = 1; break;
				case Button2: button = 4; break;
				case Button3: button = 2; break;
				case 8: button = 6; break; // back: the first extra button
				case 9: button = 5; break; // forward: the second
				default: return; // 6 and 7 scroll sideways
				}
				// The tracker sees presses alone: a second press of the same button within 500 ms
				// and 2 pixels in x and y becomes DoubleClick, and a third starts over as
				// ButtonDown. Releases are sent as ButtonUp in each case.
				WindowMessage message{press ? clicks.Press(window, button, event.x, event.y, lasttime, DOUBLECLICKTIME) : MessageKind::ButtonUp, window, button, event.x, event.y};
				message.time = lasttime;
				Deliver(message);
			}

			// Produces up to two messages for a press: KeyDown for the key itself, then Char for
			// what it types. For Shift+A the key code comes from the symbol a and the character
			// from A. A release sends at most a KeyUp.
			void TranslateKey(WindowHandle window, XKeyEvent& event)
			{
				lasttime = event.time;
				if (!IsEnabled(window)) return;
				char text[32];
				KeySym resolved = NoSymbol;
				const int length = XLookupString(&event, text, sizeof(text), &resolved, nullptr);
				// The key's own symbol, whatever Shift does, except on the keypad, where Num Lock
				// decides between digits and movement as it does for the key codes.
				KeySym base = XkbKeycodeToKeysym(display, KeyCode(event.keycode), 0, 0);
				// With Num Lock on, a keypad key's unshifted symbol is still the movement one,
				// such as KP_End for the key that types 1. The resolved symbol says which of the
				// two applies.
				if (IsKeypadKeySym(uint32_t(base)) || IsKeypadKeySym(uint32_t(resolved))) base = resolved;
				const int32_t key = KeySymToKeyCode(uint32_t(base));
				if (event.type == KeyRelease)
				{
					if (key != 0) Deliver({MessageKind::KeyUp, window, key, 0, 0, 0, 0, 0, 0, lasttime});
					return;
				}
				if (key != 0) Deliver({MessageKind::KeyDown, window, key, 0, 0, 0, 0, 0, 0, lasttime});
				int32_t character = KeySymToCharacter(uint32_t(resolved));
				// Control combinations type control characters (Ctrl+C is 3), as XLookupString says.
				if (length == 1 && static_cast<unsigned char>(text[0]) < 32) character = static_cast<unsigned char>(text[0]);
				if (character != 0) Deliver({MessageKind::Char, window, character, 0, 0, 0, 0, 0, 0, lasttime});
			}

			// The resource string holds many settings, so the density is compared first and an
			// unrelated change sends nothing.
			void DensityMayHaveChanged()
			{
				const uint32_t now = ReadDpi();
				if (now == dpi) return;
				dpi = now;
				std::vector<std::pair<WindowHandle, Rect>> toplevels;
				{
					std::lock_guard<std::mutex> guard(geometrylock);
					for (const auto& [handle, win] : windows)
					{
						// Children have no density message of their own; the handler gets one for
						// each top-level window. They are collected first because delivery must
						// happen without the lock.
						if (!win.child) toplevels.emplace_back(handle, ScreenClient(handle));
					}
				}
				// The rectangle sent is the current client area, not one scaled to the new
				// density.
				for (const auto& [handle, rect] : toplevels) Deliver({MessageKind::DpiChanged, handle, int32_t(dpi), rect.x, rect.y, rect.width, rect.height, 0, 0, lasttime});
			}
		};
	}

	void PrepareXlibThreads()
	{
		// call_once also makes a second thread wait until the first has finished, so no caller
		// goes on to open a connection before Xlib is prepared.
		static std::once_flag prepared;
		std::call_once(prepared, [] { XInitThreads(); });
	}

	std::unique_ptr<DisplayBackend> CreateX11DisplayBackend(const char* name)
	{
		auto backend = std::make_unique<X11DisplayBackend>();
		// A backend that could not connect is destroyed here, with nothing but an empty object to
		// clean up.
		if (!backend->Open(name)) return nullptr;
		return backend;
	}

	// Locks from construction to destruction. The mutex is not recursive, so one thread must not
	// hold two guards at once.
	XConnectionGuard::XConnectionGuard() { Filter().connecting.lock(); }

	XConnectionGuard::~XConnectionGuard() { Filter().connecting.unlock(); }
}
