/*
 * Carries the engine's desktop and system calls over to the Platform layer, converting UTF-16 text
 * to UTF-8 on the way in and back on the way out. File names take a separate pair of conversions
 * (Utf16ToSystemName, SystemNameToUtf16) and have their separators turned into "/". The property
 * functions share one map in the engine object and touch it only under propertylock. RequestFile
 * and RunFile hold the most logic of their own, built on the small parsers at the top.
 */
#include "System.h"

#include <cstdio>
#include <mutex>
#include <vector>

#include "../../Platform/Clipboard.h"
#include "../../Platform/Dialogs.h"
#include "../../Platform/FileSystem.h"
#include "../../Platform/Folders.h"
#include "../../Platform/Spawn.h"
#include "../../Platform/System.h"
#include "../Core/GameEngine.h"
#include "../Core/SystemName.h"
#include "../Core/Unicode.h"
#include "FileSystem.h"
#include "Path.h"
#include "Stream.h"

namespace Orvex
{
	namespace
	{
		WString FromSystem(const std::string& text)
		{
			return Utf8ToUtf16(text);
		}

		std::string ToSystem(const WString& text)
		{
			return Utf16ToUtf8(text);
		}

		WString Slashes(const WString& path)
		{
			return path.Replace(u"\\", u"/");
		}

		// One filter of a file dialog, with extensions stored as written, without a leading "*.".
		// An empty list stands for any file.
		struct FilterEntry
		{
			WString name;
			std::vector<WString> extensions;
		};

		// Keeps the entries in their written order, because RequestFile uses the same index for
		// this list and for the dialog's filters. "Text:txt;Images:png,jpg" gives Text with txt,
		// then Images with png and jpg.
		std::vector<FilterEntry> ParseFilters(const WString& filters)
		{
			std::vector<FilterEntry> entries;
			if (filters.empty()) return entries;
			for (const WString& entry : filters.Split(u";"))
			{
				FilterEntry parsed;
				// Only the first colon divides an entry. Without one the whole entry is the name
				// and no extensions are set.
				const int32_t colon = entry.Find(u":");
				if (colon < 0)
				{
					parsed.name = entry;
				}
				else
				{
					parsed.name = entry.Left(colon);
					const WString list = entry.Mid(colon + 1, entry.Length());
					if (!list.empty()) parsed.extensions = list.Split(u",");
				}
				entries.push_back(std::move(parsed));
			}
			return entries;
		}

		// Command-line words for a program started by RunFile: blanks separate, double quotes
		// group (a quote inside is written \").
		std::vector<std::string> SplitParameters(const WString& parameters)
		{
			std::vector<std::string> words;
			WString word;
			// Tracks that a word has begun even if it holds no characters yet, so "" yields an
			// empty word while a run of blanks yields none.
			bool inword = false;
			bool quoted = false;
			const std::u16string& text = parameters;
			for (std::size_t i = 0; i < text.size(); ++i)
			{
				const char16_t c = text[i];
				// Only a backslash directly before a quote is special; any other is kept as an
				// ordinary character. The extra step skips the quote, which would otherwise toggle
				// the grouping.
				if (c == u'\\' && i + 1 < text.size() && text[i + 1] == u'"')
				{
					word += u'"';
					inword = true;
					++i;
				}
				else if (c == u'"')
				{
					// Quotes may open or close in the middle of a word: a"b c"d becomes the single
					// word ab cd.
					quoted = !quoted;
					inword = true;
				}
				else if ((c == u' ' || c == u'\t') && !quoted)
				{
					if (inword) words.push_back(ToSystem(word));
					word = WString();
					inword = false;
				}
				else
				{
					word += c;
					inword = true;
				}
			}
			// The last word has no blank after it to end it. A quote left open simply runs to the
			// end of the text.
			if (inword) words.push_back(ToSystem(word));
			return words;
		}

		bool IsAddress(const WString& target)
		{
			// A scheme ("https:", "mailto:") before any separator; drive letters are paths. A scheme
			// starts with a letter, so nothing handed on as an address can read as an option.
			const int32_t colon = target.Find(u":");
			// Rejects a missing colon (-1), an empty scheme (0) and a drive letter (1), as in
			// "C:/maps".
			if (colon < 2) return false;
			const int32_t slash = target.Find(u"/");
			if (slash >= 0 && slash < colon) return false;
			const std::u16string& text = target;
			for (int32_t i = 0; i < colon; ++i)
			{
				const char16_t c = text[static_cast<std::size_t>(i)];
				const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
				const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
				// Digits, "+", "-" and "." are accepted from the second character on, so "a1:"
				// passes and "1a:" does not.
				if (!letter && (i == 0 || !other)) return false;
			}
			return true;
		}
	}

	uint32_t Millisecs()
	{
		// Because the value wraps, callers should take elapsed time as an unsigned 32-bit
		// difference: from 4294967290 to 5 is 11 ms.
		return static_cast<uint32_t>(Platform::MonotonicMicroseconds() / 1000u);
	}

	uint64_t Microsecs()
	{
		// Process-wide by definition: the count starts at the first call, from whichever thread.
		static const uint64_t start = Platform::MonotonicMicroseconds();
		return Platform::MonotonicMicroseconds() - start;
	}

	void Sleep(int32_t milliseconds)
	{
		// Must come before the cast, where -1 would turn into 4294967295 ms, a sleep of about 49
		// days.
		if (milliseconds <= 0) return;
		Platform::SleepMilliseconds(static_cast<uint32_t>(milliseconds));
	}

	WString GetPath(int32_t kind)
	{
		std::string folder;
		switch (kind)
		{
		case PATH_DESKTOP:
			folder = Platform::DesktopFolder();
			break;
		case PATH_DOCUMENTS:
			folder = Platform::DocumentsFolder();
			break;
		case PATH_APPDATA:
			folder = Platform::AppDataFolder();
			break;
		default:
			break;
		}
		return SystemNameToUtf16(folder);
	}

	String Chr(int32_t code)
	{
		// The mask makes codes wrap instead of failing: 321 gives the same character as 65, and -1
		// gives byte 255.
		return String(static_cast<char>(code & 0xFF));
	}

	WString WChr(int32_t code)
	{
		// Yields one 16-bit unit. A code above 0xFFFF loses its high bits and is not split into a
		// surrogate pair.
		return WString(static_cast<char16_t>(code & 0xFFFF));
	}

	uint8_t Asc(const std::string& text)
	{
		// The cast keeps bytes from 128 up positive where char is signed: 0xE9 answers 233, not
		// -23.
		return text.empty() ? 0 : static_cast<uint8_t>(text[0]);
	}

	uint16_t Asc(const WString& text)
	{
		return text.empty() ? 0 : static_cast<uint16_t>(text[0]);
	}

	// Answers an empty text when no random bytes can be had, so callers must check for that before
	// using the result as a key.
	String CreateUuid()
	{
		unsigned char bytes[16];
		if (!Platform::FillRandom(bytes, sizeof(bytes))) return String();
		// Six of the 128 bits are fixed here and the rest stay random; 0xAB in byte 6 becomes
		// 0x4B, and 0xFF in byte 8 becomes 0xBF.
		bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4: random
		bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // the RFC 4122 variant
		static constexpr char hex[] = "0123456789abcdef";
		std::string text;
		text.reserve(36);
		for (int i = 0; i < 16; ++i)
		{
			// Dashes go before bytes 4, 6, 8 and 10, which with two digits a byte makes 32 digits
			// and 4 dashes, the 36 reserved above.
			if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
			text += hex[bytes[i] >> 4];
			text += hex[bytes[i] & 15];
		}
		return String(text);
	}

	uint64_t GetMemoryUsage()
	{
		return Platform::ResidentMemory();
	}

	void SetProperty(const WString& name, const WString& value)
	{
		Core::GameEngine* engine = GetGameEngine();
		// Without an engine there is no map to store into, so the setting is dropped silently.
		if (engine == nullptr) return;
		std::lock_guard<std::mutex> guard(engine->propertylock);
		engine->properties[name] = value;
	}

	void SetProperty(const std::string& name, const std::string& value)
	{
		// Takes no lock itself: the wide form locks propertylock, and a std::mutex must not be
		// locked twice by one thread.
		SetProperty(WString(name), WString(value));
	}

	WString GetProperty(const WString& name, const WString& defaultvalue)
	{
		Core::GameEngine* engine = GetGameEngine();
		if (engine == nullptr) return defaultvalue;
		std::lock_guard<std::mutex> guard(engine->propertylock);
		const auto found = engine->properties.find(name);
		// The result is built as a separate WString while the guard is still held, so a later
		// SetProperty on another thread cannot change it under the caller.
		return found != engine->properties.end() ? WString(found->second) : defaultvalue;
	}

	std::string GetProperty(const std::string& name, const std::string& defaultvalue)
	{
		Core::GameEngine* engine = GetGameEngine();
		if (engine == nullptr) return defaultvalue;
		std::lock_guard<std::mutex> guard(engine->propertylock);
		const auto found = engine->properties.find(WString(name));
		// The default goes back exactly as passed, without the widening and narrowing that a
		// stored value undergoes.
		if (found == engine->properties.end()) return defaultvalue;
		return WString(found->second).ToString();
	}

	void Notify(const WString& text, const WString& caption, bool warning)
	{
		Platform::ShowMessageBox(ToSystem(caption), ToSystem(text), warning, Platform::MessageButtons::Ok);
	}

	bool Confirm(const WString& text, const WString& caption, bool warning)
	{
		return Platform::ShowMessageBox(ToSystem(caption), ToSystem(text), warning, Platform::MessageButtons::OkCancel)
			== Platform::MessageAnswer::Ok;
	}

	int32_t Ask(const WString& text, const WString& caption, bool warning)
	{
		switch (Platform::ShowMessageBox(ToSystem(caption), ToSystem(text), warning, Platform::MessageButtons::YesNoCancel))
		{
		case Platform::MessageAnswer::Yes:
			return 1;
		case Platform::MessageAnswer::No:
			return -1;
		default:
			// Answers other than Yes and No share 0, so callers can test the sign for a definite
			// choice.
			return 0;
		}
	}

	WString GetClipboardText()
	{
		return FromSystem(Platform::GetClipboardText());
	}

	void SetClipboardText(const WString& text)
	{
		Platform::SetClipboardText(ToSystem(text));
	}

	bool SetClipboardText(const String& text)
	{
		// Bytes that are no UTF-8 are offered as replacement characters, never as broken text.
		return Platform::SetClipboardText(ToSystem(FromSystem(text)));
	}

	WString RequestFile(const WString& title, const WString& defaultfile, const WString& filters, int32_t index, bool save)
	{
		const std::vector<FilterEntry> entries = ParseFilters(filters);
		std::vector<Platform::FileFilter> platformfilters;
		for (const FilterEntry& entry : entries)
		{
			Platform::FileFilter filter;
			filter.name = ToSystem(entry.name);
			for (const WString& extension : entry.extensions)
			{
				// "*" means any name here, as it does in the filters written for Windows' "*.*".
				filter.patterns.push_back(extension == u"*" ? std::string("*") : "*." + ToSystem(extension));
			}
			// A filter needs at least one pattern, so a bare name such as "All" matches any file.
			if (filter.patterns.empty()) filter.patterns.push_back("*");
			platformfilters.push_back(std::move(filter));
		}
		std::string chosen;
		if (!Platform::ChooseFile(ToSystem(title), Utf16ToSystemName(Slashes(defaultfile)), platformfilters, index, save, chosen))
		{
			return WString();
		}
		WString path = Slashes(SystemNameToUtf16(chosen));
		// Only a name about to be created is completed: an opened file exists as chosen, and a
		// dot in a folder's name says nothing about the file's.
		if (save && StripDir(path).Find(u".") < 0 && index >= 0 && static_cast<std::size_t>(index) < entries.size())
		{
			// With "Images:png,jpg" in use, a name typed as "shot" becomes "shot.png". If the
			// filter's first extension is empty or "*", there is nothing definite to add and the
			// name stays as typed.
			const std::vector<WString>& extensions = entries[static_cast<std::size_t>(index)].extensions;
			if (!extensions.empty() && !extensions.front().empty() && extensions.front() != u"*")
			{
				path += u".";
				path += extensions.front();
			}
		}
		return path;
	}

	WString RequestDir(const WString& title, const WString& start)
	{
		std::string chosen;
		if (!Platform::ChooseFolder(ToSystem(title), Utf16ToSystemName(Slashes(start)), chosen)) return WString();
		return Slashes(SystemNameToUtf16(chosen));
	}

	int32_t RequestColor(int32_t red, int32_t green, int32_t blue)
	{
		uint8_t r = 0;
		uint8_t g = 0;
		uint8_t b = 0;
		// Each argument is masked to a byte, so 256 counts as 0 and is not clamped to 255.
		if (!Platform::ChooseColor(static_cast<uint8_t>(red & 0xFF), static_cast<uint8_t>(green & 0xFF), static_cast<uint8_t>(blue & 0xFF), r, g, b))
		{
			return -1;
		}
		// The packed value never exceeds 0xFFFFFF, so it cannot be mistaken for the -1 of a
		// cancelled dialog. Red 255, green 128 and blue 0 give 33023.
		return static_cast<int32_t>(r) | (static_cast<int32_t>(g) << 8) | (static_cast<int32_t>(b) << 16);
	}

	bool RunFile(const WString& file, const WString& parameters)
	{
		if (file.empty()) return false;
		const WString target = Slashes(file);
		// Decided before ResolvePath, which would treat the address as a file name. Parameters are
		// not used for addresses.
		if (IsAddress(target)) return Platform::OpenWithDesktop(ToSystem(target));
		std::string path = Core::ResolvePath(target);
		// Absolute, so a name such as "--help" reaches the opener as a path, not an option.
		if (path.empty() || path[0] != '/')
		{
			std::string working;
			if (!Platform::GetWorkingDir(working)) return false;
			// The separator is added only if needed, so a working folder of "/" does not produce
			// "//".
			path = working + (working.back() == '/' ? "" : "/") + path;
		}
		Platform::FileInfo info;
		// Any one of the owner, group or other execute bits is enough. The kind is tested too,
		// since folders normally carry these bits as well.
		if (Platform::GetFileInfo(path, info) && info.kind == Platform::FileKind::File && (info.mode & 0111) != 0)
		{
			// The program's own path comes first, followed by the split words. They are passed on
			// as a list, so a word holding blanks stays one argument.
			std::vector<std::string> arguments = {path};
			for (std::string& word : SplitParameters(parameters)) arguments.push_back(std::move(word));
			// A file marked executable that is no program (copied from a FAT drive, say) fails
			// to start and is opened as a document instead.
			if (Platform::StartProgram(arguments, false)) return true;
		}
		return Platform::OpenWithDesktop(path);
	}

	int32_t RunCommand(const WString& command, std::shared_ptr<Stream> output)
	{
		Platform::SpawnOptions options;
		options.workingdir = Platform::EngineDataFolder();
		// Output is captured only when there is a stream to receive it.
		options.captureoutput = output != nullptr;
		std::string text;
		const int result = Platform::RunProgram({"/bin/sh", "-c", ToSystem(command)}, options, &text);
		// Written at the stream's current position once RunProgram has returned, whatever the exit
		// value was.
		if (output != nullptr && !text.empty()) output->WriteString(String(std::move(text)), true);
		return result;
	}

	WString ShellQuote(const WString& text)
	{
		// Inside single quotes sh knows no escape, so each quote closes the word, adds an escaped
		// quote and opens it again: it's becomes 'it'\''s'. An empty text becomes '', which still
		// counts as one argument.
		return u"'" + text.Replace(u"'", u"'\\''") + u"'";
	}

	int32_t GetFileMode(const WString& path)
	{
		uint32_t mode = 0;
		// Unlike the permission bits SetFileMode takes, the answer includes the file type: a
		// regular file with permissions 0644 gives 0100644 in octal, 33188 in decimal.
		if (!Platform::GetPathMode(Core::ResolvePath(FixPath(path)), mode)) return -1;
		return static_cast<int32_t>(mode);
	}

	bool SetFileMode(const WString& path, int32_t mode)
	{
		return Platform::SetPathPermissions(Core::ResolvePath(FixPath(path)), static_cast<uint32_t>(mode));
	}

	bool UnhideFile(const WString& path)
	{
		return !FileHidden(path);
	}

	WString Xor(const WString& text, const WString& key)
	{
		// The same call with the same key restores the text, since XORing a character twice with
		// one value cancels out.
		return text.Xor(key);
	}
}
