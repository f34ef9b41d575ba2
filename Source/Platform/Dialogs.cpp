/*
 * Shows message boxes and file, folder and colour choosers by running zenity and reading its exit
 * status and printed output. Each dialog call first asks CanShowDialogs, then builds an argument
 * list, hands it to RunZenity and turns the result into an answer. Where dialogs cannot be shown,
 * a message goes to standard error and the choosers return false, so nothing waits for a user. The
 * state kept between calls is one atomic switch, settled on first use or by SetInteractive.
 */
#include "Dialogs.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include "Numbers.h"
#include "Spawn.h"

namespace Orvex::Platform
{
	namespace
	{
		// -1 until decided: the environment is read on first use unless a program set it.
		std::atomic<int>& InteractiveSwitch()
		{
			// Local to the function, so it is ready even for a caller that runs during static
			// initialisation.
			static std::atomic<int> value{-1};
			return value;
		}

		bool EnvironmentAllowsDialogs()
		{
			const char* off = std::getenv("ORVEX_NONINTERACTIVE");
			// Only the exact value "1" turns dialogs off; "0" or "true" leaves the decision to
			// DISPLAY.
			if (off != nullptr && std::strcmp(off, "1") == 0) return false;
			const char* display = std::getenv("DISPLAY");
			return display != nullptr && display[0] != 0;
		}

		bool OnPath(const char* program)
		{
			const char* path = std::getenv("PATH");
			if (path == nullptr) return false;
			const std::string folders = path;
			std::size_t start = 0;
			for (;;)
			{
				const std::size_t end = folders.find(':', start);
				std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
				// An empty entry in PATH means the current folder: "/usr/bin::/bin" gives
				// "/usr/bin", "." and "/bin".
				if (folder.empty()) folder = ".";
				const std::string candidate = folder + "/" + program;
				struct stat st;
				// Folders usually carry the execute bit too, so the regular-file test keeps a
				// folder of that name from matching.
				if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) return true;
				if (end == std::string::npos) return false;
				start = end + 1;
			}
		}

		bool CanShowDialogs()
		{
			// PATH is searched anew on each call, and only after the switch allows dialogs.
			return IsInteractive() && OnPath("zenity");
		}

		// Runs zenity and hands back what it printed, without the final line feed.
		int RunZenity(const std::vector<std::string>& arguments, std::string& output)
		{
			SpawnOptions options;
			options.captureoutput = true;
			// GTK's own notices on standard error are of no use to the engine's user.
			options.quiet = true;
			const int status = RunProgram(arguments, options, &output);
			// Only one line feed goes, so a file name that itself ends in one keeps it.
			if (!output.empty() && output.back() == '\n') output.pop_back();
			return status;
		}

		// Every value goes with its option in one argument, so a text starting with "-" is never
		// taken for an option of its own.
		std::string Option(const char* name, const std::string& value)
		{
			return std::string("--") + name + "=" + value;
		}

		void AddTitle(std::vector<std::string>& arguments, const std::string& title)
		{
			if (!title.empty()) arguments.push_back(Option("title", title));
		}

		// Reads one channel at p and, on success only, moves p to the character after the number,
		// where ParseColor checks the separator.
		bool ParseByte(const char*& p, uint8_t& value)
		{
			char* end = nullptr;
			const double number = ParseDouble(p, &end);
			if (end == p || number < 0 || number > 255) return false;
			// Channels may be fractional, and adding a half rounds them: 127.6 becomes 128. The
			// range check above comes first, so 255 gives 255.5 and still fits a byte.
			value = static_cast<uint8_t>(number + 0.5);
			p = end;
			return true;
		}

		// zenity prints "rgb(r,g,b)", "rgba(r,g,b,a)" or, in older releases, "#rrggbb".
		bool ParseColor(const std::string& text, uint8_t& red, uint8_t& green, uint8_t& blue)
		{
			if (text.size() == 7 && text[0] == '#')
			{
				char* end = nullptr;
				const unsigned long value = std::strtoul(text.c_str() + 1, &end, 16);
				if (*end != 0) return false;
				// The casts keep the low eight bits: "#1e90ff" gives 0x1e, then 0x90 out of
				// 0x1e90, then 0xff, which is 30, 144, 255.
				red = static_cast<uint8_t>(value >> 16);
				green = static_cast<uint8_t>(value >> 8);
				blue = static_cast<uint8_t>(value);
				return true;
			}
			const std::size_t open = text.find('(');
			if (open == std::string::npos || (text.compare(0, open, "rgb") != 0 && text.compare(0, open, "rgba") != 0)) return false;
			const char* p = text.c_str() + open + 1;
			if (!ParseByte(p, red) || *p++ != ',') return false;
			if (!ParseByte(p, green) || *p++ != ',') return false;
			// A comma is accepted after blue because the rgba form goes on with alpha, which is
			// not read.
			return ParseByte(p, blue) && (*p == ')' || *p == ',');
		}
	}

	bool IsInteractive()
	{
		int value = InteractiveSwitch().load();
		if (value == -1)
		{
			int expected = -1;
			// Stores the decision only if the switch is still -1. A SetInteractive call that got
			// in between wins, which is why the value is loaded again.
			InteractiveSwitch().compare_exchange_strong(expected, EnvironmentAllowsDialogs() ? 1 : 0);
			value = InteractiveSwitch().load();
		}
		return value == 1;
	}

	void SetInteractive(bool interactive)
	{
		// A program can turn dialogs off freely, but turning them on cannot override the
		// environment. Either way the switch leaves -1, so IsInteractive no longer decides by
		// itself.
		InteractiveSwitch() = (interactive && EnvironmentAllowsDialogs()) ? 1 : 0;
	}

	MessageAnswer ShowMessageBox(const std::string& title, const std::string& text, bool warning, MessageButtons buttons)
	{
		if (!CanShowDialogs())
		{
			// Never blocks: RuntimeError shows its message this way in tests and on servers.
			std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
			std::fflush(stderr);
			return MessageAnswer::Closed;
		}
		std::vector<std::string> arguments = {"zenity"};
		if (buttons == MessageButtons::Ok)
		{
			arguments.push_back(warning ? "--warning" : "--info");
		}
		else
		{
			arguments.push_back("--question");
		}
		AddTitle(arguments, title);
		// The text is shown as written, never read as markup.
		arguments.push_back(Option("text", text));
		arguments.push_back("--no-markup");
		// A question has no warning form of its own, so the icon carries the warning.
		if (buttons != MessageButtons::Ok && warning) arguments.push_back(Option("icon-name", "dialog-warning"));
		if (buttons == MessageButtons::OkCancel)
		{
			arguments.push_back(Option("ok-label", "OK"));
			arguments.push_back(Option("cancel-label", "Cancel"));
		}
		else if (buttons == MessageButtons::YesNoCancel)
		{
			// Buttons of its own make zenity print the label pressed, so a closed box (nothing
			// printed) is told apart from No.
			arguments.push_back("--switch");
			arguments.push_back(Option("extra-button", "Yes"));
			arguments.push_back(Option("extra-button", "No"));
			arguments.push_back(Option("extra-button", "Cancel"));
		}
		std::string output;
		const int status = RunZenity(arguments, output);
		switch (buttons)
		{
		case MessageButtons::Ok:
			return status == 0 ? MessageAnswer::Ok : MessageAnswer::Closed;
		case MessageButtons::OkCancel:
			return status == 0 ? MessageAnswer::Ok : status == 1 ? MessageAnswer::Cancel : MessageAnswer::Closed;
		case MessageButtons::YesNoCancel:
			// The printed label decides here, not the status, so these strings must match the
			// extra-button labels above.
			if (output == "Yes") return MessageAnswer::Yes;
			if (output == "No") return MessageAnswer::No;
			if (output == "Cancel") return MessageAnswer::Cancel;
			return MessageAnswer::Closed;
		}
		return MessageAnswer::Closed;
	}

	bool ChooseFile(const std::string& title, const std::string& defaultfile, const std::vector<FileFilter>& filters,
		int selected, bool save, std::string& path)
	{
		// Cleared before any exit, so a false result always leaves the path empty.
		path.clear();
		if (!CanShowDialogs()) return false;
		std::vector<std::string> arguments = {"zenity", "--file-selection"};
		AddTitle(arguments, title);
		if (save)
		{
			arguments.push_back("--save");
			arguments.push_back("--confirm-overwrite");
		}
		if (!defaultfile.empty()) arguments.push_back(Option("filename", defaultfile));
		// The dialog starts with its first filter, so the selected one goes first; the others
		// follow in their order.
		std::vector<std::size_t> order;
		// An index outside the list puts nothing first, and the filters keep their given order.
		// With three filters and selected 2, the order is 2, 0, 1.
		if (selected >= 0 && static_cast<std::size_t>(selected) < filters.size()) order.push_back(static_cast<std::size_t>(selected));
		for (std::size_t i = 0; i < filters.size(); ++i)
		{
			if (order.empty() || i != order.front()) order.push_back(i);
		}
		for (const std::size_t i : order)
		{
			// Builds zenity's form of name, bar and patterns separated by spaces, such as "Images
			// | *.png *.jpg".
			std::string value = filters[i].name + " |";
			for (const auto& pattern : filters[i].patterns) value += " " + pattern;
			arguments.push_back(Option("file-filter", value));
		}
		std::string output;
		if (RunZenity(arguments, output) != 0 || output.empty()) return false;
		path = output;
		return true;
	}

	bool ChooseFolder(const std::string& title, const std::string& start, std::string& path)
	{
		path.clear();
		if (!CanShowDialogs()) return false;
		std::vector<std::string> arguments = {"zenity", "--file-selection", "--directory"};
		AddTitle(arguments, title);
		if (!start.empty()) arguments.push_back(Option("filename", start));
		std::string output;
		if (RunZenity(arguments, output) != 0 || output.empty()) return false;
		path = output;
		return true;
	}

	bool ChooseColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& chosenred, uint8_t& chosengreen, uint8_t& chosenblue)
	{
		if (!CanShowDialogs()) return false;
		const std::string start = "rgb(" + std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue) + ")";
		std::string output;
		// On this exit the chosen channels are left as the caller had them.
		if (RunZenity({"zenity", "--color-selection", Option("color", start), "--show-palette"}, output) != 0) return false;
		return ParseColor(output, chosenred, chosengreen, chosenblue);
	}
}
