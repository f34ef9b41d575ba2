#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Message boxes and the file, folder and colour dialogs, shown by zenity. Without a display,
// without zenity, or after SetInteractive(false) nothing waits: boxes write their text to
// standard error and every dialog gives its neutral answer at once. Texts are UTF-8.
namespace Orvex::Platform
{
	// Whether dialogs may wait for a user: a display exists and nothing switched the process to
	// non-interactive (SetInteractive(false), or ORVEX_NONINTERACTIVE=1 in the environment, which
	// the test script sets). Process-wide.
	bool IsInteractive();
	void SetInteractive(bool interactive);

	enum class MessageButtons
	{
		Ok,
		OkCancel,
		YesNoCancel
	};

	enum class MessageAnswer
	{
		Closed, // also the answer without interaction
		Ok,
		Cancel,
		Yes,
		No
	};

	// A message box with a warning icon when warning is true. Returns once the user closed it.
	MessageAnswer ShowMessageBox(const std::string& title, const std::string& text, bool warning,
		MessageButtons buttons = MessageButtons::Ok);

	struct FileFilter
	{
		std::string name;
		// Shell patterns such as "*.png"; a name is shown when one matches.
		std::vector<std::string> patterns;
	};

	// The file chosen in an open (or save) dialog. The dialog starts in the folder of
	// defaultfile with its name proposed; the filter at index selected is the one in use at the
	// start. A save dialog asks before replacing a file. False when cancelled.
	bool ChooseFile(const std::string& title, const std::string& defaultfile, const std::vector<FileFilter>& filters,
		int selected, bool save, std::string& path);

	// A folder; the dialog starts with start selected. False when cancelled.
	bool ChooseFolder(const std::string& title, const std::string& start, std::string& path);

	// A colour as red, green and blue bytes, starting at the colour given. False when cancelled.
	bool ChooseColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& chosenred, uint8_t& chosengreen, uint8_t& chosenblue);
}
