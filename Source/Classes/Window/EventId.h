#pragma once

#include <cstdint>

namespace Orvex
{
	// Kinds of event. Ids without a script name are used by the engine only; 100 and up are
	// handed out by AllocEventId.
	enum EventId : int32_t
	{
		EVENT_NONE = 0,
		EVENT_WINDOWCLOSE = 1,
		EVENT_WINDOWPAINT = 2,
		EVENT_WINDOWSIZE = 3,
		EVENT_QUIT = 4,
		EVENT_MOUSEMOVE = 5,
		EVENT_MOUSEUP = 6,
		EVENT_MOUSEDOWN = 7,
		EVENT_KEYUP = 8,
		EVENT_KEYDOWN = 9,
		EVENT_WINDOWMOVE = 10,
		EVENT_MOUSEWHEEL = 11,
		EVENT_KEYCHAR = 12,
		EVENT_TIMERTICK = 13,
		EVENT_DOUBLECLICK = 14,
		EVENT_TRIPLECLICK = 15,
		EVENT_MOUSELEAVE = 16,
		EVENT_MOUSEENTER = 17,
		EVENT_WIDGETDESELECT = 18,
		EVENT_WIDGETOPEN = 19,
		EVENT_WIDGETCLOSE = 20,
		EVENT_WIDGETACTION = 21,
		EVENT_WIDGETSELECT = 22,
		EVENT_WIDGETMENU = 23,
		EVENT_WINDOWACTIVATE = 24, // the window gained the keyboard focus
		EVENT_WINDOWDEACTIVATE = 25, // the window lost the keyboard focus
		EVENT_KEYREPEAT = 26, // key auto-repeat; data = key code
		EVENT_WINDOWDRAGBEGIN = 27, // button pressed on the frame, or moving/sizing started
		EVENT_WINDOWDRAGEND = 28, // moving or sizing ended
		EVENT_WIDGETGAINFOCUS = 29,
		EVENT_WIDGETLOSEFOCUS = 30,
		EVENT_WIDGETDROP = 32,
		EVENT_WINDOWDPICHANGED = 33, // data = new scale in percent; position, size = suggested rectangle
		EVENT_FILECREATE = 34, // the watcher is the source, the path the text
		EVENT_FILEDELETE = 35,
		EVENT_FILERENAME = 36, // text = new path + old path, data = length of the new path
		EVENT_FILECHANGE = 37,
		EVENT_PRINT = 38, // every printed line, as text
		EVENT_RENDERNOTICE = 39, // notices handed back with the renderer's frame results
		EVENT_USER = 100, // the first id AllocEventId can give
		EVENT_LAUNCHER = 1001 // reserved for the launcher's main loop
	};
}
