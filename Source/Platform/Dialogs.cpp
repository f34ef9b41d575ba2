#include "Dialogs.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Orvex::Platform
{
	namespace
	{
		// -1 until decided: the environment is read on first use unless a program set it.
		std::atomic<int>& InteractiveSwitch()
		{
			static std::atomic<int> value{-1};
			return value;
		}

		bool EnvironmentAllowsDialogs()
		{
			const char* off = std::getenv("ORVEX_NONINTERACTIVE");
			if (off != nullptr && std::strcmp(off, "1") == 0) return false;
			const char* display = std::getenv("DISPLAY");
			return display != nullptr && display[0] != 0;
		}
	}

	bool IsInteractive()
	{
		int value = InteractiveSwitch().load();
		if (value == -1)
		{
			int expected = -1;
			InteractiveSwitch().compare_exchange_strong(expected, EnvironmentAllowsDialogs() ? 1 : 0);
			value = InteractiveSwitch().load();
		}
		return value == 1;
	}

	void SetInteractive(bool interactive)
	{
		InteractiveSwitch() = (interactive && EnvironmentAllowsDialogs()) ? 1 : 0;
	}

	void ShowMessageBox(const std::string& title, const std::string& text, bool warning)
	{
		// The dialog program comes with the system services; until then every box is the text on
		// standard error, which never blocks.
		std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
		std::fflush(stderr);
	}
}
