#include "Clipboard.h"

#include "Display.h"
#include "XConnection.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace Orvex::Platform
{
	namespace
	{
		using Clock = std::chrono::steady_clock;
		constexpr auto ANSWERTIME = std::chrono::seconds(1);

		struct Atoms
		{
			Atom clipboard = None;
			Atom targets = None;
			Atom utf8 = None;
			Atom textplainutf8 = None;
			Atom text = None;
			Atom incr = None;
			Atom property = None;

			void Load(Display* display)
			{
				clipboard = XInternAtom(display, "CLIPBOARD", False);
				targets = XInternAtom(display, "TARGETS", False);
				utf8 = XInternAtom(display, "UTF8_STRING", False);
				textplainutf8 = XInternAtom(display, "text/plain;charset=utf-8", False);
				text = XInternAtom(display, "TEXT", False);
				incr = XInternAtom(display, "INCR", False);
				property = XInternAtom(display, "ORVEX_CLIPBOARD", False);
			}
		};

		// Xlib's default reaction to a protocol error ends the process. A requestor that closes
		// its window before our answer arrives is such an error and no reason to stop the engine,
		// so errors on the clipboard's own connections are ignored; others go to the handler
		// that was there before. The handler is process-wide by Xlib's design.
		struct ErrorFilter
		{
			std::mutex lock;
			std::vector<Display*> displays;
			std::vector<Display*> lost;
			XErrorHandler previous = nullptr;
			XIOErrorHandler previousio = nullptr;
			bool installed = false;
		};

		ErrorFilter& Filter()
		{
			// Never destroyed: connections may still close while statics go away at exit.
			static ErrorFilter* filter = new ErrorFilter();
			return *filter;
		}

		int ClipboardErrorHandler(Display* display, XErrorEvent* error)
		{
			ErrorFilter& filter = Filter();
			XErrorHandler previous = nullptr;
			{
				std::lock_guard<std::mutex> guard(filter.lock);
				for (Display* own : filter.displays)
				{
					if (own == display) return 0;
				}
				previous = filter.previous;
			}
			return previous != nullptr ? previous(display, error) : 0;
		}

		// Xlib ends the process from whichever thread notices a lost connection. On the serving
		// thread that runs the exit handlers there, and the owner's destructor would join its own
		// thread. A clipboard connection only marks the loss (below); its users stop on it, and the
		// engine's own display decides what a lost server means for the process.
		int ClipboardIOErrorHandler(Display* display)
		{
			ErrorFilter& filter = Filter();
			XIOErrorHandler previous = nullptr;
			{
				std::lock_guard<std::mutex> guard(filter.lock);
				for (Display* own : filter.displays)
				{
					if (own == display) return 0;
				}
				previous = filter.previousio;
			}
			return previous != nullptr ? previous(display) : 0;
		}

		// Called after the handler above has returned for one of our connections.
		void MarkLost(Display* display, void*)
		{
			ErrorFilter& filter = Filter();
			std::lock_guard<std::mutex> guard(filter.lock);
			filter.lost.push_back(display);
		}

		bool ConnectionLost(Display* display)
		{
			ErrorFilter& filter = Filter();
			std::lock_guard<std::mutex> guard(filter.lock);
			return std::find(filter.lost.begin(), filter.lost.end(), display) != filter.lost.end();
		}

		Display* OpenClipboardDisplay()
		{
			const char* name = std::getenv("DISPLAY");
			if (name == nullptr || name[0] == 0) return nullptr;
			PrepareXlibThreads();
			Display* display = nullptr;
			{
				XConnectionGuard guard;
				display = XOpenDisplay(nullptr);
			}
			if (display == nullptr) return nullptr;
			XSetIOErrorExitHandler(display, MarkLost, nullptr);
			ErrorFilter& filter = Filter();
			std::lock_guard<std::mutex> guard(filter.lock);
			if (!filter.installed)
			{
				filter.installed = true;
				filter.previous = XSetErrorHandler(ClipboardErrorHandler);
				filter.previousio = XSetIOErrorHandler(ClipboardIOErrorHandler);
			}
			filter.displays.push_back(display);
			return display;
		}

		void CloseClipboardDisplay(Display* display)
		{
			// Errors still on the way arrive while the connection is known to the filter; the
			// entry goes before the close, so a new connection at the same address is not mixed up.
			// A lost connection has none to come, and Xlib leaves it locked to the thread that
			// noticed the loss: only that thread may close it.
			if (!ConnectionLost(display)) XSync(display, False);
			{
				ErrorFilter& filter = Filter();
				std::lock_guard<std::mutex> guard(filter.lock);
				std::erase(filter.displays, display);
				std::erase(filter.lost, display);
			}
			XCloseDisplay(display);
		}

		// Latin-1 holds exactly the first 256 code points.
		std::string Latin1ToUtf8(const unsigned char* data, std::size_t count)
		{
			std::string out;
			out.reserve(count);
			for (std::size_t i = 0; i < count; ++i)
			{
				const unsigned char c = data[i];
				if (c < 0x80)
				{
					out += static_cast<char>(c);
				}
				else
				{
					out += static_cast<char>(0xC0 | (c >> 6));
					out += static_cast<char>(0x80 | (c & 0x3F));
				}
			}
			return out;
		}

		// Code points above 255 (and broken sequences) become "?".
		std::string Utf8ToLatin1(const std::string& text)
		{
			std::string out;
			for (std::size_t i = 0; i < text.size();)
			{
				const unsigned char c = static_cast<unsigned char>(text[i]);
				if (c < 0x80)
				{
					out += static_cast<char>(c);
					++i;
					continue;
				}
				std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
				if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80)
				{
					out += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
				}
				else
				{
					out += '?';
				}
				i += 1;
				while (i < text.size() && length > 1 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
				{
					++i;
					--length;
				}
			}
			return out;
		}

		// Waits for an event of a type for a window, the connection read as needed.
		bool WaitForEvent(Display* display, Window window, int type, XEvent& event, Clock::time_point deadline)
		{
			for (;;)
			{
				if (XCheckTypedWindowEvent(display, window, type, &event)) return true;
				const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
				if (left <= 0 || ConnectionLost(display)) return false;
				pollfd fd = {ConnectionNumber(display), POLLIN, 0};
				if (::poll(&fd, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
				// Reads whatever arrived into the queue.
				XEventsQueued(display, QueuedAfterReading);
			}
		}

		bool ReadProperty(Display* display, Window window, Atom property, Atom& type, std::string& data)
		{
			unsigned char* bytes = nullptr;
			int format = 0;
			unsigned long count = 0;
			unsigned long after = 0;
			if (XGetWindowProperty(display, window, property, 0, 0x1FFFFFFF, True, AnyPropertyType, &type, &format, &count, &after, &bytes) != Success)
			{
				return false;
			}
			data.clear();
			if (bytes != nullptr)
			{
				if (format == 8) data.assign(reinterpret_cast<char*>(bytes), count);
				XFree(bytes);
			}
			return true;
		}

		// Asks the owner for one form of the text; false when it does not offer it.
		bool Convert(Display* display, Window window, const Atoms& atoms, Atom target, std::string& text)
		{
			XConvertSelection(display, atoms.clipboard, target, atoms.property, window, CurrentTime);
			XFlush(display);
			XEvent event;
			if (!WaitForEvent(display, window, SelectionNotify, event, Clock::now() + ANSWERTIME)) return false;
			if (event.xselection.property == None) return false;
			Atom type = None;
			std::string chunk;
			if (!ReadProperty(display, window, atoms.property, type, chunk)) return false;
			if (type != atoms.incr)
			{
				text = std::move(chunk);
				return true;
			}
			// Large texts come in pieces: each deletion of the property asks for the next one,
			// and an empty piece ends the transfer. Deleting it in ReadProperty started this.
			text.clear();
			for (;;)
			{
				if (!WaitForEvent(display, window, PropertyNotify, event, Clock::now() + ANSWERTIME)) return false;
				if (event.xproperty.atom != atoms.property || event.xproperty.state != PropertyNewValue) continue;
				if (!ReadProperty(display, window, atoms.property, type, chunk)) return false;
				// A notice left from before the transfer began finds the property gone.
				if (type == None) continue;
				if (chunk.empty()) return true;
				text += chunk;
			}
		}

		// The process's side of the clipboard. The X selection has to be served for as long as
		// this process owns it, so one thread with its own connection answers requests for the
		// whole process; without a display the text simply stays here.
		class ClipboardOwner
		{
		public:
			~ClipboardOwner()
			{
				{
					std::lock_guard<std::mutex> guard(lock);
					if (!serving) return;
					stopping = true;
				}
				Wake();
				thread.join();
				::close(wakefds[0]);
				::close(wakefds[1]);
				if (display != nullptr) CloseClipboardDisplay(display);
			}

			bool Set(const std::string& newtext)
			{
				std::unique_lock<std::mutex> guard(lock);
				if (!Start())
				{
					text = newtext;
					return true;
				}
				pending = newtext;
				const uint64_t request = ++requested;
				Wake();
				changed.wait(guard, [&] { return answered >= request || ended; });
				return answered >= request && lastresult;
			}

			// Empty when the display is not ours to serve: then the caller asks the owner itself.
			bool Local(std::string& out)
			{
				std::lock_guard<std::mutex> guard(lock);
				Start();
				if (!serving)
				{
					out = text;
					return true;
				}
				return false;
			}

			// Our window when we still own the selection, so a read does not ask ourselves
			// (and wait on the thread that must answer).
			bool OwnText(Window owner, std::string& out)
			{
				std::lock_guard<std::mutex> guard(lock);
				if (!serving || !owned || owner != window) return false;
				out = text;
				return true;
			}

		private:
			std::mutex lock;
			std::condition_variable changed;
			bool decided = false;
			bool serving = false;
			bool stopping = false;
			Display* display = nullptr;
			Window window = None;
			Atoms atoms;
			int wakefds[2] = {-1, -1};
			std::thread thread;
			std::string text;
			bool owned = false;
			std::string pending;
			uint64_t requested = 0;
			uint64_t answered = 0;
			bool lastresult = false;
			bool ended = false;

			// Under the lock. True when a display is served.
			bool Start()
			{
				if (decided) return serving;
				decided = true;
				display = OpenClipboardDisplay();
				if (display == nullptr) return false;
				if (::pipe2(wakefds, O_CLOEXEC | O_NONBLOCK) != 0)
				{
					CloseClipboardDisplay(display);
					display = nullptr;
					return false;
				}
				atoms.Load(display);
				window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
				XFlush(display);
				serving = true;
				thread = std::thread([this] { Serve(); });
				return true;
			}

			void Wake()
			{
				const char byte = 1;
				[[maybe_unused]] const ssize_t n = ::write(wakefds[1], &byte, 1);
			}

			void Serve()
			{
				ServeUntilStopped();
				std::lock_guard<std::mutex> guard(lock);
				if (ConnectionLost(display))
				{
					CloseClipboardDisplay(display);
					display = nullptr;
				}
				ended = true;
				owned = false;
				changed.notify_all();
			}

			void ServeUntilStopped()
			{
				for (;;)
				{
					while (XPending(display) > 0)
					{
						XEvent event;
						XNextEvent(display, &event);
						if (event.type == SelectionRequest) Answer(event.xselectionrequest);
						else if (event.type == SelectionClear)
						{
							std::lock_guard<std::mutex> guard(lock);
							owned = false;
						}
					}
					{
						std::lock_guard<std::mutex> guard(lock);
						if (stopping) return;
						if (answered < requested)
						{
							XSetSelectionOwner(display, atoms.clipboard, window, CurrentTime);
							owned = XGetSelectionOwner(display, atoms.clipboard) == window;
							if (owned) text = std::move(pending);
							pending.clear();
							lastresult = owned;
							answered = requested;
							changed.notify_all();
						}
					}
					pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakefds[0], POLLIN, 0}};
					XFlush(display);
					if (XPending(display) > 0) continue;
					if (ConnectionLost(display)) return;
					if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
					if (fds[1].revents & POLLIN)
					{
						char drain[64];
						while (::read(wakefds[0], drain, sizeof(drain)) > 0)
						{
						}
					}
				}
			}

			void Answer(const XSelectionRequestEvent& request)
			{
				XEvent reply;
				std::memset(&reply, 0, sizeof(reply));
				reply.xselection.type = SelectionNotify;
				reply.xselection.display = request.display;
				reply.xselection.requestor = request.requestor;
				reply.xselection.selection = request.selection;
				reply.xselection.target = request.target;
				reply.xselection.time = request.time;
				// Clients of the oldest conventions leave the property out.
				Atom property = request.property != None ? request.property : request.target;
				std::string copy;
				bool own = false;
				{
					std::lock_guard<std::mutex> guard(lock);
					own = owned && request.selection == atoms.clipboard && request.owner == window;
					if (own) copy = text;
				}
				// One reply holds the whole text; pieces for larger ones are not offered.
				long limit = XExtendedMaxRequestSize(display);
				if (limit == 0) limit = XMaxRequestSize(display);
				const std::size_t maxbytes = static_cast<std::size_t>(limit) * 4 - 256;
				if (!own)
				{
					property = None;
				}
				else if (request.target == atoms.targets)
				{
					const Atom offered[] = {atoms.targets, atoms.utf8, atoms.textplainutf8, XA_STRING, atoms.text};
					XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
						reinterpret_cast<const unsigned char*>(offered), static_cast<int>(std::size(offered)));
				}
				else if ((request.target == atoms.utf8 || request.target == atoms.textplainutf8) && copy.size() <= maxbytes)
				{
					XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
						reinterpret_cast<const unsigned char*>(copy.data()), static_cast<int>(copy.size()));
				}
				else if ((request.target == XA_STRING || request.target == atoms.text) && copy.size() <= maxbytes)
				{
					const std::string latin1 = Utf8ToLatin1(copy);
					XChangeProperty(display, request.requestor, property, XA_STRING, 8, PropModeReplace,
						reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
				}
				else
				{
					property = None;
				}
				reply.xselection.property = property;
				XSendEvent(display, request.requestor, False, NoEventMask, &reply);
				XFlush(display);
			}
		};

		ClipboardOwner& Owner()
		{
			// Process-wide: the selection belongs to the process, not to an engine object.
			static ClipboardOwner owner;
			return owner;
		}
	}

	bool SetClipboardText(const std::string& text)
	{
		return Owner().Set(text);
	}

	std::string GetClipboardText()
	{
		std::string text;
		if (Owner().Local(text)) return text;
		Display* display = OpenClipboardDisplay();
		if (display == nullptr) return text;
		Atoms atoms;
		atoms.Load(display);
		const Window owner = XGetSelectionOwner(display, atoms.clipboard);
		if (owner == None || Owner().OwnText(owner, text))
		{
			CloseClipboardDisplay(display);
			return text;
		}
		const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
		XSelectInput(display, window, PropertyChangeMask);
		if (!Convert(display, window, atoms, atoms.utf8, text))
		{
			std::string latin1;
			text = Convert(display, window, atoms, XA_STRING, latin1)
				? Latin1ToUtf8(reinterpret_cast<const unsigned char*>(latin1.data()), latin1.size())
				: std::string();
		}
		XDestroyWindow(display, window);
		CloseClipboardDisplay(display);
		return text;
	}
}
