#pragma once

#include <string>

namespace Orvex::Platform
{
	// Whether dialogs may wait for a user: a display exists and nothing switched the process to
	// non-interactive (SetInteractive(false), or ORVEX_NONINTERACTIVE=1 in the environment, which
	// the test script sets). Process-wide.
	bool IsInteractive();
	void SetInteractive(bool interactive);

	// A message box with a warning icon when warning is true. Texts are UTF-8. Returns once the
	// user closed it; without interaction the text goes to standard error.
	void ShowMessageBox(const std::string& title, const std::string& text, bool warning);
}
