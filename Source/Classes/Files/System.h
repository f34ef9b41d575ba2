#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "../Core/String.h"
#include "../Core/WString.h"

// The engine's calls into the desktop and the system: clocks, well-known folders, message boxes,
// the clipboard, file, folder and colour dialogs, opening documents, shell commands, UUIDs,
// memory use, file modes and the engine's string settings. None of them raises an error: a
// failure gives the neutral answer (empty text, false, -1 or 0). Boxes and dialogs give that
// answer at once when the process is not interactive (Platform/Dialogs.h).
namespace Orvex
{
	class Stream;

	// Milliseconds of a monotonic clock, wrapping after 2^32.
	uint32_t Millisecs();
	// Microseconds since the first call in the process.
	uint64_t Microsecs();
	// 0 or less returns at once.
	void Sleep(int32_t milliseconds);

	// GetPath kinds
	constexpr int32_t PATH_DESKTOP = 0;
	constexpr int32_t PATH_DOCUMENTS = 1;
	constexpr int32_t PATH_APPDATA = 2; // created (0700) when missing

	// A well-known folder with "/" separators; empty for other kinds or when it cannot be found.
	WString GetPath(int32_t kind);

	String Chr(int32_t code); // the low 8 bits
	WString WChr(int32_t code); // the low 16 bits
	uint8_t Asc(const std::string& text); // the first byte, 0 for an empty text
	uint16_t Asc(const WString& text);

	// A random (version 4) UUID: 36 lower-case characters in groups of 8, 4, 4, 4 and 12.
	String CreateUuid();
	// The process's resident memory in bytes.
	uint64_t GetMemoryUsage();

	// The engine's string settings: exact, case-sensitive names. The narrow forms widen (and
	// narrow the value back) byte by byte.
	void SetProperty(const WString& name, const WString& value);
	void SetProperty(const std::string& name, const std::string& value);
	WString GetProperty(const WString& name, const WString& defaultvalue);
	std::string GetProperty(const std::string& name, const std::string& defaultvalue);

	void Notify(const WString& text, const WString& caption = WString(), bool warning = false);
	// True for OK; false for Cancel or a closed box.
	bool Confirm(const WString& text, const WString& caption = WString(), bool warning = false);
	// 1 for Yes, -1 for No, 0 for Cancel or a closed box.
	int32_t Ask(const WString& text, const WString& caption = WString(), bool warning = false);

	WString GetClipboardText();
	void SetClipboardText(const WString& text);
	// Narrow text is taken as UTF-8. True when the text is on the clipboard.
	bool SetClipboardText(const String& text);

	// filters: entries separated by ";", each a name, ":" and extensions separated by ",",
	// as in "Text:txt;Images:png,jpg" ("*" for any). index picks the filter in use at the start.
	// A name typed without an extension in the save dialog gets the first extension of that
	// filter. Empty when cancelled.
	WString RequestFile(const WString& title, const WString& defaultfile = WString(), const WString& filters = WString(),
		int32_t index = 0, bool save = false);
	WString RequestDir(const WString& title, const WString& start = WString());
	// red | green << 8 | blue << 16 of the colour chosen (only the low 8 bits of each argument
	// count), or -1 when cancelled.
	int32_t RequestColor(int32_t red, int32_t green, int32_t blue);

	// Opens a document or folder in its program, or an address in the browser. An executable
	// file is started with the parameters (words, "quoted" ones may hold blanks) instead.
	// The target never passes through a shell. True when the request was accepted.
	bool RunFile(const WString& file, const WString& parameters = WString());

	// Runs a command line with sh in the engine's data folder and answers its exit value (128 +
	// the signal number when a signal ended it, -1 when sh could not start). With a stream, the
	// command's standard output is captured through a pipe and written to it as one text with
	// its terminating zero (nothing when there was no output). Paths put into the command line
	// must be quoted by the caller (ShellQuote).
	int32_t RunCommand(const WString& command, std::shared_ptr<Stream> output = nullptr);
	// The text as one word for sh: in single quotes, each single quote written as '\''.
	WString ShellQuote(const WString& text);

	// The mode bits (file type and permissions) of a path, -1 when it does not exist.
	int32_t GetFileMode(const WString& path);
	// Sets the permission bits (07777) of a path.
	bool SetFileMode(const WString& path, int32_t mode);
	// True when the path exists and is not hidden. A hidden name starts with "." and is left
	// alone: unhiding it would rename it, and every path that names it would then miss it.
	bool UnhideFile(const WString& path);

	// Each character XORed with the key's character at the same place modulo the key's length;
	// an empty key leaves the text as it is.
	WString Xor(const WString& text, const WString& key);
}
