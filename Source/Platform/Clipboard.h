#pragma once

#include <string>

// The desktop's clipboard: the X11 CLIPBOARD selection when a display can be opened (decided on
// first use), else a clipboard local to the process. Texts are UTF-8.
namespace Orvex::Platform
{
	// Takes the clipboard and offers the text to every program that asks, until another
	// program takes it or the process ends. False when the clipboard could not be taken.
	bool SetClipboardText(const std::string& text);

	// The clipboard's text: its Unicode form when offered, else its Latin-1 form converted;
	// empty when there is none or the owner does not answer within a second.
	std::string GetClipboardText();
}
